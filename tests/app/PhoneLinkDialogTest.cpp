// "Открыть на телефоне": while the web view listens on this PC alone the dialog offers a password
// and the network; then it shows a QR code of a login link that opens one session.
#include "PhoneLinkDialog.h"
#include "DataFolder.h"
#include "Dialogs.h"
#include "MyConfigFile.h"
#include "Screenshot.h"
#include "WebAccess.h"
#include "WebSettings.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

class PhoneLinkDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        SetDataDirOverride(FData.path());
        TDialogs::SetUnattended(true);
        TDialogs::ClearAnswered();
    }
    void TearDown() override {
        SetDataDirOverride(QString());
        TDialogs::SetUnattended(false);
    }
    QTemporaryDir FData;
};

template <class T> T* Child(QWidget& Parent, const char* Name) {
    return Parent.findChild<T*>(QString::fromLatin1(Name));
}

} // namespace

TEST_F(PhoneLinkDialogTest, ALocalViewAsksForAPasswordThenShowsAOneTimeLink) {
    TMyConfigFile cfg;
    int saved = 0;
    TPhoneLinkDialog dialog(cfg, [&] { ++saved; });
    dialog.show();
    QLabel* text = Child<QLabel>(dialog, "PhoneText");
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text().contains(QStringLiteral("телефон его не откроет"))) << text->text().toStdString();
    EXPECT_TRUE(dialog.Link().isEmpty());
    EXPECT_FALSE(Child<QLabel>(dialog, "PhoneCode")->isVisible());

    // Passwords that differ, or one too short, change nothing.
    const struct {
        const char *Password, *Repeat;
        bool Set;
    } tries[] = {
        {"магазин-2024", "магазин-2025", false}, {"short", "short", false}, {"магазин-2024", "магазин-2024", true}};
    for (const auto& t : tries) {
        Child<QLineEdit>(dialog, "PhonePassword")->setText(QString::fromUtf8(t.Password));
        Child<QLineEdit>(dialog, "PhoneRepeat")->setText(QString::fromUtf8(t.Repeat));
        Child<QPushButton>(dialog, "PhoneOpen")->click();
        EXPECT_EQ(webaccess::PasswordSet(FData.path()), t.Set) << t.Password;
    }
    EXPECT_TRUE(webaccess::CheckPassword(FData.path(), QStringLiteral("магазин-2024")));
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(ReadWebSettings(cfg).Listen, QStringLiteral("0.0.0.0:8765"));

    // Now the code: a link to the view on this PC's network address with a token good once.
    ASSERT_TRUE(Child<QLabel>(dialog, "PhoneCode")->isVisible());
    const QPixmap code = Child<QLabel>(dialog, "PhoneCode")->pixmap();
    EXPECT_FALSE(code.isNull());
    EXPECT_EQ(code.width(), code.height());
    const QUrl link(dialog.Link());
    EXPECT_EQ(link.scheme(), QStringLiteral("http"));
    EXPECT_EQ(link.port(), 8765);
    EXPECT_EQ(link.path(), QStringLiteral("/login"));
    EXPECT_NE(link.host(), QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(text->text().contains(dialog.Link()));
    EXPECT_FALSE(screenshots::Save(&dialog, QStringLiteral("phone-link")).isEmpty());
    const QString token = QUrlQuery(link).queryItemValue(QStringLiteral("token"));
    EXPECT_TRUE(webaccess::UseLoginToken(FData.path(), token));
    EXPECT_FALSE(webaccess::UseLoginToken(FData.path(), token));
}
