// The register list in the settings file: settings of the single-address program, lists with
// entries the program cannot use, and what a written list leaves for the earlier versions.
#include "RegisterList.h"
#include "MyConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Writes Xml over Path, loads it into a fresh config and returns the list read from it. Each case
// reuses the same path, and opening with WriteOnly truncates, so one case's XML fully replaces the
// last. EXPECT is used instead of ASSERT because gtest's ASSERT macros return from the function,
// which a function returning a value cannot do; a failed load is recorded and the (probably empty)
// list still comes back.
QList<TRegisterEntry> ReadFrom(const QString& Path, const QByteArray& Xml) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Xml);
    f.close();
    TMyConfigFile cfg;
    EXPECT_EQ(cfg.LoadConfig(Path), 0) << cfg.ErrorText().toStdString();
    return ReadRegisterList(cfg);
}

// Builds a network entry: name, IP and port, with an empty device and baud 0. The field order
// (name, IP, port, device, baud) is the one the serial cases below spell out in full. Names are
// read as UTF-8 because they are Cyrillic; addresses and ports are plain Latin-1.
TRegisterEntry Net(const char* Name, const char* IP, const char* Port) {
    return {QString::fromUtf8(Name), QString::fromLatin1(IP), QString::fromLatin1(Port), QString(), 0};
}

} // namespace

// Two cases show how the version mark matters. An empty Registers element without Version falls
// back to the top-level IP with port 5999 under the name "Касса 1". An empty one with Version="2"
// stays empty. In the filtering case, the nameless entry is dropped and "А" keeps port 5999
// because 99999 is refused. " а " (lower-case Cyrillic, padded) matches "А" once trimmed and
// compared without case, so it is dropped as a repeat.
TEST(RegisterList, IsReadFromOldAndNewSettings) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* Name;
        QByteArray Xml;
        QList<TRegisterEntry> Expected;
    } cases[] = {
        {"single address of older settings",
         "<?xml version=\"1.0\" encoding=\"ANSI\"?>\n<Config><IP>10.0.0.7</IP><Port>6001</Port></Config>",
         {Net("Касса 1", "10.0.0.7", "6001")}},
        // A register is only ever one the owner added: the default address makes none.
        {"nothing stored", "<Config/>", {}},
        {"a blank address", "<Config><IP>  </IP></Config>", {}},
        {"an empty list of this version stands as it is",
         "<Config><IP>10.0.0.9</IP><Registers Version=\"2\"/></Config>",
         {}},
        {"a list",
         "<Config><IP>10.0.0.7</IP><Registers><Register Name=\"Зал\" IP=\"10.0.0.8\" Port=\"6002\"/>"
         "<Register Name=\"Склад\" Device=\"/dev/ttyUSB0\" Baud=\"19200\"/></Registers></Config>",
         {Net("Зал", "10.0.0.8", "6002"),
          {QStringLiteral("Склад"), QString(), QString(), QStringLiteral("/dev/ttyUSB0"), 19200}}},
        {"entries without a name or repeating one are left out, a bad port is the default",
         "<Config><Registers><Register IP=\"10.0.0.1\"/><Register Name=\"А\" IP=\"10.0.0.2\" Port=\"99999\"/>"
         "<Register Name=\" а \" IP=\"10.0.0.3\"/></Registers></Config>",
         {Net("А", "10.0.0.2", "5999")}},
        {"an empty list is the single address",
         "<Config><IP>10.0.0.9</IP><Registers/></Config>",
         {Net("Касса 1", "10.0.0.9", "5999")}},
    };
    // Every case reads and writes the same t.cfg; SCOPED_TRACE puts the case name on any failure
    // inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadFrom(dir.filePath(QStringLiteral("t.cfg")), c.Xml), c.Expected);
    }
}

