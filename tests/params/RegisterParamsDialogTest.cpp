// The "Параметры ЭККА" dialog on the offscreen platform against the register simulator on
// loopback: what it shows, which lines it writes, and its refusals; opened from the window.
#include "RegisterParamsDialog.h"

#include "DataFolder.h"
#include "Dialogs.h"
#include "MainForm.h"
#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "Screenshot.h"
#include "ServiceInsides.h"
#include "SimFault.h"
#include "SimPacket.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QByteArrayList>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// SetUp points the service at the simulator but does not connect. Each test reaches the register
// only through the dialog's own operations.
class ParamsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FSim.Start());
        FService.SetIPAdress(QStringLiteral("127.0.0.1"));
        FService.SetPort(QString::number(FSim.Port()));
        TServiceInsides::Ecr(FService).SetWaitTimeout(2000);
    }
    // The parameter writes since the last ClearLog (reads and the serial number left out).
    QByteArrayList Writes() const {
        QByteArrayList writes;
        for (QByteArray raw : FSim.Requests()) {
            const std::optional<regsim::TSimRequest> r = regsim::TakeRequest(raw);
            // A request counts as a write when field 2 of its data is non-empty. A read such as
            // "Header\t1\t\t" leaves it empty, while an emptied line is sent as "Footer\t4\t \t",
            // holding one space.
            if (r && r->Command == 255 && !r->Fields().value(2).isEmpty())
                writes << r->Data;
        }
        return writes;
    }
    // The field and the counter of a header or footer line, by its index from 0.
    QLineEdit* HeaderEdit(int I) const { return Child<QLineEdit>(FDialog, QStringLiteral("HeaderEdit%1").arg(I)); }
    QLineEdit* FooterEdit(int I) const { return Child<QLineEdit>(FDialog, QStringLiteral("FooterEdit%1").arg(I)); }
    QLabel* HeaderCount(int I) const { return Child<QLabel>(FDialog, QStringLiteral("HeaderCount%1").arg(I)); }
    QLineEdit* PrefixEdit() const { return Child<QLineEdit>(FDialog, "PrefixEdit"); }
    QString Param(const QByteArray& Key) const { return win1251::Decode(FSim.Parameter(Key)); }
    // Returning and clearing the messages lets each check see only the messages from the step just
    // before it.
    QStringList TakeMessages() {
        const QStringList m = FNotes.Messages;
        FNotes.Messages.clear();
        return m;
    }

    regsim::TRegisterSimulator FSim;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
    // FDialog is declared after FService, so it is built after the service and destroyed before
    // it.
    TRegisterParamsDialog FDialog{FService};
};

} // namespace

