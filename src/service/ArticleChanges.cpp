// The register copy of the articles, the comparison of the local table with it, and the write
// of the changes alone.
#include "ArticleChanges.h"

#include "ArticleRanges.h"
#include "ArticleRowStream.h"
#include "ArticleSync.h"
#include "ArticleUpsert.h"
#include "EDatabaseError.h"
#include "EcrErrors.h"
#include "FirebirdEnvironment.h"
#include "Notifier.h"
#include "ScopeGuard.h"
#include "ServiceConnection.h"
#include "ServiceContext.h"
#include "TBlockStatement.h"
#include "TMyDB.h"
#include "TMyField.h"
#include "TMyQuery.h"
#include "TMyTransaction.h"
#include "Talvora25Ecr.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <map>

namespace {

const QString CopyColumns =
    QStringLiteral("CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, BARCODE2, BARCODE3, BARCODE4");

// Prices and stock as the register keeps them: in ten-thousandths.
int64_t Scaled(double Value) {
    return std::isfinite(Value) ? std::llround(Value * 10000.0) : INT64_MIN;
}

QString Money(double Value, int Decimals) {
    return QString::number(Value, 'f', Decimals);
}

QString Barcode(const QString& Value) {
    return BarcodeMeansNone(Value) ? QStringLiteral("нет") : Value;
}

QString Quoted(const QString& Value) {
    return QLatin1Char('"') + Value + QLatin1Char('"');
}

// The compared fields of an article, in the grid's order: name, caption, equality, text.
struct TCompared {
    const char* Field;
    const char* Caption;
    bool (*Same)(const TArticleValues&, const TArticleValues&);
    QString (*Text)(const TArticleValues&);
};

template <int I> bool SameBarcode(const TArticleValues& A, const TArticleValues& B) {
    const bool noneA = BarcodeMeansNone(A.Barcodes[I]), noneB = BarcodeMeansNone(B.Barcodes[I]);
    return noneA || noneB ? noneA == noneB : A.Barcodes[I] == B.Barcodes[I];
}

template <int I> QString BarcodeText(const TArticleValues& A) {
    return Barcode(A.Barcodes[I]);
}

const TCompared ComparedFields[] = {
    {"NAME", "Наименование", [](const TArticleValues& A, const TArticleValues& B) { return A.Name == B.Name; },
     [](const TArticleValues& A) { return Quoted(A.Name); }},
    {"PRICE", "Цена",
     [](const TArticleValues& A, const TArticleValues& B) { return Scaled(A.Price) == Scaled(B.Price); },
     [](const TArticleValues& A) { return Money(A.Price, 2); }},
    {"AMOUNT", "Остаток",
     [](const TArticleValues& A, const TArticleValues& B) { return Scaled(A.Amount) == Scaled(B.Amount); },
     [](const TArticleValues& A) { return Money(A.Amount, 3); }},
    {"NUMDEP", "Отдел", [](const TArticleValues& A, const TArticleValues& B) { return A.Dep == B.Dep; },
     [](const TArticleValues& A) { return QString::number(A.Dep); }},
    {"AGROUP", "Группа", [](const TArticleValues& A, const TArticleValues& B) { return A.Group == B.Group; },
     [](const TArticleValues& A) { return QString::number(A.Group); }},
    {"TAX", "Налог", [](const TArticleValues& A, const TArticleValues& B) { return A.Tax == B.Tax; },
     [](const TArticleValues& A) { return QString::number(A.Tax); }},
    {"FLAG", "Тип цены", [](const TArticleValues& A, const TArticleValues& B) { return A.Flag == B.Flag; },
     [](const TArticleValues& A) { return QString::number(A.Flag); }},
    {"BARCODE", "Штрихкод 1", SameBarcode<0>, BarcodeText<0>},
    {"BARCODE2", "Штрихкод 2", SameBarcode<1>, BarcodeText<1>},
    {"BARCODE3", "Штрихкод 3", SameBarcode<2>, BarcodeText<2>},
    {"BARCODE4", "Штрихкод 4", SameBarcode<3>, BarcodeText<3>},
};

// One article from a row whose columns are CopyColumns from First on.
TArticleValues ArticleOf(const QSqlQuery& Q, int First) {
    TArticleValues a;
    const QVariant code = Q.value(First);
    a.Code = code.toLongLong();
    a.CodeText = TMyField::TextOf(code);
    a.Name = TMyField::TextOf(Q.value(First + 1));
    a.Price = Q.value(First + 2).toDouble();
    a.Amount = Q.value(First + 3).toDouble();
    a.Dep = Q.value(First + 4).toLongLong();
    a.Group = Q.value(First + 5).toLongLong();
    a.Tax = Q.value(First + 6).toLongLong();
    a.Flag = Q.value(First + 7).toLongLong();
    for (int i = 0; i < 4; ++i)
        a.Barcodes[i] = TMyField::TextOf(Q.value(First + 8 + i));
    return a;
}

void Exec(QSqlQuery& Q, const QString& What) {
    if (!Q.exec())
        throw EDatabaseError(What, EngineMessage(Q.lastError()));
}

// The register copy of Serial, by code.
std::map<int64_t, TArticleValues> CopyOf(TMyTransaction& Transaction, const QString& Serial) {
    const bool started = !Transaction.Active();
    if (started)
        Transaction.StartTransaction();
    std::map<int64_t, TArticleValues> copy;
    {
        QSqlQuery q(Transaction.Connection());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT %1 FROM ARTICLES_REGISTER WHERE SERIAL = ?").arg(CopyColumns));
        q.addBindValue(Serial);
        Exec(q, QStringLiteral("Не удалось прочитать копию товаров ЭККА"));
        while (q.next()) {
            TArticleValues a = ArticleOf(q, 0);
            copy.emplace(a.Code, std::move(a));
        }
    }
    if (started)
        Transaction.Commit();
    return copy;
}

// The table against the register copy: each code once, from the last row that holds it.
TArticleChanges Compare(const std::vector<TArticleValues>& Local, std::map<int64_t, TArticleValues> Copy) {
    TArticleChanges c;
    QHash<int64_t, QList<int64_t>> rowsOfCode;
    for (size_t i = 0; i < Local.size(); ++i)
        rowsOfCode[Local[i].Code] << static_cast<int64_t>(i + 1);
    for (size_t i = 0; i < Local.size(); ++i) {
        const TArticleValues& a = Local[i];
        const int64_t row = static_cast<int64_t>(i + 1);
        const auto held = Copy.find(a.Code);
        TArticleChange change;
        change.Code = a.Code;
        change.Article = a;
        change.Row = row;
        if (held == Copy.end()) {
            change.State = TArticleState::asNew;
        } else {
            change.Fields = ArticleDifferences(held->second, a);
            change.State = change.Fields.isEmpty() ? TArticleState::asUnchanged : TArticleState::asChanged;
        }
        c.RowStates.insert(a.Id, change.State);
        if (change.State == TArticleState::asChanged) {
            QStringList captions;
            for (const TFieldChange& f : change.Fields)
                captions << f.Caption;
            c.RowFields.insert(a.Id, captions);
        }
        const QList<int64_t>& rows = rowsOfCode[a.Code];
        if (rows.last() != row)
            continue; // a later row holds this code
        switch (change.State) {
        case TArticleState::asNew:
            ++c.New;
            break;
        case TArticleState::asChanged:
            ++c.Changed;
            break;
        default:
            ++c.Unchanged;
            break;
        }
        if (change.State != TArticleState::asUnchanged) {
            if (rows.size() > 1)
                c.Repeated.append({a.Code, rows, row, a.Name});
            c.Items.push_back(std::move(change));
        }
    }
    for (const auto& [code, article] : Copy) {
        if (rowsOfCode.contains(code))
            continue;
        TArticleChange gone;
        gone.State = TArticleState::asDeleted;
        gone.Code = code;
        gone.Article = article;
        c.Items.push_back(std::move(gone));
        ++c.Deleted;
    }
    return c;
}

} // namespace

