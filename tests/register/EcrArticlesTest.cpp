// The article commands of the register class against the simulated register's article table.
#include "EcrErrors.h"
#include "EcrFixture.h"
#include "Win1251.h"

using namespace regsim;

namespace {

// The data of the last command the simulator received.
QByteArray LastCommandData(const TRegisterSimulator& sim) {
    // Walks the recorded requests newest first and returns the data of the first one that
    // TakeRequest can parse and whose Cop is SimCommand. Other packets are skipped, and an empty
    // array comes back when none qualifies.
    const QList<QByteArray> requests = sim.Requests();
    for (qsizetype i = requests.size() - 1; i >= 0; --i) {
        QByteArray raw = requests[i];
        const std::optional<TSimRequest> r = TakeRequest(raw);
        if (r && r->Cop == SimCommand)
            return r->Data;
    }
    return QByteArray();
}

// Starts from the sample article and sets the fields the read tests compare away from their
// defaults: a win1251-encoded name, two empty barcodes among four, and ConnectedPLU one above the
// code, e.g. 2 for article 1.
TSimArticle Article(uint32_t code, const char* name) {
    TSimArticle a = TSimArticle::Sample(code);
    a.Name = win1251::Encode(QString::fromUtf8(name));
    a.Barcodes = {"4820000000011", "", "123", "9"};
    a.Turnover = Currency::FromScaled(123456, 2);
    a.SoldQty = Currency::FromScaled(2500, 3);
    a.ConnectedPLU = code + 1;
    return a;
}

// Compares the class's record with the simulator's article field by field. The simulator keeps
// names and barcodes as code-page bytes, so they are decoded first, and a Cyrillic name passes
// only if every character survives the round trip.
void ExpectSame(const TArticlesRec& r, const TSimArticle& a) {
    EXPECT_EQ(r.Code, a.Code);
    EXPECT_EQ(r.Name, win1251::Decode(a.Name));
    EXPECT_EQ(r.Tax, a.Tax);
    EXPECT_EQ(r.Dep, a.Dep);
    EXPECT_EQ(r.Group, a.Group);
    EXPECT_EQ(r.PriceType, a.PriceType);
    EXPECT_EQ(r.Price, a.Price);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.Barcodes[i], win1251::Decode(a.Barcodes[i])) << i;
    EXPECT_EQ(r.Turnover, a.Turnover);
    EXPECT_EQ(r.SoldQty, a.SoldQty);
    EXPECT_EQ(r.StockQty, a.StockQty);
    EXPECT_EQ(r.ConnectedPLU, a.ConnectedPLU);
}

// Dereferences the parse result without a check, so every literal given here has to parse as a
// currency.
Currency Cur(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

} // namespace

