// The command line tests' fixture: a folder of the test's own with a copy of the built program in
// it, so that the program's settings, log and database land there, as beside an installed program.
#pragma once

#include "ProgramRun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class TCliFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FProgram = testdirs::CopyProgram(QStringLiteral(TZ_CLI_FILE), FDir.path());
        ASSERT_FALSE(FProgram.isEmpty());
    }

    QTemporaryDir FDir;
    QString FProgram;
};