std::vector<TArticleValues> StoredArticles(TMyTransaction& Transaction, const std::optional<QString>& Serial) {
    TArticleRowStream rows(Transaction, Serial);
    const auto column = [&](const char* Name) {
        const int i = rows.IndexOf(QLatin1String(Name));
        if (i < 0)
            throw EDatabaseError(QStringLiteral("Не удалось прочитать таблицу ARTICLES"),
                                 QStringLiteral("нет столбца %1").arg(QLatin1String(Name)));
        return i;
    };
    const int id = column("ID"), code = column("CODE"), name = column("NAME"), price = column("PRICE"),
              amount = column("AMOUNT"), dep = column("NUMDEP"), group = column("AGROUP"), tax = column("TAX"),
              flag = column("FLAG");
    const int barcodes[] = {column("BARCODE"), column("BARCODE2"), column("BARCODE3"), column("BARCODE4")};
    std::vector<TArticleValues> articles;
    articles.reserve(static_cast<size_t>(std::max<int64_t>(rows.Count(), 0)));
    while (rows.Next()) {
        TArticleValues& a = articles.emplace_back();
        a.Id = rows.Value(id).toLongLong();
        const QVariant c = rows.Value(code);
        a.Code = c.toLongLong();
        a.CodeText = TMyField::TextOf(c);
        a.Name = TMyField::TextOf(rows.Value(name));
        a.Price = rows.Value(price).toDouble();
        a.Amount = rows.Value(amount).toDouble();
        a.Dep = rows.Value(dep).toLongLong();
        a.Group = rows.Value(group).toLongLong();
        a.Tax = rows.Value(tax).toLongLong();
        a.Flag = rows.Value(flag).toLongLong();
        for (int i = 0; i < 4; ++i)
            a.Barcodes[i] = TMyField::TextOf(rows.Value(barcodes[i]));
    }
    return articles;
}

