// The register list in the settings file: settings of the single-address program, lists with
// entries the program cannot use, and what a written list leaves for the earlier versions.
#include "RegisterList.h"
#include "MyConfigFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QList<TRegisterEntry> ReadFrom(const QString& Path, const QByteArray& Xml) {
    QFile f(Path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Xml);
    f.close();
    TMyConfigFile cfg;
    EXPECT_EQ(cfg.LoadConfig(Path), 0) << cfg.ErrorText().toStdString();
    return ReadRegisterList(cfg);
}

TRegisterEntry Net(const char* Name, const char* IP, const char* Port) {
    return {QString::fromUtf8(Name), QString::fromLatin1(IP), QString::fromLatin1(Port), QString(), 0};
}

} // namespace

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
        {"nothing stored", "<Config/>", {Net("Касса 1", "192.168.1.5", "5999")}},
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ReadFrom(dir.filePath(QStringLiteral("t.cfg")), c.Xml), c.Expected);
    }
}

TEST(RegisterList, WrittenListReadsBackAndKeepsTheFirstAddressForOlderVersions) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.cfg"));
    const QList<TRegisterEntry> list{Net("Касса \"У входа\" & <бар>", "127.0.0.1", "6003"),
                                     {QStringLiteral("Весы"), QString(), QString(), QStringLiteral("/dev/ttyS1"), 0}};
    {
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(path), 0);
        EXPECT_FALSE(RegisterListStored(cfg));
        WriteRegisterList(cfg, list);
        ASSERT_EQ(cfg.SaveConfig(path), 0) << cfg.ErrorText().toStdString();
    }
    TMyConfigFile cfg;
    ASSERT_EQ(cfg.LoadConfig(path), 0);
    EXPECT_TRUE(RegisterListStored(cfg));
    EXPECT_EQ(ReadRegisterList(cfg), list);
    EXPECT_EQ(cfg.ReadString(QStringLiteral("IP"), QString()), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(cfg.ReadString(QStringLiteral("Port"), QString()), QStringLiteral("6003"));
}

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
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegisterEntryError(c.Entry, others), QString::fromUtf8(c.Error)) << c.Entry.Name.toStdString();
}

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
    for (const auto& [name, state] : {std::pair{QStringLiteral(" касса 1"), failed}, {QStringLiteral("Касса/2"), ok}}) {
        const TRegisterState read = ReadRegisterState(dir.path(), name);
        EXPECT_EQ(read.Serial, state.Serial);
        EXPECT_EQ(read.LastPoll, state.LastPoll);
        EXPECT_EQ(read.LastPollOk, state.LastPollOk);
        EXPECT_EQ(read.LastPollText, state.LastPollText);
    }
}
