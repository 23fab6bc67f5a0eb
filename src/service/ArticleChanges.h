// What the local article table holds against what the register holds. The database keeps the
// register's copy of every article (ARTICLES_REGISTER, by the register's serial number): the
// articles last read from it and those it accepted since. Each local article is then unchanged,
// new (the register has no such code) or changed (in some fields); an article the owner deleted
// from the table (ARTICLES_DELETED) that the register still holds is deleted. A code the register
// holds without a local row for any other reason is no deletion. A register whose table is not
// known (never read, found empty or cleared, and no copy) has nothing to compare: no changes. A
// write of the changes sends the new and changed articles and clears the deleted ones, one by one.
#pragma once

#include "ArtResult.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class TTransactionContext;

// One article as a write sends it and the register copy keeps it, with the text forms the
// messages show. Id is the local row's key (0 for the register's copy).
struct TArticleValues {
    int64_t Id = 0;
    int64_t Code = 0;
    QString CodeText;
    QString Name;
    double Price = 0;
    double Amount = 0;
    int64_t Dep = 0;
    int64_t Group = 0;
    int64_t Tax = 0;
    int64_t Flag = 0;
    QString Barcodes[4];
};

// The local rows a write sends, in table order (those of the register when the rows are kept by
// register), read once and kept small: ten thousand articles take a few megabytes.
std::vector<TArticleValues> StoredArticles(TTransactionContext& Transaction, const std::optional<QString>& Serial);

enum class TArticleState { asUnchanged, asNew, asChanged, asDeleted };

// A field of an article that differs between the table and the register.
struct TFieldChange {
    QString Field;   // "PRICE"
    QString Caption; // "Цена"
    QString Old;     // in the register
    QString New;     // in the table
};

struct TArticleChange {
    TArticleState State = TArticleState::asUnchanged;
    int64_t Code = 0;
    // The table's row that goes to the register (new, changed); the register's article (deleted).
    TArticleValues Article;
    // Changed: the fields that differ, in the grid's order.
    QList<TFieldChange> Fields;
    // Its number in the table's order, from 1 (0 for a deleted one), as repeated codes name rows.
    int64_t Row = 0;
};

struct TComparisonBasis;

// What differs between the table and the register copy of one register.
struct TArticleChanges {
    // The register compared with ('' when no serial number was known).
    QString Serial;
    // Whose table it is, for the user: "Товары ЭККА «Касса 1» (ТЗ00000001)".
    QString Title;
    // False when the register's table is not known yet: nothing is compared, nothing to send.
    bool TableKnown = true;
    // New and changed articles in table order (each code once, from the row that wins), then the
    // deleted ones by code.
    std::vector<TArticleChange> Items;
    int64_t New = 0;
    int64_t Changed = 0;
    int64_t Deleted = 0;
    int64_t Unchanged = 0;
    // Codes several rows hold among those to be sent, with the row that goes to the register.
    TRepeatedCodes Repeated;
    // The state of every local row compared, by its key (ID); a row a later row of its code
    // overrides shows its own values against the register's.
    QHash<int64_t, TArticleState> RowStates;
    // The captions of the fields that differ, for the rows that have changed.
    QHash<int64_t, QStringList> RowFields;
    // The rows and the copy compared, kept so that a change of one row is compared again at the
    // cost of that row (UpdateArticleChanges); none for changes put together otherwise.
    std::shared_ptr<TComparisonBasis> Basis;

    int64_t Count() const { return New + Changed + Deleted; }
    bool Empty() const { return Count() == 0; }
    // The same articles to send and to clear, with the same values: what was shown is what goes.
    bool SameAs(const TArticleChanges& Other) const;
    // The counts as one line: "Добавить: 2, изменить: 1, удалить в ЭККА: 1".
    QString CountsLine() const;
    // For the user: the counts, then the added, the changed (old → new) and the removed articles,
    // at most MaxPerGroup lines per group, then the repeated codes with the row that is sent.
    QStringList Lines(int MaxPerGroup = 1000) const;
};

// The local rows in table order and the register copy by code, as compared.
struct TComparisonBasis {
    std::vector<TArticleValues> Local;
    std::map<int64_t, TArticleValues> Copy;
    // The codes the owner deleted from the table: only these are deleted in the register.
    QSet<int64_t> Deleted;
    // Where each row's key stands in Local, and the rows (numbered from 1) holding each code.
    QHash<int64_t, size_t> IndexOfId;
    QHash<int64_t, QList<int64_t>> RowsOfCode;
};

