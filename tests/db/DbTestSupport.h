// A fresh database file in a temporary folder for each test, made with the program's own code.
#pragma once

#include "TMyDB.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class DbTest : public ::testing::Test {
protected:
    void SetUp() override;
    QString Path() const { return FPath; }
    // A connection on the embedded engine with the default user and password.
    std::unique_ptr<TMyDB> Connect() const;

    QTemporaryDir FDir;
    QString FPath;
};

// An isql process attached to a file through its own embedded engine, with the statements given
// run and their transaction left open until Finish() (or the end of the object). SharedEngine:
// the program's engine settings (the engines share the file); otherwise the system's ones.
class TIsqlHolder {
public:
    // Statements end with ";\n"; the holder has run them when Start returns true.
    bool Start(const QString& Path, const QByteArray& Statements, bool SharedEngine = true);
    // Sends the last statements (a COMMIT, say) and waits for isql to end.
    bool Finish(const QByteArray& Statements = QByteArray());
    ~TIsqlHolder();
    QByteArray Output() const { return FSeen; }

private:
    QProcess FProcess;
    QByteArray FSeen;
};

// Runs an isql script in embedded mode; returns isql's exit code and puts its output in Output.
int RunIsql(const QByteArray& Script, QByteArray& Output, const QByteArray& CharSet = "NONE");

// The start of an isql script that makes a database file as the old program did (text of character
// set NONE, no identity indexes) at Path; the caller appends its rows and "COMMIT;".
QByteArray LegacyDatabaseScript(const QString& Path);
