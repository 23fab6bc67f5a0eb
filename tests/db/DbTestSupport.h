// A fresh database file in a temporary folder for each test, made with the program's own code.
#pragma once

#include "TMyDB.h"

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

// Runs an isql script in embedded mode; returns isql's exit code and puts its output in Output.
int RunIsql(const QByteArray& Script, QByteArray& Output, const QByteArray& CharSet = "NONE");

// The start of an isql script that makes a database file as the old program did (text of character
// set NONE, no identity indexes) at Path; the caller appends its rows and "COMMIT;".
QByteArray LegacyDatabaseScript(const QString& Path);
