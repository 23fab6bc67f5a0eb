// The window's database: the file chosen at start-up, the connection kept open for the life of the
// window, the articles' table and the journal tables read a screen at a time. It holds every
// statement the pages' views are made of; the pages only show and edit what it hands them.
#pragma once

#include "DatabaseStartup.h"
#include "TDataSetBase.h"
#include "TvRROInit.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class TMyDB;
class TMyTable;
class TPagedTable;
struct TDatabaseAddress;

class TMainDatabase {
public:
    TMainDatabase();
    ~TMainDatabase();
    TMainDatabase(const TMainDatabase&) = delete;
    TMainDatabase& operator=(const TMainDatabase&) = delete;

    // Finds or makes the file and opens the connection and the views; false when that failed, the
    // reason then in Error(). Log: the lines for the window's log, in the order they happened.
    bool Open(const QString& ExeDir, const QString& DataDir, const TDBConnectionSettings& Settings, QStringList& Log);
    void Close();
    bool IsOpen() const { return FConnection != nullptr; }

    // The file and settings chosen, filled in even when opening failed.
    const TDatabaseChoice& Choice() const { return FChoice; }
    // Why the last Open failed; empty after one that worked.
    const QString& Error() const { return FError; }
    // The engine's own words of that error, for the log (may be empty).
    const QString& ErrorDetail() const { return FErrorDetail; }
    // How other connections reach the same database.
    TDatabaseAddress Address() const;

    // Null while closed.
    TMyDB* Connection() const { return FConnection.get(); }
    // "ARTICLES", in code order until the page asks otherwise.
    TMyTable* Articles() const { return FArticles.get(); }
    // "JOURNAL", in the order the rows were stored.
    TPagedTable* Journal() const { return FJournal.get(); }
    // "JOURNALTEXT", the receipts' lines.
    TPagedTable* ReceiptLines() const { return FReceiptLines.get(); }
    // A view of its own of the receipts, one row per receipt, opened; null while closed.
    std::unique_ptr<TPagedTable> NewReceiptList() const;

    // The journal's view read again, when it is open.
    void RefreshJournal();

    // The articles of a register in Order ("PRICE DESC", "CODE"): every row when Shown is none;
    // the rows kept under its serial number; for the first register, those kept without one; for
    // another register not seen yet, none.
    static TDataSetBase::TSelect ArticlesSelect(const std::optional<TArticleRegister>& Shown, const QString& Order);
    // Makes it the articles' table's select; the table is to be closed.
    void SelectArticles(const std::optional<TArticleRegister>& Shown, const QString& Order);
    // The rows a select gives, read through a connection of its own (for an operation's worker).
    static TDataSetBase::TResult ReadRows(const TDatabaseAddress& Address, const TDataSetBase::TSelect& Select);

private:
    void OpenViews(QStringList& Log);

    TDatabaseChoice FChoice;
    QString FError;
    QString FErrorDetail;
    std::unique_ptr<TMyDB> FConnection;
    std::unique_ptr<TMyTable> FArticles;
    std::unique_ptr<TPagedTable> FJournal;
    std::unique_ptr<TPagedTable> FReceiptLines;
};
