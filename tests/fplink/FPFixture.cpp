/*
 * Connects the fixture's link to a freshly started simulator on the channel under test and offers
 * readers of the requests the simulator has logged.
 */
#include "FPFixture.h"

using regsim::TSimFPRequest;

void FPTest::SetUp() {
    // The timeout is set before connecting, so every wait in the test is at most 500 ms.
    FP.SetReadTimeout(ReadTimeoutMs);
    if (GetParam() == TChannel::Pty) {
        ASSERT_TRUE(Sim.StartPty());
        ASSERT_EQ(FP.Connect(Sim.SlavePath(), 19200, 1), 0) << FP.ComPort().OpenErrorText().toStdString();
    } else {
        ASSERT_TRUE(Sim.StartTcp());
        ASSERT_EQ(FP.ConnectLan(QStringLiteral("127.0.0.1"), QString::number(Sim.Port())), 0);
    }
    ASSERT_TRUE(FP.IsConnected());
}

QList<int> FPTest::Seqs() const {
    QList<int> seqs;
    for (const TSimFPRequest& r : Sim.Requests())
        seqs << r.Seq;
    return seqs;
}

TSimFPRequest FPTest::LastRequest() const {
    const QList<TSimFPRequest> requests = Sim.Requests();
    // An empty log yields a default request instead of calling last() on an empty list.
    return requests.isEmpty() ? TSimFPRequest() : requests.last();
}

std::string ChannelName(const ::testing::TestParamInfo<TChannel>& Info) {
    return Info.param == TChannel::Pty ? "Serial" : "Tcp";
}
