// The serial port on a real pseudo-terminal: opening and its failures, line settings, writing,
// and the waits with their busy, NAK and timeout behaviour. The test plays the device on the
// terminal's other side.
#include "MyComPort.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A pseudo-terminal whose device side is opened as the port; the test writes and reads the other.
class TPty {
public:
    TPty() {
        // The master side stays with the test; the port opens the slave path that ptsname_r
        // reports.
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(FMaster);
        ::unlockpt(FMaster);
        char name[128] = {};
        ::ptsname_r(FMaster, name, sizeof name);
        FPath = QString::fromLocal8Bit(name);
        // Held open so the line does not hang up while the port is closed.
        FKeep = ::open(name, O_RDWR | O_NOCTTY);
        // Raw mode turns off echo and line processing, so bytes pass through the terminal
        // unchanged in both directions.
        termios tio{};
        ::tcgetattr(FKeep, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(FKeep, TCSANOW, &tio);
    }
    ~TPty() {
        ::close(FKeep);
        ::close(FMaster);
    }
    QString Path() const { return FPath; }
    void Write(const QByteArray& Bytes) const {
        ASSERT_EQ(::write(FMaster, Bytes.constData(), Bytes.size()), Bytes.size());
    }
    // Collects bytes from the master until Expected have come or two seconds have passed, and
    // returns what it has either way.
    QByteArray Read(int Expected) const {
        QByteArray got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (got.size() < Expected && std::chrono::steady_clock::now() < deadline) {
            char chunk[256];
            const ssize_t n = ::read(FMaster, chunk, sizeof chunk);
            if (n > 0)
                got.append(chunk, n);
        }
        return got;
    }

private:
    int FMaster = -1;
    int FKeep = -1;
    QString FPath;
};

// Writes the pieces to the device side, Gap milliseconds apart, on a thread of its own.
class TFeeder {
public:
    TFeeder(const TPty& Pty, QList<QByteArray> Pieces, int Gap)
        : FThread([&Pty, Pieces, Gap] {
              for (const QByteArray& piece : Pieces) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(Gap));
                  Pty.Write(piece);
              }
          }) {}
    ~TFeeder() { FThread.join(); }

private:
    std::thread FThread;
};

class MyComPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        Port.SetReadTimeout(50);
        // A failed open stops the test and prints the port's error text.
        ASSERT_GE(Port.Open(Pty.Path(), 19200), 0) << Port.OpenErrorText().toStdString();
    }
    TPty Pty;
    TMyComPort Port;
};

} // namespace

TEST(MyComPortNames, PortNamesBecomeDevicePaths) {
    const QList<QPair<QString, QString>> cases = {
        {"COM1", "/dev/ttyS0"},           {"COM3", "/dev/ttyS2"}, {"com12", "/dev/ttyS11"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"}, {"COM0", "COM0"},       {"COMX", "COMX"},
    };
    // COMn maps to /dev/ttyS(n-1) regardless of case, so com12 becomes ttyS11. COM0, a non-numeric
    // suffix and full paths come back unchanged.
    for (const auto& [name, path] : cases)
        EXPECT_EQ(TMyComPort::DevicePath(name), path) << name.toStdString();
}

TEST(MyComPortNames, OpenFailuresNameTheDeviceAndWhatToDo) {
    const QList<QPair<int, QString>> cases = {
        {ENOENT, "проверьте имя порта"},
        {EACCES, "группу dialout"},
        {EBUSY, "занят"},
        {ENOTTY, "не является последовательным портом"},
        {EIO, "Не удалось открыть порт"},
    };
    for (const auto& [err, words] : cases) {
        // Each errno gets its own hint alongside the device name; one without a hint, such as EIO,
        // gets the general message.
        const QString text = TMyComPort::OpenErrorTextFor("/dev/ttyUSB7", err);
        EXPECT_TRUE(text.contains("/dev/ttyUSB7") && text.contains(words)) << text.toStdString();
    }
}

TEST(MyComPortOpen, PortsThatCannotBeOpenedFailAtOnce) {
    QTemporaryDir dir;
    const QString plainFile = dir.filePath("not-a-port");
    QFile f(plainFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TPty pty;
    TMyComPort holder;
    ASSERT_GE(holder.Open(pty.Path(), 9600), 0);

    struct TCase {
        QString Port;
        int Speed;
        int Errno;
    };
    // The EINVAL case uses the path the holder still has open, so an unsupported speed is rejected
    // before the device is tried; otherwise it would report EBUSY.
    const QList<TCase> cases = {
        {dir.filePath("missing"), 9600, ENOENT},
        {plainFile, 9600, ENOTTY},
        {pty.Path(), 9600, EBUSY}, // held by the port above
        {pty.Path(), 12345, EINVAL},
    };
    for (const TCase& c : cases) {
        TMyComPort port;
        EXPECT_EQ(port.Open(c.Port, c.Speed), -1) << c.Port.toStdString();
        EXPECT_FALSE(port.IsComOpen());
        EXPECT_EQ(port.OpenErrno(), c.Errno) << c.Port.toStdString();
        // Every failure leaves the port closed and keeps the errno and a text naming the port.
        EXPECT_TRUE(port.OpenErrorText().contains(c.Port)) << port.OpenErrorText().toStdString();
    }
    // Once the holder lets go, the port opens again.
    holder.Close();
    TMyComPort again;
    EXPECT_GE(again.Open(pty.Path(), 9600), 0) << again.OpenErrorText().toStdString();
}

TEST_F(MyComPortTest, LineIsEightBitsNoParityOneStopAtTheSpeed) {
    termios tio{};
    ASSERT_EQ(::tcgetattr(Port.Handle(), &tio), 0);
    // 8 data bits, no parity, one stop bit, no hardware or software flow control, and 19200 as the
    // output speed.
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(::cfgetospeed(&tio), speed_t(B19200));
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), tcflag_t(0));
}

