/*
 * Turns a sales list into two tables: one row per register, article and shift, and one row per
 * shift with its totals. FillMemDSFFromSalesList builds the rows in two passes, sales first and
 * then returns merged onto them through a hash of (serial, code, shift). It then sorts the rows
 * and refills the shift table from the same list. Register names come from FNames, so SetRegisters
 * must run before a fill for the names and the per-register shift rows to appear.
 * DeleteZetNumFromSalesDS trims both tables and marks the list's lines so later fills and totals
 * skip them.
 */
#include "SalesTables.h"

#include "CsvParser.h"
#include "SalesList.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <unordered_map>

namespace {

// A row of the sales table: register, article and shift.
struct TRowKey {
    QString Serial;
    int32_t Code;
    int32_t ZetNum;
    bool operator==(const TRowKey&) const = default;
};

// Hashes every field that operator== compares, so equal keys always land in the same QHash bucket.
size_t qHash(const TRowKey& K, size_t Seed = 0) {
    return qHashMulti(Seed, K.Serial, K.Code, K.ZetNum);
}

// Keeps the text before the first NUL, then at most NameSize (30) characters, so "Milk\0junk"
// becomes "Milk".
QString CutName(const QString& Name) {
    const qsizetype nul = Name.indexOf(QChar(u'\0'));
    return (nul >= 0 ? Name.left(nul) : Name).left(TSalesRow::NameSize);
}

// Needs only operator< and gives -1, 0 or 1, the three-way result SortByKeys expects.
template <typename T> int cmp(const T& x, const T& y) {
    return x < y ? -1 : (y < x ? 1 : 0);
}

// Serial compares ordinally, Register and Name by locale. Unknown gives 0, so it never decides an
// order.
int Compare(const TSalesRow& A, const TSalesRow& B, TSalesField Field) {
    switch (Field) {
    case TSalesField::Serial:
        return A.Serial.compare(B.Serial);
    case TSalesField::Register:
        return QString::localeAwareCompare(A.Register, B.Register);
    case TSalesField::Code:
        return cmp(A.Code, B.Code);
    case TSalesField::Name:
        return QString::localeAwareCompare(A.Name, B.Name);
    case TSalesField::Count:
        return cmp(A.Count, B.Count);
    case TSalesField::Sum:
        return cmp(A.Sum, B.Sum);
    case TSalesField::Price:
        return cmp(A.Price, B.Price);
    case TSalesField::ZetNum:
        return cmp(A.ZetNum, B.ZetNum);
    case TSalesField::RetSum:
        return cmp(A.RetSum, B.RetSum);
    case TSalesField::RetCount:
        return cmp(A.RetCount, B.RetCount);
    case TSalesField::RetPrice:
        return cmp(A.RetPrice, B.RetPrice);
    case TSalesField::Unknown:
        break;
    }
    return 0;
}

// Fields a shift row lacks, such as Code or Name, compare equal and are passed over like unknown
// ones.
int CompareShifts(const TZSumRow& A, const TZSumRow& B, TSalesField Field) {
    switch (Field) {
    case TSalesField::ZetNum:
        return cmp(A.ZetNum, B.ZetNum);
    case TSalesField::Sum:
        return cmp(A.Sum, B.Sum);
    case TSalesField::RetSum:
        return cmp(A.RetSum, B.RetSum);
    case TSalesField::Serial:
        return A.Serial.compare(B.Serial);
    case TSalesField::Register:
        return QString::localeAwareCompare(A.Register, B.Register);
    default:
        return 0;
    }
}

struct TSortKey {
    TSalesField Field;
    bool Desc;
};

// "ZetNum, Code DESC": the known fields in order, each ascending unless followed by DESC.
std::vector<TSortKey> SortKeys(const QString& Order) {
    std::vector<TSortKey> keys;
    for (const QString& part : Order.split(u',', Qt::SkipEmptyParts)) {
        // simplified() collapses runs of spaces, so "Code   DESC" still splits into exactly two
        // words. A missing second word reads as empty, which means ascending.
        const QStringList words = part.simplified().split(u' ');
        const TSalesField field = SalesFieldByName(words.value(0));
        if (field == TSalesField::Unknown)
            continue;
        keys.push_back({field, words.value(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0});
    }
    return keys;
}

template <typename TRow, typename TCompare>
void SortByKeys(std::vector<TRow>& Rows, const std::vector<TSortKey>& Keys, TCompare Cmp) {
    // The first key whose fields differ decides, and DESC flips it. With "ZetNum, Code DESC", rows
    // (shift 1, code 5) and (shift 1, code 7) tie on ZetNum, so code 7 goes first. Rows equal on
    // every key, or every row when Keys is empty, keep their order.
    std::stable_sort(Rows.begin(), Rows.end(), [&](const TRow& a, const TRow& b) {
        for (const TSortKey& k : Keys) {
            const int c = Cmp(a, b, k.Field);
            if (c != 0)
                return k.Desc ? c > 0 : c < 0;
        }
        return false;
    });
}

} // namespace

Currency AveragePrice(Currency Sum, Currency Count) {
    if (Count.IsZero())
        return {};
    // Hundredths of the exact quotient, ties to even.
    const int64_t hundredths = DivRoundHalfEven(static_cast<__int128>(Sum.Raw()) * 100, Count.Raw());
    // Converts hundredths back to raw units, so 333 hundredths becomes the raw value of 3.33.
    return Currency::FromRaw(hundredths * (Currency::Scale / 100));
}

TSalesField SalesFieldByName(const QString& Name) {
    static const std::pair<const char*, TSalesField> fields[] = {
        {"Serial", TSalesField::Serial},     {"Register", TSalesField::Register}, {"Code", TSalesField::Code},
        {"Name", TSalesField::Name},         {"Count", TSalesField::Count},       {"Sum", TSalesField::Sum},
        {"Price", TSalesField::Price},       {"ZetNum", TSalesField::ZetNum},     {"RetSum", TSalesField::RetSum},
        {"RetCount", TSalesField::RetCount}, {"RetPrice", TSalesField::RetPrice},
    };
    // A linear, case-insensitive search, so "zetnum" finds ZetNum.
    for (const auto& [name, field] : fields)
        if (Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return field;
    return TSalesField::Unknown;
}

QString SalesFieldText(const TSalesRow& Row, TSalesField Field) {
    switch (Field) {
    case TSalesField::Serial:
        return Row.Serial;
    case TSalesField::Register:
        return Row.Register;
    case TSalesField::Code:
        return QString::number(Row.Code);
    case TSalesField::Name:
        return Row.Name;
    case TSalesField::Count:
        return Row.Count.ToString();
    case TSalesField::Sum:
        return Row.Sum.ToString();
    case TSalesField::Price:
        return Row.Price.ToString();
    case TSalesField::ZetNum:
        return QString::number(Row.ZetNum);
    case TSalesField::RetSum:
        return Row.RetSum.ToString();
    case TSalesField::RetCount:
        return Row.RetCount.ToString();
    case TSalesField::RetPrice:
        return Row.RetPrice.ToString();
    case TSalesField::Unknown:
        break;
    }
    return {};
}

std::vector<int32_t> ListedShifts(const TSalesList& List, const QString& Serial) {
    int32_t minZ = 0, maxZ = 0;
    if (Serial.isEmpty()) {
        List.GetMinMaxZetNum(minZ, maxZ);
    } else {
        // Starting at the largest value means no matching line leaves minZ above maxZ, and the
        // check below returns an empty list.
        minZ = std::numeric_limits<int32_t>::max();
        for (int i = 0; i < List.GetCount(); ++i) {
            const TSaleItemRec& line = List.Item(i);
            if (!line.Removed && line.Serial == Serial) {
                minZ = std::min(minZ, line.ZetNum);
                maxZ = std::max(maxZ, line.ZetNum);
            }
        }
    }
    if (minZ > maxZ)
        return {};
    std::vector<int32_t> shifts;
    // The difference is taken in 64 bits so a span covering most of the int32 range cannot
    // overflow. For shifts 5 to 8 the span is 3, giving 5, 6, 7 and 8.
    if (int64_t(maxZ) - minZ < MaxListedShiftSpan) {
        // A 64-bit counter so that stepping past a maxZ equal to the int32 maximum cannot wrap
        // around.
        for (int64_t z = minZ; z <= maxZ; ++z)
            shifts.push_back(static_cast<int32_t>(z));
        return shifts;
    }
    // Numbers far apart (a counter reset in the range, a corrupt number): the shifts there are.
    for (int i = 0; i < List.GetCount(); ++i)
        if (!List.Item(i).Removed && (Serial.isEmpty() || List.Item(i).Serial == Serial))
            shifts.push_back(List.Item(i).ZetNum);
    std::sort(shifts.begin(), shifts.end());
    // Sorting and then unique leaves each shift number once, in ascending order.
    shifts.erase(std::unique(shifts.begin(), shifts.end()), shifts.end());
    return shifts;
}

void TSalesTables::FillMemDSFFromSalesList(const TSalesList& List) {
    LastTotalSum = List.GetTotalSum(-1, false);
    LastRetTotalSum = List.GetTotalSum(-1, true);
    FRows.clear();
    const int count = List.GetCount();
    FRows.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TSaleItemRec& line = List.Item(i);
        // Returns carry negative codes and are merged in the second pass. Zero-count lines give no
        // row in either pass.
        if (line.Removed || line.Count.IsZero() || line.Code < 0)
            continue;
        TSalesRow row;
        // The serial is cut here and again for the return key, so sales and returns of one
        // register meet on the same key. The name lookup uses the uncut serial.
        row.Serial = line.Serial.left(TSalesRow::SerialSize);
        row.Register = FNames.value(line.Serial);
        row.Code = line.Code;
        row.Name = CutName(line.Name);
        row.Count = line.Count;
        row.Sum = line.Sum;
        row.Price = AveragePrice(line.Sum, line.Count);
        row.ZetNum = line.ZetNum;
        FRows.push_back(std::move(row));
    }
    // A return goes on the row of its register, article and shift: the shift it was made in.
    QHash<TRowKey, size_t> rowOf;
    // Should two rows share a key, insert keeps the later index, so their returns land on the
    // later row.
    for (size_t r = 0; r < FRows.size(); ++r)
        rowOf.insert(TRowKey{FRows[r].Serial, FRows[r].Code, FRows[r].ZetNum}, r);
    for (int i = 0; i < count; ++i) {
        const TSaleItemRec& line = List.Item(i);
        if (line.Removed || line.Count.IsZero() || line.Code >= 0)
            continue;
        // The article code of a return; the most negative code has no positive and stays as it is.
        const int32_t code = line.Code == std::numeric_limits<int32_t>::min() ? line.Code : -line.Code;
        const QString serial = line.Serial.left(TSalesRow::SerialSize);
        const TRowKey key{serial, code, line.ZetNum};
        auto found = rowOf.constFind(key);
        if (found == rowOf.cend()) {
            // Nothing of the article sold in that shift: a row of its own with nothing sold.
            TSalesRow row;
            row.Serial = serial;
            row.Register = FNames.value(line.Serial);
            row.Code = code;
            row.Name = CutName(line.Name);
            row.ZetNum = line.ZetNum;
            // The new row's index is the size before push_back, and the iterator found here serves
            // the merge below.
            found = rowOf.insert(key, FRows.size());
            FRows.push_back(std::move(row));
        }
        // Two returns of one article in one shift add up.
        TSalesRow& row = FRows[*found];
        row.RetCount += line.Count;
        row.RetSum += line.Sum;
        // The price comes from the summed returns, not an average of averages: 2 for 10.00 plus 1
        // for 5.00 gives 15.00 / 3 = 5.00.
        row.RetPrice = AveragePrice(row.RetSum, row.RetCount);
    }
    // Return-only rows were appended at the end, so sorting comes after the merge.
    Sort(QStringLiteral("ZetNum, Code"));
    FillZetDetTableFromSalesList(List);
}

void TSalesTables::SetRegisters(const QList<TSalesRegister>& Registers) {
    FRegisters = Registers;
    FNames.clear();
    // If two registers share a serial, the later name wins, since insert replaces.
    for (const TSalesRegister& r : Registers)
        FNames.insert(r.Serial, r.Name);
}

void TSalesTables::FillZetDetTableFromSalesList(const TSalesList& List) {
    FZetRows.clear();
    // Totals of every register's shifts in one pass rather than one pass per shift; with one
    // register the serial plays no part.
    const bool several = SeveralRegisters();
    QHash<std::pair<QString, int32_t>, TZSumRow> totals;
    for (int i = 0; i < List.GetCount(); ++i) {
        const TSaleItemRec& line = List.Item(i);
        if (line.Removed)
            continue;
        // With one register every line falls under an empty serial, whatever register it came
        // from, so the shift totals add up across the whole list.
        TZSumRow& t = totals[{several ? line.Serial : QString(), line.ZetNum}];
        (line.Code < 0 ? t.RetSum : t.Sum) += line.Sum;
    }
    const QList<TSalesRegister> registers = several ? FRegisters : QList<TSalesRegister>{TSalesRegister()};
    for (const TSalesRegister& r : registers) {
        for (const int32_t z : ListedShifts(List, r.Serial)) {
            // value() gives a zeroed row for a listed shift no line carries, so gaps in the
            // numbering show zero sums.
            TZSumRow row = totals.value({r.Serial, z});
            row.Serial = r.Serial;
            row.Register = r.Name;
            row.ZetNum = z;
            FZetRows.push_back(row);
        }
    }
}

void TSalesTables::DeleteZetNumFromSalesDS(int32_t ZetNum, TSalesList& List, const QString& Serial) {
    auto ofShift = [&](int32_t Zet, const QString& RowSerial) {
        return Zet == ZetNum && (Serial.isEmpty() || RowSerial == Serial);
    };
    std::erase_if(FRows, [&](const TSalesRow& r) { return ofShift(r.ZetNum, r.Serial); });
    std::erase_if(FZetRows, [&](const TZSumRow& r) {
        // Rows with an empty serial were built for a single register and go with the shift number
        // alone, even when a Serial is given.
        return ofShift(r.ZetNum, r.Serial) || (r.Serial.isEmpty() && r.ZetNum == ZetNum);
    });
    for (int i = 0; i < List.GetCount(); ++i) {
        // Works on a copy of the line and writes it back through SetItems, so the change reaches
        // the list.
        TSaleItemRec line = List.GetItems(i);
        if (!ofShift(line.ZetNum, line.Serial))
            continue;
        // Marked rather than given code 0: article 0 is an article like any other.
        line.Removed = true;
        line.Count = Currency();
        line.Sum = Currency();
        line.Price = Currency();
        List.SetItems(i, line);
    }
}

void TSalesTables::Sort(const QString& Order) {
    SortByKeys(FRows, SortKeys(Order), Compare);
}

void TSalesTables::SortShifts(const QString& Order) {
    SortByKeys(FZetRows, SortKeys(Order), CompareShifts);
}

void TSalesTables::Clear() {
    FRows.clear();
    FZetRows.clear();
}

// Sums only the rows held now, so after a deletion these totals can differ from LastTotalSum,
// which keeps its value from the fill.
Currency TSalesTables::TotalCount() const {
    Currency t;
    for (const TSalesRow& r : FRows)
        t += r.Count;
    return t;
}

Currency TSalesTables::TotalSum() const {
    Currency t;
    for (const TSalesRow& r : FRows)
        t += r.Sum;
    return t;
}

Currency TSalesTables::TotalRetCount() const {
    Currency t;
    for (const TSalesRow& r : FRows)
        t += r.RetCount;
    return t;
}

Currency TSalesTables::TotalRetSum() const {
    Currency t;
    for (const TSalesRow& r : FRows)
        t += r.RetSum;
    return t;
}

QString SalesCsvText(const std::vector<TSalesRow>& Rows, bool WithRegister) {
    const TCsvParser csv;
    QString text;
    for (const TSalesRow& r : Rows) {
        // The column order differs from the struct: Price comes before Sum, and RetPrice is not
        // written.
        QStringList fields{r.Serial,         QString::number(r.ZetNum), QString::number(r.Code),
                           r.Name,           r.Count.ToFixed(3),        r.Price.ToFixed(2),
                           r.Sum.ToFixed(2), r.RetCount.ToFixed(3),     r.RetSum.ToFixed(2)};
        if (WithRegister)
            fields << r.Register;
        text += csv.JoinLine(fields);
        // Each line, the last included, ends with CR LF, and an empty Rows gives an empty string.
        text += QLatin1String("\r\n");
    }
    return text;
}