// The table against the register copy of Serial: each code once, from the last row that holds it;
// of the codes the copy holds without a row, those Deleted by the owner. The changes keep the basis.
TArticleChanges CompareArticles(std::vector<TArticleValues> Local, std::map<int64_t, TArticleValues> Copy,
                                QSet<int64_t> Deleted, const QString& Serial);

// The codes the owner deleted from the table: of rows kept under Serial (those kept without a
// serial number count as '') or, without Serial, of every row.
QSet<int64_t> DeletedArticles(TTransactionContext& Transaction, const std::optional<QString>& Serial);
// Whose article table it is, for the user: the register's name in the list (empty: an address of
// none, Where; both empty: no address given), its serial number (empty: not known yet).
QString ArticleTableTitle(const QString& Name, const QString& Serial, const QString& Where);
// What is shown and said for a register whose article table was never read.
inline constexpr char TableNotReadText[] = "Таблица товаров этой ЭККА ещё не прочитана";
// The local row of key Row.Id holds Row now, and the owner's deletions are Deleted: the states of
// the row and of the codes it held and holds are found again; the rest stays. False (Changes
// untouched) when Changes have no basis or the row was not among those compared: compare the
// whole table then.
bool UpdateArticleChanges(TArticleChanges& Changes, const TArticleValues& Row, QSet<int64_t> Deleted);

// One local row by its key; none when there is no such row (or, with Serial, it is another
// register's).
std::optional<TArticleValues> StoredArticle(TTransactionContext& Transaction, int64_t Id,
                                            const std::optional<QString>& Serial);

// "1 неотправленное изменение", "5 неотправленных изменений".
QString UnsentChangesText(int64_t Count);
// Asked before a read from the register replaces Count unsent changes of the table.
QString UnsentChangesQuestion(int64_t Count);

// How the stored values compare: prices and stock as the register keeps them, a barcode that
// means none as none, a missing name as an empty one. The fields that differ, in the grid's order.
QList<TFieldChange> ArticleDifferences(const TArticleValues& Register, const TArticleValues& Local);

// The register copy of one register, written within a transaction of the caller's.
class TRegisterCopy {
public:
    TRegisterCopy(TTransactionContext& Transaction, const QString& Serial);
    ~TRegisterCopy();
    TRegisterCopy(const TRegisterCopy&) = delete;
    TRegisterCopy& operator=(const TRegisterCopy&) = delete;

    // The register holds this article now (values in the order CODE, NAME, PRICE, AMOUNT, NUMDEP,
    // AGROUP, TAX, FLAG, BARCODE to BARCODE4). Articles are written a block at a time: Flush
    // writes those still waiting, and has to run before the transaction commits.
    void Store(const QVariantList& Values);
    void Store(const TArticleValues& Article);
    void Flush();
    // The register holds this article now, written by the caller with StoreStatement.
    void Stored(int64_t Code);
    // The register holds no article of this code now.
    void Remove(int64_t Code);
    // After the register's whole table was read: the codes not stored since this object was made
    // are gone from the register and go from the copy too.
    void KeepOnlyStored();
    // The register's whole table is known now (read to its end, found empty or cleared), even
    // while the copy holds no article.
    void MarkKnown();
    // The rows kept without a serial number were read from this register or written to it now.
    void MarkUnkeyed();
    // True when the register's table is known: marked so, or its copy holds an article.
    static bool Known(TTransactionContext& Transaction, const QString& Serial);
    // The deletions the owner made are done (the register's table was read again, or the
    // register deleted them): of rows kept under Serial, or of every row without it; Code: that
    // article alone.
    static void ForgetDeletions(TTransactionContext& Transaction, const std::optional<QString>& Serial,
                                std::optional<int64_t> Code = std::nullopt);

    // The columns an article's values are given in, and the statement that writes one into the
    // copy, its values the serial number and those columns.
    static const QStringList& Columns();
    static const QString& StoreStatement();
    // An article's values in those columns.
    static QVariantList Values(const TArticleValues& Article);

    // The serial number under which a register's copy is kept: its own when it has the right
    // form, '' otherwise.
    static QString KeyOf(const QString& Serial);

private:
    struct TStatements;
    TTransactionContext& FTransaction;
    QString FSerial;
    QSet<int64_t> FStored;
    std::vector<QVariantList> FWaiting;
    std::unique_ptr<TStatements> FStatements;
};