// The first name holds a quote, an ampersand and angle brackets, so the round trip also proves
// these are escaped in the XML and read back unchanged.
TEST(RegisterList, WrittenListReadsBackAndKeepsTheFirstAddressForOlderVersions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.cfg"));
    const QList<TRegisterEntry> list{Net("Касса \"У входа\" & <бар>", "127.0.0.1", "6003"),
                                     {QStringLiteral("Весы"), QString(), QString(), QStringLiteral("/dev/ttyS1"), 0}};
    {
        // The test expects LoadConfig to return 0 on a path where no file exists yet, and such a
        // config reports no stored list.
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(path), 0);
        EXPECT_FALSE(RegisterListStored(cfg));
        WriteRegisterList(cfg, list);
        ASSERT_EQ(cfg.SaveConfig(path), 0) << cfg.ErrorText().toStdString();
    }
    // A second config is loaded from disk so that what is checked is the saved file, not the state
    // held in memory.
    TMyConfigFile cfg;
    ASSERT_EQ(cfg.LoadConfig(path), 0);
    EXPECT_TRUE(RegisterListStored(cfg));
    EXPECT_EQ(ReadRegisterList(cfg), list);
    // The top-level IP and Port keys carry the first entry's address, which is what the older
    // single-address reading shown above would pick up.
    EXPECT_EQ(cfg.ReadString(QStringLiteral("IP"), QString()), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(cfg.ReadString(QStringLiteral("Port"), QString()), QStringLiteral("6003"));
}

// Each entry is checked against others, which holds "Касса 1": names match without regard to case,
// and the message quotes the name as it was typed. 60 'Ж' pass and 61 do not. 31 copies of U+1F4B0
// are refused though there are fewer than 60 of them, because each takes two UTF-16 units in a
// QString. A tab, DEL and U+200E all count as control characters.
TEST(RegisterList, EntriesAreCheckedBeforeJoiningTheList) {
    const QList<TRegisterEntry> others{Net("Касса 1", "127.0.0.1", "6001")};
    const struct {
        TRegisterEntry Entry;
        const char* Error; // empty: accepted
    } cases[] = {
        {Net("Касса 2", "127.0.0.1", "6002"), ""},
        {Net("  ", "127.0.0.1", "6002"), "У ЭККА должно быть название"},
        {Net("касса 1", "127.0.0.1", "6002"), "ЭККА с названием \"касса 1\" уже есть в списке"},
        {Net("Касса 2", "", "6002"), "Укажите адрес ЭККА"},
        {Net("Касса 2", "127.0.0.1", "0"), "Порт должен быть числом от 1 до 65535: 0"},
        {Net("Касса 2", "127.0.0.1", "x"), "Порт должен быть числом от 1 до 65535: x"},
        {{QStringLiteral("Весы"), QString(), QString(), QStringLiteral("/dev/ttyUSB0"), 9600}, ""},
        {Net("КАССА 1", "127.0.0.1", "6002"), "ЭККА с названием \"КАССА 1\" уже есть в списке"},
        // Names make file names: a name's length, and characters no file name holds.
        {{QString(60, u'Ж'), QStringLiteral("127.0.0.1"), QStringLiteral("6002"), QString(), 0}, ""},
        {{QString(61, u'Ж'), QStringLiteral("127.0.0.1"), QStringLiteral("6002"), QString(), 0},
         "Название ЭККА слишком длинное: не больше 60 знаков"},
        {{QString(300, u'a'), QStringLiteral("127.0.0.1"), QStringLiteral("6002"), QString(), 0},
         "Название ЭККА слишком длинное: не больше 60 знаков"},
        {{QStringLiteral("\U0001F4B0").repeated(31), QStringLiteral("127.0.0.1"), QStringLiteral("6002"), QString(), 0},
         "Название ЭККА слишком длинное: не больше 60 знаков"},
        {Net("Касса/2", "127.0.0.1", "6002"),
         "Название ЭККА не может содержать знак «/»: название входит в имена файлов"},
        {Net("Касса\\2", "127.0.0.1", "6002"),
         "Название ЭККА не может содержать знак «\\»: название входит в имена файлов"},
        {Net("Касса: зал", "127.0.0.1", "6002"),
         "Название ЭККА не может содержать знак «:»: название входит в имена файлов"},
        {Net("Касса*", "127.0.0.1", "6002"),
         "Название ЭККА не может содержать знак «*»: название входит в имена файлов"},
        {Net("Касса \"Зал\"", "127.0.0.1", "6002"),
         "Название ЭККА не может содержать знак «\"»: название входит в имена файлов"},
        {Net("Касса\t2", "127.0.0.1", "6002"), "Название ЭККА не может содержать управляющие знаки"},
        {Net("Касса\x7f", "127.0.0.1", "6002"), "Название ЭККА не может содержать управляющие знаки"},
        {Net("Касса\u200e2", "127.0.0.1", "6002"), "Название ЭККА не может содержать управляющие знаки"},
        {Net("..", "127.0.0.1", "6002"), "Название ЭККА не может быть «.» или «..»: название входит в имена файлов"},
    };
    // An empty Error means RegisterEntryError must return an empty string; the entry's name is
    // printed when a case fails.
    for (const auto& c : cases)
        EXPECT_EQ(RegisterEntryError(c.Entry, others), QString::fromUtf8(c.Error)) << c.Entry.Name.toStdString();
}

