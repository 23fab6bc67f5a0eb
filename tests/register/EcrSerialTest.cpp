// The register over a serial line: its packets through command 255 of the simulated printer on
// a pseudo-terminal, the packets it cannot carry, error answers, and the port's failures.
#include "EcrErrors.h"
#include "RegisterSimulator.h"
#include "SimPrinter.h"
#include "Talvora25Ecr.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using regsim::TSimPrinterFault;

namespace {

class EcrSerialTest : public ::testing::Test {
protected:
    // The register opens the slave side of the simulated printer's pseudo-terminal. The read
    // timeout bounds how long a read waits for a printer that does not answer.
    void SetUp() override {
        ASSERT_TRUE(Printer.StartPty());
        ASSERT_EQ(Ecr.ConnectSerial(Printer.SlavePath(), 115200), 0) << Ecr.SerialPortError().toStdString();
        ASSERT_TRUE(Ecr.ComPortMode());
        Ecr.FPDriver()->SetReadTimeout(500);
    }
    // Builds a printer fault that answers with Data in place of the normal answer.
    TSimPrinterFault Answering(const QByteArray& Data) {
        TSimPrinterFault f;
        f.Data = Data;
        return f;
    }

    regsim::TRegisterSimulator Register;
    // The printer is built on top of the register simulator it is given.
    regsim::TSimPrinter Printer{&Register};
    TTalvora25Ecr Ecr;
};

} // namespace

TEST(EcrSerialPort, PortThatCannotBeOpened) {
    QTemporaryDir dir;
    // The path is inside a fresh temporary directory, so no such device exists.
    const QString missing = dir.filePath("ttyUSB9");
    TTalvora25Ecr ecr;
    EXPECT_EQ(ecr.ConnectSerial(missing, 9600), ecrerr::erSerialPortOpen);
    EXPECT_FALSE(ecr.ComPortMode());
    EXPECT_TRUE(ecr.SerialPortError().contains(missing)) << ecr.SerialPortError().toStdString();
    EXPECT_EQ(ecr.GetLastErrorMessage(ecrerr::erSerialPortOpen), QStringLiteral("RS-232: Ошибка открытия порта"));
    // Serial mode is off: packets take the TCP path, which is not connected.
    QByteArray a;
    // With serial mode off, the packet goes to the unconnected TCP path and fails with
    // erNotConnected.
    EXPECT_EQ(ecr.SendCommand__(5, 4, 1, "x", a, true), ecrerr::erNotConnected);
    // The link left by the failed attempt goes with the next Disconnect.
    ASSERT_NE(ecr.FPDriver(), nullptr);
    EXPECT_EQ(ecr.Disconnect(), 0);
    EXPECT_EQ(ecr.FPDriver(), nullptr);
}

TEST_F(EcrSerialTest, PacketsItCannotCarrySendNothing) {
    QByteArray a;
    // Opening and closing a packet return 0 but reach the printer as nothing, which the empty
    // request list confirms at the end.
    EXPECT_EQ(Ecr.OpenPacket(5, 1), 0);
    EXPECT_EQ(Ecr.ClosePacket(5, 2), 0);
    EXPECT_EQ(Ecr.SendCommand(80, "1000\t100\t", a, true), ecrerr::erNotSupported);
    QString serial;
    EXPECT_EQ(Ecr.GetSerial(serial), ecrerr::erNotSupported);
    // Packet type 7, and operation 1 under type 5, are refused before anything is sent.
    EXPECT_EQ(Ecr.SendCommand__(7, 4, 1, "x", a, true), ecrerr::erNotSupported);
    EXPECT_EQ(Ecr.SendCommand__(5, 1, 1, "x", a, true), ecrerr::erNotSupported);
    EXPECT_EQ(Ecr.GetLastErrorMessage(ecrerr::erNotSupported), QStringLiteral("Команда не поддерживается протоколом"));
    EXPECT_TRUE(Printer.Requests().isEmpty());
}