TEST_F(ParamsDialogTest, ShowsWhatTheRegisterHoldsAndWritesOnlyChangedLines) {
    FSim.SetParameter("SimPin", "1234");
    FSim.SetParameter("APN_Pass0", "pw");
    FSim.SetParameter("Footer4", win1251::Encode(QStringLiteral("Гарного дня")));
    // The write button stays disabled until a read succeeds.
    EXPECT_FALSE(Child<QPushButton>(FDialog, "WriteLinesButton")->isEnabled());
    ASSERT_TRUE(FDialog.ReadFromRegister()) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(Child<QPushButton>(FDialog, "WriteLinesButton")->isEnabled());
    // All 10 header fields and all 10 footer fields must match what the simulator holds.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(HeaderEdit(i)->text(), Param("Header" + QByteArray::number(i)));
        EXPECT_EQ(FooterEdit(i)->text(), Param("Footer" + QByteArray::number(i)));
    }
    // The counter shows length/32, with 32 as the longest line the register takes.
    EXPECT_EQ(HeaderCount(0)->text(), QStringLiteral("%1/32").arg(Param("Header0").size()));
    // Secrets are masked, empty values empty, the rest as the register holds them.
    EXPECT_EQ(Child<QLineEdit>(FDialog, "SimPin")->text(), QStringLiteral("********"));
    EXPECT_EQ(Child<QLineEdit>(FDialog, "APN_Pass0")->text(), QStringLiteral("********"));
    EXPECT_EQ(Child<QLineEdit>(FDialog, "APN_Pass1")->text(), QString());
    EXPECT_EQ(Child<QLineEdit>(FDialog, "LAN_IP")->text(), QStringLiteral("192.0.2.10"));
    EXPECT_TRUE(Child<QLineEdit>(FDialog, "LAN_IP")->isReadOnly());
    EXPECT_EQ(PrefixEdit()->text(), QStringLiteral("22"));
    // Right after a read, the fields are the baseline, so nothing counts as changed.
    EXPECT_TRUE(FDialog.ChangedLines().isEmpty());

    // Of the three edits below, only header 1 and footer 4 end up different from what was read.
    // Footer 6 is changed and then restored.
    HeaderEdit(1)->setText(QStringLiteral("Магазин \"Все для дому\""));
    FooterEdit(4)->clear();
    FooterEdit(6)->setText(QStringLiteral("x"));
    FooterEdit(6)->setText(QString()); // changed and changed back
    const QString shot = screenshots::Save(&FDialog, QStringLiteral("register-params-dialog"));
    EXPECT_FALSE(shot.isEmpty());

    FSim.ClearLog();
    FNotes.Messages.clear();
    EXPECT_TRUE(FDialog.WriteChangedLines());
    // Writes go in index order, with the header line before the footer line of the same index. The
    // cleared footer 4 is sent as one space.
    EXPECT_EQ(Writes(),
              (QByteArrayList{"Header\t1\t" + win1251::Encode(QStringLiteral("Магазин \"Все для дому\"")) + "\t",
                              "Footer\t4\t \t"}));
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Операция завершена.")});
    // A successful write makes the written text the new baseline.
    EXPECT_TRUE(FDialog.ChangedLines().isEmpty());

    FSim.ClearLog();
    // With nothing changed, no request is made at all, not even a connection's traffic, and the
    // message says so.
    EXPECT_TRUE(FDialog.WriteChangedLines());
    EXPECT_TRUE(FSim.Requests().isEmpty());
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Строки не изменены: записывать нечего.")});

    // The prefix is stored under EcrScaleBarMask.
    PrefixEdit()->setText(QStringLiteral("29"));
    EXPECT_TRUE(FDialog.WritePrefix());
    EXPECT_EQ(Param("EcrScaleBarMask"), QStringLiteral("29"));
    TakeMessages();

    // Typing keeps only digits, no more than the register takes.
    PrefixEdit()->clear();
    // Typing 2x7 5 drops the x and the space, and the field stops at two digits, so the final 5 is
    // lost and 27 remains.
    QTest::keyClicks(PrefixEdit(), QStringLiteral("2x7 5"));
    EXPECT_EQ(PrefixEdit()->text(), QStringLiteral("27"));
    // Too short: named, and the register is not called.
    PrefixEdit()->setText(QStringLiteral("2"));
    FSim.ClearLog();
    EXPECT_FALSE(FDialog.WritePrefix());
    EXPECT_TRUE(FSim.Requests().isEmpty());
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Префикс весовых штрихкодов не записан: нужно ровно 2 "
                                                         "цифры, а в префиксе «2» их 1.")});
    // The refused prefix left the stored 29 untouched.
    EXPECT_EQ(Param("EcrScaleBarMask"), QStringLiteral("29"));
}

