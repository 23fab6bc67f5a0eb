// The register's electronic journal into the local database, document by document: its records
// into JOURNAL, its printed lines into JOURNALTEXT.
#pragma once

#include "OperationResult.h"

#include <QDate>
#include <QString>
#include <cstdint>

class TServiceConnection;
class TServiceContext;

// What a download stored. Ok: the period was read to its end (a period the register holds nothing
// of included); the summary: "Документов: 3, записей: 42".
struct TJournalDownloadResult : TOperationResult {
    // Whole documents stored, and their records or printed lines.
    int32_t Documents = 0;
    int64_t Rows = 0;
};

class TJournalDownload {
public:
    TJournalDownload(TServiceContext& Context, TServiceConnection& Link) : C(Context), FLink(Link) {}

    // The journal records of every document from Date1 to Date2 into JOURNAL, row 0 the header.
    // A document is stored only when it has been read to its end. With DelExisting its new copy
    // replaces the document's stored rows; otherwise rows are updated in place and none deleted.
    // Nothing else is ever deleted: a download that fails, is cut off or finds no document leaves
    // every stored document it did not read whole as it was (a period the register holds nothing
    // of is said so, and is Ok). A register failure is shown and is not Ok; a record or header
    // that cannot be read raises EConvertError naming the document.
    TJournalDownloadResult ReadJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting);
    // The printed lines of every document from Date1 to Date2 into JOURNALTEXT, likewise.
    TJournalDownloadResult ReadTextJournalToDB(const QDate& Date1, const QDate& Date2, bool DelExisting);
    // Delete the stored journal rows (with FilterDataBySerial, those of the connected register
    // only; a serial number of the wrong form is refused with a message and deletes nothing: false).
    bool ClearJournalTable();
    bool ClearTextJournalTable();

private:
    TJournalDownloadResult DownloadJournal(const QDate& Date1, const QDate& Date2, bool DelExisting, bool Text);
    // Table: "Journal" or "JournalText".
    bool ClearTable(const QString& Table);

    TServiceContext& C;
    TServiceConnection& FLink;
};
