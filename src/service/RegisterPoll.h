// Polling the shop's registers: each over its own connection and on its own thread, the journal
// and the receipt texts since what is stored for it (or a given range) and, when asked, its
// articles. One register failing does not stop the others.
#pragma once

#include "JournalAudit.h"
#include "RegisterList.h"
#include "ServiceContext.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

class TTvRROInit;

// Points the service at the entry's register: its address and port, or its serial line.
void UseRegisterEntry(TTvRROInit& Service, const TRegisterEntry& Entry);

struct TPollRequest {
    QList<TRegisterEntry> Registers;
    // An invalid From: from the last day stored for the register up to today.
    QDate From;
    QDate To;
    bool Articles = false;
    // Articles are kept per register (by its serial number) when the list holds more than one.
    bool ArticlesBySerial = false;
    // The first register of the list: article rows stored before the list had several registers
    // (without a serial number) become its rows when its articles are read.
    QString FirstRegister;
};

struct TPollResult {
    QString Name;
    bool Ok = false;
    QString Serial;
    int Documents = 0;
    qint64 Rows = 0;
    int TextDocuments = 0;
    qint64 TextRows = 0;
    qint64 Articles = -1; // -1: not read
    // Articles were asked for but not read: the table holds this many changes not yet sent to the register.
    qint64 UnsentChanges = 0;
    // The checks of the journal over the days polled (missing documents, days not read whole,
    // receipts that do not add up); Audited false when they could not be run (AuditError says why).
    bool Audited = false;
    TAuditSummary Audit;
    std::vector<TAuditFinding> Findings;
    QString AuditError;
    // The poll was stopped on request (Ctrl+C) before it ended; Text says what of it was kept.
    bool Stopped = false;
    // One line: what was stored and what the checks found, or why the poll failed.
    QString Text;
};

// Called from the polling threads (at once from several): the register's index in the request
// and the status of its poll. The callee makes it safe to call from any thread.
using TPollProgress = std::function<void(qsizetype Index, const QString& Text)>;

class TRegisterPoll {
public:
    explicit TRegisterPoll(TServiceContext& Context) : C(Context) {}

    // Polls every register of the request at once, each over a connection of its own, into the
    // service's database, and returns their results in the request's order. A stop of the service
    // (its StopFlag) reaches every register's operations.
    QList<TPollResult> Poll(const TPollRequest& Request, const TPollProgress& Progress = {});

private:
    TServiceContext& C;
};

// The register Index of the list (-1: an address of no register of the list) as the article
// operations of a shop with several registers know it: its name, the serial number it answered
// last (from its state file in DataDir) and whether it is the first.
TArticleRegister ArticleRegisterOf(const QString& DataDir, const QList<TRegisterEntry>& List, qsizetype Index);
// When the service keeps the articles per register: the rows kept while the shop had one register
// (without a serial number) become the rows of the register they were compared with. That register
// is the list's first one when its serial number is not known yet and no register of the list has
// it: its state file in DataDir and the service's article register learn it.
void AdoptSingleRegisterArticles(const QString& DataDir, const QList<TRegisterEntry>& List, TTvRROInit& Service);
// Keeps the serial number the service learnt of its article register, a register of the list, in
// that register's state file in DataDir, whether its articles are kept per register yet or not.
// False when the file could not be written.
bool StoreArticleRegisterSerial(const QString& DataDir, const TTvRROInit& Service);

// Keeps what the poll learnt in each register's state file in DataDir (the serial number stays
// when the register did not answer). False when a file could not be written.
bool StorePollResults(const QString& DataDir, const QList<TPollResult>& Results, const QDateTime& When);

// The line printed and logged for a result: "<name> (<serial>): <what happened>".
QString PollResultLine(const TPollResult& Result);
