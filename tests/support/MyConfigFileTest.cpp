/*
 * Tests a settings store that keeps its values in an XML document under a Config root and finds
 * them by element name. The fixture points the data folder at a fresh temporary directory before
 * each test and clears the override after, so the default file and all written files land there.
 * Covered: defaults when no file exists, round trips of odd text, other encodings and roots,
 * case-insensitive depth-first lookup, and unparsable files. For those, LoadConfig returns 1,
 * defaults apply, and a copy is kept beside the file under a numbered ".unreadable" name.
 * Over-deep nesting is refused on load and torn down without recursion.
 */
#include "MyConfigFile.h"
#include "DataFolder.h"
#include "Win1251.h"
#include "XmlElement.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class MyConfigFileTest : public ::testing::Test {
protected:
    // A failed temporary directory stops the test before the override points at nothing.
    void SetUp() override {
        ASSERT_TRUE(FData.isValid());
        SetDataDirOverride(FData.path());
    }
    void TearDown() override { SetDataDirOverride(QString()); }

    QString Path(const QString& name) const { return FData.filePath(name); }
    void Write(const QString& name, const QByteArray& bytes) {
        // The file closes when f leaves scope, so the bytes are on disk before the code under test
        // reads them.
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray Read(const QString& name) const {
        QFile f(Path(name));
        // A marker for a missing file tells it apart from an empty file; "b.cfg.unreadable.1"
        // below must exist and be empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Removed with everything in it when the fixture is destroyed.
    QTemporaryDir FData;
};

} // namespace

TEST_F(MyConfigFileTest, DefaultFileIsBesideTheProgramInTheDataFolder) {
    TMyConfigFile cfg;
    // The default file name is expected inside the overridden data folder.
    EXPECT_EQ(cfg.ProgCfgFileName, Path(QStringLiteral("test_support.cfg")));
    EXPECT_EQ(cfg.LoadConfig(), 0); // no file: the defaults
    EXPECT_EQ(cfg.ReadString(QStringLiteral("IP"), QStringLiteral("192.168.1.5")), QStringLiteral("192.168.1.5"));
    EXPECT_EQ(cfg.SaveConfig(), 0);
    EXPECT_TRUE(QFile::exists(cfg.ProgCfgFileName));
}

TEST_F(MyConfigFileTest, RoundTripKeepsEveryValue) {
    // Mixes Cyrillic, guillemets, XML-special characters, an emoji outside the BMP and a CJK
    // character. The next string mixes CRLF, CR and LF line ends.
    const QString odd = QStringLiteral("Склад «Центр» & <1> 😀 中");
    const QString lines = QStringLiteral("первая\r\nвторая\rтретья\n");
    {
        TMyConfigFile cfg;
        cfg.WriteString(QStringLiteral("IP"), QStringLiteral("192.0.2.7"));
        cfg.WriteString(QStringLiteral("Shop"), odd);
        cfg.WriteString(QStringLiteral("Lines"), lines);
        cfg.WriteInteger(QStringLiteral("Port"), -5999);
        cfg.WriteBool(QStringLiteral("Flag"), true);
        // The inner scope ends cfg before the file is read back.
        ASSERT_EQ(cfg.SaveConfig(Path(QStringLiteral("a.cfg"))), 0) << cfg.ErrorText().toStdString();
    }
    const QByteArray bytes = Read(QStringLiteral("a.cfg"));
    // The file declares encoding "ANSI" and writes the first key as a two-space-indented child of
    // Config. Characters Windows-1251 lacks become hex character references, and &, < and > are
    // escaped.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config>\n  <IP>192.0.2.7</IP>\n"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(win1251::Encode(QStringLiteral("Склад «Центр» &amp; &lt;1&gt; &#x1F600; &#x4E2D;"))))
        << bytes.toStdString();

    TMyConfigFile back;
    ASSERT_EQ(back.LoadConfig(Path(QStringLiteral("a.cfg"))), 0) << back.ErrorText().toStdString();
    // The key is looked up in lower case to show that letter case is ignored.
    EXPECT_EQ(back.ReadString(QStringLiteral("ip"), QString()), QStringLiteral("192.0.2.7"));
    EXPECT_EQ(back.ReadString(QStringLiteral("Shop"), QString()), odd);
    // All three kinds of line end come back unchanged.
    EXPECT_EQ(back.ReadString(QStringLiteral("Lines"), QString()), lines);
    EXPECT_EQ(back.ReadInteger(QStringLiteral("Port"), 0), -5999);
    EXPECT_TRUE(back.ReadBool(QStringLiteral("Flag"), false));
}

