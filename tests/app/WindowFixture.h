// What every window test starts from: a data folder of its own (settings, log, database), and
// dialogs answered without showing them, their texts kept for the test to read.
#pragma once

#include "DataFolder.h"
#include "Dialogs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class TWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        SetDataDirOverride(FData.path());
        TDialogs::SetUnattended(true);
        TDialogs::ClearAnswered();
    }
    void TearDown() override {
        SetDataDirOverride(QString());
        TDialogs::SetUnattended(false);
    }

    QTemporaryDir FData;
};