// Each write is checked byte for byte against the command data: tab-separated fields, the price
// fixed at two decimals ("12.5" becomes "12.50", "7" becomes "7.00") and the quantity at three
// ("0.5" becomes "0.500").
TEST_F(EcrTest, WriteArticleSendsTheFieldsInOrderWithFixedDecimals) {
    ASSERT_EQ(ConnectToSim(), 0);
    // The field after the price is "A" when addQty is false and empty when it is true. The barcode
    // string supplies all four barcode fields, empty ones included, and a Cyrillic name goes out
    // as win1251 bytes.
    const struct {
        const char* name;
        uint32_t code;
        const char* price;
        bool addQty;
        const char* quantity;
        const char* barcodes;
        const char* articleName;
        QByteArray data;
    } cases[] = {
        {"plain", 42, "12.5", false, "3", "123\t\t\t", "Milk",
         "P\t42\t1\t2\t3\t1\t12.50\tA\t3.000\t123\t\t\t\tMilk\t7\t"},
        {"adding quantity", 43, "7", true, "0.5", "\t\t\t", "Milk",
         "P\t43\t1\t2\t3\t1\t7.00\t\t0.500\t\t\t\t\tMilk\t7\t"},
        {"Cyrillic name", 44, "0.01", false, "1.234", "1\t2\t3\t4", "Хлеб 'Дарницкий'",
         "P\t44\t1\t2\t3\t1\t0.01\tA\t1.234\t1\t2\t3\t4\t" + win1251::Encode(u"Хлеб 'Дарницкий'") + "\t7\t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ecr->WriteArticle(c.code, 1, 2, 3, 1, Cur(c.price), c.addQty, Cur(c.quantity),
                                    QString::fromUtf8(c.barcodes), QString::fromUtf8(c.articleName), 7),
                  0)
            << Ecr->GetLastErrorMessage(2).toStdString();
        EXPECT_EQ(LastCommandData(Sim), c.data);
    }
    // A "|" in a value is a character like any other: only the pattern's bars separate fields,
    // so the register stores the name and the barcode as they were typed.
    ASSERT_EQ(Ecr->WriteArticle(45, 1, 1, 0, 0, Cur("1"), false, Cur("1"), "123\t\t\t", QStringLiteral("Evil|77"), 0),
              0);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("P\t45\t1\t1\t0\t0\t1.00\tA\t1.000\t123\t\t\t\tEvil|77\t0\t"));
    // WithState hands the lambda the simulator's state; an ASSERT inside it ends only the lambda,
    // not the test.
    Sim.WithState([](TSimState& s) {
        ASSERT_TRUE(s.Articles.Articles.contains(45));
        EXPECT_EQ(s.Articles.Articles[45].Name, QByteArray("Evil|77"));
        EXPECT_EQ(s.Articles.Articles[45].ConnectedPLU, 0u);
    });
    // A barcode "1|2|3|4|5" arrives whole in the barcode field, which takes digits only: the
    // register refuses it there instead of storing the article under the name "5".
    EXPECT_EQ(Ecr->WriteArticle(46, 1, 1, 0, 0, Cur("1"), false, Cur("1"), "1|2|3|4|5\t\t\t", QStringLiteral("x"), 0),
              ecrerr::erCashError);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("P\t46\t1\t1\t0\t0\t1.00\tA\t1.000\t1|2|3|4|5\t\t\t\tx\t0\t"));
    // The refusal reaches the caller as erCashError, and the register's E code is kept.
    EXPECT_EQ(Ecr->LastCashErrorCode(), "E0904");

    // A control character in a value would shift the fields after it: refused, nothing sent.
    const struct {
        const char* name;
        QString barcodes;
        QString articleName;
    } refused[] = {
        {"TAB in the name", QStringLiteral("\t\t\t"), QStringLiteral("a\tb")},
        {"line feed in the name", QStringLiteral("\t\t\t"), QStringLiteral("a\nb")},
        {"NUL in the name", QStringLiteral("\t\t\t"), QString(QStringLiteral("ab")).insert(1, QChar(0))},
        {"a fifth barcode", QStringLiteral("1\t2\t3\t4\t5"), QStringLiteral("x")},
        {"line break in a barcode", QStringLiteral("1\r\t\t\t"), QStringLiteral("x")},
    };
    // Each of these must return erControlCharacter without sending anything: a TAB, line feed, CR
    // or NUL inside a value, or a fifth barcode, whose separating tab would push every later field
    // one place along.
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        // This is read before each call, so an unchanged value afterwards shows that this write
        // sent no command at all.
        const QByteArray before = LastCommandData(Sim);
        EXPECT_EQ(Ecr->WriteArticle(46, 1, 1, 0, 0, Cur("1"), false, Cur("1"), c.barcodes, c.articleName, 0),
                  ecrerr::erControlCharacter);
        EXPECT_EQ(LastCommandData(Sim), before);
    }
}

