// The window as a desktop program: Qt's own dialogs in Russian.
#include "QtTranslations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

// InstallQtTranslations must succeed on the running application. Standard buttons built after it
// take Russian captions.
TEST(Desktop, StandardButtonsAreRussian) {
    ASSERT_TRUE(InstallQtTranslations(*QCoreApplication::instance()));
    QMessageBox box(QMessageBox::Question, QStringLiteral("Talvora Zevo"), QStringLiteral("Продолжить?"),
                    QMessageBox::Yes | QMessageBox::No);
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save |
                             QDialogButtonBox::Open);
    const struct {
        QAbstractButton* button;
        const char* text;
    } cases[] = {
        {box.button(QMessageBox::Yes), "&Да"},
        {box.button(QMessageBox::No), "&Нет"},
        {buttons.button(QDialogButtonBox::Cancel), "Отмена"},
        {buttons.button(QDialogButtonBox::Save), "Сохранить"},
        {buttons.button(QDialogButtonBox::Open), "Открыть"},
    };
    // Captions are compared as Qt's translation gives them, with the & that marks the keyboard
    // shortcut.
    for (const auto& c : cases)
        EXPECT_EQ(c.button->text(), QString::fromUtf8(c.text));
}

TEST(Desktop, TheWindowHasTheProgramsIcon) {
    // The icon is loaded from Qt's resource system. A non-null 32x32 pixmap shows the resource is
    // compiled in and decodes.
    const QIcon icon(QStringLiteral(":/talvora-zevo.png"));
    ASSERT_FALSE(icon.isNull());
    EXPECT_FALSE(icon.pixmap(32, 32).isNull());
}
