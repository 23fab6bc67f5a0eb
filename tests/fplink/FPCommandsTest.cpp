// The printer commands against the simulated printer on a pseudo-terminal: the data text of every
// command, the rearranged fields of an article, and the sale with its name cutting, comparisons
// and results.
#include "FPFixture.h"
#include "Win1251.h"

using regsim::TSimFPArticle;
using regsim::TSimPrinterFault;

namespace {

// Adds readers of the simulator's request log to the link fixture.
class FPCommandsTest : public FPTest {
protected:
    // Lists every command byte in log order, re-sent frames included.
    QList<int> Commands() const {
        QList<int> cmds;
        for (const auto& r : Sim.Requests())
            cmds << r.Cmd;
        return cmds;
    }
    // The sale commands without the re-sends of a timed-out frame.
    QList<int> DistinctFrames() const {
        QList<int> cmds;
        // -1 is never a logged sequence byte, so the first request is always kept.
        int lastSeq = -1;
        for (const auto& r : Sim.Requests()) {
            if (r.Seq != lastSeq)
                cmds << r.Cmd;
            lastSeq = r.Seq;
        }
        return cmds;
    }
};

// Expected data is compared byte for byte against what the printer read, so Cyrillic text is
// encoded to Windows-1251 first.
QByteArray Cp(const QString& Text) {
    return win1251::Encode(Text);
}

// Dereferences the parsed value, so it is used only with literals that parse, such as "2.5".
Currency Money(const char* Text) {
    return *Currency::FromString(QString::fromLatin1(Text));
}

} // namespace

// These command tests run only over the pseudo-terminal.
INSTANTIATE_TEST_SUITE_P(Serial, FPCommandsTest, ::testing::Values(TChannel::Pty), ChannelName);

// Each case makes one call, then checks that it returned 0, left no error, and that the printer's
// last request carries the expected command byte and data text.
TEST_P(FPCommandsTest, DataTexts) {
    struct TCase {
        const char* Name;
        std::function<int32_t()> Run;
        int Cmd;
        QByteArray Data;
    };
    // In "item shown" the quantity 2.5 goes out with three decimals and the price 10 with two,
    // giving "+12*2.500#10.00"; the X and Z reports share command 0x45 and differ only in the last
    // field.
    const QList<TCase> cases = {
        {"open receipt", [&] { return FP.OpenFiscalReceipt(1, "0000", 3); }, 0x30, "1,0000,3"},
        {"item shown", [&] { return FP.RegistrAndDisplayItemEx(12, 2.5, 10, 0, 0); }, 0x34, "+12*2.500#10.00"},
        {"item", [&] { return FP.RegistrItemEx(7, 1, 3.5, -10, 0); }, 0x3A, "+7#3.50,-10.00"},
        {"total without a sum", [&] { return FP.Total("Итого", 1, Currency()); }, 0x35, Cp("Итого") + "\tP"},
        {"total with a sum", [&] { return FP.Total("", 3, Money("12.5")); }, 0x35, "\tC12.50"},
        {"fiscal text", [&] { return FP.PrintFiscalText("Чек №1"); }, 0x36, Cp("Чек №1")},
        {"close receipt", [&] { return FP.CloseFiscalReceipt(); }, 0x38, ""},
        {"cancel receipt", [&] { return FP.CancelReceipt(); }, 0x39, ""},
        {"X report", [&] { return FP.XReport(); }, 0x45, "0000,2"},
        {"Z report", [&] { return FP.ZReport(); }, 0x45, "0000,0"},
        {"line", [&] { return FP.PrintLine(2); }, 0x5D, "2"},
        {"read article", [&] { return FP.GetArticle(77); }, 0x6B, "R77"},
        {"program article", [&] { return FP.SetArticle(12, 6, 3, Money("10.5"), "0000", "Хлеб, ржаной"); }, 0x6B,
         "P\xCC"
         "12,3,10.50,0000," +
             Cp("Хлеб, ржаной")},
        {"last receipt number", [&] { return FP.GetLastReceiptNum(); }, 0x71, ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Run(), 0) << c.Name;
        EXPECT_EQ(FP.LastError(), 0) << c.Name;
        EXPECT_EQ(LastRequest().Cmd, c.Cmd) << c.Name;
        EXPECT_EQ(LastRequest().Data, c.Data) << c.Name;
    }
    // The simulator's answer data becomes RecvData, so the receipt number comes back as the text
    // "318".
    Sim.SetLastReceiptNum(318);
    EXPECT_EQ(FP.GetLastReceiptNum(), 0);
    EXPECT_EQ(FP.RecvData(), "318");
    // The beep counts as done whatever the printer does, and leaves the status taken again.
    TSimPrinterFault silent;
    // The printer stays silent for two frames, yet SysFPSound is expected to leave NotGetStatus
    // false afterwards.
    silent.Silent = true;
    silent.Count = 2;
    Sim.AddFault(silent);
    FP.SysFPSound();
    EXPECT_EQ(LastRequest().Cmd, 0x50);
    EXPECT_FALSE(FP.NotGetStatus());
}

