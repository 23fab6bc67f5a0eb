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
#include "TTransactionContext.h"
#include "Talvora25Ecr.h"
#include "UserText.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace {

// Column order that several places depend on: ArticleOf reads by offset in this order, Values()
// builds its list in it, StoreStatement puts SERIAL before it with thirteen placeholders in all,
// and Columns() splits it on ", ", so that separator must stay exactly as written.
const QString CopyColumns =
    QStringLiteral("CODE, NAME, PRICE, AMOUNT, NUMDEP, AGROUP, TAX, FLAG, BARCODE, BARCODE2, BARCODE3, BARCODE4");

// Prices and stock as the register keeps them: in ten-thousandths.
int64_t Scaled(double Value) {
    // Rounding to ten-thousandths makes 1.23 and 1.2300000001 equal (12300 both). A NaN or an
    // infinity maps to INT64_MIN, so two non-finite values compare equal to each other and unequal
    // to any finite value.
    return std::isfinite(Value) ? std::llround(Value * 10000.0) : INT64_MIN;
}

// Fixed decimals for display, e.g. 12.5 with 2 gives "12.50".
QString Money(double Value, int Decimals) {
    return QString::number(Value, 'f', Decimals);
}

QString Barcode(const QString& Value) {
    // A value that BarcodeMeansNone accepts is shown as «нет», so the different spellings of "no
    // barcode" read alike in the lists.
    return BarcodeMeansNone(Value) ? QStringLiteral("нет") : Value;
}

QString Quoted(const QString& Value) {
    return QLatin1Char('"') + Value + QLatin1Char('"');
}

// The compared fields of an article, in the grid's order: name, caption, equality, text.
struct TCompared {
    const char* Field;
    const char* Caption;
    // Same decides whether the field differs between the copy and the local row; Text gives the
    // value shown on each side of a TFieldChange.
    bool (*Same)(const TArticleValues&, const TArticleValues&);
    QString (*Text)(const TArticleValues&);
};

template <int I> bool SameBarcode(const TArticleValues& A, const TArticleValues& B) {
    const bool noneA = BarcodeMeansNone(A.Barcodes[I]), noneB = BarcodeMeansNone(B.Barcodes[I]);
    // Two values that both mean no barcode are equal even when their texts differ; when only one
    // side means none they differ; otherwise the texts must match exactly.
    return noneA || noneB ? noneA == noneB : A.Barcodes[I] == B.Barcodes[I];
}

template <int I> QString BarcodeText(const TArticleValues& A) {
    return Barcode(A.Barcodes[I]);
}

// The order of this table is the order of the fields in every TFieldChange list, and so in Lines.
// Name compares exactly, including case and spaces; price and stock compare through Scaled, so
// differences below half a ten-thousandth do not count.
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
    // The code keeps its number for lookups and its text for the lines shown to the user.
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

// Turns a failed query into an EDatabaseError with the action's text and the engine's message, so
// callers need no result check.
void Exec(QSqlQuery& Q, const QString& What) {
    if (!Q.exec())
        throw EDatabaseError(What, EngineMessage(Q.lastError()));
}

// The register copy of Serial, by code.
std::map<int64_t, TArticleValues> CopyOf(TTransactionContext& Transaction, const QString& Serial) {
    // Opens and commits a transaction only when the caller has none active; inside a caller's
    // transaction the read stays part of it.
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
            // emplace keeps the first row read for a code if the copy holds more than one.
            copy.emplace(a.Code, std::move(a));
        }
    }
    if (started)
        Transaction.Commit();
    return copy;
}

// One local row against the copy: its state, and the fields that differ when it has changed.
TArticleChange RowChange(const TArticleValues& A, int64_t Row, const std::map<int64_t, TArticleValues>& Copy) {
    // A code absent from the copy is new with no fields; otherwise the differences decide the
    // state. Example: copy price 10.00 and local price 12.00 give one PRICE field and the state
    // changed.
    TArticleChange change;
    change.Code = A.Code;
    change.Article = A;
    change.Row = Row;
    const auto held = Copy.find(A.Code);
    if (held == Copy.end()) {
        change.State = TArticleState::asNew;
    } else {
        change.Fields = ArticleDifferences(held->second, A);
        change.State = change.Fields.isEmpty() ? TArticleState::asUnchanged : TArticleState::asChanged;
    }
    return change;
}

