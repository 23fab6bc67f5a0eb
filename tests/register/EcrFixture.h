// A register object wired to an in-process register simulator on a loopback port, with its
// debug lines recorded.
#pragma once

#include "RegisterSimulator.h"
#include "Talvora25Ecr.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

// Debug lines from both of the register's threads.
class TDebugLines {
public:
    void Add(const QString& line);
    QStringList Lines() const;
    void Clear();
    // The lines whose text after the thread prefix starts with Start.
    QStringList Matching(const QString& Start) const;
    // The thread prefix ("1A2B") of a line.
    static QString ThreadOf(const QString& line) { return line.left(4); }
    static QString TextOf(const QString& line) { return line.mid(6); }

private:
    mutable std::mutex FLock;
    QStringList FLines;
};

class EcrTest : public ::testing::Test {
protected:
    void SetUp() override;
    // A register object as the exchange service uses it: message loop running.
    std::unique_ptr<TTalvora25Ecr> MakeEcr(bool messageLoop = true);
    int32_t ConnectToSim();

    regsim::TRegisterSimulator Sim;
    TDebugLines Debug;
    std::unique_ptr<TTalvora25Ecr> Ecr;
};

// Bytes from hexadecimal text with blanks.
QByteArray Hex(const char* text);
// Waits up to two seconds for Done.
bool Eventually(const std::function<bool()>& Done);