TEST_F(MyComPortTest, WritesReachTheDevice) {
    const QByteArray frame("\x01\x24\x41\x45\x05\x30\x30\x3E\x3F\x03", 10);
    // Write returns the count written; the control bytes in the frame arrive unchanged.
    EXPECT_EQ(Port.Write(frame.constData(), frame.size()), frame.size());
    EXPECT_EQ(Pty.Read(frame.size()), frame);
}

TEST_F(MyComPortTest, WaitForByte) {
    struct TCase {
        const char* Name;
        QList<QByteArray> Pieces;
        int Gap;
        uint8_t Awaited;
        TErrorCode Result;
        QByteArray Stored;
    };
    const QByteArray syn(1, 0x16);
    // Each wait lasts up to 500 ms. In the busy case the four busy bytes come 150 ms apart and the
    // answer at about 750 ms, yet only x and the end byte are stored. In the last case the byte
    // comes at 1000 ms, after the wait ended, so nothing is stored.
    const QList<TCase> cases = {
        {"bytes before the awaited one are kept",
         {"ab", QByteArray("c\x03", 2)},
         10,
         0x03,
         comOK,
         QByteArray("abc\x03", 4)},
        // Each busy byte comes within the timeout and starts it again: the answer comes long
        // after a single timeout would have ended the wait.
        {"busy bytes restart the wait and are dropped",
         {syn, syn, syn, syn, QByteArray("x\x03", 2)},
         150,
         0x03,
         comOK,
         QByteArray("x\x03", 2)},
        {"NAK ends a wait for another byte", {QByteArray("q\x15", 2)}, 10, 0x03, comNAK, QByteArray("q\x15", 2)},
        {"waiting for NAK itself", {QByteArray("\x15", 1)}, 10, 0x15, comOK, QByteArray("\x15", 1)},
        {"silence", {}, 0, 0x03, comTimeOut, QByteArray()},
        {"the awaited byte after the timeout", {QByteArray("\x03", 1)}, 1000, 0x03, comTimeOut, QByteArray()},
    };
    for (const TCase& c : cases) {
        Port.ClearDataBuffer();
        {
            TFeeder feeder(Pty, c.Pieces, c.Gap);
            // The feeder scope closes before the buffer check, so all pieces have been written
            // even when the wait ended early.
            EXPECT_EQ(Port.WaitForByte(c.Awaited, 500), c.Result) << c.Name;
        }
        EXPECT_EQ(Port.DataBuffer(), c.Stored) << c.Name;
        // Whatever came late is drained before the next case.
        while (Port.ReadByteToDataBuf() > 0 && Port.GetInDataSize() > 0) {
        }
    }
}

TEST_F(MyComPortTest, WaitForDataSizeLeavesTheBytesInTheDriver) {
    EXPECT_EQ(Port.WaitForDataSize(10000, 0), comOK);
    Pty.Write("12345");
    // WaitForDataSize counts bytes waiting in the driver and moves none of them, so the data
    // buffer stays empty while five are pending.
    EXPECT_EQ(Port.WaitForDataSize(2000, 5), comOK);
    EXPECT_EQ(Port.DataBufferSize(), 0);
    EXPECT_EQ(Port.GetInDataSize(), 5);
    // Only five are pending, so a wait for six times out.
    EXPECT_EQ(Port.WaitForDataSize(100, 6), comTimeOut);
    // GetByte takes the next byte from the driver without storing it, and ReadByteToDataBuf then
    // moves 2 into the buffer at index 0.
    EXPECT_EQ(Port.GetByte(), '1');
    EXPECT_EQ(Port.ReadByteToDataBuf(), 1);
    EXPECT_EQ(Port.GetDataBufer(0), '2');
}

TEST_F(MyComPortTest, CloseEmptiesTheBufferAndIsHarmlessTwice) {
    Pty.Write("z\x03");
    EXPECT_EQ(Port.WaitForByte(0x03, 500), comOK);
    EXPECT_EQ(Port.DataBufferSize(), 2);
    // Close empties the data buffer. A second Close returns -1, and reads and writes on the closed
    // port return 0.
    EXPECT_EQ(Port.Close(), 0);
    EXPECT_EQ(Port.DataBufferSize(), 0);
    EXPECT_FALSE(Port.IsComOpen());
    EXPECT_EQ(Port.Close(), -1);
    uint8_t b = 0;
    EXPECT_EQ(Port.ReadByte(b), 0);
    EXPECT_EQ(Port.Write("x", 1), 0);
}