// Articles 1, 2 and 5, with names holding quotes, commas, a semicolon and a percent sign. The gap
// after 2 shows that a next read goes to the following existing code, not to code + 1.
TEST_F(EcrTest, WalkingTheTableFillsAndResetsTheArticleRecord) {
    const TSimArticle one = Article(1, "Молоко 2,5%"), two = Article(2, "Сыр \"Гауда\"; 1 кг"),
                      five = Article(5, "Вода 'Моршинская' 0,5 л");
    Sim.WithState([&](TSimState& s) {
        for (const TSimArticle& a : {one, two, five})
            s.Articles.Articles.insert(a.Code, a);
    });
    ASSERT_EQ(ConnectToSim(), 0);

    ASSERT_EQ(Ecr->ReadLastArticle(), 0);
    ExpectSame(Ecr->ArticleRec(), five);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("L\t100000\t"));
    ASSERT_EQ(Ecr->ReadFirstArticle(), 0);
    ExpectSame(Ecr->ArticleRec(), one);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("F\t1\t"));
    ASSERT_EQ(Ecr->ReadNextArticle(), 0);
    ExpectSame(Ecr->ArticleRec(), two);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("N\t"));
    ASSERT_EQ(Ecr->ReadNextArticle(), 0);
    ExpectSame(Ecr->ArticleRec(), five);
    // Past the end: the failure answer, and the record stays reset.
    EXPECT_EQ(Ecr->ReadNextArticle(), ecrerr::erFailureAnswer);
    // A default TSimArticle stands for the reset record, with every compared field zero or empty.
    ExpectSame(Ecr->ArticleRec(), TSimArticle{});

    // A single read does not reset the record: a refused one leaves the last article in it.
    ASSERT_EQ(Ecr->ReadArticle(2), 0);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("R\t2\t"));
    // Article 3 is not in the table. This refusal is erCashError carrying E0103, unlike the
    // failure answer at the end of the walk.
    EXPECT_EQ(Ecr->ReadArticle(3), ecrerr::erCashError);
    EXPECT_EQ(Ecr->LastCashErrorCode(), "E0103");
    ExpectSame(Ecr->ArticleRec(), two);
}

TEST_F(EcrTest, ArticleAnswersAreCheckedFieldByField) {
    ASSERT_EQ(ConnectToSim(), 0);
    // Index 0 is the code, 1 the tax, 5 the price, 8 the stock quantity, 13 the name and 14 the
    // connected article, as the checks below use them.
    const QList<QByteArray> good = {"12", "1", "2", "3", "0", "12.5", "0", "0", "2.468", "1", "", "", "", "N", "0"};
    const auto with = [&](int index, const QByteArray& value) {
        QList<QByteArray> f = good;
        f[index] = value;
        return f;
    };
    // The expected Code and Tax show the order of work. A walk read resets the record, then stores
    // the fields in order until one fails. So a bad code or a short answer leaves 0 and 0, a bad
    // tax keeps code 12, and a later bad field keeps both.
    const struct {
        const char* name;
        QList<QByteArray> fields;
        bool throws;
        uint32_t code; // what the record holds afterwards
        uint8_t tax;
    } cases[] = {
        {"good", good, false, 12, 1},
        {"14 fields", good.mid(0, 14), true, 0, 0},
        {"code not a number", with(0, "x1"), true, 0, 0},
        {"negative code", with(0, "-1"), true, 0, 0},
        {"tax out of range", with(1, "256"), true, 12, 0},
        {"price not a number", with(5, "1,5"), true, 12, 1},
        {"price behind a byte of the code page", with(5, QByteArray(1, '\x85') + "12.5"), true, 12, 1},
        {"connected article negative", with(14, "-5"), true, 12, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data(c.fields)).ForCommand(107));
        // A malformed field throws EConvertError instead of returning a result code, so callers
        // have to catch it.
        if (c.throws)
            EXPECT_THROW(Ecr->ReadFirstArticle(), EConvertError);
        else
            EXPECT_EQ(Ecr->ReadFirstArticle(), 0);
        EXPECT_EQ(Ecr->ArticleRec().Code, c.code);
        EXPECT_EQ(Ecr->ArticleRec().Tax, c.tax);
    }
    // After the throws a walk still works: the next read parses "12.5" as 12.50 and "2.468" as the
    // stock quantity.
    Sim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data(good)).ForCommand(107));
    ASSERT_EQ(Ecr->ReadNextArticle(), 0);
    EXPECT_EQ(Ecr->ArticleRec().Price, Cur("12.50"));
    EXPECT_EQ(Ecr->ArticleRec().StockQty, Cur("2.468"));
    EXPECT_EQ(Ecr->ArticleRec().Name, QStringLiteral("N"));
    // An answer without any field does not bring back the article read before.
    Sim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data({})).ForCommand(107));
    EXPECT_THROW(Ecr->ReadArticle(12), EConvertError);
}

