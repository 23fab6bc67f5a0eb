/*
 * In unattended mode TDialogs opens no real dialog. A preset answer is used once, after which a
 * confirmation gets No; a file dialog returns a preset name or else nothing; and every message
 * text is recorded in order. The window's notifier goes through TDialogs, and its status lands on
 * status panel 0.
 */
#include "Dialogs.h"
#include "DataFolder.h"
#include "MainForm.h"
#include "Notifier.h"
#include "WindowFixture.h"

#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(Dialogs, PresetAnswersReplaceTheRealDialogs) {
    QTemporaryDir data;
    // The window writes into a temporary folder. The override and unattended mode are undone at
    // the end so later tests see neither.
    SetDataDirOverride(data.path());
    TDialogs::SetUnattended(true);
    TMainForm form({QStringLiteral("talvora-zevo")});
    INotifier& notifier = form.Notifier();
    // Texts from start-up are dropped, so the list below holds only this test's three.
    TDialogs::ClearAnswered();

    TDialogs::SetNextAnswer(true);
    EXPECT_TRUE(notifier.Confirm(QStringLiteral("Продолжить?")));
    EXPECT_FALSE(notifier.Confirm(QStringLiteral("Удалить?"))); // unattended: No
    notifier.ShowMessage(QStringLiteral("Операция завершена."));
    EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList({QStringLiteral("Продолжить?"), QStringLiteral("Удалить?"),
                                                      QStringLiteral("Операция завершена.")}));

    TDialogs::SetNextFileName(QStringLiteral("/tmp/articles.csv"));
    EXPECT_EQ(TDialogs::OpenFileName(&form, QString(), QString(), QString()), QStringLiteral("/tmp/articles.csv"));
    EXPECT_EQ(TDialogs::SaveFileName(&form, QString(), QString(), QString()), QString()); // unattended: cancelled

    notifier.Status(QStringLiteral("Чтение товаров..."), 10);
    EXPECT_EQ(Child<QLabel>(form, "StatusPanel0")->text(), QStringLiteral("Чтение товаров..."));

    TDialogs::SetUnattended(false);
    SetDataDirOverride(QString());
}
