// One exchange of the fiscal-printer link against the simulated printer, over a pseudo-terminal
// and over loopback TCP: busy bytes, junk, NAK and timeouts with their retries, line noise,
// status bits and their texts, the answer's fields, and how errors are shown.
#include "Clock.h"
#include "DataFolder.h"
#include "FPFixture.h"
#include "RecordingNotifier.h"
#include "VekLogFile.h"
#include "Win1251.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>

using regsim::TSimPrinter;
using regsim::TSimPrinterFault;

namespace {

TSimPrinterFault Fault(std::function<void(TSimPrinterFault&)> Set, int Count = 1) {
    TSimPrinterFault f;
    f.Count = Count;
    Set(f);
    return f;
}

const uint8_t LastReceiptCmd = 0x71;

} // namespace

INSTANTIATE_TEST_SUITE_P(Channels, FPTest, ::testing::Values(TChannel::Pty, TChannel::Tcp), ChannelName);

TEST_P(FPTest, RetriesAndResults) {
    struct TCase {
        const char* Name;
        QList<TSimPrinterFault> Faults;
        int32_t Result;
        // Sequence bytes of the frames sent, relative to the first.
        QList<int> SeqSteps;
        QByteArray Recv = "41";
    };
    // Noise that holds none of the link's control bytes.
    const QByteArray noise = QByteArray::fromHex("7F 20 AA 55 03 FE 80 81 30 3F 00 FF 03 41");
    QByteArray badBcc = TSimPrinter::EncodeAnswer(0, LastReceiptCmd, "40", {});
    badBcc[badBcc.size() - 2] = 'x';
    const QList<TCase> cases = {
        {"plain answer", {}, 0, {0}},
        // Each busy byte comes within the timeout: the answer, long after one timeout, still counts.
        {"busy bytes before the answer", {Fault([](auto& f) { f.Syn = 4, f.PauseMs = 150; })}, 0, {0}},
        {"junk before the frame", {Fault([](auto& f) { f.Junk = "zz\x7F"; })}, 0, {0}},
        {"NAK takes a new sequence number", {Fault([](auto& f) { f.Nak = true; })}, 0, {0, 1}},
        {"NAK storm", {Fault([](auto& f) { f.Nak = true; }, -1)}, 6, {0, 1, 2, 3, 4}, ""},
        {"timeout re-sends the same frame", {Fault([](auto& f) { f.Silent = true; })}, 0, {0, 0}},
        {"silence", {Fault([](auto& f) { f.Silent = true; }, -1)}, 3, {0, 0}, ""},
        {"frame cut in the middle", {Fault([](auto& f) { f.CutAfter = 5; })}, 0, {0, 0}},
        {"line noise", {Fault([&](auto& f) { f.Raw = noise; }, -1)}, 3, {0, 0}, ""},
        // A frame that is not this request's answer is passed over: the wait runs out and the
        // request goes again, answered this time.
        {"a frame with a bad checksum is no answer", {Fault([&](auto& f) { f.Raw = badBcc; })}, 0, {0, 0}},
    };
    for (const TCase& c : cases) {
        Sim.ClearLog();
        for (const TSimPrinterFault& f : c.Faults)
            Sim.AddFault(f);
        Sim.SetLastReceiptNum(41);
        EXPECT_EQ(FP.SendCommand(LastReceiptCmd, "", true), c.Result) << c.Name;
        // Every answer that came is read whole, busy bytes left out.
        EXPECT_EQ(FP.RecvData(), c.Recv) << c.Name;
        EXPECT_FALSE(FP.AnswerBuffer().contains('\x16')) << c.Name;
        // Only the faults' own requests and answers are counted.
        Sim.WaitFor([&] { return Sim.Requests().size() >= c.SeqSteps.size(); }, 1000);
        QList<int> steps;
        for (int seq : Seqs())
            steps << seq - Seqs().first();
        EXPECT_EQ(steps, c.SeqSteps) << c.Name;
        Sim.ClearFaults();
        // A late answer of this case must not be read by the next one.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        FP.SendCommand(LastReceiptCmd, "", false);
    }
}