// The list is read with repeats hidden, but the config loaded at the top of each case holds the
// whole file. Writing the shortened list through that config keeps the unused repeats, so after
// the first "K1" is removed the next one takes its place. In case two, " k1 " comes back trimmed
// as "k1"; in case three, four "K1" remain in the file and only the one at port 6002 is read.
TEST(RegisterList, RepeatedNamesAreToldAndStayInTheFileUntilTheOwnerChangesThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.cfg"));
    const struct {
        const char* Name;
        QByteArray Xml;
        const char* Told;
        QList<TRegisterEntry> AfterRemovingK1; // the list read back after the first "K1" is removed
    } cases[] = {
        {"names of their own",
         "<Config><Registers><Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6001\"/>"
         "<Register Name=\"K2\" IP=\"127.0.0.1\" Port=\"6002\"/></Registers></Config>",
         "",
         {Net("K2", "127.0.0.1", "6002")}},
        {"one name twice",
         "<Config><Registers><Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6001\"/>"
         "<Register Name=\"K2\" IP=\"127.0.0.1\" Port=\"6002\"/><Register Name=\" k1 \" IP=\"127.0.0.1\" "
         "Port=\"6003\"/></Registers></Config>",
         "В файле настроек ЭККА с названием \"K1\" записан 2 раза: работает первый (127.0.0.1:6001); \"k1\" "
         "(127.0.0.1:6003) не используется и остаётся в файле, пока его не переименуют или не удалят",
         {Net("K2", "127.0.0.1", "6002"), Net("k1", "127.0.0.1", "6003")}},
        {"one name five times",
         "<Config><Registers><Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6001\"/>"
         "<Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6002\"/><Register Name=\"K1\" IP=\"127.0.0.1\" "
         "Port=\"6003\"/><Register Name=\"K1\" IP=\"127.0.0.1\" Port=\"6004\"/><Register Name=\"K1\" "
         "Device=\"/dev/ttyS0\"/></Registers></Config>",
         "В файле настроек ЭККА с названием \"K1\" записан 5 раз: работает первый (127.0.0.1:6001); \"K1\" "
         "(127.0.0.1:6002), \"K1\" (127.0.0.1:6003), \"K1\" (127.0.0.1:6004), \"K1\" (/dev/ttyS0) не используются и "
         "остаются в файле, пока их не переименуют или не удалят",
         {Net("K1", "127.0.0.1", "6002")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QList<TRegisterEntry> list = ReadFrom(path, c.Xml);
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(path), 0);
        // The message counts the repeats with the noun in the right form ("2 раза", "5 раз") and
        // gives each unused entry with its IP:port or its device. The verb is singular for one
        // unused entry and plural for several.
        EXPECT_EQ(RepeatedRegistersText(cfg), QString::fromUtf8(c.Told));
        // Removing one register removes that one: the next of its name takes its place.
        list.removeAt(FindRegister(list, QStringLiteral("K1")));
        // Written through cfg, which was loaded from the file with its repeats, not through the
        // list alone.
        WriteRegisterList(cfg, list);
        ASSERT_EQ(cfg.SaveConfig(path), 0);
        TMyConfigFile back;
        ASSERT_EQ(back.LoadConfig(path), 0);
        EXPECT_EQ(ReadRegisterList(back), c.AfterRemovingK1);
    }
}

// A register with no saved state reads back with an invalid LastPoll. The lookup with " касса 1"
// still finds the state written for "Касса 1", so names are trimmed and compared without case here
// too. "Касса/2" can be stored even though RegisterEntryError refuses a slash in a new name.
TEST(RegisterList, StateOfEachRegisterIsKeptApart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(ReadRegisterState(dir.path(), QStringLiteral("Касса 1")).LastPoll.isValid());
    const TRegisterState failed{QStringLiteral("ТЗ00000001"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)), false,
                                QStringLiteral("нет связи")};
    const TRegisterState ok{QStringLiteral("ТЗ00000002"), QDateTime(QDate(2026, 1, 2), QTime(3, 4, 6)), true,
                            QStringLiteral("документов 1")};
    ASSERT_TRUE(WriteRegisterState(dir.path(), QStringLiteral("Касса 1"), failed));
    ASSERT_TRUE(WriteRegisterState(dir.path(), QStringLiteral("Касса/2"), ok));
    // The aggregate fields are Serial, LastPoll, LastPollOk and LastPollText, in that order, as
    // the four checks below compare them.
    for (const auto& [name, state] : {std::pair{QStringLiteral(" касса 1"), failed}, {QStringLiteral("Касса/2"), ok}}) {
        const TRegisterState read = ReadRegisterState(dir.path(), name);
        EXPECT_EQ(read.Serial, state.Serial);
        EXPECT_EQ(read.LastPoll, state.LastPoll);
        EXPECT_EQ(read.LastPollOk, state.LastPollOk);
        EXPECT_EQ(read.LastPollText, state.LastPollText);
    }
}

