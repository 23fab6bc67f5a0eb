// Values that travel on to the register or into messages: which characters control rather than
// show, how a refusal names them, and how a message shows them.
#include "UserText.h"

#include <gtest/gtest.h>

// FindControlCharacter returns a zero-based index, or -1 when there is none. The refusal gives the
// position counted from 1 and the code as two upper-case hex digits: index 1 is "в позиции 2". LF
// and CR share one name. VisibleText shows each control character as <XX>, for example "a\tb" as
// "a<09>b". U+0085 counts as a control character, and the no-break space does not.
TEST(UserText, ControlCharactersAreFoundNamedAndShown) {
    const struct {
        const char* name;
        QString text;
        qsizetype at;
        const char* refusal;
        const char* visible;
    } cases[] = {
        {"plain text", QStringLiteral("Молоко 2,5% |77|"), -1, "", "Молоко 2,5% |77|"},
        {"empty", QString(), -1, "", ""},
        {"TAB", QStringLiteral("a\tb"), 1, "табуляция (код 09) в позиции 2", "a<09>b"},
        {"line feed", QStringLiteral("ab\n"), 2, "перевод строки (код 0A) в позиции 3", "ab<0A>"},
        {"carriage return", QStringLiteral("\rab"), 0, "перевод строки (код 0D) в позиции 1", "<0D>ab"},
        {"NUL", QString(QStringLiteral("55")).insert(1, QChar(0)), 1, "нулевой байт (код 00) в позиции 2", "5<00>5"},
        {"DEL", QStringLiteral("x\x7f"), 1, "управляющий символ (код 7F) в позиции 2", "x<7F>"},
        {"C1 control", QStringLiteral("x\u0085y"), 1, "управляющий символ (код 85) в позиции 2", "x<85>y"},
        {"no-break space is text", QStringLiteral("a\u00A0b"), -1, "", "a\u00A0b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindControlCharacter(c.text), c.at);
        const QString refusal = ControlCharacterRefusal(c.text);
        if (c.at < 0) {
            EXPECT_TRUE(refusal.isEmpty());
        } else {
            // Only the start of the refusal is fixed; whatever follows must not carry the raw NUL.
            EXPECT_TRUE(refusal.startsWith(QString::fromUtf8(c.refusal))) << refusal.toStdString();
            EXPECT_FALSE(refusal.contains(QChar(0)));
        }
        EXPECT_EQ(VisibleText(c.text), QString::fromUtf8(c.visible));
    }
}

// Picks among three forms, as the cases show: the first for counts ending in 1 except 11 (21,
// 101); the second for those ending in 2–4 except 12–14 (22); the third for the rest (111, 1000,
// 0).
TEST(UserText, ACountTakesTheFormOfItsNoun) {
    const struct {
        int64_t Count;
        const char* Said;
    } cases[] = {{0, "0 изменений"},      {1, "1 изменение"},   {2, "2 изменения"},     {4, "4 изменения"},
                 {5, "5 изменений"},      {11, "11 изменений"}, {12, "12 изменений"},   {14, "14 изменений"},
                 {21, "21 изменение"},    {22, "22 изменения"}, {101, "101 изменение"}, {111, "111 изменений"},
                 {1000, "1000 изменений"}};
    for (const auto& c : cases)
        EXPECT_EQ(
            CountedNoun(c.Count, QStringLiteral("изменение"), QStringLiteral("изменения"), QStringLiteral("изменений")),
            QString::fromUtf8(c.Said));
}