void KeepRowState(TArticleChanges& C, int64_t Id, const TArticleChange& Change) {
    // Kept per row id for marking rows: every row gets its state, and only changed rows keep the
    // captions of their differing fields. Any other state drops an earlier list, so editing a row
    // back to the copy's values clears its captions.
    C.RowStates.insert(Id, Change.State);
    if (Change.State != TArticleState::asChanged) {
        C.RowFields.remove(Id);
        return;
    }
    QStringList captions;
    for (const TFieldChange& f : Change.Fields)
        captions << f.Caption;
    C.RowFields.insert(Id, captions);
}

int64_t& CountOf(TArticleChanges& C, TArticleState State) {
    // Returns a reference so that AddCode and RemoveCode can both add and subtract; any state
    // other than new, changed or deleted counts as unchanged.
    switch (State) {
    case TArticleState::asNew:
        return C.New;
    case TArticleState::asChanged:
        return C.Changed;
    case TArticleState::asDeleted:
        return C.Deleted;
    default:
        return C.Unchanged;
    }
}

// Where an entry goes in a sorted list: after the last one that does not follow it. Searched from
// the end, where a comparison of the whole table adds each entry.
template <class List, class Follows> auto Before(List& L, const Follows& FollowsIt) {
    auto at = L.end();
    // Stops at the first entry from the end that does not follow, so equal entries keep their
    // insertion order. Example: rows 2, 5, 9 and a new row 7: 9 follows, 5 does not, so 7 goes
    // between 5 and 9.
    while (at != L.begin() && FollowsIt(*std::prev(at)))
        --at;
    return at;
}

// What one code adds to the changes: its last row against the copy, or its deletion when no row
// holds it any more. New and changed articles stand in the order of their rows, the deleted ones
// after them by code; the repeated codes in the order of the rows that are sent.
void AddCode(TArticleChanges& C, const TComparisonBasis& B, int64_t Code) {
    const auto rows = B.RowsOfCode.constFind(Code);
    // No local row holds the code, either never or since an edit took its last row away.
    if (rows == B.RowsOfCode.constEnd() || rows->isEmpty()) {
        // Only what the owner deleted is deleted in the register.
        const auto held = B.Copy.find(Code);
        // A code missing locally adds nothing unless it is in the copy and noted in Deleted; codes
        // the register never received, or that were not deleted by the owner, stay out of the
        // list.
        if (held == B.Copy.end() || !B.Deleted.contains(Code))
            return;
        TArticleChange gone;
        gone.State = TArticleState::asDeleted;
        gone.Code = Code;
        gone.Article = held->second;
        // Deleted entries sit after all others, sorted by code: the insertion point is after the
        // last entry that is not a deleted entry with a larger code.
        C.Items.insert(
            Before(C.Items,
                   [&](const TArticleChange& c) { return c.State == TArticleState::asDeleted && c.Code > Code; }),
            std::move(gone));
        ++C.Deleted;
        return;
    }
    // Only the code's last row is compared and sent; row numbers are 1-based, so row winner is
    // Local[winner - 1].
    const int64_t winner = rows->last();
    const TArticleValues& a = B.Local[static_cast<size_t>(winner - 1)];
    TArticleChange change = RowChange(a, winner, B.Copy);
    // Counted even when unchanged, so New, Changed and Unchanged count codes, not rows. An
    // unchanged code is neither listed nor reported as repeated.
    ++CountOf(C, change.State);
    if (change.State == TArticleState::asUnchanged)
        return;
    if (rows->size() > 1) {
        // Repeated codes are listed in the order of their winning rows. Example: code 7 in rows 2
        // and 5 gives Rows {2, 5} and winner 5.
        C.Repeated.insert(Before(C.Repeated, [&](const TRepeatedCode& r) { return r.WinningRow > winner; }),
                          {Code, *rows, winner, a.Name});
    }
    C.Items.insert(
        Before(C.Items, [&](const TArticleChange& c) { return c.State == TArticleState::asDeleted || c.Row > winner; }),
        std::move(change));
}

