// What happened at the till, from the journal stored in the database.
#include "Till.h"

#include "CsvParser.h"
#include "JournalRead.h"
#include "JournalRowsQuery.h"
#include "ServiceContext.h"
#include "TMyDB.h"

#include <algorithm>

namespace {

// Money is written with two decimals and quantities with three, in every file line below.
QString Money(Currency Value) {
    return Value.ToFixed(2);
}

QString Quantity(Currency Value) {
    return Value.ToFixed(3);
}

// The hour group -1 (documents without a valid time) gives an empty field; any other hour is two
// digits, e.g. 7 gives "07".
QString HourText(int Hour) {
    return Hour < 0 ? QString() : QStringLiteral("%1").arg(Hour, 2, 10, QLatin1Char('0'));
}

// One shared parser joins the fields, and every line ends with CR LF.
QString CsvLine(const QStringList& Fields) {
    static const TCsvParser csv;
    return csv.JoinLine(Fields) + QLatin1String("\r\n");
}

} // namespace

// Only these four lower-case names match exactly; any other name, including a different case,
// gives no grouping.
std::optional<TExceptionsBy> ExceptionsByFromName(const QString& Name) {
    if (Name == QLatin1String("kind"))
        return TExceptionsBy::ebKind;
    if (Name == QLatin1String("shift"))
        return TExceptionsBy::ebShift;
    if (Name == QLatin1String("hour"))
        return TExceptionsBy::ebHour;
    if (Name == QLatin1String("article"))
        return TExceptionsBy::ebArticle;
    return std::nullopt;
}

// --- Sums of the exceptions ---

void TExceptionSums::AddTo(TKinds& K, const TTillException& E) {
    // The kind's value indexes the array of sums. Each exception adds one row, its count and its
    // sum to that kind.
    TSum& s = K.Sums[static_cast<std::size_t>(E.Kind)];
    ++s.Rows;
    s.Count += E.Count;
    s.Sum += E.Sum;
}

void TExceptionSums::Add(const TTillException& E) {
    AddTo(FByKind, E);
    const TTillDocument& d = E.Document;
    // The group of the previous exception is reused while the document's serial shares the same
    // text data and its Z number matches. Otherwise the group for that serial and Z number is
    // looked up, and created if it is new.
    if (!FShift || FShiftSerial.constData() != d.Serial.constData() || FShiftZet != d.ZetNum) {
        FShift = &FByShift[{d.Serial, d.ZetNum}];
        FShiftSerial = d.Serial;
        FShiftZet = d.ZetNum;
    }
    AddTo(*FShift, E);
    // Index 0 holds documents without a valid time, and hour h is stored at h + 1, so 0 to 24.
    // Rows subtracts 1 again, giving hour -1 for the first group.
    AddTo(FByHour[static_cast<std::size_t>(d.Time.isValid() ? d.Time.hour() + 1 : 0)], E);
    auto [article, added] = FByArticle.try_emplace(E.Code);
    // The first exception of a code names the article group; names on later exceptions of that
    // code are ignored.
    if (added)
        article->second.Name = E.Name;
    AddTo(article->second, E);
}

TExceptionSums& TExceptionSums::operator=(const TExceptionSums& Other) {
    if (this == &Other)
        return *this;
    FByKind = Other.FByKind;
    FByShift = Other.FByShift;
    FByHour = Other.FByHour;
    FByArticle = Other.FByArticle;
    // The next Add looks its shift group up afresh instead of writing into the other object's
    // groups.
    FShift = nullptr; // points into the other's groups
    FShiftSerial.clear();
    return *this;
}

TExceptionSums& TExceptionSums::operator=(TExceptionSums&& Other) noexcept {
    if (this == &Other)
        return *this;
    FByKind = std::move(Other.FByKind);
    FByShift = std::move(Other.FByShift);
    FByHour = std::move(Other.FByHour);
    FByArticle = std::move(Other.FByArticle);
    FShift = nullptr;
    FShiftSerial.clear();
    // The other object's groups have moved here, so its cached group is dropped as well.
    Other.FShift = nullptr;
    Other.FShiftSerial.clear();
    return *this;
}

void TExceptionSums::Clear() {
    *this = TExceptionSums();
}

// Each Add counts once in the by-kind sums, so their rows total every exception added.
qint64 TExceptionSums::RowCount() const {
    qint64 n = 0;
    for (const TSum& s : FByKind.Sums)
        n += s.Rows;
    return n;
}

void TExceptionSums::RowsOf(const TKinds& K, const TExceptionSumRow& Key, std::vector<TExceptionSumRow>& Rows) {
    // This gives one row per kind that has at least one exception, in kind order. The grouping
    // fields (serial, Z number, hour or article) are copied from Key.
    for (int k = 0; k < ExceptionKindCount; ++k) {
        const TSum& s = K.Sums[static_cast<std::size_t>(k)];
        if (s.Rows == 0)
            continue;
        TExceptionSumRow row = Key;
        row.Kind = static_cast<TExceptionKind>(k);
        row.Rows = s.Rows;
        row.Count = s.Count;
        row.Sum = s.Sum;
        Rows.push_back(std::move(row));
    }
}

