// The simulated register's electronic journal: numbered documents with their headers, records and
// printed lines, found by date (command 124) and read document by document (command 125), with
// documents that break off part way.
#pragma once

#include "JournalGenerator.h"
#include "ReceiptDescription.h"
#include "SimPacket.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QMap>
#include <memory>
#include <mutex>
#include <optional>

namespace regsim {

class TRegisterSimulator;

// How a document's reading breaks off once After records (or printed lines) have been delivered.
struct TSimBreak {
    int After = 0;
    // The connection is dropped instead of the next answer.
    bool Close = false;
    // Otherwise a header error 13 with the code E0001 comes instead of the next record or line,
    bool HeaderError = false;
    // or else this failure answer.
    int Code = -5100;
    QByteArray Text = "Ошибка чтения журнала";
};

class TSimJournal {
public:
    // The failure answers of command 125.
    static constexpr int NoDocument = -5000;
    static constexpr int EndOfDocument = -5001;

    // Adds a document, or replaces the one with its number.
    void Add(const jw::TJournalDocument& Document);
    void Remove(uint32_t DocNumber);
    void Clear();
    // Adds the documents a generator gives, written with consecutive operation numbers; returns
    // their descriptions in journal order.
    std::vector<jw::TDocumentDescription> Generate(const jw::TGeneratorOptions& Options);

    // Scripted answers: the header fields of a document, or the text of one of its records
    // (0-based) in place of its Base64 form.
    void SetHeaderAnswer(uint32_t DocNumber, const QList<QByteArray>& Fields);
    void SetRecordAnswer(uint32_t DocNumber, int Index, const QByteArray& Text);
    void SetBreak(uint32_t DocNumber, const TSimBreak& Break);
    void ClearBreaks();

    QList<jw::TJournalDocument> Documents() const;
    int RecordCount() const;

    // Command 124: "first date-time TAB last date-time TAB", or two empty fields for the whole journal.
    TSimAnswer AnswerFind(const QList<QByteArray>& Fields);
    // Command 125: "0 TAB number" selects a document and answers its header, "1" the next printed
    // line, "2" the next record.
    TSimAnswer AnswerDocument(const QList<QByteArray>& Fields);

private:
    struct TDoc {
        explicit TDoc(const jw::TJournalDocument& D) : Document(D) {}
        jw::TJournalDocument Document;
        std::optional<QList<QByteArray>> Header;
        QMap<int, QByteArray> RecordAnswers;
        std::optional<TSimBreak> Break;
    };
    TSimAnswer Next(bool Records);

    mutable std::mutex FLock;
    QMap<uint32_t, std::shared_ptr<TDoc>> FDocs;
    std::shared_ptr<TDoc> FSelected;
    int FRecordCursor = 0;
    int FLineCursor = 0;
    uint16_t FNextOperation = 1;
};

// Commands 124 and 125 of Sim answered from Journal.
void InstallJournal(TRegisterSimulator& Sim, const std::shared_ptr<TSimJournal>& Journal);

} // namespace regsim