TEST_P(FPTest, JunkStaysInTheAnswerBuffer) {
    Sim.SetLastReceiptNum(5);
    Sim.AddFault(Fault([](auto& f) { f.Junk = QByteArray::fromHex("AA 55 7A"); }));
    ASSERT_EQ(FP.SendCommand(LastReceiptCmd, "", true), 0);
    EXPECT_TRUE(FP.GetBufHex().startsWith("AA557A01")) << FP.GetBufHex().toStdString();
    EXPECT_TRUE(FP.GetBufHex().endsWith(QStringLiteral("03(%1)").arg(FP.AnswerBuffer().size())));
    EXPECT_EQ(FP.RecvData(), "5");
}

TEST_P(FPTest, BytesBehindAnAnswerAreNotTheNextAnswer) {
    // The printer sends a second, stale frame right behind the answer; the next command must read
    // its own answer, not the stale frame still waiting in the channel.
    // The first frame of a new link carries the sequence byte 41.
    const QByteArray twice = TSimPrinter::EncodeAnswer(0x41, LastReceiptCmd, "40", {}) +
                             TSimPrinter::EncodeAnswer(0x41, LastReceiptCmd, "99", {});
    Sim.AddFault(Fault([&](auto& f) { f.Raw = twice; }));
    ASSERT_EQ(FP.SendCommand(LastReceiptCmd, "", true), 0);
    EXPECT_EQ(FP.RecvData(), "40");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Sim.SetLastReceiptNum(41);
    ASSERT_EQ(FP.SendCommand(LastReceiptCmd, "", true), 0);
    EXPECT_EQ(FP.RecvData(), "41");
}