TEST_F(MyConfigFileTest, AValueNoXmlCanHoldNeverMakesTheFileUnreadable) {
    // A control character or half a surrogate pair, written as it stands or as a reference, would
    // leave a file the next start cannot read, and every setting would fall back to its default.
    const QString odd =
        QStringLiteral("a") + QChar(0x01) + QStringLiteral("b") + QChar(0xDCDC) + QChar(0xFFFF) + QStringLiteral("😀\t");
    // The control character 0x01, the lone low surrogate 0xDCDC and 0xFFFF each come back as
    // U+FFFD. The valid emoji pair and the tab survive. Element text and attributes are treated
    // alike.
    const QString kept = QStringLiteral("a\uFFFDb\uFFFD\uFFFD😀\t");
    {
        TMyConfigFile cfg;
        cfg.WriteString(QStringLiteral("Odd"), odd);
        cfg.XmlValue(QStringLiteral("Grid"))->Attributes.append({QStringLiteral("w"), odd});
        // A value written after the odd ones must still read back, proving the file as a whole
        // stays readable.
        cfg.WriteInteger(QStringLiteral("Port"), 5001);
        ASSERT_EQ(cfg.SaveConfig(Path(QStringLiteral("odd.cfg"))), 0) << cfg.ErrorText().toStdString();
    }
    TMyConfigFile back;
    ASSERT_EQ(back.LoadConfig(Path(QStringLiteral("odd.cfg"))), 0) << back.ErrorText().toStdString();
    EXPECT_EQ(back.ReadString(QStringLiteral("Odd"), QString()), kept);
    EXPECT_EQ(back.XmlValue(QStringLiteral("Grid"))->Attributes.value(0).second, kept);
    EXPECT_EQ(back.ReadInteger(QStringLiteral("Port"), 0), 5001);
}

TEST_F(MyConfigFileTest, ReadsDocumentsInStandardEncodingsAndOtherRoots) {
    // The cases hold one document declared as UTF-8, left undeclared, as windows-1251, as "ansi"
    // in lower case, and as UTF-16LE with a byte order mark.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QString doc = QStringLiteral("<Settings><Shop>Магазин</Shop></Settings>");
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"utf8", QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + doc.toUtf8()},
        {"undeclared", doc.toUtf8()},
        {"windows-1251", QByteArrayLiteral("<?xml version='1.0' encoding='windows-1251'?>") + win1251::Encode(doc)},
        {"ansi", QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ansi\"?>\r\n") + win1251::Encode(doc)},
        {"utf16", QByteArray(utf16(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + doc))},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name) + QStringLiteral(".cfg");
        Write(name, c.bytes);
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(Path(name)), 0) << c.name << ": " << cfg.ErrorText().toStdString();
        // Upper-case "SHOP" again shows that lookup ignores letter case.
        EXPECT_EQ(cfg.ReadString(QStringLiteral("SHOP"), QString()), QStringLiteral("Магазин")) << c.name;
        // The document's root is Settings, yet Root() reports Config after loading.
        EXPECT_EQ(cfg.Root().Name, QStringLiteral("Config")) << c.name;
    }
    TMyConfigFile cfg;
    // The result is not checked, because this load is only there to be saved again; the save then
    // writes the Config root with two-space indent.
    cfg.LoadConfig(Path(QStringLiteral("utf8.cfg")));
    ASSERT_EQ(cfg.SaveConfig(Path(QStringLiteral("utf8.cfg"))), 0);
    EXPECT_TRUE(Read(QStringLiteral("utf8.cfg")).contains("<Config>\n  <Shop>"));
}

