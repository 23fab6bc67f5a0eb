// A fiscal-printer link connected to the simulated printer, over a pseudo-terminal or over a
// loopback TCP port, with short timeouts so that every wait in a test stays brief.
#pragma once

#include "SimPrinter.h"
#include "TalvoraFP.h"

#include <QList>
#include <gtest/gtest.h>

enum class TChannel { Pty, Tcp };

class FPTest : public ::testing::TestWithParam<TChannel> {
protected:
    // How long the link waits for an answer in these tests.
    static constexpr int ReadTimeoutMs = 500;

    void SetUp() override;
    // Sequence bytes of the requests the printer has read.
    QList<int> Seqs() const;
    // The command bytes and data of the last request the printer has read.
    regsim::TSimFPRequest LastRequest() const;

    regsim::TSimPrinter Sim;
    TTalvoraFP FP;
};

std::string ChannelName(const ::testing::TestParamInfo<TChannel>& Info);