std::vector<TExceptionSumRow> TExceptionSums::Rows(TExceptionsBy By) const {
    std::vector<TExceptionSumRow> rows;
    switch (By) {
    case TExceptionsBy::ebKind:
        RowsOf(FByKind, {}, rows);
        break;
    case TExceptionsBy::ebShift:
        for (const auto& [key, kinds] : FByShift) {
            TExceptionSumRow row;
            row.Serial = key.first;
            row.ZetNum = key.second;
            RowsOf(kinds, row, rows);
        }
        break;
    case TExceptionsBy::ebHour:
        for (std::size_t h = 0; h < FByHour.size(); ++h) {
            TExceptionSumRow row;
            row.Hour = static_cast<int>(h) - 1;
            RowsOf(FByHour[h], row, rows);
        }
        break;
    case TExceptionsBy::ebArticle: {
        std::vector<int32_t> codes;
        codes.reserve(FByArticle.size());
        for (const auto& [code, kinds] : FByArticle)
            codes.push_back(code);
        // Article groups are listed by ascending code, whatever order the map keeps.
        std::sort(codes.begin(), codes.end());
        for (const int32_t code : codes) {
            const TKinds& kinds = FByArticle.at(code);
            TExceptionSumRow row;
            row.Code = code;
            row.Name = kinds.Name;
            RowsOf(kinds, row, rows);
        }
        break;
    }
    }
    return rows;
}

// --- The collector ---

TTillCollector::TTillCollector(TExceptionProc Each, bool Keep) : FEach(std::move(Each)), FKeep(Keep) {}

void TTillCollector::Payment(const TTillDocument& Document, const QString& PayName, Currency Received,
                             Currency Change) {
    // Payments are grouped by serial, Z number and payment name. The group is cached like the
    // shift group in TExceptionSums::Add.
    if (!FLast || FLastSerial.constData() != Document.Serial.constData() ||
        FLastName.constData() != PayName.constData() || FLastZet != Document.ZetNum) {
        FLast = &FPayments[{Document.Serial, Document.ZetNum, PayName}];
        FLastSerial = Document.Serial;
        FLastName = PayName;
        FLastZet = Document.ZetNum;
    }
    TPaid& paid = *FLast;
    // A document is counted only when its number differs from the previous payment's number in
    // this group. For example, two payments of document 5 and then one of document 6 give 2
    // documents.
    if (paid.LastDoc != Document.DocNum) {
        paid.LastDoc = Document.DocNum;
        ++paid.Documents;
    }
    paid.Received += Received;
    paid.Change += Change;
}

void TTillCollector::Exception(const TTillException& Exception) {
    // Every exception goes into the sums, then to the per-row callback when one is set, and is
    // also kept when the collector was made to keep rows.
    FSums.Add(Exception);
    if (FEach)
        FEach(Exception);
    if (FKeep)
        FRows.push_back(Exception);
}

std::vector<TPaymentRow> TTillCollector::PaymentRows() const {
    std::vector<TPaymentRow> rows;
    rows.reserve(FPayments.size());
    for (const auto& [key, paid] : FPayments)
        rows.push_back(
            {std::get<0>(key), std::get<1>(key), std::get<2>(key), paid.Documents, paid.Received, paid.Change});
    return rows;
}

// --- The operation ---

QList<TSalesRegister> SortedRegisters(const QList<TSalesRegister>& Registers, QString* Error) {
    // Blank serials are skipped. Only the first wrong-form serial is reported, and the loop goes
    // on. A repeated serial keeps its first entry, and the survivors are ordered by serial.
    QList<TSalesRegister> sorted;
    for (const TSalesRegister& r : Registers) {
        if (r.Serial.trimmed().isEmpty())
            continue;
        if (!SerialHasRightForm(r.Serial)) {
            if (Error && Error->isEmpty())
                *Error = WrongSerialMessage(r.Serial);
            continue;
        }
        if (std::none_of(sorted.begin(), sorted.end(), [&](const TSalesRegister& s) { return s.Serial == r.Serial; }))
            sorted.append(r);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TSalesRegister& a, const TSalesRegister& b) { return a.Serial < b.Serial; });
    return sorted;
}

