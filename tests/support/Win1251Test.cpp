/*
 * Checks the Windows-1251 codec. Cyrillic and typographic text round-trips at one byte per
 * character, and each character outside the code page becomes a single question mark. All 256
 * bytes decode to one character each and encode back to themselves, apart from the unassigned
 * byte.
 */
#include "Win1251.h"

#include <gtest/gtest.h>

TEST(Win1251, CyrillicRoundTrip) {
    const QString text = QString::fromUtf8("Хлеб «Бородинский» №1 ёЁ іІїЇєЄґҐ €");
    QByteArray bytes = win1251::Encode(text);
    EXPECT_EQ(bytes.size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xD5); // Х
    EXPECT_EQ(win1251::Decode(bytes), text);
    EXPECT_TRUE(win1251::CanEncode(text));
}

TEST(Win1251, CharactersOutsideBecomeOneReplacementEach) {
    const QString text = QString::fromUtf8("a中b😀c");
    EXPECT_EQ(win1251::Encode(text), QByteArray("a?b?c"));
    EXPECT_FALSE(win1251::CanEncode(text));
}

TEST(Win1251, EveryByteDecodesToOneCharacter) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    QString s = win1251::Decode(all);
    ASSERT_EQ(s.size(), 256);
    QByteArray back = win1251::Encode(s);
    for (int b = 0; b < 256; ++b) {
        if (b != 0x98) { // the code page's one unassigned byte
            EXPECT_EQ(static_cast<unsigned char>(back[b]), b);
        }
    }
}