// Takes out what one code added (before its rows change).
void RemoveCode(TArticleChanges& C, const TComparisonBasis& B, int64_t Code) {
    const auto item =
        std::find_if(C.Items.begin(), C.Items.end(), [&](const TArticleChange& c) { return c.Code == Code; });
    if (item != C.Items.end()) {
        // Undoes the count AddCode made when it listed this entry.
        --CountOf(C, item->State);
        C.Items.erase(item);
    } else if (B.RowsOfCode.contains(Code)) {
        --C.Unchanged;
    }
    // AddCode puts the repeated entry back if the code still has more than one row.
    C.Repeated.removeIf([&](const TRepeatedCode& r) { return r.Code == Code; });
}

} // namespace

namespace {

// Where the compared columns of ARTICLES stand in a row read with "SELECT *".
struct TArticleColumns {
    int Id, Code, Name, Price, Amount, Dep, Group, Tax, Flag;
    int Barcodes[4];

    // Looks each column up once; a missing column throws an EDatabaseError naming it, before any
    // row is read.
    explicit TArticleColumns(const std::function<int(const QString&)>& IndexOf) {
        const auto column = [&](const char* Column) {
            const int i = IndexOf(QLatin1String(Column));
            if (i < 0)
                throw EDatabaseError(QStringLiteral("Не удалось прочитать таблицу ARTICLES"),
                                     QStringLiteral("нет столбца %1").arg(QLatin1String(Column)));
            return i;
        };
        Id = column("ID");
        Code = column("CODE");
        Name = column("NAME");
        Price = column("PRICE");
        Amount = column("AMOUNT");
        Dep = column("NUMDEP");
        Group = column("AGROUP");
        Tax = column("TAX");
        Flag = column("FLAG");
        const char* barcodes[] = {"BARCODE", "BARCODE2", "BARCODE3", "BARCODE4"};
        for (int i = 0; i < 4; ++i)
            Barcodes[i] = column(barcodes[i]);
    }

    // Works on anything with value(int): a QSqlQuery directly or a row stream through TStreamRow.
    template <class Row> void Read(const Row& R, TArticleValues& A) const {
        A.Id = R.value(Id).toLongLong();
        const QVariant c = R.value(Code);
        A.Code = c.toLongLong();
        A.CodeText = TMyField::TextOf(c);
        A.Name = TMyField::TextOf(R.value(Name));
        A.Price = R.value(Price).toDouble();
        A.Amount = R.value(Amount).toDouble();
        A.Dep = R.value(Dep).toLongLong();
        A.Group = R.value(Group).toLongLong();
        A.Tax = R.value(Tax).toLongLong();
        A.Flag = R.value(Flag).toLongLong();
        for (int i = 0; i < 4; ++i)
            A.Barcodes[i] = TMyField::TextOf(R.value(Barcodes[i]));
    }
};

// The row stream read as a query is.
struct TStreamRow {
    // Holds a reference, so the stream must outlive this adapter; StoredArticles keeps both in the
    // same scope.
    const TArticleRowStream& Rows;
    QVariant value(int Index) const { return Rows.Value(Index); }
};

} // namespace

std::vector<TArticleValues> StoredArticles(TTransactionContext& Transaction, const std::optional<QString>& Serial) {
    // Rows come in the stream's order, limited to one serial when given; each article's position
    // in the vector becomes its 1-based row number in CompareArticles.
    TArticleRowStream rows(Transaction, Serial);
    const TArticleColumns columns([&](const QString& Column) { return rows.IndexOf(Column); });
    std::vector<TArticleValues> articles;
    // A negative count reserves nothing instead of turning into a huge size_t.
    articles.reserve(static_cast<size_t>(std::max<int64_t>(rows.Count(), 0)));
    const TStreamRow row{rows};
    while (rows.Next())
        columns.Read(row, articles.emplace_back());
    return articles;
}