TTillResult TTill::Till(const TTillQuery& Query, const TExceptionProc& Each) {
    TTillResult result;
    const QList<TSalesRegister> registers = SortedRegisters(Query.Registers, &result.Error);
    // With any wrong-form serial, the result carries only the message, and no database connection
    // is opened.
    if (!result.Error.isEmpty())
        return result;
    // The operation leaves the status as it stands when it ends.
    TOperation op(C, false);
    TMyDB& db = op.OpenDB();
    {
        // The days missing from the journal are found first, and that reader is closed before the
        // journal rows are queried on the same connection.
        TJournalRead read(db);
        result.Incomplete = IncompleteJournalDays(read, registers, Query.First, Query.Last);
        read.Close();
    }
    // Exception rows are kept only when no per-row callback is given; otherwise each one goes to
    // the callback alone.
    TTillCollector collector(Each, !Each);
    // Each register's journal is replayed on its own into the one collector, so payments and sums
    // from all registers come out together.
    for (const TSalesRegister& r : registers) {
        TChecksCreate checks;
        checks.AddConsoleProc = [this](const QString& S) { C.LogMessage(S); };
        checks.TillEvents = &collector;
        TJournalRowsQuery rows(db, r.Serial, Query.First, Query.Last);
        checks.Rebuild(rows, r.Serial);
        rows.Close();
    }
    result.Payments = collector.PaymentRows();
    result.Exceptions = collector.TakeExceptionRows();
    result.Sums = collector.Sums();
    return result;
}

// --- Files ---

QString TillDateTimeText(const TTillDocument& Document) {
    // The text is empty unless both the date and the time are valid.
    if (!Document.Date.isValid() || !Document.Time.isValid())
        return QString();
    return Document.Date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') +
           Document.Time.toString(QStringLiteral("HH:mm:ss"));
}

QStringList PaymentCsvColumns() {
    return {QStringLiteral("Serial"),    QStringLiteral("ZetNum"),   QStringLiteral("PayName"),
            QStringLiteral("Documents"), QStringLiteral("Received"), QStringLiteral("Change"),
            QStringLiteral("Net")};
}

QStringList ExceptionCsvColumns() {
    return {QStringLiteral("Serial"),   QStringLiteral("ZetNum"), QStringLiteral("DocNum"),
            QStringLiteral("DateTime"), QStringLiteral("Kind"),   QStringLiteral("Code"),
            QStringLiteral("Name"),     QStringLiteral("Count"),  QStringLiteral("Sum")};
}

// The grouping columns come first, then Kind, Rows, Count and Sum. This is the same order
// ExceptionSumFields writes.
QStringList ExceptionSumCsvColumns(TExceptionsBy By) {
    QStringList columns;
    switch (By) {
    case TExceptionsBy::ebKind:
        break;
    case TExceptionsBy::ebShift:
        columns << QStringLiteral("Serial") << QStringLiteral("ZetNum");
        break;
    case TExceptionsBy::ebHour:
        columns << QStringLiteral("Hour");
        break;
    case TExceptionsBy::ebArticle:
        columns << QStringLiteral("Code") << QStringLiteral("Name");
        break;
    }
    return columns << QStringLiteral("Kind") << QStringLiteral("Rows") << QStringLiteral("Count")
                   << QStringLiteral("Sum");
}

QStringList PaymentFields(const TPaymentRow& Row) {
    // The last field is the net amount, computed by TPaymentRow::Net.
    return {Row.Serial,          QString::number(Row.ZetNum), Row.PayName,     QString::number(Row.Documents),
            Money(Row.Received), Money(Row.Change),           Money(Row.Net())};
}

QStringList ExceptionFields(const TTillException& Row) {
    return {Row.Document.Serial,
            QString::number(Row.Document.ZetNum),
            QString::number(Row.Document.DocNum),
            TillDateTimeText(Row.Document),
            ExceptionKindName(Row.Kind),
            QString::number(Row.Code),
            Row.Name,
            Quantity(Row.Count),
            Row.Sum.ToFixed(ExceptionSumDecimals(Row.Kind))};
}

QStringList ExceptionSumFields(const TExceptionSumRow& Row, TExceptionsBy By) {
    QStringList fields;
    switch (By) {
    case TExceptionsBy::ebKind:
        break;
    case TExceptionsBy::ebShift:
        fields << Row.Serial << QString::number(Row.ZetNum);
        break;
    case TExceptionsBy::ebHour:
        fields << HourText(Row.Hour);
        break;
    case TExceptionsBy::ebArticle:
        fields << QString::number(Row.Code) << Row.Name;
        break;
    }
    // Count has three decimals, and the sum has as many decimals as its kind takes.
    return fields << ExceptionKindName(Row.Kind) << QString::number(Row.Rows) << Quantity(Row.Count)
                  << Row.Sum.ToFixed(ExceptionSumDecimals(Row.Kind));
}

QString PaymentCsvLine(const TPaymentRow& Row) {
    return CsvLine(PaymentFields(Row));
}

QString ExceptionCsvLine(const TTillException& Row) {
    return CsvLine(ExceptionFields(Row));
}

QString ExceptionSumCsvLine(const TExceptionSumRow& Row, TExceptionsBy By) {
    return CsvLine(ExceptionSumFields(Row, By));
}