TEST_F(ParamsDialogTest, NamesBadLinesBeforeSendingAndKeepsWhatARefusedWriteLeft) {
    // Writing before any read is refused, because there is no baseline to compare against.
    EXPECT_FALSE(FDialog.WriteChangedLines());
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Сначала прочитайте строки из ЭККА.")});
    ASSERT_TRUE(FDialog.ReadFromRegister());
    // The count is taken after the read, so an unchanged count later proves that the bad lines
    // opened no connection.
    const int connections = FSim.Connections();

    HeaderEdit(2)->setText(QString(33, QLatin1Char('x')));
    FooterEdit(0)->setText(QStringLiteral("Кава ☕"));
    EXPECT_EQ(HeaderCount(2)->text(), QStringLiteral("33/32"));
    EXPECT_FALSE(HeaderCount(2)->toolTip().isEmpty());
    EXPECT_FALSE(screenshots::Save(&FDialog, QStringLiteral("register-params-dialog-bad-lines")).isEmpty());
    EXPECT_TRUE(HeaderCount(3)->toolTip().isEmpty());
    EXPECT_FALSE(FDialog.WriteChangedLines());
    // Problems are listed in write order, so footer index 0 comes before header index 2. Lines are
    // numbered from 1 in the message.
    EXPECT_EQ(TakeMessages(),
              QStringList{QStringLiteral("Строки не записаны в ЭККА:\n"
                                         "строка 1 окончания: символ «☕» не поддерживается ЭККА (кодировка "
                                         "Windows-1251)\n"
                                         "строка 3 заголовка: 33 символов, а ЭККА принимает не более 32")});
    EXPECT_EQ(FSim.Connections(), connections);

    // The register refuses the last of three changed lines: those before it are written and no
    // longer count as changed.
    HeaderEdit(2)->setText(QStringLiteral("h3"));
    FooterEdit(0)->setText(QStringLiteral("f1"));
    FooterEdit(2)->setText(QStringLiteral("f3"));
    // The fault targets Footer index 2, the last of the three changed lines in write order.
    FSim.AddFault(regsim::TSimFault::Failure(-12001, "bad").ForCommand(255, "Footer\t2\t"));
    FSim.ClearLog();
    EXPECT_FALSE(FDialog.WriteChangedLines());
    // All three were sent in index order, and the third was refused. Header 0 is unchanged, so
    // index 0 contributes only its footer line.
    EXPECT_EQ(Writes(), (QByteArrayList{"Footer\t0\tf1\t", "Header\t2\th3\t", "Footer\t2\tf3\t"}));
    EXPECT_EQ(TakeMessages(), QStringList{QStringLiteral("Не записана строка 3 окончания. Записаны: строка 1 "
                                                         "окончания, строка 3 заголовка.\nОшибка ЭККА: Ошибка в "
                                                         "параметрах команды")});
    // Only the refused line remains changed. The true flag marks it as a footer line, as in the
    // write-result checks of the service tests.
    EXPECT_EQ(FDialog.ChangedLines(), (QList<THeaderHooterLine>{{true, 2, "f3"}}));

    // Reading again or closing would lose the line not written: both ask, and No keeps it.
    FDialog.show();
    // Two queued No answers, one for Read and one for Close. Both are declined, so the dialog
    // stays open and the unwritten f3 stays in its field.
    FNotes.Answers = {false, false};
    Child<QPushButton>(FDialog, "ReadButton")->click();
    Child<QPushButton>(FDialog, "CloseButton")->click();
    EXPECT_EQ(FNotes.Questions.size(), 2);
    EXPECT_TRUE(FDialog.isVisible());
    EXPECT_EQ(FooterEdit(2)->text(), QStringLiteral("f3"));

    FSim.ClearLog();
    // This time the write goes through and sends only the line still pending.
    EXPECT_TRUE(FDialog.WriteChangedLines());
    EXPECT_EQ(Writes(), QByteArrayList{"Footer\t2\tf3\t"});
    EXPECT_EQ(Param("Footer2"), QStringLiteral("f3"));
    // Nothing left unwritten: closing asks nothing.
    Child<QPushButton>(FDialog, "CloseButton")->click();
    EXPECT_FALSE(FDialog.isVisible());
    // The question count is still 2, which shows that the close asked nothing.
    EXPECT_EQ(FNotes.Questions.size(), 2);
}

// Points the data folder at a temporary directory and turns on unattended dialogs, then undoes
// both at the end. The form lives in an inner block, so it is destroyed before the overrides are
// reset.
TEST(ParamsDialogWindow, OpensFromTheConnectionBarWithTheRegistersLines) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    SetDataDirOverride(data.path());
    TDialogs::SetUnattended(true);
    regsim::TRegisterSimulator sim;
    ASSERT_TRUE(sim.Start());
    sim.SetParameter("Header5", win1251::Encode(QStringLiteral("Каса 2")));
    {
        TMainForm form({QStringLiteral("talvora-zevo")});
        // The window is pointed at the simulator's port, whose Header5 was set above.
        form.UseDemoRegister(sim.Port());
        TServiceInsides::Ecr(*form.Service()).SetWaitTimeout(2000);
        QString shown;
        bool closed = false;
        // The dialog runs modally: it is looked at and closed from the event loop it runs.
        QTimer poll;
        // Every 20 ms the timer checks for an active modal widget. Once that widget is the params
        // dialog, the timer records header field 5 and clicks Close.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<TRegisterParamsDialog*>(QApplication::activeModalWidget())) {
                shown = Child<QLineEdit>(*d, "HeaderEdit5")->text();
                Child<QPushButton>(*d, "CloseButton")->click();
                closed = true;
            }
        });
        poll.start(20);
        // After 20000 ms, any modal widget still open is closed, so the click below always
        // returns.
        QTimer::singleShot(20000, [&] {
            if (auto* d = QApplication::activeModalWidget())
                d->close(); // never hang the run
        });
        EXPECT_EQ(Child<QPushButton>(form, "ParamsButton")->text(), QStringLiteral("Параметры ЭККА"));
        EXPECT_FALSE(screenshots::Save(&form, QStringLiteral("connection-bar-params-button")).isEmpty());
        // The click runs the dialog modally and returns only after it closes. So closed and shown
        // are already set when the checks run.
        Child<QPushButton>(form, "ParamsButton")->click();
        EXPECT_TRUE(closed);
        EXPECT_EQ(shown, QStringLiteral("Каса 2"));
    }
    TDialogs::SetUnattended(false);
    SetDataDirOverride(QString());
}
