// The register's text helpers: data formatting, answer trimming, the field split and the
// dotted-address check.
#include "Talvora25Ecr.h"

#include <QList>
#include <gtest/gtest.h>

TEST(EcrText, FormatCmdDataTurnsOnlyThePatternsBarsIntoTabs) {
    EXPECT_EQ(TTalvora25Ecr::FormatCmdData("R|%d|", 42), QStringLiteral("R\t42\t"));
    EXPECT_EQ(TTalvora25Ecr::FormatCmdData("P|%.2f|%s|%.3f|", 7.0, "a|b", 0.5),
              QStringLiteral("P\t7.00\ta|b\t0.500\t"));
    // Only the pattern's bars become tabs. Bars and format signs inside a %s argument, such as
    // "a|b" or "|%d|", pass through as they are.
    EXPECT_EQ(TTalvora25Ecr::FormatCmdData("P|%s|", "|%d|"), QStringLiteral("P\t|%d|\t"));
    EXPECT_EQ(TTalvora25Ecr::FormatCmdData("D|A||"), QStringLiteral("D\tA\t\t"));
}

TEST(EcrText, FieldSplit) {
    struct Case {
        QByteArray answer;
        QList<QByteArray> fields;
    };
    // Tabs at the edges are dropped and inner empty fields are kept. A lone tab gives no fields,
    // while two tabs give one empty field.
    const QList<Case> cases = {
        {"12\t\t7", {"12", "", "7"}},
        {"12\t7", {"12", "7"}},
        {"\t12\t7\t", {"12", "7"}},
        {"one", {"one"}},
        {"\t", {}},
        {"\t\t", {""}},
        {"0\t1\t5\t7\t9", {"0", "1", "5", "7", "9"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTalvora25Ecr::SplitFields(c.answer), c.fields) << c.answer.toStdString();
}

TEST(EcrText, TrimDropsControlBytesButKeepsCyrillic) {
    // Tabs, blanks, CR and LF are trimmed from both ends, but bytes such as 0xC0 and 0xC1 are
    // kept.
    EXPECT_EQ(TTalvora25Ecr::TrimAnswer("\t 12\t7\t\r\n"), QByteArray("12\t7"));
    EXPECT_EQ(TTalvora25Ecr::TrimAnswer("\xC0\xC1\t"), QByteArray("\xC0\xC1"));
    EXPECT_EQ(TTalvora25Ecr::TrimAnswer("\t\t"), QByteArray());
}

TEST(EcrText, PrintedLinesKeepTheirLeadingBlanks) {
    struct Case {
        QByteArray answer;
        QByteArray line;
    };
    // Only the leading "P", the tab after it, the closing tab and CR LF are removed. Blanks and
    // inner tabs stay, and an answer with no data comes back unchanged.
    const QList<Case> cases = {
        {"P\t      \xD7\xC5\xCA N 5\t", "      \xD7\xC5\xCA N 5"}, // a centred title
        {"P\t    = 21.84  \r\n\t", "    = 21.84  "},               // blanks after the text stay too
        {"P\t\t", ""},                                             // an empty line
        {"P\t   \t\t\r\n", "   "},                                 // a line of blanks
        {"P\t\tcolumn\t", "\tcolumn"},                             // only the TAB after the P is the answer's
        {"D", "D"},                                                // no data: left as it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTalvora25Ecr::PrintedLineAnswer(c.answer), c.line) << c.answer.toStdString();
}

TEST(EcrText, DottedAddressCheck) {
    struct Case {
        const char* text;
        bool dotted;
    };
    // Four decimal parts from 0 to 255, with leading zeros allowed. 15 characters pass and 16
    // fail.
    const QList<Case> cases = {
        {"192.168.1.5", true},     {"127.0.0.1", true},         {"0.0.0.0", true},    {"255.255.255.255", true},
        {"192.168.1.256", false},  {"192.168.1", false},        {"1.2.3.4.5", false}, {"1..2.3", false},
        {"a.b.c.d", false},        {"1.2.3.-4", false},         {"localhost", false}, {"", false},
        {"001.002.003.004", true}, {"0001.002.003.004", false}, // sixteen characters are too many
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTalvora25Ecr::IsDottedIPv4(QString::fromLatin1(c.text)), c.dotted) << c.text;
}

TEST(EcrText, MistypedAddressesAreNotSentToTheResolver) {
    QString address;
    // A bad octet, a name with a blank and an empty string each give false, and address is left
    // empty.
    EXPECT_FALSE(TTalvora25Ecr::ResolveHostName(QStringLiteral("192.168.1.256"), address));
    EXPECT_FALSE(TTalvora25Ecr::ResolveHostName(QStringLiteral("bad host!"), address));
    EXPECT_FALSE(TTalvora25Ecr::ResolveHostName(QString(), address));
    EXPECT_TRUE(address.isEmpty());
}