TEST_P(FPCommandsTest, ArticleFieldsAreRearranged) {
    // The printer holds article 12; the link must return its fields in the order listed below
    // rather than as the printer stores them.
    Sim.SetArticle(12, TSimFPArticle{'\xC1', 3, "10.00", Cp("Молоко")});
    ASSERT_EQ(FP.GetArticle(12), 0);
    const QList<QByteArray> expected = {"P", "12", "\xC1", "3", "10.00", "0.000", "0.00", "0", "0", Cp("Молоко")};
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(FP.GetRecvFields(i + 1), expected[i]) << "field " << i + 1;
    // Field 11 is expected to repeat the whole data text, and field 12 reads "0".
    EXPECT_EQ(FP.GetRecvFields(11), FP.RecvData());
    EXPECT_EQ(FP.GetRecvFields(12), "0");

    // Article 13 was never set, so field 1 reads "F" and field 2 still holds the asked code.
    ASSERT_EQ(FP.GetArticle(13), 0);
    EXPECT_EQ(FP.GetRecvFields(1), "F");
    EXPECT_EQ(FP.GetRecvFields(2), "13");
}

TEST_P(FPCommandsTest, Sale) {
    // The lengths sit around the 28 characters a programmed name holds: 30 fits whole with a tab
    // after the 28th, 40 leaves 12 to print, and 60 leaves 28 and then 4 to print, followed by a
    // line.
    const QString name30 = QStringLiteral("Молоко ") + QString(23, QChar(u'я'));
    const QString name40 = QStringLiteral("Сыр ") + QString(36, QChar(u'ж'));
    const QString name60 = QString(60, QChar(u'ю'));
    ASSERT_EQ(name30.size(), 30);
    ASSERT_EQ(name40.size(), 40);
    enum : int { R = 0x6B, Item = 0x3A, Shown = 0x34, Text = 0x36, Line = 0x5D, Beep = 0x50 };
    struct TCase {
        const char* Name;
        std::optional<TSimFPArticle> Printer; // the article as the printer holds it
        QString AName;
        int Tax;
        bool Display;
        QList<TSimPrinterFault> Faults;
        int32_t Result;
        QList<int> Commands;
        QByteArray Programmed; // the name the printer holds afterwards
        QString ExtErrorInfo;
        QList<QByteArray> Printed;
    };
    // pass lets the first read of an article through untouched, so a following refuse hits the
    // second R frame, the programming; refuse, with Count -1, keeps every matching frame
    // unanswered.
    TSimPrinterFault pass;
    pass.MatchCmd = R;
    TSimPrinterFault refuse;
    refuse.MatchCmd = R;
    refuse.Silent = true;
    refuse.Count = -1;
    TSimPrinterFault passText;
    passText.MatchCmd = Text;
    TSimPrinterFault noText = refuse;
    noText.MatchCmd = Text;
    TSimPrinterFault noLine = refuse;
    noLine.MatchCmd = Line;
    // A failing read gives 40 and a failing programming 41; tax, name and group mismatches give
    // 42, 43 and 44 and end in a beep; a continuation line or the closing line the printer never
    // answers gives 3.
    const QList<TCase> cases = {
        {"30 characters: a tab after the 28th, sent whole",
         {},
         name30,
         1,
         false,
         {},
         0,
         {R, R, Item},
         Cp(name30.left(28) + '\t' + name30.mid(28)),
         {},
         {}},
        {"40 characters: the first 28 programmed, the rest printed",
         {},
         name40,
         1,
         false,
         {},
         0,
         {R, R, Item, Text},
         Cp(name40.left(28)),
         {},
         {Cp(name40.mid(28))}},
        {"60 characters: two pieces printed and a line",
         {},
         name60,
         1,
         false,
         {},
         0,
         {R, R, Item, Text, Text, Line},
         Cp(name60.left(28)),
         {},
         {Cp(name60.mid(28, 28)), Cp(name60.mid(56))}},
        {"a comma is programmed as a point", {}, "Мука, в/с", 1, false, {}, 0, {R, R, Item}, Cp("Мука. в/с"), {}, {}},
        {"programmed and matching, shown",
         TSimFPArticle{'\xC0', 3, "1.00", Cp("Мука. в/с")},
         "Мука, в/с",
         1,
         true,
         {},
         0,
         {R, Shown},
         Cp("Мука. в/с"),
         {},
         {}},
        {"tax letters compared as bytes",
         TSimFPArticle{'\xC0', 3, "1.00", Cp("Соль")},
         "Соль",
         6,
         false,
         {},
         42,
         {R, Beep},
         Cp("Соль"),
         " (М <> FP: А)",
         {}},
        {"name differs",
         TSimFPArticle{'\xCC', 3, "1.00", Cp("Сода")},
         "Соль",
         6,
         false,
         {},
         43,
         {R, Beep},
         Cp("Сода"),
         " (ПК: \"Соль\" <> ФР: \"Сода\")",
         {}},
        {"group differs",
         TSimFPArticle{'\xCC', 5, "1.00", Cp("Соль")},
         "Соль",
         6,
         false,
         {},
         44,
         {R, Beep},
         Cp("Соль"),
         " (ПК: 3 <> ФР: 5)",
         {}},
        // The rest of a long name is part of the sale: a line the printer does not take fails it.
        {"40 characters: the continuation line fails",
         {},
         name40,
         1,
         false,
         {noText},
         3,
         {R, R, Item, Text},
         Cp(name40.left(28)),
         {},
         {Cp(name40.mid(28)), Cp(name40.mid(28))}}, // sent again after the timeout
        {"60 characters: the second continuation line fails, no line after it",
         {},
         name60,
         1,
         false,
         {passText, noText},
         3,
         {R, R, Item, Text, Text},
         Cp(name60.left(28)),
         {},
         {Cp(name60.mid(28, 28)), Cp(name60.mid(56)), Cp(name60.mid(56))}},
        {"60 characters: the closing line fails",
         {},
         name60,
         1,
         false,
         {noLine},
         3,
         {R, R, Item, Text, Text, Line},
         Cp(name60.left(28)),
         {},
         {Cp(name60.mid(28, 28)), Cp(name60.mid(56))}},
        {"article cannot be read", {}, "Соль", 1, false, {refuse}, 40, {R, Beep}, {}, {}, {}},
        {"article cannot be programmed", {}, "Соль", 1, false, {pass, refuse}, 41, {R, R, Beep}, {}, {}, {}},
    };
    // Each case uses its own article code from 101 upward, so an article programmed by one case
    // never serves as the printer's copy for another.
    int code = 100;
    for (const TCase& c : cases) {
        ++code;
        // Cases without Printer start with an unknown article, so Sale reads it, programs it and
        // reads it again before selling (R, R).
        if (c.Printer)
            Sim.SetArticle(code, *c.Printer);
        // The log is cleared before faults are added so that every check below sees only this
        // sale's frames.
        Sim.ClearLog();
        for (const TSimPrinterFault& f : c.Faults)
            Sim.AddFault(f);
        const int32_t r =
            FP.Sale(code, c.AName, c.Tax, 3, Money("2.5"), Money("1"), Currency(), Currency(), c.Display, "0000");
        // Faults with Count -1 would otherwise outlive this case and hit the next sale.
        Sim.ClearFaults();
        EXPECT_EQ(r, c.Result) << c.Name;
        EXPECT_EQ(DistinctFrames(), c.Commands) << c.Name;
        EXPECT_EQ(FP.ExtErrorInfo(), c.ExtErrorInfo) << c.Name;
        // LastError is compared only on failure, where it must equal the returned code.
        if (c.Result != 0) {
            EXPECT_EQ(FP.LastError(), c.Result) << c.Name;
        }
        // An empty Programmed skips the name check; the two cases that fail to read or to program
        // leave it empty.
        if (!c.Programmed.isEmpty()) {
            ASSERT_TRUE(Sim.Article(code).has_value()) << c.Name;
            EXPECT_EQ(Sim.Article(code)->Name, c.Programmed) << c.Name;
        }
        // Every Text request is collected, re-sends included, which is why the failing
        // continuation cases list the same piece twice.
        QList<QByteArray> printed;
        for (const auto& req : Sim.Requests())
            if (req.Cmd == Text)
                printed << req.Data;
        EXPECT_EQ(printed, c.Printed) << c.Name;
        // Only a successful sale is searched for its item command; its text must carry the case's
        // code and the price 2.50.
        if (c.Result == 0) {
            const QList<regsim::TSimFPRequest> requests = Sim.Requests();
            const auto item = std::find_if(requests.cbegin(), requests.cend(),
                                           [](const auto& req) { return req.Cmd == Item || req.Cmd == Shown; });
            EXPECT_EQ(item->Data, QByteArray("+") + QByteArray::number(code) + "#2.50") << c.Name;
        }
    }
}
