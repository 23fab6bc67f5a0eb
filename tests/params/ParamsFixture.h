// The exchange service connected to the register simulator on loopback, with what went over the
// wire as command 255 requests, for the tests of the register's named parameters.
#pragma once

#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "TvRROInit.h"

#include <QByteArrayList>
#include <QPair>
#include <gtest/gtest.h>
#include <ostream>

// Texts in failure output as the user reads them.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The data of every command 255 since the last ClearLog, the serial number query included.
    QByteArrayList ParamRequests() const;
    // Sets a parameter of the simulator from display text ("Header3", "APN1", "SimPin").
    void SetParam(const QByteArray& Key, const QString& Value);
    QString Param(const QByteArray& Key) const;

    regsim::TRegisterSimulator FSim;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
    QList<QPair<QString, int>> FStatuses;
};
