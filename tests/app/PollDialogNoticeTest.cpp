// The messages after the window's "Опросить все ЭККА": the same as after the command line's poll,
// sent to a command of the test's own named in the settings file of the dialog's data folder; a
// message that cannot be sent is a line of the dialog.
#include "DatabaseFile.h"
#include "JournalDocument.h"
#include "LoopbackPort.h"
#include "ProgramSettings.h"
#include "RegisterListDialog.h"
#include "RegisterSimulator.h"
#include "SimJournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void WriteSettings(const QString& Dir, const QString& Command) {
    QFile f(ProgramSettingsFileIn(Dir));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Config><NotifyCommand>%1</NotifyCommand>"
                           "</Config>\n")
                .arg(Command.toHtmlEscaped())
                .toUtf8());
}

} // namespace

TEST(PollDialogNotice, TheWindowsPollSendsWhatFailedAndTheSummaryAndShowsWhatWasNotSent) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("TvDB.FDB"));
    CreateDatabaseFile(db);
    auto journal = std::make_shared<regsim::TSimJournal>();
    regsim::TRegisterSimulator sim;
    regsim::InstallJournal(sim, journal);
    sim.SetSerial(QStringLiteral("ТЗ00000001"));
    ASSERT_TRUE(sim.Start());
    jw::TJournalDocument d(1, QDateTime(QDate(2024, 3, 5), QTime(9, 0)), 'F', 1);
    d.Sale(1, 1000, 100, QStringLiteral("Чай")).Close();
    journal->Add(d);
    const QList<TRegisterEntry> list = {
        {QStringLiteral("Касса 1"), QStringLiteral("127.0.0.1"), QString::number(sim.Port()), QString(), 0},
        {QStringLiteral("Склад"), QStringLiteral("127.0.0.1"), QString::number(testports::ClosedLoopbackPort()),
         QString(), 0}};
    const QString messages = dir.filePath(QStringLiteral("messages.txt"));
    WriteSettings(dir.path(), QStringLiteral("tee -a \"%1\"").arg(messages));

    {
        TPollDialog dialog(list, TDatabaseAddress{QString(), db}, dir.path());
        const TPollOutcome outcome = dialog.Run();
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.Lines.size(), 2) << outcome.Lines.join(u'\n').toStdString();
    }
    QFile f(messages);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList sent = QString::fromUtf8(f.readAll()).split(QStringLiteral("Talvora Zevo: "), Qt::SkipEmptyParts);
    ASSERT_EQ(sent.size(), 2) << sent.join(u'|').toStdString();
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("опрос не удался\nСклад: ошибка: "))) << sent[0].toStdString();
    EXPECT_FALSE(sent[0].contains(QStringLiteral("Касса 1"))) << "the register polled well is not among the failures";
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("итоги за "))) << sent[1].toStdString();
    EXPECT_TRUE(sent[1].contains(QStringLiteral("\nКасса 1: "))) << sent[1].toStdString();

    // A command that fails: the dialog says the message was not sent; the summary went already today.
    WriteSettings(dir.path(), QStringLiteral("false"));
    TPollDialog dialog(list, TDatabaseAddress{QString(), db}, dir.path());
    const TPollOutcome outcome = dialog.Run();
    EXPECT_FALSE(outcome);
    const QStringList& lines = outcome.Lines;
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("Уведомление не отправлено: false: код завершения 1"));
}
