// The web view's tests: simulated registers on loopback polled by the command line into a database
// of the test's own, then talvora-zevo-cli serve on a free loopback port, asked over plain sockets.
#pragma once

#include "RegisterSimulator.h"
#include "SimJournal.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

struct THttpReply {
    int Status = 0;                        // 0: no answer
    QHash<QByteArray, QByteArray> Headers; // names in lower case
    QByteArray Body;
};

// One HTTP/1.1 request to 127.0.0.1:Port, the connection closed after the answer; Raw requests
// are sent as they stand.
THttpReply HttpRequest(uint16_t Port, const QByteArray& Method, const QByteArray& Target,
                       const QByteArray& Cookie = QByteArray(), const QByteArray& Body = QByteArray(),
                       const QByteArray& ExtraHeaders = QByteArray());
THttpReply HttpRaw(uint16_t Port, const QByteArray& Request);
// True when the file is readable and writable by its owner alone (mode 0600).
bool OwnerOnly(const QString& Path);

class TWebFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Two registers whose journals hold sales and a return on First (2024-03-05) and the day after,
    // polled into the test's database. Faults: the first register's journal lacks its document 2
    // and the second's document 6 has a total that does not add up, for the journal's checks.
    void PollShop(const QDate& First = QDate(2024, 3, 5), bool Faults = false);
    // Runs the command line with the test's database; Input goes to its standard input.
    struct TRun {
        int Exit = -1;
        QString Out, Err;
    };
    TRun Cli(const QStringList& Args, const QByteArray& Input = QByteArray());
    // Starts serve on a free loopback port (and Args); false when it did not say where it listens.
    bool StartServer(const QStringList& Args = {});
    void StopServer();
    // A fresh one-time login link for the running server, and the session it opens.
    QByteArray LoginTarget();
    QByteArray Session();
    QString Log() const;

    QTemporaryDir FDir;
    QString FProgram;
    QString FDb;
    uint16_t FPort = 0;
    std::unique_ptr<QProcess> FServer;
    struct TSim {
        QString Name, Serial;
        std::shared_ptr<regsim::TSimJournal> Journal = std::make_shared<regsim::TSimJournal>();
        std::unique_ptr<regsim::TRegisterSimulator> Sim = std::make_unique<regsim::TRegisterSimulator>();
    };
    std::vector<TSim> FSims;
};