QList<TFieldChange> ArticleDifferences(const TArticleValues& Register, const TArticleValues& Local) {
    QList<TFieldChange> out;
    for (const TCompared& f : ComparedFields)
        if (!f.Same(Register, Local))
            out.append({QLatin1String(f.Field), QString::fromUtf8(f.Caption), f.Text(Register), f.Text(Local)});
    return out;
}

// --- The changes ---

bool TArticleChanges::SameAs(const TArticleChanges& Other) const {
    if (Items.size() != Other.Items.size())
        return false;
    for (size_t i = 0; i < Items.size(); ++i) {
        const TArticleChange &a = Items[i], &b = Other.Items[i];
        if (a.State != b.State || a.Code != b.Code ||
            (a.State != TArticleState::asDeleted && !ArticleDifferences(a.Article, b.Article).isEmpty()))
            return false;
    }
    return true;
}

QString TArticleChanges::CountsLine() const {
    return QStringLiteral("Добавить: %1, изменить: %2, удалить в ЭККА: %3").arg(New).arg(Changed).arg(Deleted);
}

QStringList TArticleChanges::Lines(int MaxPerGroup) const {
    QStringList lines{CountsLine() + (Serial.isEmpty() ? QString() : QStringLiteral(" (ЭККА %1)").arg(Serial))};
    const auto group = [&](TArticleState State, const QString& Title, const auto& Line) {
        int shown = 0, all = 0;
        for (const TArticleChange& c : Items) {
            if (c.State != State)
                continue;
            if (all++ == 0)
                lines << Title;
            if (shown < MaxPerGroup) {
                lines << QStringLiteral("  ") + Line(c);
                ++shown;
            }
        }
        if (all > shown)
            lines << QStringLiteral("  … и ещё %1").arg(all - shown);
    };
    group(TArticleState::asNew, QStringLiteral("Новые товары:"), [](const TArticleChange& c) {
        return QStringLiteral("%1 %2, цена %3").arg(c.Article.CodeText, c.Article.Name, Money(c.Article.Price, 2));
    });
    group(TArticleState::asChanged, QStringLiteral("Изменённые товары (было → стало):"), [](const TArticleChange& c) {
        QStringList fields;
        for (const TFieldChange& f : c.Fields)
            fields << QStringLiteral("%1 %2 → %3").arg(f.Caption, f.Old, f.New);
        return QStringLiteral("%1 %2: %3").arg(c.Article.CodeText, c.Article.Name, fields.join(QStringLiteral("; ")));
    });
    group(TArticleState::asDeleted, QStringLiteral("Удаляются из ЭККА:"),
          [](const TArticleChange& c) { return QStringLiteral("%1 %2").arg(c.Article.CodeText, c.Article.Name); });
    if (!Repeated.isEmpty()) {
        lines << QStringLiteral("Коды, которые повторяются в таблице (в ЭККА записывается одна строка каждого):");
        for (const QString& line : RepeatedCodesLines(Repeated, MaxPerGroup))
            lines << QStringLiteral("  ") + line;
    }
    return lines;
}