TEST(RegisterList, TheDefaultRegisterEarlierVersionsAddedIsDroppedOnceUnlessItAnswered) {
    const QByteArray legacy = "<Config><IP>192.168.1.5</IP><Port>5999</Port><Registers>"
                              "<Register Name=\"Касса 1\" IP=\"192.168.1.5\" Port=\"5999\"/>"
                              "<Register Name=\"Касса 2\" IP=\"127.0.0.1\" Port=\"6002\"/></Registers></Config>";
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const struct {
        const char* Name;
        QByteArray Xml;
        std::optional<TRegisterState> State; // of "Касса 1"
        bool Changed;
        QStringList Listed;
    } cases[] = {
        {"never answered", legacy, std::nullopt, true, {"Касса 2"}},
        {"polled without success", legacy, TRegisterState{QString(), when, false, "нет связи"}, true, {"Касса 2"}},
        {"its serial number is known",
         legacy,
         TRegisterState{"ТЗ00000001", QDateTime(), true, QString()},
         true,
         {"Касса 1", "Касса 2"}},
        {"polled with success",
         legacy,
         TRegisterState{QString(), when, true, "документов 1"},
         true,
         {"Касса 1", "Касса 2"}},
        {"at an address of its own",
         "<Config><Registers><Register Name=\"Касса 1\" IP=\"10.0.0.5\" Port=\"5999\"/></Registers></Config>",
         std::nullopt,
         true,
         {"Касса 1"}},
        {"a list of this version stands as it is",
         "<Config><Registers Version=\"2\"><Register Name=\"Касса 1\" IP=\"192.168.1.5\" Port=\"5999\"/>"
         "</Registers></Config>",
         std::nullopt,
         false,
         {"Касса 1"}},
        {"older settings without a list", "<Config><IP>192.168.1.5</IP></Config>", std::nullopt, false, {"Касса 1"}},
    };
    // Each case gets its own folder because the state of "Касса 1" is read from files under
    // dir.path().
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The state must be on disk before the upgrade, since UpgradeRegisterList reads it from
        // that folder.
        if (c.State) {
            ASSERT_TRUE(WriteRegisterState(dir.path(), QStringLiteral("Касса 1"), *c.State));
        }
        const QString path = dir.filePath(QStringLiteral("t.cfg"));
        // Used here only to write the file; the list it returns is not needed.
        ReadFrom(path, c.Xml);
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(path), 0);
        QString dropped;
        EXPECT_EQ(UpgradeRegisterList(cfg, dir.path(), dropped), c.Changed);
        QStringList names;
        for (const TRegisterEntry& e : ReadRegisterList(cfg))
            names << e.Name;
        EXPECT_EQ(names, c.Listed);
        // What was taken out is said, with where it was.
        EXPECT_EQ(dropped.isEmpty(), names.contains(QStringLiteral("Касса 1"))) << dropped.toStdString();
        // The message about a dropped entry names the address it had.
        if (!dropped.isEmpty()) {
            EXPECT_TRUE(dropped.contains(QStringLiteral("192.168.1.5:5999"))) << dropped.toStdString();
        }
        // Once: the list written is taken as it stands from then on.
        EXPECT_FALSE(UpgradeRegisterList(cfg, dir.path(), dropped));
        // Saving and reloading keeps the same number of entries, so a reload does not bring the
        // dropped entry back.
        ASSERT_EQ(cfg.SaveConfig(path), 0);
        TMyConfigFile again;
        ASSERT_EQ(again.LoadConfig(path), 0);
        EXPECT_EQ(ReadRegisterList(again).size(), names.size());
    }
}