std::optional<TArticleValues> StoredArticle(TTransactionContext& Transaction, int64_t Id,
                                            const std::optional<QString>& Serial) {
    const bool started = !Transaction.Active();
    if (started)
        Transaction.StartTransaction();
    std::optional<TArticleValues> article;
    {
        QSqlQuery q(Transaction.Connection());
        q.setForwardOnly(true);
        // The serial condition is added only when a serial is given, and the bound values follow
        // the same order as the placeholders.
        q.prepare(QStringLiteral("SELECT * FROM ARTICLES WHERE ID = ?") +
                  (Serial ? QStringLiteral(" AND SERIAL = ?") : QString()));
        q.addBindValue(static_cast<qlonglong>(Id));
        if (Serial)
            q.addBindValue(*Serial);
        Exec(q, QStringLiteral("Не удалось прочитать таблицу ARTICLES"));
        // No matching row leaves the optional empty; the column positions come from the record of
        // the row found.
        if (q.next()) {
            const QSqlRecord record = q.record();
            const TArticleColumns columns([&](const QString& Column) { return record.indexOf(Column); });
            columns.Read(q, article.emplace());
        }
    }
    if (started)
        Transaction.Commit();
    return article;
}

QSet<int64_t> DeletedArticles(TTransactionContext& Transaction, const std::optional<QString>& Serial) {
    const bool started = !Transaction.Active();
    if (started)
        Transaction.StartTransaction();
    QSet<int64_t> codes;
    {
        QSqlQuery q(Transaction.Connection());
        q.setForwardOnly(true);
        // Without a serial, the deletions noted for every register are read; the QSet keeps each
        // code once.
        q.prepare(Serial ? QStringLiteral("SELECT CODE FROM ARTICLES_DELETED WHERE SERIAL = ?")
                         : QStringLiteral("SELECT CODE FROM ARTICLES_DELETED"));
        if (Serial)
            q.addBindValue(*Serial);
        Exec(q, QStringLiteral("Не удалось прочитать удалённые товары"));
        while (q.next())
            codes.insert(q.value(0).toLongLong());
    }
    if (started)
        Transaction.Commit();
    return codes;
}

QString ArticleTableTitle(const QString& Name, const QString& Serial, const QString& Where) {
    // Example: an empty name with an empty address gives the fixed text; name "Касса 1" with no
    // serial gives "Товары ЭККА «Касса 1» (серийный номер ещё не известен)". The address appears
    // only when there is no name.
    if (Name.isEmpty() && Where.isEmpty())
        return QStringLiteral("Товары ЭККА (адрес не указан)");
    const QString who = Name.isEmpty() ? QStringLiteral("по адресу %1").arg(Where) : QStringLiteral("«%1»").arg(Name);
    return QStringLiteral("Товары ЭККА %1 (%2)")
        .arg(who, Serial.isEmpty() ? QStringLiteral("серийный номер ещё не известен") : Serial);
}

TArticleChanges CompareArticles(std::vector<TArticleValues> Local, std::map<int64_t, TArticleValues> Copy,
                                QSet<int64_t> Deleted, const QString& Serial) {
    TArticleChanges c;
    c.Serial = Serial;
    // The inputs are moved into a shared basis that the result keeps, so UpdateArticleChanges can
    // redo one row later without reading the table again.
    auto basis = std::make_shared<TComparisonBasis>();
    basis->Local = std::move(Local);
    basis->Copy = std::move(Copy);
    basis->Deleted = std::move(Deleted);
    const std::vector<TArticleValues>& local = basis->Local;
    basis->IndexOfId.reserve(static_cast<qsizetype>(local.size()));
    // First pass: each id maps to its index, and each code to its 1-based rows in ascending order.
    // The second pass needs the complete row lists to know which row is a code's last.
    for (size_t i = 0; i < local.size(); ++i) {
        basis->IndexOfId.insert(local[i].Id, i);
        basis->RowsOfCode[local[i].Code] << static_cast<int64_t>(i + 1);
    }
    for (size_t i = 0; i < local.size(); ++i) {
        const int64_t row = static_cast<int64_t>(i + 1);
        // Every row gets its own state against the copy, even a repeated row that will not be
        // sent. Example: rows 1 and 3 hold code 7, so row 1 is marked but code 7 is added only at
        // row 3.
        KeepRowState(c, local[i].Id, RowChange(local[i], row, basis->Copy));
        // Each code once, when its last row comes.
        if (basis->RowsOfCode.value(local[i].Code).last() == row)
            AddCode(c, *basis, local[i].Code);
    }
    // Deleted codes that no row holds are handled last; the QSet's order does not matter because
    // AddCode inserts them sorted by code.
    for (const int64_t code : basis->Deleted)
        if (!basis->RowsOfCode.contains(code))
            AddCode(c, *basis, code);
    c.Basis = std::move(basis);
    return c;
}