// --- The register copy ---

struct TRegisterCopy::TStatements {
    TBlockStatement Upsert;
    TPreparedStatement Delete;
};

const QStringList& TRegisterCopy::Columns() {
    static const QStringList columns = CopyColumns.split(QStringLiteral(", "));
    return columns;
}

const QString& TRegisterCopy::StoreStatement() {
    static const QString text = QStringLiteral("UPDATE OR INSERT INTO ARTICLES_REGISTER (SERIAL, %1, STORED) VALUES "
                                               "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, CURRENT_TIMESTAMP) MATCHING "
                                               "(SERIAL, CODE)")
                                    .arg(CopyColumns);
    return text;
}

TRegisterCopy::TRegisterCopy(TMyTransaction& Transaction, const QString& Serial)
    : FTransaction(Transaction), FSerial(KeyOf(Serial)),
      FStatements(new TStatements{
          TBlockStatement(Transaction, {QStringLiteral("V_REGISTER TYPE OF COLUMN ARTICLES_REGISTER.SERIAL")},
                          TBlockStatement::Declarations(QStringLiteral("ARTICLES_REGISTER"), Columns()),
                          TBlockStatement::Named(StoreStatement(), QStringList{QStringLiteral("V_REGISTER")} +
                                                                       TBlockStatement::Names(Columns())) +
                              QLatin1Char(';'),
                          QStringLiteral(" (копия товаров ЭККА)")),
          TPreparedStatement(Transaction, QStringLiteral("DELETE FROM ARTICLES_REGISTER WHERE SERIAL = ? AND CODE = ?"),
                             QStringLiteral(" (копия товаров ЭККА)"))}) {}

TRegisterCopy::~TRegisterCopy() = default;

QString TRegisterCopy::KeyOf(const QString& Serial) {
    return SerialHasRightForm(Serial) ? Serial : QStringLiteral("");
}

void TRegisterCopy::Store(const QVariantList& Values) {
    FWaiting.push_back(Values);
    FStored.insert(Values.value(0).toLongLong());
    if (FWaiting.size() >= static_cast<size_t>(TBlockStatement::MaxRows))
        Flush();
}

void TRegisterCopy::Store(const TArticleValues& A) {
    const auto text = [](const QString& S) { return S.isNull() ? QStringLiteral("") : S; };
    Store(QVariantList{static_cast<qint64>(A.Code), text(A.Name), A.Price, A.Amount, static_cast<int>(A.Dep),
                       static_cast<int>(A.Group), static_cast<int>(A.Tax), static_cast<int>(A.Flag),
                       text(A.Barcodes[0]), text(A.Barcodes[1]), text(A.Barcodes[2]), text(A.Barcodes[3])});
}

void TRegisterCopy::Flush() {
    if (FWaiting.empty())
        return;
    std::vector<QVariantList> rows;
    rows.swap(FWaiting);
    FStatements->Upsert.Execute({FSerial}, rows);
}

void TRegisterCopy::Stored(int64_t Code) {
    FStored.insert(Code);
}

void TRegisterCopy::Remove(int64_t Code) {
    Flush();
    if (!FTransaction.Active())
        FTransaction.StartTransaction();
    FStatements->Delete.Execute({FSerial, static_cast<qint64>(Code)});
    FStored.remove(Code);
}

void TRegisterCopy::KeepOnlyStored() {
    Flush();
    if (!FTransaction.Active())
        FTransaction.StartTransaction();
    QList<int64_t> gone;
    {
        QSqlQuery q(FTransaction.Connection());
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("SELECT CODE FROM ARTICLES_REGISTER WHERE SERIAL = ?"));
        q.addBindValue(FSerial);
        Exec(q, QStringLiteral("Не удалось прочитать копию товаров ЭККА"));
        while (q.next())
            if (!FStored.contains(q.value(0).toLongLong()))
                gone << q.value(0).toLongLong();
    }
    for (int64_t code : gone)
        FStatements->Delete.Execute({FSerial, static_cast<qint64>(code)});
}

// --- The service's operations ---