TEST_F(EcrSerialTest, OperationsTravelThroughCommand255) {
    // Each operation code maps to a leading byte: 4 and 9 to 0x89, 6 to 0x86, 12 to 0x94. That
    // byte is put before the command text and sent as printer command 0xFF.
    const QList<QPair<uint8_t, uint8_t>> operations = {{4, 0x89}, {6, 0x86}, {9, 0x89}, {12, 0x94}};
    for (const auto& [cop, byte] : operations) {
        QByteArray a;
        EXPECT_EQ(Ecr.SendCommand__(5, cop, 1, "255;IDnumber;;", a, true), 0) << int(cop);
        EXPECT_EQ(a, "P;TZ00000001;") << int(cop);
        EXPECT_EQ(Ecr.LastCashAnswer(), a);
        const regsim::TSimFPRequest request = Printer.Requests().last();
        EXPECT_EQ(request.Cmd, 0xFF);
        EXPECT_EQ(request.Data, QByteArray(1, char(byte)) + "255;IDnumber;;") << int(cop);
    }
    // The hex trace ends with the answer size in parentheses, for example "(13)" for a 13-byte
    // answer.
    EXPECT_TRUE(Ecr.LastHexBuf().endsWith(QStringLiteral("(%1)").arg(Ecr.FPDriver()->AnswerBuffer().size())));
}

TEST_F(EcrSerialTest, ErrorAnswers) {
    struct TCase {
        const char* Name;
        QByteArray Data;
        QByteArray Answer;
        int32_t Result;
    };
    // An E code becomes erSerialCashError, except after data beginning "80;", where it becomes
    // erJournalEnd. A bare "E" is taken as data.
    const QList<TCase> cases = {
        {"an E code", "107;R;5;", "E0103", ecrerr::erSerialCashError},
        {"an E code to 80;", "80;1;", "E0001", ecrerr::erJournalEnd},
        {"a lone E is data", "107;R;5;", "E", 0},
    };
    for (const TCase& c : cases) {
        Printer.AddFault(Answering(c.Answer));
        QByteArray a;
        EXPECT_EQ(Ecr.SendCommand__(5, 4, 1, c.Data, a, true), c.Result) << c.Name;
        EXPECT_EQ(a, c.Answer) << c.Name;
        if (c.Result != 0) {
            // In both error cases LastCashError is 13, and the error code is the whole answer.
            EXPECT_EQ(Ecr.LastCashError(), 13) << c.Name;
            EXPECT_EQ(Ecr.LastCashErrorCode(), c.Answer) << c.Name;
        }
    }
    EXPECT_EQ(Ecr.GetErrorMessage(ecrerr::erSerialCashError, 13, "E0103"),
              QStringLiteral("RS-232: ошибка ЭККА: Артикул не существует в базе"));
}

TEST_F(EcrSerialTest, LinkFailuresPassUnchanged) {
    TSimPrinterFault silent;
    silent.Silent = true;
    silent.Count = -1;
    Printer.AddFault(silent);
    // The link's own result 3 is returned as it is. Both a, which held "old", and LastCashAnswer
    // are emptied.
    QByteArray a = "old";
    EXPECT_EQ(Ecr.SendCommand__(5, 4, 1, "255;IDnumber;;", a, true), 3);
    EXPECT_TRUE(a.isEmpty());
    EXPECT_TRUE(Ecr.LastCashAnswer().isEmpty());
}

TEST_F(EcrSerialTest, DisconnectEndsSerialModeAndFreesThePort) {
    EXPECT_EQ(Ecr.Disconnect(), 0);
    EXPECT_FALSE(Ecr.ComPortMode());
    EXPECT_EQ(Ecr.FPDriver(), nullptr);
    // Opening the same slave path again succeeds only if Disconnect released it.
    TMyComPort port;
    EXPECT_GE(port.Open(Printer.SlavePath(), 9600), 0) << port.OpenErrorText().toStdString();
}