bool UpdateArticleChanges(TArticleChanges& Changes, const TArticleValues& Row, QSet<int64_t> Deleted) {
    // False when the changes were not built by CompareArticles or the row id was not in the
    // compared table; the caller then compares the whole table again.
    if (!Changes.Basis)
        return false;
    const auto at = Changes.Basis->IndexOfId.constFind(Row.Id);
    if (at == Changes.Basis->IndexOfId.constEnd())
        return false;
    // Copies of the changes (a preview shown) keep the rows they were made from.
    if (Changes.Basis.use_count() > 1)
        Changes.Basis = std::make_shared<TComparisonBasis>(*Changes.Basis);
    TComparisonBasis& b = *Changes.Basis;
    // The fresh set of deletions replaces the old one, because an edit of a code can note the old
    // code as deleted.
    b.Deleted = std::move(Deleted);
    const size_t index = *at;
    const int64_t row = static_cast<int64_t>(index + 1);
    const int64_t before = b.Local[index].Code;
    // Both the old code and the new one change: the old code may lose its last row or its winning
    // row, and the new one may gain a winner.
    QList<int64_t> codes{before};
    if (Row.Code != before)
        codes << Row.Code;
    for (const int64_t code : codes)
        RemoveCode(Changes, b, code);
    b.Local[index] = Row;
    if (Row.Code != before) {
        // Example: row 4 goes from code 7 to code 9. Row 4 leaves 7's list, and 7's entry is
        // dropped when the list empties; if 7 is in the copy and in Deleted it comes back as a
        // deleted entry.
        QList<int64_t>& old = b.RowsOfCode[before];
        old.removeOne(row);
        if (old.isEmpty())
            b.RowsOfCode.remove(before);
        QList<int64_t>& now = b.RowsOfCode[Row.Code];
        // lower_bound keeps the list sorted, so last() is still the code's last row.
        now.insert(std::lower_bound(now.begin(), now.end(), row), row);
    }
    KeepRowState(Changes, Row.Id, RowChange(Row, row, b.Copy));
    for (const int64_t code : codes)
        AddCode(Changes, b, code);
    return true;
}

QList<TFieldChange> ArticleDifferences(const TArticleValues& Register, const TArticleValues& Local) {
    // Register values go on the Old side and local ones on the New side, in the order of
    // ComparedFields.
    QList<TFieldChange> out;
    for (const TCompared& f : ComparedFields)
        if (!f.Same(Register, Local))
            out.append({QLatin1String(f.Field), QString::fromUtf8(f.Caption), f.Text(Register), f.Text(Local)});
    return out;
}

// --- The changes ---

