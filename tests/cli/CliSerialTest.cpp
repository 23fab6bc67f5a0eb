// talvora-zevo-cli with the register on a serial line: the built program run against the
// simulated printer on a pseudo-terminal, and the port and option failures it reports.
#include "CliFixture.h"
#include "DatabaseFile.h"
#include "ProgramRun.h"
#include "RegisterSimulator.h"
#include "SimPrinter.h"
#include "TestDirs.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using TRun = testdirs::TProgramRun;

class CliSerialTest : public TCliFixture {
protected:
    void SetUp() override {
        TCliFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(FPrinter.StartPty());
    }
    TRun Run(const QStringList& args) { return testdirs::RunProgram(FProgram, args); }

    regsim::TRegisterSimulator FRegister;
    regsim::TSimPrinter FPrinter{&FRegister};
};

} // namespace

TEST_F(CliSerialTest, CheckOverTheSerialLine) {
    // The line opens, and the serial number query is a packet the serial link does not carry:
    // the register's own message says so, and nothing goes down the line.
    const TRun r = Run({"check", "--serial", FPrinter.SlavePath(), "--baud", "19200"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(r.err, QStringLiteral("Команда не поддерживается протоколом\n"));
    EXPECT_TRUE(FPrinter.Requests().isEmpty());
}

TEST_F(CliSerialTest, PortThatCannotBeOpenedIsNamed) {
    struct TCase {
        QStringList Args;
        QString Says;
    };
    const QString missing = FDir.filePath("ttyUSB5");
    const QString db = FDir.filePath("shop.FDB");
    CreateDatabaseFile(db);
    const QList<TCase> cases = {
        {{"check", "--serial", missing}, missing + QStringLiteral(" не найден")},
        {{"read-articles", "--serial", missing, "--db", db}, missing},
        {{"check", "--serial", FPrinter.SlavePath(), "--baud", "12345"}, QStringLiteral("скорость")},
    };
    for (const TCase& c : cases) {
        const TRun r = Run(c.Args);
        EXPECT_EQ(r.exitCode, 1) << c.Args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("RS-232: Ошибка открытия порта\n"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.Says)) << r.err.toStdString();
    }
}

TEST_F(CliSerialTest, SerialOptionsMisused) {
    const QList<QStringList> cases = {
        {"check", "--serial", "/dev/ttyUSB0", "--ip", "127.0.0.1"},
        {"check", "--port", "5999", "--serial", "/dev/ttyUSB0"},
        {"check", "--baud", "9600"},
        {"check", "--serial", "/dev/ttyUSB0", "--baud", "fast"},
        {"check", "--serial"},
    };
    for (const QStringList& args : cases) {
        const TRun r = Run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains("--help")) << r.err.toStdString();
    }
}