QString TArticleSync::ComparedSerial() {
    if (FLink.Connected())
        return TRegisterCopy::KeyOf(C.CashSerialText());
    // Kept per register, the table is compared with the register it belongs to.
    if (C.FilterDataBySerial && !C.ArticleRegister.Serial.isEmpty())
        return TRegisterCopy::KeyOf(C.ArticleRegister.Serial);
    if (!C.LastConnectedSerial.isEmpty())
        return TRegisterCopy::KeyOf(C.LastConnectedSerial);
    TOperation op(C, false);
    TMyQuery& q = op.NewQuery();
    q.ExecuteSQL(QStringLiteral("SELECT FIRST 1 SERIAL FROM ARTICLES_REGISTER ORDER BY STORED DESC"));
    return q.Eof() ? QStringLiteral("") : q.FieldByName(QStringLiteral("SERIAL")).AsString();
}

TArticleChanges TArticleSync::ArticleChanges() {
    const QString serial = ComparedSerial();
    TOperation op(C, false);
    TMyTransaction& t = *op.NewQuery().Transaction();
    const std::vector<TArticleValues> local =
        StoredArticles(t, C.FilterDataBySerial ? std::optional<QString>(serial) : std::nullopt);
    TArticleChanges changes = Compare(local, CopyOf(t, serial));
    changes.Serial = serial;
    return changes;
}

int64_t TArticleSync::UnsentChangeCount() {
    return ArticleChanges().Count();
}

QString UnsentChangesQuestion(int64_t Count) {
    return QStringLiteral("Есть %1 неотправленных изменений. Прочитать товары из ЭККА и заменить их?").arg(Count);
}

TArticleWriteResult TArticleSync::WriteChangedArticles(const TArticleChanges& Approved, TArticleWriteResult* SoFar) {
    TArticleWriteResult written;
    TArticleWriteResult& R = SoFar ? *SoFar : written;
    R = TArticleWriteResult{};
    if (!C.SerialFilterUsable())
        return R;
    const TArticleChanges now = ArticleChanges();
    if (!now.SameAs(Approved)) {
        C.Notifier.ShowError(QStringLiteral("Товары в базе данных или в ЭККА %1 изменились после просмотра "
                                            "изменений; ничего не отправлено. Посмотрите изменения ещё раз.")
                                 .arg(now.Serial));
        return R;
    }
    R.Ok = true;
    if (now.New + now.Changed > 0) {
        std::vector<TArticleValues> sent;
        sent.reserve(now.Items.size());
        for (const TArticleChange& c : now.Items)
            if (c.State != TArticleState::asDeleted)
                sent.push_back(c.Article);
        SendArticles(false, &sent, R);
        R.Summary.Repeated = now.Repeated;
        if (R.Summary.Stopped) {
            R.Ok = false;
            return R;
        }
    }
    if (now.Deleted == 0)
        return R;
    TArticleWriteSummary& w = R.Summary;
    TOperation op(C, true);
    TMyQuery& q = op.NewQuery();
    TRegisterCopy copy(*q.Transaction(), C.CashSerialText());
    const TScopeGuard commit([&] {
        if (q.Transaction()->Active())
            q.Transaction()->Commit();
    });
    int64_t done = 0;
    for (const TArticleChange& c : now.Items) {
        if (c.State != TArticleState::asDeleted)
            continue;
        C.UpdateStatus(QStringLiteral("Удаление ") + c.Article.CodeText + QStringLiteral(": ") + c.Article.Name,
                       TOperation::Percent(done++, now.Deleted));
        C.LastError = C.Ecr->ClearArticle(c.Code);
        if (FLink.LinkFailed(C.LastError)) {
            w.Stopped = true;
            C.Notifier.ShowError(QStringLiteral("Ошибка удаления кода %1: %2. Запись изменений остановлена: "
                                                "записано %3, удалено %4, не принято %5.")
                                     .arg(c.Code)
                                     .arg(FLink.ErrorMessage(C.LastError))
                                     .arg(w.Written)
                                     .arg(w.Cleared)
                                     .arg(w.Refused));
            R.Ok = false;
            return R;
        }
        if (C.LastError == ecrerr::erOK) {
            copy.Remove(c.Code);
            ++w.Cleared;
        } else {
            R.Ok = false;
            ++w.Refused;
            R.Refusals.append({c.Code, C.LastError, QStringLiteral("Удаление: ") + FLink.ErrorMessage(C.LastError)});
        }
    }
    return R;
}
