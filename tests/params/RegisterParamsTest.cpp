// The register's named parameters through the exchange service against the simulated register:
// the name-value lists, the order of reads and writes, refusals before and during a write.
#include "ParamsFixture.h"

#include "LoopbackPort.h"
#include "SimFault.h"
#include "Talvora25Ecr.h"

using regsim::TSimFault;

namespace {

// These are the 14 keys of the network read in the order they are read, one command 255 per key.
const QStringList NetworkKeys = {"SimPin",      "APN0",        "APN1",       "APN_User0",  "APN_User1",
                                 "APN_Pass0",   "APN_Pass1",   "LanMAC",     "DHCPenable", "LAN_IP",
                                 "LAN_NetMask", "LAN_Gateway", "LAN_PriDNS", "LAN_SecDNS"};

// The data of writing every header line as X.
QByteArrayList AllHeadersX() {
    QByteArrayList sent;
    for (int i = 0; i < 10; ++i)
        sent << "Header\t" + QByteArray::number(i) + "\tx\t";
    return sent;
}

} // namespace

TEST_F(ParamsTest, NetworkSettingsGiveOneLinePerValueInReadingOrder) {
    const struct {
        const char* name;
        QStringList empty; // keys the register holds no value for
    } cases[] = {
        {"every value set", {}},
        {"empty values leave no line", {"SimPin", "APN1", "APN_Pass0", "LAN_SecDNS"}},
        {"nothing set", NetworkKeys},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList expected;
        for (const QString& key : NetworkKeys) {
            // Each key gets a value such as "SimPin значение" or an empty one. Only the non-empty
            // values are expected, as Key=Value lines in NetworkKeys order.
            const QString value = c.empty.contains(key) ? QString() : QStringLiteral("%1 значение").arg(key);
            SetParam(key.toLatin1(), value);
            if (!value.isEmpty())
                expected << key + QLatin1Char('=') + value;
        }
        FStatuses.clear();
        FSim.ClearLog();
        const TParamLinesResult read = FService.ReadModemAndLANParams();
        EXPECT_EQ(read.Ok, true);
        EXPECT_EQ(read.Lines, expected);
        EXPECT_TRUE(FNotes.Messages.isEmpty()) << FNotes.Messages.join(u'\n').toStdString();
        // All 14 keys are read in every case, even when their values are empty.
        EXPECT_EQ(ParamRequests().size(), 14);
        // There are 12 statuses for 14 keys: 11 reading statuses, then an empty closing one. The
        // second status already names the APN pair as APN@2, and every percent is -1.
        ASSERT_EQ(FStatuses.size(), 12);
        EXPECT_EQ(FStatuses.first(), (QPair<QString, int>{QStringLiteral("Чтение SimPin"), -1}));
        EXPECT_EQ(FStatuses[1], (QPair<QString, int>{QStringLiteral("Чтение APN@2"), -1}));
        EXPECT_EQ(FStatuses.last(), (QPair<QString, int>{QString(), -1}));
    }
}

TEST_F(ParamsTest, NetworkReadingStopsAtTheFirstRefusal) {
    SetParam("SimPin", QStringLiteral("1234"));
    SetParam("APN0", QStringLiteral("internet"));
    SetParam("APN1", QStringLiteral("www"));
    // The fault hits APN index 1, the third key. SimPin and APN0 are read first, so 3 requests are
    // made, the two lines are kept and one message is shown.
    FSim.AddFault(TSimFault::Failure(-12001, "bad").ForCommand(255, "APN\t1\t"));
    const TParamLinesResult read = FService.ReadModemAndLANParams();
    EXPECT_FALSE(read);
    EXPECT_EQ(read.Lines, (QStringList{"SimPin=1234", "APN0=internet"}));
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Ошибка ЭККА: Ошибка в параметрах команды")});
    EXPECT_EQ(ParamRequests().size(), 3);
    // Even a failed read ends with the empty status.
    EXPECT_EQ(FStatuses.last(), (QPair<QString, int>{QString(), -1}));
}