bool TArticleChanges::SameAs(const TArticleChanges& Other) const {
    // Equal when both lists hold the same states and codes in the same order and no compared field
    // differs; deleted entries compare by code alone. Counts and Repeated are not compared
    // separately.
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
    // One counts line, with the register's serial when known, and then a group per state.
    QStringList lines{CountsLine() + (Serial.isEmpty() ? QString() : QStringLiteral(" (ЭККА %1)").arg(Serial))};
    // A state with no entries gets no title. Example: MaxPerGroup 2 and 5 new entries give the
    // title, 2 lines and "… и ещё 3".
    const auto group = [&](TArticleState State, const QString& GroupTitle, const auto& Line) {
        int shown = 0, all = 0;
        for (const TArticleChange& c : Items) {
            if (c.State != State)
                continue;
            // The title is added when the first entry of the state is met.
            if (all++ == 0)
                lines << GroupTitle;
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
    // Kept behind a pointer in TStatements, so the header needs no statement types.
    TBlockStatement Upsert;
    TPreparedStatement Delete;
};

const QStringList& TRegisterCopy::Columns() {
    // Built once, in the order of CopyColumns.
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

// FSerial passes through KeyOf, so a serial of the wrong form is stored under the empty key.
// Upsert runs StoreStatement once per waiting row inside a block that takes the serial as
// V_REGISTER and one variable per column; Delete removes one code under the key.
TRegisterCopy::TRegisterCopy(TTransactionContext& Transaction, const QString& Serial)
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
    // Known, the constructor and ComparedSerial pass serials through this, so reads and writes of
    // the copy use the same key.
    return SerialHasRightForm(Serial) ? Serial : QStringLiteral("");
}

void TRegisterCopy::Store(const QVariantList& Values) {
    // Nothing is written here: rows wait in FWaiting and go to the database together once MaxRows
    // are waiting, or at Flush. The code is recorded in FStored at once for KeepOnlyStored;
    // Values[0] is the code, as Values() builds it.
    FWaiting.push_back(Values);
    FStored.insert(Values.value(0).toLongLong());
    if (FWaiting.size() >= static_cast<size_t>(TBlockStatement::MaxRows))
        Flush();
}

QVariantList TRegisterCopy::Values(const TArticleValues& A) {
    // Null strings are stored as empty ones.
    const auto text = [](const QString& S) { return S.isNull() ? QStringLiteral("") : S; };
    // Order must match CopyColumns; department, group, tax and flag are narrowed to int.
    return {static_cast<qint64>(A.Code),
            text(A.Name),
            A.Price,
            A.Amount,
            static_cast<int>(A.Dep),
            static_cast<int>(A.Group),
            static_cast<int>(A.Tax),
            static_cast<int>(A.Flag),
            text(A.Barcodes[0]),
            text(A.Barcodes[1]),
            text(A.Barcodes[2]),
            text(A.Barcodes[3])};
}

void TRegisterCopy::Store(const TArticleValues& A) {
    Store(Values(A));
}

void TRegisterCopy::Flush() {
    if (FWaiting.empty())
        return;
    std::vector<QVariantList> rows;
    // The waiting list is emptied before the block runs, and the key goes in as the block's single
    // parameter.
    rows.swap(FWaiting);
    FStatements->Upsert.Execute({FSerial}, rows);
}

void TRegisterCopy::Stored(int64_t Code) {
    // Records a code as present without writing it, so KeepOnlyStored keeps its row.
    FStored.insert(Code);
}

void TRegisterCopy::Remove(int64_t Code) {
    // Flushed first, or a queued upsert of the same code would run after the delete and bring the
    // row back.
    Flush();
    if (!FTransaction.Active())
        FTransaction.StartTransaction();
    FStatements->Delete.Execute({FSerial, static_cast<qint64>(Code)});
    FStored.remove(Code);
}

void TRegisterCopy::MarkKnown() {
    // Queued rows go first; KNOWN gets the time, and Known() accepts that even when the copy holds
    // no rows.
    Flush();
    if (!FTransaction.Active())
        FTransaction.StartTransaction();
    QSqlQuery q(FTransaction.Connection());
    q.prepare(
        QStringLiteral("UPDATE OR INSERT INTO ARTICLES_REGISTER_STATE (SERIAL, KNOWN) VALUES (?, CURRENT_TIMESTAMP) "
                       "MATCHING (SERIAL)"));
    q.addBindValue(FSerial);
    Exec(q, QStringLiteral("Не удалось записать копию товаров ЭККА"));
}

void TRegisterCopy::MarkUnkeyed() {
    // Flushed first like MarkKnown; it sets the UNKEYED time for the key and leaves KNOWN
    // untouched.
    Flush();
    if (!FTransaction.Active())
        FTransaction.StartTransaction();
    QSqlQuery q(FTransaction.Connection());
    q.prepare(QStringLiteral("UPDATE OR INSERT INTO ARTICLES_REGISTER_STATE (SERIAL, UNKEYED) VALUES "
                             "(?, CURRENT_TIMESTAMP) MATCHING (SERIAL)"));
    q.addBindValue(FSerial);
    Exec(q, QStringLiteral("Не удалось записать копию товаров ЭККА"));
}

bool TRegisterCopy::Known(TTransactionContext& Transaction, const QString& Serial) {
    const bool started = !Transaction.Active();
    if (started)
        Transaction.StartTransaction();
    bool known = false;
    {
        QSqlQuery q(Transaction.Connection());
        q.setForwardOnly(true);
        // True when the state row has KNOWN set or any copy row exists for the key; RDB$DATABASE
        // always has one row in Firebird, so the query returns at most one.
        q.prepare(
            QStringLiteral("SELECT FIRST 1 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM ARTICLES_REGISTER_STATE "
                           "WHERE SERIAL = ? AND KNOWN IS NOT NULL) OR EXISTS (SELECT 1 FROM ARTICLES_REGISTER "
                           "WHERE SERIAL = ?)"));
        q.addBindValue(KeyOf(Serial));
        q.addBindValue(KeyOf(Serial));
        Exec(q, QStringLiteral("Не удалось прочитать копию товаров ЭККА"));
        known = q.next();
    }
    if (started)
        Transaction.Commit();
    return known;
}

void TRegisterCopy::ForgetDeletions(TTransactionContext& Transaction, const std::optional<QString>& Serial,
                                    std::optional<int64_t> Code) {
    // Every given argument narrows the delete; with neither a serial nor a code, all of
    // ARTICLES_DELETED is cleared. The transaction stays open for the caller to commit.
    if (!Transaction.Active())
        Transaction.StartTransaction();
    QStringList where;
    QVariantList values;
    if (Serial) {
        where << QStringLiteral("SERIAL = ?");
        values << *Serial;
    }
    if (Code) {
        where << QStringLiteral("CODE = ?");
        values << static_cast<qint64>(*Code);
    }
    QSqlQuery q(Transaction.Connection());
    q.prepare(QStringLiteral("DELETE FROM ARTICLES_DELETED") +
              (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "))));
    for (const QVariant& v : values)
        q.addBindValue(v);
    Exec(q, QStringLiteral("Не удалось записать удалённые товары"));
}

void TRegisterCopy::KeepOnlyStored() {
    // Flushed first so the select sees the queued rows. Any code of the key's copy that was
    // neither stored nor marked through this object is deleted afterwards, once the select has
    // been read to its end.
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
    // Order of choice: the connected register's serial; then the configured register's, which may
    // be empty when data is filtered by serial; then the last register connected; last, the serial
    // of the most recently stored copy row, empty when the copy has none.
    if (FLink.Connected())
        return TRegisterCopy::KeyOf(C.CashSerialText());
    // Kept per register, the table is compared with the register it belongs to, and with no other
    // while that register's serial number is not known.
    if (C.FilterDataBySerial || !C.ArticleRegister.Serial.isEmpty())
        return TRegisterCopy::KeyOf(C.ArticleRegister.Serial);
    if (!C.LastConnectedSerial.isEmpty())
        return TRegisterCopy::KeyOf(C.LastConnectedSerial);
    TOperation op(C, false);
    TMyQuery& q = op.NewQuery();
    q.ExecuteSQL(QStringLiteral("SELECT FIRST 1 SERIAL FROM ARTICLES_REGISTER ORDER BY STORED DESC"));
    return q.Eof() ? QStringLiteral("") : q.FieldByName(QStringLiteral("SERIAL")).AsString();
}

QString TArticleSync::ArticleTableTitle(const QString& Serial) const {
    const QString ip = C.IPAdress.trimmed();
    // The serial port when one is set, otherwise address and port, otherwise empty.
    const QString where = !C.SerialPort.isEmpty() ? C.SerialPort
                          : ip.isEmpty()          ? QString()
                                                  : ip + QLatin1Char(':') + C.Port.trimmed();
    return ::ArticleTableTitle(C.ArticleRegister.Name, Serial, where);
}

TArticleChanges TArticleSync::ArticleChanges() {
    const QString serial = ComparedSerial();
    TArticleChanges changes;
    changes.Serial = serial;
    // TableKnown stays false and Items stay empty unless the copy for the serial is Known; in that
    // case CompareArticles' result replaces the whole object.
    changes.TableKnown = false;
    // A register whose serial number is not known has no table of its own yet.
    if (C.FilterDataBySerial && serial.isEmpty()) {
        changes.Title = ArticleTableTitle(serial);
        return changes;
    }
    TOperation op(C, false);
    TTransactionContext& t = *op.NewQuery().Transaction();
    if (TRegisterCopy::Known(t, serial)) {
        // Local rows and deletions are limited to the serial only when data is filtered by serial;
        // the copy is always read for that serial alone.
        const std::optional<QString> rows = C.FilterDataBySerial ? std::optional<QString>(serial) : std::nullopt;
        std::vector<TArticleValues> local = StoredArticles(t, rows);
        changes = CompareArticles(std::move(local), CopyOf(t, serial), DeletedArticles(t, rows), serial);
    }
    changes.Title = ArticleTableTitle(serial);
    return changes;
}

bool TArticleSync::ArticleChangesAfterEdit(TArticleChanges& Changes, int64_t Id) {
    // False always means "compare the whole table again": unknown table, no basis, or a row that
    // was not in the compared table.
    if (!Changes.TableKnown || !Changes.Basis || !Changes.Basis->IndexOfId.contains(Id))
        return false;
    // Another register compared with now (a connection check met one): the whole table again.
    if (ComparedSerial() != Changes.Serial)
        return false;
    TOperation op(C, false);
    TTransactionContext& t = *op.NewQuery().Transaction();
    const std::optional<QString> rows = C.FilterDataBySerial ? std::optional<QString>(Changes.Serial) : std::nullopt;
    // A row that no longer exists, or belongs to another serial, gives an empty optional and so
    // false.
    const std::optional<TArticleValues> row = StoredArticle(t, Id, rows);
    // A new code leaves the one before it noted as deleted.
    return row && UpdateArticleChanges(Changes, *row, DeletedArticles(t, rows));
}

int64_t TArticleSync::UnsentChangeCount() {
    // Each call compares the whole table again.
    return ArticleChanges().Count();
}

QString UnsentChangesText(int64_t Count) {
    return CountedNoun(Count, QStringLiteral("неотправленное изменение"), QStringLiteral("неотправленных изменения"),
                       QStringLiteral("неотправленных изменений"));
}

QString UnsentChangesQuestion(int64_t Count) {
    return QStringLiteral("Есть %1. Прочитать товары из ЭККА и заменить их?").arg(UnsentChangesText(Count));
}

TArticleWriteResult TArticleSync::WriteChangedArticles(const TArticleChanges& Approved, TArticleWriteResult* SoFar) {
    TArticleWriteResult written;
    // The result is built in *SoFar when given, otherwise in a local, and returned by value; it is
    // reset first.
    TArticleWriteResult& R = SoFar ? *SoFar : written;
    R = TArticleWriteResult{};
    if (!C.SerialFilterUsable())
        return R;
    // The register copy and table are compared again; any difference from what the user approved
    // sends nothing.
    const TArticleChanges now = ArticleChanges();
    if (!now.SameAs(Approved)) {
        C.Notifier.ShowError(QStringLiteral("Товары в базе данных или в ЭККА %1 изменились после просмотра "
                                            "изменений; ничего не отправлено. Посмотрите изменения ещё раз.")
                                 .arg(now.Serial));
        return R;
    }
    R.Ok = true;
    // New and changed articles go first, in the list's row order; deletions run only if that
    // sending did not stop.
    if (now.New + now.Changed > 0) {
        std::vector<TArticleValues> sent;
        sent.reserve(now.Items.size());
        for (const TArticleChange& c : now.Items)
            if (c.State != TArticleState::asDeleted)
                sent.push_back(c.Article);
        SendArticles(false, &sent, R);
        // Copied after sending, as SendArticles fills the summary.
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
    // The copy is keyed by the connected register's serial. The guard commits on every way out,
    // the early return included, so the deletions already done stay recorded.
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
        // A lost link stops the whole write; the remaining deletions are not attempted, and the
        // message gives the counts reached so far.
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
        // An accepted clear removes the code from the copy and its deletion note; a refusal is
        // recorded with the register's code and the loop goes on with the next code.
        if (C.LastError == ecrerr::erOK) {
            copy.Remove(c.Code);
            TRegisterCopy::ForgetDeletions(*q.Transaction(), C.ArticleSerialFilter(), c.Code);
            ++w.Cleared;
        } else {
            R.Ok = false;
            ++w.Refused;
            R.Refusals.append({c.Code, C.LastError, QStringLiteral("Удаление: ") + FLink.ErrorMessage(C.LastError)});
        }
    }
    return R;
}
