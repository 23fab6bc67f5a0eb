// The semicolon-separated text of the article files: splitting, line ends, quoting both ways,
// byte-order marks, and the callback's say over the parse.
#include "CsvParser.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

QList<QStringList> AllLines(const QString& text) {
    QList<QStringList> lines;
    const TCsvResult r = TCsvParser().Parse(text, [&](const QStringList& f, qint64, QString&) {
        lines.append(f);
        return true;
    });
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(TCsvParser().CountLines(text), lines.size()) << text.toStdString();
    return lines;
}

// The file reader over Bytes: the encoding its first pass decided, and every line of the second.
struct TStreamed {
    TCsvEncoding Encoding = TCsvEncoding::ceWin1251;
    QList<QStringList> Lines;
};
TStreamed Streamed(QByteArray Bytes) {
    QBuffer device(&Bytes);
    EXPECT_TRUE(device.open(QIODevice::ReadOnly));
    TCsvFileReader reader;
    EXPECT_TRUE(reader.Survey(device).Ok());
    EXPECT_TRUE(device.seek(0));
    TStreamed s;
    s.Encoding = reader.Encoding();
    const TCsvResult r = reader.Parse(device, reader.Encoding(), [&](const QStringList& f, qint64, QString&) {
        s.Lines.append(f);
        return true;
    });
    EXPECT_TRUE(r.Ok()) << r.Error.toStdString();
    EXPECT_EQ(reader.Lines(), s.Lines.size());
    return s;
}

} // namespace

TEST(CsvParser, SplitsLinesAndFields) {
    const struct {
        const char* name;
        const char* text;
        QList<QStringList> lines;
    } cases[] = {
        {"CR LF", "a;b\r\nc;d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"LF and CR", "a;b\nc\rd", {{"a", "b"}, {"c"}, {"d"}}},
        {"no final line break", "a;b\r\nc;d", {{"a", "b"}, {"c", "d"}}},
        {"empty text", "", {}},
        {"empty line inside", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        {"empty fields", ";a;;b;", {{"", "a", "", "b", ""}}},
        {"blanks belong to the value", " a ; b", {{" a ", " b"}}},
        {"quoted separator and blank", "\"a;b\";\"c d\"", {{"a;b", "c d"}}},
        {"doubled quotes", "\"say \"\"hi\"\"\";x", {{"say \"hi\"", "x"}}},
        {"quote inside an unquoted value", "a\"b;c", {{"a\"b", "c"}}},
        {"quoted empty field", "\"\";x", {{"", "x"}}},
        {"quoted line break", "\"a\r\nb\";c\r\nd", {{"a\r\nb", "c"}, {"d"}}},
        {"text after the closing quote", "\"ab\"cd;e", {{"abcd", "e"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AllLines(QString::fromUtf8(c.text)), c.lines);
        // The file reader splits the bytes of the file the same way.
        EXPECT_EQ(Streamed(QByteArray(c.text)).Lines, c.lines);
    }
}

TEST(CsvParser, QuotesOnlyWhatNeedsIt) {
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a b", "\"a b\""},
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"tab\there", "\"tab\there\""},
        {"Молоко", "Молоко"},
        {"12.5", "12.5"},
        {"it's", "it's"},
    };
    const TCsvParser csv;
    for (const auto& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(csv.QuoteField(value), QString::fromUtf8(c.written)) << c.value;
        // Whatever is written reads back as it was.
        EXPECT_EQ(csv.SplitLine(csv.JoinLine({value, value})), (QStringList{value, value})) << c.value;
    }
}

TEST(CsvParser, ByteOrderMarksChooseTheEncoding) {
    const QString text = QStringLiteral("Хлеб;1");
    QByteArray utf16le("\xFF\xFE", 2), utf16be("\xFE\xFF", 2);
    for (QChar c : text) {
        utf16le.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
        utf16be.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode() & 0xFF));
    }
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"Windows-1251", QByteArray("\xD5\xEB\xE5\xE1;1")},
        {"UTF-8 mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-16LE mark", utf16le},
        {"UTF-16BE mark", utf16be},
        // Without a mark, valid UTF-8 holding more than ASCII is read as UTF-8.
        {"UTF-8 without a mark", text.toUtf8()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCsvParser::DecodeFile(c.bytes), text) << c.name;
        const TStreamed s = Streamed(c.bytes);
        EXPECT_EQ(s.Lines, (QList<QStringList>{{QStringLiteral("Хлеб"), QStringLiteral("1")}})) << c.name;
    }
    // The reader decides once for the whole file, even when the first lines are ASCII.
    EXPECT_EQ(Streamed(QByteArray("a;1\r\n") + text.toUtf8()).Encoding, TCsvEncoding::ceUtf8);
    EXPECT_EQ(Streamed(QByteArray("a;1\r\n\xD5\xEB\xE5\xE1;1")).Encoding, TCsvEncoding::ceWin1251);
    // A UTF-16 file is read whatever the size of the pieces it arrives in: a long one crosses many.
    QByteArray longUtf16("\xFF\xFE", 2);
    for (int i = 0; i < 30000; ++i)
        for (const QChar c : QStringLiteral("Хлеб;%1\r\n").arg(i))
            longUtf16.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    const TStreamed many = Streamed(longUtf16);
    ASSERT_EQ(many.Lines.size(), 30000);
    EXPECT_EQ(many.Lines.last(), (QStringList{QStringLiteral("Хлеб"), QStringLiteral("29999")}));
    // Windows-1251 bytes that happen to form a valid UTF-8 sequence are not misread when the
    // rest is not UTF-8; ASCII is the same in both.
    EXPECT_EQ(TCsvParser::DecodeFile(QByteArray("\xD0\xA0\xE0\xE1;1")), QStringLiteral("Р\u00A0аб;1"));
    EXPECT_EQ(TCsvParser::DecodeFile(QByteArray("Salt;1")), QStringLiteral("Salt;1"));
}

TEST(CsvParser, TheCallbackStopsTheParseWithItsLine) {
    const QString text = QStringLiteral("a\r\nb\r\nc\r\n");
    QStringList seen;
    TCsvResult r = TCsvParser().Parse(text, [&](const QStringList& f, qint64 line, QString& error) {
        seen.append(f.first());
        if (line == 2)
            error = QStringLiteral("bad");
        return line != 2;
    });
    EXPECT_EQ(r.Kind, TCsvResult::crError);
    EXPECT_EQ(r.Line, 2);
    EXPECT_EQ(r.Error, QStringLiteral("bad"));
    EXPECT_EQ(seen, (QStringList{"a", "b"}));

    r = TCsvParser().Parse(text, [&](const QStringList&, qint64 line, QString&) { return line < 3; });
    EXPECT_EQ(r.Kind, TCsvResult::crCancelled);
    EXPECT_EQ(r.Line, 3);
}