TEST_F(MyConfigFileTest, KeyLookup) {
    // The nested lower-case ip comes before the top-level IP in document order, so the nested
    // value wins.
    Write(QStringLiteral("k.cfg"), QByteArrayLiteral("<Config><Group><ip>10.1.1.1</ip></Group><IP>10.2.2.2</IP>"
                                                     "<Empty></Empty><Blank/><Marked at=\"1\"/><Port>x59</Port>"
                                                     "<On>1</On><Off>False</Off></Config>"));
    TMyConfigFile cfg;
    ASSERT_EQ(cfg.LoadConfig(Path(QStringLiteral("k.cfg"))), 0);
    // Depth-first in document order, letter case ignored.
    EXPECT_EQ(cfg.ReadString(QStringLiteral("IP"), QString()), QStringLiteral("10.1.1.1"));
    // Both an empty element and a self-closing one count as missing and give the default.
    EXPECT_EQ(cfg.ReadString(QStringLiteral("Empty"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(cfg.ReadString(QStringLiteral("Blank"), QStringLiteral("def")), QStringLiteral("def"));
    // An element with an attribute is not empty: its (empty) text is the value.
    EXPECT_EQ(cfg.ReadString(QStringLiteral("Marked"), QStringLiteral("def")), QString());
    // "x59" is not an integer, so the default comes back.
    EXPECT_EQ(cfg.ReadInteger(QStringLiteral("Port"), 5999), 5999);
    EXPECT_TRUE(cfg.ReadBool(QStringLiteral("On"), false));
    EXPECT_FALSE(cfg.ReadBool(QStringLiteral("Off"), true));
    EXPECT_TRUE(cfg.ReadBool(QStringLiteral("Port"), true));

    // A key that is read but missing is added to the root and written empty.
    EXPECT_EQ(cfg.ReadString(QStringLiteral("Server"), QStringLiteral("localhost")), QStringLiteral("localhost"));
    ASSERT_EQ(cfg.SaveConfig(Path(QStringLiteral("k.cfg"))), 0);
    // The added key lands as the last child of Config, as a self-closing element.
    EXPECT_TRUE(Read(QStringLiteral("k.cfg")).contains("  <Server/>\n</Config>"))
        << Read(QStringLiteral("k.cfg")).toStdString();
    TMyConfigFile again;
    ASSERT_EQ(again.LoadConfig(Path(QStringLiteral("k.cfg"))), 0);
    // After the save the empty Server element still counts as missing, and the earlier value read
    // is unchanged.
    EXPECT_EQ(again.ReadString(QStringLiteral("Server"), QStringLiteral("localhost")), QStringLiteral("localhost"));
    EXPECT_EQ(again.ReadString(QStringLiteral("IP"), QString()), QStringLiteral("10.1.1.1"));
}

TEST_F(MyConfigFileTest, UnparsableFileIsKeptAsideBeforeTheFirstSave) {
    // The IP element is never closed. The loop runs this broken content first, then an empty file.
    const QByteArray broken = QByteArrayLiteral("<Config><IP>192.0.2.9</Config>");
    for (const QByteArray& content : {broken, QByteArray()}) {
        Write(QStringLiteral("b.cfg"), content);
        TMyConfigFile cfg;
        EXPECT_EQ(cfg.LoadConfig(Path(QStringLiteral("b.cfg"))), 1);
        // The error text names the file with native separators.
        EXPECT_TRUE(cfg.ErrorText().contains(QDir::toNativeSeparators(Path(QStringLiteral("b.cfg")))))
            << cfg.ErrorText().toStdString();
        EXPECT_EQ(cfg.ReadString(QStringLiteral("IP"), QStringLiteral("192.168.1.5")), QStringLiteral("192.168.1.5"));
        EXPECT_EQ(Read(QStringLiteral("b.cfg")), content); // untouched until a save

        cfg.WriteString(QStringLiteral("IP"), QStringLiteral("10.0.0.1"));
        ASSERT_EQ(cfg.SaveConfig(Path(QStringLiteral("b.cfg"))), 0) << cfg.ErrorText().toStdString();
        ASSERT_EQ(cfg.SaveConfig(Path(QStringLiteral("b.cfg"))), 0); // only the first save moves it
        TMyConfigFile back;
        ASSERT_EQ(back.LoadConfig(Path(QStringLiteral("b.cfg"))), 0);
        EXPECT_EQ(back.ReadString(QStringLiteral("IP"), QString()), QStringLiteral("10.0.0.1"));
    }
    // The broken content took the first copy name. The empty file found that name taken and took
    // ".1", and no third copy was made.
    EXPECT_EQ(Read(QStringLiteral("b.cfg.unreadable")), broken);
    EXPECT_EQ(Read(QStringLiteral("b.cfg.unreadable.1")), QByteArray());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("b.cfg.unreadable.2"))));
}