// ReadParamToSL sends the key with its index, or an empty index for -1, and merges the value into
// the given list. A new key is appended. A key already present is replaced in place even in other
// letter case, as lan_ip=old shows. An empty value removes the line.
TEST_F(ParamsTest, OneParameterGoesUnderItsKeyWithItsIndex) {
    SetParam("LAN_IP", QStringLiteral("192.0.2.7"));
    SetParam("APN0", QString());
    SetParam("APN1", QStringLiteral("www"));
    const struct {
        const char* name;
        QString param;
        int index;
        QByteArray sent;
        QStringList before, after;
    } cases[] = {
        {"plain: empty index", "LAN_IP", -1, "LAN_IP\t\t\t", {"A=1"}, {"A=1", "LAN_IP=192.0.2.7"}},
        {"list element", "APN", 1, "APN\t1\t\t", {}, {"APN1=www"}},
        {"a set key is replaced", "LAN_IP", -1, "LAN_IP\t\t\t", {"lan_ip=old", "B=2"}, {"LAN_IP=192.0.2.7", "B=2"}},
        {"an empty value removes the line", "APN", 0, "APN\t0\t\t", {"APN0=old", "B=2"}, {"B=2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FSim.ClearLog();
        const TParamLinesResult read = FService.ReadParamToSL(c.param, c.index, c.before);
        EXPECT_TRUE(read);
        EXPECT_EQ(read.Lines, c.after);
        EXPECT_EQ(ParamRequests(), QByteArrayList{c.sent});
    }
    // A refusal is left to the caller to show.
    const TParamLinesResult refused =
        FService.ReadParamToSL(QStringLiteral("NoSuchParam"), -1, {QStringLiteral("A=1")});
    EXPECT_FALSE(refused);
    // Nothing reaches the notifier. The caller gets LastError 6 and the input list unchanged.
    EXPECT_EQ(FService.LastError(), 6);
    EXPECT_EQ(refused.Lines, QStringList{QStringLiteral("A=1")});
    EXPECT_TRUE(FNotes.Messages.isEmpty());
}

TEST_F(ParamsTest, HeaderAndFooterAreReadLineByLineInTurn) {
    // A value that begins with "P" keeps it, Cyrillic comes through, empty lines stay empty.
    SetParam("Header0", QStringLiteral("PIZZA \"Талвора\""));
    SetParam("Header3", QString());
    SetParam("Footer9", QStringLiteral("Їжа й напої"));
    THeaderHooterReadResult read = FService.ReadHeaderHooter();
    ASSERT_TRUE(read);
    const QStringList& h = read.Header;
    const QStringList& f = read.Footer;
    ASSERT_EQ(h.size(), 10);
    ASSERT_EQ(f.size(), 10);
    EXPECT_EQ(h[0], QStringLiteral("PIZZA \"Талвора\""));
    EXPECT_EQ(h[1], Param("Header1"));
    EXPECT_EQ(h[3], QString());
    EXPECT_EQ(f[9], QStringLiteral("Їжа й напої"));

    QByteArrayList order;
    for (int i = 0; i < 10; ++i)
        order << "Header\t" + QByteArray::number(i) + "\t\t"
              << "Footer\t" + QByteArray::number(i) + "\t\t";
    // 20 reads are made, with Header i and Footer i alternating for i from 0 to 9.
    EXPECT_EQ(ParamRequests(), order);

    // A refusal of Footer 2 ends the reading with the lines before it kept.
    FSim.AddFault(TSimFault::Failure(-12001, "bad").ForCommand(255, "Footer\t2\t"));
    // h and f refer to read's members, so they follow the new result. Header0 to Header2 and
    // Footer0 to Footer1 were read before Footer2 was refused, which gives sizes 3 and 2.
    read = FService.ReadHeaderHooter();
    EXPECT_FALSE(read);
    EXPECT_EQ(h.size(), 3);
    EXPECT_EQ(f.size(), 2);
    EXPECT_EQ(FNotes.Messages.size(), 1);
}

TEST_F(ParamsTest, WritingSendsOneCommandPerGivenLine) {
    // Cyrillic text is sent as Windows-1251 bytes, and an empty line is sent as one space. Header
    // and footer lines alternate by index while either list has a line. A list longer than 10 is
    // cut to 10.
    const struct {
        const char* name;
        QStringList h, f;
        QByteArrayList sent;
    } cases[] = {
        {"three header lines",
         {"Один", "", "Три"},
         {},
         {"Header\t0\t\xCE\xE4\xE8\xED\t", "Header\t1\t \t", "Header\t2\t\xD2\xF0\xE8\t"}},
        {"header and footer in turn", {"H0", "H1"}, {"F0"}, {"Header\t0\tH0\t", "Footer\t0\tF0\t", "Header\t1\tH1\t"}},
        {"lines beyond the tenth are left out", QStringList(12, QStringLiteral("x")), {}, AllHeadersX()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FSim.ClearLog();
        EXPECT_TRUE(FService.WriteHeaderHooter(c.h, c.f));
        EXPECT_EQ(ParamRequests(), c.sent);
    }
    EXPECT_TRUE(FNotes.Messages.isEmpty()) << FNotes.Messages.join(u'\n').toStdString();
    // An emptied line reads back empty; the register keeps lines no list reached.
    THeaderHooterReadResult read = FService.ReadHeaderHooter();
    ASSERT_TRUE(read);
    EXPECT_EQ(read.Header[1], QStringLiteral("x"));
    FService.WriteHeaderHooter({QStringLiteral("a"), QString()}, {});
    read = FService.ReadHeaderHooter();
    ASSERT_TRUE(read);
    EXPECT_EQ(read.Header.mid(0, 3), (QStringList{"a", "", "x"}));
    EXPECT_EQ(read.Footer[0], QStringLiteral("F0"));
}

TEST_F(ParamsTest, ARefusedLineEndsTheWriteAndNamesTheLinesWritten) {
    // The fault hits Header index 3. Writing alternates h1, f1, h2, f2, h3, f3 before it, so 7
    // requests are made and 6 lines are written, the last being footer index 2.
    FSim.AddFault(TSimFault::Failure(-12001, "bad").ForCommand(255, "Header\t3\t"));
    const QStringList h{"h1", "h2", "h3", "h4", "h5"}, f{"f1", "f2", "f3", "f4", "f5"};
    const THeaderHooterWriteResult partly = FService.WriteHeaderHooter(h, f);
    EXPECT_FALSE(partly);
    EXPECT_EQ(ParamRequests().size(), 7);
    EXPECT_EQ(partly.Written.size(), 6);
    EXPECT_EQ(partly.Written.last(), (THeaderHooterLine{true, 2, "f3"}));
    // The message names the refused line, then every written line in order, all numbered from 1.
    EXPECT_EQ(FNotes.Messages,
              QStringList{QStringLiteral("Не записана строка 4 заголовка. Записаны: строка 1 заголовка, строка 1 "
                                         "окончания, строка 2 заголовка, строка 2 окончания, строка 3 заголовка, "
                                         "строка 3 окончания.\nОшибка ЭККА: Ошибка в параметрах команды")});
    EXPECT_EQ(Param("Footer2"), QStringLiteral("f3"));
    EXPECT_NE(Param("Footer3"), QStringLiteral("f4"));

    FNotes.Messages.clear();
    // This fault hits the very first request, so the message says that no line was written.
    FSim.AddFault(TSimFault::Failure(-12001, "bad").ForCommand(255, "Header\t0\t"));
    const THeaderHooterWriteResult none = FService.WriteHeaderHooter(h, f);
    EXPECT_FALSE(none);
    EXPECT_TRUE(none.Written.isEmpty());
    ASSERT_EQ(FNotes.Messages.size(), 1);
    EXPECT_TRUE(FNotes.Messages[0].startsWith(
        QStringLiteral("Не записана строка 1 заголовка. Ни одна строка не записана.\nОшибка ЭККА: ")));
}

TEST_F(ParamsTest, LinesTheRegisterCannotTakeAreNamedAndNothingIsSent) {
    const QString tooLong(33, QLatin1Char('x'));
    const struct {
        const char* name;
        QStringList h, f;
        QStringList problems;
    } cases[] = {
        {"too long", {"ok", tooLong}, {}, {"строка 2 заголовка: 33 символов, а ЭККА принимает не более 32"}},
        {"no Windows-1251 byte",
         {},
         {"ok", "", "Кава ☕"},
         {"строка 3 окончания: символ «☕» не поддерживается ЭККА (кодировка Windows-1251)"}},
        {"TAB and line break",
         {"a\tb"},
         {"c\nd"},
         {"строка 1 заголовка: табуляция и перевод строки недопустимы",
          "строка 1 окончания: табуляция и перевод строки недопустимы"}},
    };
    // Every case fails before any request. All problems are joined under one heading, one per
    // line, as the TAB case shows with two.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FSim.ClearLog();
        FNotes.Messages.clear();
        EXPECT_FALSE(FService.WriteHeaderHooter(c.h, c.f));
        EXPECT_TRUE(ParamRequests().isEmpty());
        EXPECT_EQ(FNotes.Messages,
                  QStringList{QStringLiteral("Строки не записаны в ЭККА:\n") + c.problems.join(QLatin1Char('\n'))});
    }
    // Exactly as long as a line of the register is fine.
    EXPECT_TRUE(FService.WriteHeaderHooter({QString(32, QLatin1Char('y'))}, {}));
}

TEST_F(ParamsTest, WeightBarcodePrefixIsReadAndWritten) {
    TWBarcodePrefixResult read = FService.ReadWBarcodePrefix();
    ASSERT_TRUE(read);
    EXPECT_EQ(read.Prefix, QStringLiteral("22"));
    EXPECT_TRUE(FService.WriteWBarcodePrefix(QStringLiteral("27")));
    read = FService.ReadWBarcodePrefix();
    ASSERT_TRUE(read);
    EXPECT_EQ(read.Prefix, QStringLiteral("27"));
    // A read sends an empty value field, and the write carries 27 in that field.
    EXPECT_EQ(ParamRequests(),
              (QByteArrayList{"EcrScaleBarMask\t\t\t", "EcrScaleBarMask\t\t27\t", "EcrScaleBarMask\t\t\t"}));

    // Only what the register takes is sent: two digits (an empty value would even be a read).
    const struct {
        // Full-width digits are refused as non-digits. The length is counted in characters, so 220
        // has 3, and 300 twos give 300.
        QString Prefix;
        QString Why;
    } refused[] = {
        {QString(), QStringLiteral("префикс не может быть пустым")},
        {QStringLiteral("2x"), QStringLiteral("допустимы только цифры, а в префиксе «2x» есть «x»")},
        {QStringLiteral(" 2"), QStringLiteral("допустимы только цифры, а в префиксе « 2» есть « »")},
        {QStringLiteral("２２"), QStringLiteral("допустимы только цифры, а в префиксе «２２» есть «２»")},
        {QStringLiteral("2"), QStringLiteral("нужно ровно 2 цифры, а в префиксе «2» их 1")},
        {QStringLiteral("220"), QStringLiteral("нужно ровно 2 цифры, а в префиксе «220» их 3")},
        {QString(300, QLatin1Char('2')),
         QStringLiteral("нужно ровно 2 цифры, а в префиксе «%1» их 300").arg(QString(300, QLatin1Char('2')))},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Prefix.toStdString());
        FSim.ClearLog();
        FNotes.Messages.clear();
        // Each refusal sends nothing and shows one message, ending in a full stop, with the
        // reason.
        EXPECT_FALSE(FService.WriteWBarcodePrefix(c.Prefix));
        EXPECT_TRUE(ParamRequests().isEmpty());
        EXPECT_EQ(FNotes.Messages,
                  QStringList{QStringLiteral("Префикс весовых штрихкодов не записан: ") + c.Why + QLatin1Char('.')});
    }
    read = FService.ReadWBarcodePrefix();
    ASSERT_TRUE(read);
    // The refusals left the stored 27 unchanged.
    EXPECT_EQ(read.Prefix, QStringLiteral("27"));
    EXPECT_TRUE(FService.WriteWBarcodePrefix(QStringLiteral("20")));

    FNotes.Messages.clear();
    // With EcrScaleBarMask refused, the read fails, returns an empty prefix and shows the
    // register's message.
    FSim.AddFault(TSimFault::Failure(-12001, "bad").ForCommand(255, "EcrScaleBarMask"));
    read = FService.ReadWBarcodePrefix();
    EXPECT_FALSE(read);
    EXPECT_TRUE(read.Prefix.isEmpty());
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Ошибка ЭККА: Ошибка в параметрах команды")});
}

TEST_F(ParamsTest, AnOperationConnectsAndDisconnectsItselfAndSaysWhyItFailed) {
    // Disconnecting first makes each operation below open its own connection.
    FService.Disconnect();
    SetParam("Header0", QStringLiteral("Кафе"));
    // Over its own connection, closed again afterwards.
    const THeaderHooterReadResult read = FService.ReadHeaderHooter();
    EXPECT_TRUE(read.Ok && read.Connected && read.Reason.isEmpty());
    EXPECT_EQ(read.Header.value(0), QStringLiteral("Кафе"));
    EXPECT_FALSE(FService.Connected());

    // The window's read of everything goes over one connection.
    const int connections = FSim.Connections();
    // The network read and the prefix read share one connection: the count grows by exactly 1, and
    // the service ends disconnected.
    const TRegisterParamsResult all = FService.ReadRegisterParams();
    EXPECT_TRUE(all.Ok && all.Network && all.Prefix);
    EXPECT_EQ(all.Prefix->Prefix, QStringLiteral("22"));
    EXPECT_EQ(FSim.Connections(), connections + 1);
    EXPECT_FALSE(FService.Connected());

    // A refusal: the reason is what the user was shown.
    FSim.AddFault(TSimFault::Failure(-12001, "bad").ForCommand(255, "EcrScaleBarMask"));
    const TWBarcodePrefixResult refused = FService.ReadWBarcodePrefix();
    // Connected is true but Ok is false, and Reason holds the message the user was shown.
    EXPECT_TRUE(refused.Connected);
    EXPECT_FALSE(refused);
    EXPECT_EQ(refused.Reason, QStringLiteral("Ошибка ЭККА: Ошибка в параметрах команды"));

    // Nothing answers: not connected, and why.
    FNotes.Messages.clear();
    // Nothing listens on this port, so Connected and Ok are both false, and the single notifier
    // message equals Reason.
    FService.SetPort(QString::number(testports::ClosedLoopbackPort()));
    const TOperationResult unanswered = FService.WriteWBarcodePrefix(QStringLiteral("27"));
    EXPECT_FALSE(unanswered.Connected || unanswered.Ok);
    ASSERT_EQ(FNotes.Messages.size(), 1);
    EXPECT_EQ(unanswered.Reason, FNotes.Messages.first());
}