TEST_P(FPTest, FramesThatAreNotTheAnswerArePassedOver) {
    const auto answer = [](int Seq, uint8_t Cmd, const QByteArray& Data) {
        return TSimPrinter::EncodeAnswer(static_cast<uint8_t>(Seq), Cmd, Data, {});
    };
    const auto badBcc = [&](int Seq) {
        QByteArray f = answer(Seq, LastReceiptCmd, "77");
        f[f.size() - 2] = 'x';
        return f;
    };
    const QByteArray withEtx("4\x03\x31", 3); // "4", 03, "1"
    struct TCase {
        const char* Name;
        std::function<QByteArray(int Seq)> Raw;
        QByteArray Recv;
        int Requests;
    };
    const QList<TCase> cases = {
        {"a late answer to the request before, then the answer",
         [&](int Seq) { return answer(Seq - 1, LastReceiptCmd, "99") + answer(Seq, LastReceiptCmd, "41"); }, "41", 1},
        {"another command's answer, then the answer",
         [&](int Seq) { return answer(Seq, 0x38, "") + answer(Seq, LastReceiptCmd, "41"); }, "41", 1},
        {"a frame with a bad checksum, then the answer",
         [&](int Seq) { return badBcc(Seq) + answer(Seq, LastReceiptCmd, "41"); }, "41", 1},
        {"noise holding the frame bytes, then the answer",
         [&](int Seq) { return QByteArray("\x01\x2B\x03zz", 5) + answer(Seq, LastReceiptCmd, "41"); }, "41", 1},
        {"an answer whose data holds 03", [&](int Seq) { return answer(Seq, LastReceiptCmd, withEtx); }, withEtx, 1},
        {"only a late answer: the request goes again", [&](int Seq) { return answer(Seq - 1, LastReceiptCmd, "99"); },
         "41", 2},
    };
    int seq = 0x41; // the first frame of a new link
    for (const TCase& c : cases) {
        Sim.ClearLog();
        Sim.SetLastReceiptNum(41);
        Sim.AddFault(Fault([&](auto& f) { f.Raw = c.Raw(seq); }));
        EXPECT_EQ(FP.SendCommand(LastReceiptCmd, "", true), 0) << c.Name;
        EXPECT_EQ(FP.RecvData(), c.Recv) << c.Name;
        EXPECT_EQ(Sim.Requests().size(), c.Requests) << c.Name;
        EXPECT_EQ(LastRequest().Seq, seq) << c.Name;
        seq = fpframe::SeqOf(fpframe::NextCounter(static_cast<uint8_t>(seq - 0x20)));
        Sim.ClearFaults();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Data the length byte cannot count is refused before anything is sent.
    Sim.ClearLog();
    EXPECT_EQ(FP.SendCommand(LastReceiptCmd, QByteArray(220, 'a'), true), fperr::fpDataTooLong);
    EXPECT_TRUE(Sim.Requests().isEmpty());
    EXPECT_EQ(FP.SendCommand(LastReceiptCmd, QByteArray(219, 'a'), true), 0);
    ASSERT_EQ(Sim.Requests().size(), 1);
    EXPECT_EQ(static_cast<uint8_t>(LastRequest().Raw[1]), 255);
}

TEST_P(FPTest, FirstFrameIsTheWorkedOne) {
    ASSERT_EQ(FP.XReport(), 0);
    EXPECT_EQ(LastRequest().Raw.toHex(' '), QByteArray("01 2a 41 45 30 30 30 30 2c 32 05 30 31 3d 33 03"));
}

TEST_P(FPTest, StatusBitsAndTheirTexts) {
    Sim.SetStatusBit(0, 1, true);
    Sim.SetStatusBit(2, 3, true);
    Sim.SetStatusBit(3, 0, true);
    Sim.SetStatusBit(0, 5, true);
    FP.SetCheckStatusBytes(false);
    EXPECT_EQ(FP.SendCommand(0x38, "", true), 0);
    EXPECT_EQ(FP._GetStatusBytes(0), 0x22);
    EXPECT_EQ(FP._GetStatusBytes(2), 0x08);
    EXPECT_EQ(FP._GetStatusBytes(3), 0x01);
    EXPECT_EQ(FP.GetFPResult(), 1);
    EXPECT_FALSE(FP.IsPaperOut());
    EXPECT_EQ(FP.GetFPResultStr(true), QStringLiteral("Код полученной команды неверен"));
    // Byte 3 and the error bit itself are never listed.
    EXPECT_EQ(FP.GetFPResultStr(false), QStringLiteral("Код полученной команды неверен\r\nОткрыт фискальный чек"));
    FP.SetCheckStatusBytes(true);
    EXPECT_EQ(FP.SendCommand(0x38, "", true), 7);
    FP.SetNotGetStatus(true);
    Sim.AddFault(Fault([](auto& f) { f.Silent = true; }, -1));
    EXPECT_EQ(FP.SendCommand(0x38, "", true), 0);
}

TEST_P(FPTest, AnswerFields) {
    struct TCase {
        QByteArray Data;
        QList<QByteArray> Fields; // from field 0
    };
    const QList<TCase> cases = {
        {"a,b,,c", {"a,b,,c", "a", "b", "", "c", ""}},
        {",x,", {",x,", "x", ""}},
        {"", {"", "", ""}}, // a length of 43: nothing at all
    };
    for (const TCase& c : cases) {
        FP.PutRecvFields(1, "stale");
        Sim.AddFault(Fault([&](auto& f) { f.Data = c.Data; }));
        ASSERT_EQ(FP.SendCommand(0x38, "", true), 0);
        EXPECT_EQ(FP.RecvData(), c.Data);
        for (int i = 0; i < c.Fields.size(); ++i)
            EXPECT_EQ(FP.GetRecvFields(i), c.Fields[i]) << c.Data.constData() << " field " << i;
    }
    // Without asking for the data nothing is taken from the answer.
    Sim.AddFault(Fault([](auto& f) { f.Data = QByteArray("q"); }));
    ASSERT_EQ(FP.SendCommand(0x38, "", false), 0);
    EXPECT_EQ(FP.RecvData(), "");
    // Zero characters never go out.
    ASSERT_EQ(FP.SendCommand(0x36, QByteArray("a\0b", 3), true), 0);
    EXPECT_EQ(LastRequest().Data, "ab");
    EXPECT_EQ(FP.LastSendData(), "ab");
}

TEST_P(FPTest, ErrorsShownOrRaised) {
    TRecordingNotifier notifier;
    FP.SetNotifier(&notifier);
    FP.SetShowErrors(true);
    Sim.AddFault(Fault([](auto& f) { f.Silent = true; }, 2));
    EXPECT_EQ(FP.SendCommand(0x38, "", true), 3);
    EXPECT_EQ(notifier.Messages, QStringList{"Ошибка: Таймаут при чтении блока/нет связи с ФР"});

    Sim.SetStatusBit(0, 5, true);
    Sim.SetStatusBit(2, 0, true);
    EXPECT_EQ(FP.SendCommand(0x38, "", true), 7);
    EXPECT_EQ(notifier.Messages.last(), QStringLiteral("Ошибка ФР: Закончилась чековая или контрольная лента"));

    FP.SetShowExceptions(true);
    EXPECT_THROW(FP.SendCommand(0x38, "", true), EFPError);
    // Paper out may be left to the caller.
    FP.SetPaperOutNotCB(true);
    EXPECT_EQ(FP.SendCommand(0x38, "", true), 7);
    Sim.AddFault(Fault([](auto& f) { f.Silent = true; }, 2));
    try {
        FP.SendCommand(0x38, "", true);
        ADD_FAILURE() << "a timeout is raised";
    } catch (const EFPError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ошибка: Таймаут при чтении блока/нет связи с ФР"));
    }
    EXPECT_EQ(notifier.Messages.size(), 2);
}

TEST_P(FPTest, DisconnectedLinkSendsNothing) {
    FP.Disconnect(true);
    EXPECT_FALSE(FP.IsConnected());
    EXPECT_EQ(FP.SendCommand(0x38, "", true), 2);
    EXPECT_TRUE(Sim.Requests().isEmpty());
}

TEST(FPLan, ClosedPortAndLostConnection) {
    TTalvoraFP fp;
    // Nothing listens there: refused at once rather than after the whole connect wait.
    regsim::TSimPrinter closed;
    ASSERT_TRUE(closed.StartTcp());
    const QString port = QString::number(closed.Port());
    closed.Stop();
    EXPECT_EQ(fp.ConnectLan("127.0.0.1", port), 101);
    EXPECT_FALSE(fp.IsConnected());

    regsim::TSimPrinter sim;
    ASSERT_TRUE(sim.StartTcp());
    ASSERT_EQ(fp.ConnectLan("127.0.0.1", QString::number(sim.Port())), 0);
    fp.SetReadTimeout(3000);
    TSimPrinterFault silent;
    silent.Silent = true;
    sim.AddFault(silent);
    std::thread stopper([&] {
        sim.WaitFor([&] { return !sim.Requests().isEmpty(); }, 2000);
        sim.Stop();
    });
    EXPECT_EQ(fp.SendCommand(0x38, "", true), 100);
    stopper.join();
}

TEST(FPTrace, WrittenOnlyOnceOpened) {
    QTemporaryDir dir;
    SetDataDirOverride(dir.path());
    regsim::TSimPrinter sim;
    ASSERT_TRUE(sim.StartPty());
    TTalvoraFP fp;
    ASSERT_EQ(fp.Connect(sim.SlavePath(), 9600, 1), 0);
    ASSERT_EQ(fp.SendCommand(0x71, "", true), 0);
    EXPECT_FALSE(QDir(dir.filePath("Logs")).exists());

    ASSERT_TRUE(TTalvoraFP::OpenTraceLog());
    ASSERT_EQ(fp.SendCommand(0x71, "", true), 0);
    TTalvoraFP::CloseTraceLog();
    const QString file = TTalvoraFP::TraceLog().FileName();
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QStringLiteral("TalvoraFP_") +
                                                      CurrentDateTime().toString(QStringLiteral("yyyyMMdd"))))
        << file.toStdString();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = win1251::Decode(f.readAll());
    for (const char* line :
         {"SendCommand: 113, ", "WaitForByte 01 = 0", "WaitForBlock: 0", "Status: 00 00 00 00 00 00", "ED = 0", "Ret"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    SetDataDirOverride(QString());
}