TEST_F(MyConfigFileTest, AnUnparsableFileIsCopiedWhenReadAndToldOnce) {
    // Read after read (the window and the commands read the file again and again) until a save.
    const struct {
        const char* Name;
        QByteArray Content;
        const char* CopyName; // the copy that holds the content afterwards
        bool Told;            // told by this read
    } reads[] = {
        {"first read", "<Config><IP>192.0.2.9</Config>", "c.cfg.unreadable", true},
        {"read again", "<Config><IP>192.0.2.9</Config>", "c.cfg.unreadable", false},
        {"broken otherwise", "<Config>", "c.cfg.unreadable.1", true},
        {"back to the first breakage", "<Config><IP>192.0.2.9</Config>", "c.cfg.unreadable", false},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.Name);
        Write(QStringLiteral("c.cfg"), r.Content);
        TMyConfigFile cfg;
        EXPECT_EQ(cfg.LoadConfig(Path(QStringLiteral("c.cfg"))), 1);
        EXPECT_TRUE(cfg.KeptAside());
        EXPECT_TRUE(cfg.ErrorText().endsWith(QStringLiteral("Действуют настройки по умолчанию; прежний файл сохранён "
                                                            "рядом под именем «%1».")
                                                 .arg(QString::fromLatin1(r.CopyName))))
            << cfg.ErrorText().toStdString();
        EXPECT_EQ(cfg.ErrorToTell(), r.Told ? cfg.ErrorText() : QString());
        EXPECT_EQ(Read(QString::fromLatin1(r.CopyName)), r.Content);
        // Mask 0x0077 covers the group and other permission bits, so the copy must have none of
        // them.
        EXPECT_EQ(QFile::permissions(Path(QString::fromLatin1(r.CopyName))).toInt() & 0x0077, 0) << "the owner's only";
        EXPECT_EQ(Read(QStringLiteral("c.cfg")), r.Content); // replaced by the next save
    }
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("c.cfg.unreadable.2"))));
    // A file read without trouble has nothing to tell.
    TMyConfigFile fine;
    EXPECT_EQ(fine.LoadConfig(Path(QStringLiteral("fine.cfg"))), 0);
    EXPECT_FALSE(fine.KeptAside());
    EXPECT_EQ(fine.ErrorToTell(), QString());
}

TEST_F(MyConfigFileTest, UnreadableFilesAreNamedInRussianWithLineAndColumn) {
    const struct {
        const char* name;
        QByteArray content;
        const char* reason;
    } cases[] = {
        {"tags crossed", "<Config>\n<IP>192.0.2.9</Config>",
         "строка 2, столбец 22: закрывающий тег не соответствует открывающему"},
        {"cut short", "<Config>\n<IP>192.0.2.9</IP>\n",
         "строка 3, столбец 0: документ обрывается, не закрыв всех элементов"},
        {"empty", "", "строка 1, столбец 0: документ обрывается, не закрыв всех элементов"},
        {"text after the root", "<Config/>\nmore", "строка 2, столбец 1: лишний текст после конца документа"},
        {"unknown entity", "<Config><IP>&ip;</IP></Config>", "сущность 'ip' не объявлена"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(QStringLiteral("r.cfg"), c.content);
        TMyConfigFile cfg;
        EXPECT_EQ(cfg.LoadConfig(Path(QStringLiteral("r.cfg"))), 1);
        EXPECT_TRUE(cfg.ErrorText().contains(QString::fromUtf8(c.reason))) << cfg.ErrorText().toStdString();
    }
}

TEST_F(MyConfigFileTest, DeeplyNestedFileIsUnreadableNotACrash) {
    // The depth counts Config as level one plus depth − 1 nested a elements. MaxDepth must load,
    // while one more level, or a million, must give result 1 and the defaults rather than a crash.
    const auto nested = [](int depth) {
        QByteArray xml = "<Config><IP>192.0.2.7</IP>";
        for (int i = 1; i < depth; ++i)
            xml += "<a>";
        for (int i = 1; i < depth; ++i)
            xml += "</a>";
        return xml + "</Config>";
    };
    const struct {
        int depth;
        int result;
    } cases[] = {{TXmlElement::MaxDepth, 0}, {TXmlElement::MaxDepth + 1, 1}, {1000000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        Write(QStringLiteral("deep.cfg"), nested(c.depth));
        TMyConfigFile cfg;
        EXPECT_EQ(cfg.LoadConfig(Path(QStringLiteral("deep.cfg"))), c.result) << cfg.ErrorText().toStdString();
        EXPECT_EQ(cfg.ReadString(QStringLiteral("IP"), QStringLiteral("192.168.1.5")),
                  c.result == 0 ? QStringLiteral("192.0.2.7") : QStringLiteral("192.168.1.5"));
        if (c.result != 0) {
            EXPECT_TRUE(cfg.ErrorText().contains(QStringLiteral("глубже 256 уровней")))
                << cfg.ErrorText().toStdString();
        }
    }
}

TEST(XmlElement, AMillionNestedElementsAreTornDownWithoutRecursion) {
    // AddChild returns the new child, so the loop builds a chain a million deep that the root
    // owns.
    auto root = std::make_unique<TXmlElement>(QStringLiteral("Config"));
    TXmlElement* e = root.get();
    for (int i = 0; i < 1000000; ++i)
        e = e->AddChild(QStringLiteral("a"));
    root.reset(); // a recursive teardown runs out of stack here
    SUCCEED();
}