// Articles 3 and 4 exist. Deleting 3 twice shows that a missing article is a cash error. Clearing
// an already empty table is the failure answer with code -3000, whose text GetErrorMessage finds
// even when it is given -1 and no text.
TEST_F(EcrTest, DeletingArticlesAndTheWeightPrefix) {
    Sim.WithState([&](TSimState& s) {
        for (uint32_t code : {3u, 4u})
            s.Articles.Articles.insert(code, TSimArticle::Sample(code));
    });
    ASSERT_EQ(ConnectToSim(), 0);
    EXPECT_EQ(Ecr->ClearArticle(3), 0);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("D\t3\t"));
    EXPECT_EQ(Ecr->ClearArticle(3), ecrerr::erCashError);
    EXPECT_EQ(Ecr->ClearArticles(), 0);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("D\tA\t\t"));
    EXPECT_EQ(Ecr->ClearArticles(), ecrerr::erFailureAnswer);
    EXPECT_EQ(Ecr->LastCashErrorCode(), "-3000");
    EXPECT_EQ(Ecr->GetErrorMessage(ecrerr::erFailureAnswer, -1, QString()),
              QStringLiteral("Ошибка ЭККА: База артикулов пустая"));

    // The weight barcode prefix is the EcrScaleBarMask parameter. It is read with an empty index
    // and value and written with the value in the third field; the simulator starts with "22".
    QByteArray prefix;
    ASSERT_EQ(Ecr->ReadWBarcodePrefix(prefix), 0);
    EXPECT_EQ(prefix, "22");
    EXPECT_EQ(LastCommandData(Sim), QByteArray("EcrScaleBarMask\t\t\t"));
    ASSERT_EQ(Ecr->WriteWBarcodePrefix("27"), 0);
    EXPECT_EQ(LastCommandData(Sim), QByteArray("EcrScaleBarMask\t\t27\t"));
    EXPECT_EQ(Sim.Parameter("EcrScaleBarMask"), "27");
    // A parameter value carries no field separator of its own: a "|" goes as it is, a control
    // character is refused unsent.
    ASSERT_EQ(Ecr->WriteWBarcodePrefix("2|7"), 0);
    EXPECT_EQ(Sim.Parameter("EcrScaleBarMask"), "2|7");
    // DEL (0x7f) counts as a control character as well. The NUL case passes length 3 so that the
    // zero byte is not cut off when the array is built.
    for (const QByteArray& bad : {QByteArray("2\t7"), QByteArray("2\n7"), QByteArray("2\x7f"),
                                  QByteArray("2\0"
                                             "7",
                                             3)}) {
        EXPECT_EQ(Ecr->WriteWBarcodePrefix(bad), ecrerr::erControlCharacter) << bad.toHex().toStdString();
        EXPECT_EQ(Sim.Parameter("EcrScaleBarMask"), "2|7");
    }
}

// A write needs an answer carrying data: a lone "D" or noise is erBadAnswer, and the register's
// header error is erCashError. Plain SendCommand accepts a lone "D" (see AnswerConventions).
TEST_F(EcrTest, AWriteCountsOnlyWhenTheRegisterAnswersWithData) {
    ASSERT_EQ(ConnectToSim(), 0);
    struct Case {
        const char* name;
        regsim::TSimAnswer answer;
        int32_t result;
    };
    const QList<Case> cases = {
        {"data", {0, "P\t"}, 0},
        {"the lone D", {0, "D"}, ecrerr::erBadAnswer},
        {"noise", {0, QByteArray::fromHex("FD5D6E")}, ecrerr::erBadAnswer},
        {"the register's refusal", regsim::TSimAnswer::HeaderError(13, "E0106"), ecrerr::erCashError},
    };
    for (const Case& c : cases) {
        Sim.AddFault(regsim::TSimFault::WithAnswer(c.answer).ForCommand(107, "P\t"));
        EXPECT_EQ(Ecr->WriteArticle(5, 1, 1, 0, 0, Currency::FromInt(1), false, Currency(), "\t\t\t", "x", 0), c.result)
            << c.name;
    }
}
