// Articles between the simulated register and a real embedded database: reading the register's
// table, writing it back, refusals, and clearing either side.
#include "ArticleTestSupport.h"
#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "ServiceWiring.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <QFile>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace regsim;
using arttest::TArticleDb;

namespace {

using TStatus = QPair<QString, int>;

Currency Cur(const char* text) {
    return *Currency::FromString(QString::fromLatin1(text));
}

// A few dozen articles of every kind: hard names, prices and stock with more decimals than two,
// empty and full barcodes, codes spread over the table.
QList<TSimArticle> ManyArticles() {
    QList<TSimArticle> list;
    const QStringList names = arttest::HardNames();
    const char* prices[] = {"12.5", "7", "0.01", "99999.99", "1.2345", "0"};
    const char* stocks[] = {"2.468", "1.234", "0", "1000", "0.005", "3.5"};
    for (uint32_t i = 0; i < 36; ++i) {
        TSimArticle a = TSimArticle::Sample(i == 35 ? 100000 : 1 + i * 37);
        a.Name = win1251::Encode(names[static_cast<int>(i) % names.size()]);
        a.Price = Cur(prices[i % 6]);
        a.StockQty = Cur(stocks[i % 6]);
        a.Barcodes = {i % 2 ? QByteArray("4820000000011") : QByteArray(), QByteArray::number(i), QByteArray(),
                      i % 5 ? QByteArray() : QByteArray("1234567890123")};
        a.Turnover = Cur("10.5");
        a.ConnectedPLU = i % 4;
        list.append(a);
    }
    return list;
}

double StoredTwoDecimals(Currency c) {
    return c.Rounded(2).ToDouble();
}

class ArticleSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FSim.Start());
        servicetest::Wire(FService, FSim.Port(), 2000, FDb.Path(), &FStatuses);
    }
    void PutIntoRegister(const QList<TSimArticle>& articles) {
        FSim.WithState([&](TSimState& s) {
            for (const TSimArticle& a : articles)
                s.Articles.Articles.insert(a.Code, a);
        });
    }
    QMap<uint32_t, TSimArticle> RegisterTable() {
        QMap<uint32_t, TSimArticle> table;
        FSim.WithState([&](TSimState& s) { table = s.Articles.Articles; });
        return table;
    }
    void Connect() { ASSERT_TRUE(FService.Connect()) << FNotes.Messages.join(u'\n').toStdString(); }

    TArticleDb FDb;
    TRegisterSimulator FSim;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
    QList<TStatus> FStatuses;
};

} // namespace

TEST_F(ArticleSyncTest, ReadingStoresEveryArticleWithTheStoredForms) {
    const QList<TSimArticle> articles = ManyArticles();
    PutIntoRegister(articles);
    Connect();
    ASSERT_TRUE(FService.ReadArticles()) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(FNotes.Messages.isEmpty());
    EXPECT_EQ(FService.LastError(), 6);
    EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());

    const QList<QVariantList> rows = FDb.Rows();
    ASSERT_EQ(rows.size(), articles.size());
    for (int i = 0; i < rows.size(); ++i) {
        const TSimArticle& a = articles[i];
        const QVariantList& r = rows[i];
        SCOPED_TRACE(a.Code);
        QString name = win1251::Decode(a.Name);
        name.replace(u'\'', u'"');
        EXPECT_TRUE(r[0].isNull()); // SERIAL
        EXPECT_EQ(r[1].toLongLong(), a.Code);
        EXPECT_EQ(r[2].toString(), name);
        EXPECT_EQ(r[3].toDouble(), StoredTwoDecimals(a.Price));
        EXPECT_EQ(r[4].toDouble(), StoredTwoDecimals(a.StockQty));
        EXPECT_EQ(r[5].toInt(), a.Dep);
        EXPECT_EQ(r[6].toInt(), a.Group);
        EXPECT_EQ(r[7].toInt(), a.Tax);
        EXPECT_EQ(r[8].toInt(), a.PriceType);
        for (int k = 9; k < 14; ++k)
            EXPECT_TRUE(r[k].isNull()) << arttest::Columns[k].toStdString();
        for (int b = 0; b < 4; ++b) {
            EXPECT_FALSE(r[14 + b].isNull()) << b; // an empty barcode is stored empty, not null
            EXPECT_EQ(r[14 + b].toString(), QString::fromLatin1(a.Barcodes[b])) << b;
        }
    }
    // The worked values: a stock of 2.468 is kept as 2.47, a price of 1.2345 as 1.23.
    EXPECT_EQ(rows[0][4].toDouble(), 2.47);
    EXPECT_EQ(rows[4][3].toDouble(), 1.23);
}

// The articles are stored by a thread of their own while the next ones are read: a stop from
// outside in the middle of a long table leaves exactly the articles read before it stored.
TEST_F(ArticleSyncTest, AStoppedReadingKeepsEveryArticleReadBeforeTheStop) {
    QList<TSimArticle> many;
    for (uint32_t code = 1; code <= 700; ++code)
        many.append(TSimArticle::Sample(code));
    PutIntoRegister(many);
    Connect();
    int statuses = 0;
    FService.SetStatusProc([&](const QString& text, int) {
        if (text.startsWith(QStringLiteral("Чтение кода")) && ++statuses == 500)
            FService.StopFlag().Request();
    });
    EXPECT_THROW(FService.ReadArticles(), ECancelled);
    // The stop takes effect at the step after the one that asked for it: 501 articles were read.
    EXPECT_EQ(FDb.Count(), 501);

    FService.StopFlag().Reset();
    ASSERT_TRUE(FService.ReadArticles());
    EXPECT_EQ(FDb.Count(), 700);
}

TEST_F(ArticleSyncTest, ReadingReportsEachCodeBeforeTheNextRead) {
    PutIntoRegister({TSimArticle::Sample(1), TSimArticle::Sample(2), TSimArticle::Sample(5)});
    Connect();
    FStatuses.clear();
    ASSERT_TRUE(FService.ReadArticles());
    EXPECT_EQ(FStatuses, (QList<TStatus>{{QStringLiteral("Чтение кода 1"), 50},
                                         {QStringLiteral("Чтение кода 2"), 75},
                                         {QStringLiteral("Чтение кода 5"), 100},
                                         {QString(), -1}}));
    EXPECT_EQ(FDb.Count(), 3);

    // A register of one article: first and last code are the same.
    FSim.WithState([](TSimState& s) { s.Articles.Articles.remove(1), s.Articles.Articles.remove(2); });
    FStatuses.clear();
    ASSERT_TRUE(FService.ReadArticles());
    EXPECT_EQ(FStatuses.first(), TStatus(QStringLiteral("Чтение кода 5"), 100));
}

TEST_F(ArticleSyncTest, ReadingWithTheSerialKeepsEachRegistersRows) {
    FDb.Insert({{"SERIAL", "OTHER00001"}, {"CODE", 1}, {"NAME", "чужой"}});
    PutIntoRegister({TSimArticle::Sample(1), TSimArticle::Sample(2)});
    FSim.SetSerial(QStringLiteral("ТЗ00000042"));
    FService.SetFilterDataBySerial(true);
    Connect();
    ASSERT_TRUE(FService.ReadArticles());
    FSim.WithState([](TSimState& s) { s.Articles.Articles[2].Name = "changed"; });
    ASSERT_TRUE(FService.ReadArticles());
    const QList<QVariantList> rows = FDb.Rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0][0].toString(), QStringLiteral("OTHER00001"));
    EXPECT_EQ(rows[0][2].toString(), QStringLiteral("чужой"));
    EXPECT_EQ(rows[1][0].toString(), QStringLiteral("ТЗ00000042"));
    EXPECT_EQ(rows[2][0].toString(), QStringLiteral("ТЗ00000042"));
    EXPECT_EQ(rows[2][2].toString(), QStringLiteral("changed"));
}

TEST_F(ArticleSyncTest, ReadingFailuresAreShownAndKeepWhatWasStored) {
    // An empty register: nothing is stored.
    Connect();
    EXPECT_FALSE(FService.ReadArticles());
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Ошибка ЭККА: База артикулов пустая")});
    EXPECT_EQ(FDb.Count(), 0);

    // The register falls silent in the middle of the table: the reading ends at once.
    PutIntoRegister({TSimArticle::Sample(1), TSimArticle::Sample(2), TSimArticle::Sample(3), TSimArticle::Sample(4)});
    FService.Ecr()->SetWaitTimeout(300);
    FSim.AddFault(TSimFault().ForCommand(107, "N\t").Times(1)); // the first "N" is answered
    FSim.AddFault(TSimFault::Silence().ForCommand(107, "N\t").Times(-1));
    FNotes.Messages.clear();
    FStatuses.clear();
    EXPECT_FALSE(FService.ReadArticles());
    EXPECT_EQ(FService.LastError(), 1);
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Чтение артикулов остановлено: Таймаут при чтении блока "
                                                          "ЭККА. Обновлено артикулов: 2; остальные артикулы в базе "
                                                          "данных остались как были.")});
    EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));
    EXPECT_EQ(FDb.Count(), 2);

    // An answer that cannot be an article ends the reading like a broken line; what was read
    // before it is stored all the same.
    FSim.ClearFaults();
    FService.Ecr()->SetWaitTimeout(2000);
    PutIntoRegister({TSimArticle::Sample(5), TSimArticle::Sample(6)});
    FSim.AddFault(TSimFault().ForCommand(107, "N\t").Times(3));
    FSim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data({"7", "1"})).ForCommand(107, "N\t"));
    FStatuses.clear();
    FNotes.Messages.clear();
    EXPECT_FALSE(FService.ReadArticles());
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Чтение артикулов остановлено: Ответ ЭККА об артикуле: "
                                                          "полей 2 вместо 15. Обновлено артикулов: 4; остальные "
                                                          "артикулы в базе данных остались как были.")});
    EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));
    EXPECT_EQ(FDb.Count(), 4); // 3 and 4 came with this reading
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST_F(ArticleSyncTest, WritingSendsEveryRowAndTheRegisterHoldsThem) {
    const QStringList names = arttest::HardNames();
    for (int i = 0; i < names.size(); ++i)
        FDb.Insert({{"CODE", 10 + i},
                    {"NAME", names[i]},
                    {"PRICE", 12.5 + i},
                    {"AMOUNT", 0.125 * i},
                    {"NUMDEP", 1 + i},
                    {"AGROUP", i},
                    {"TAX", 1 + i % 7},
                    {"FLAG", i % 3},
                    {"BARCODE", i % 2 ? QVariant("4820000000011") : QVariant()},
                    {"BARCODE2", QString::number(i)},
                    {"BARCODE4", "0"}});
    Connect();
    FStatuses.clear();
    const TArticleWriteResult written = FService.WriteArticles(false);
    ASSERT_TRUE(written) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_TRUE(written.Refusals.isEmpty());
    EXPECT_EQ(FStatuses.first(), TStatus(QStringLiteral("Запись 10: ") + names[0], 14));
    EXPECT_EQ(FStatuses.last(), TStatus(QString(), -1));

    const QMap<uint32_t, TSimArticle> table = RegisterTable();
    ASSERT_EQ(table.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        const TSimArticle& a = table[10 + i];
        SCOPED_TRACE(i);
        EXPECT_EQ(win1251::Decode(a.Name), names[i]);
        EXPECT_EQ(a.Price, Currency::FromDouble(12.5 + i));
        EXPECT_EQ(a.StockQty, Currency::FromDouble(0.125 * i));
        EXPECT_EQ(a.Dep, 1 + i);
        EXPECT_EQ(a.Group, i);
        EXPECT_EQ(a.Tax, 1 + i % 7);
        EXPECT_EQ(a.PriceType, i % 3);
        EXPECT_EQ(a.Barcodes[0], i % 2 ? QByteArray("4820000000011") : QByteArray());
        // A stored "0" means none.
        EXPECT_EQ(a.Barcodes[1], i == 0 ? QByteArray() : QByteArray::number(i));
        EXPECT_EQ(a.Barcodes[3], QByteArray());
        EXPECT_EQ(a.ConnectedPLU, 0u);
    }
}

TEST_F(ArticleSyncTest, RefusedWritesAreCollectedOrStopTheLoop) {
    for (int code : {5, 7, 9})
        FDb.Insert({{"CODE", code}, {"NAME", "Товар"}, {"PRICE", 1.0}, {"TAX", code == 7 ? 9 : 1}});
    Connect();
    TArticleWriteResult written = FService.WriteArticles(false);
    EXPECT_TRUE(written);
    EXPECT_TRUE(FNotes.Messages.isEmpty());
    ASSERT_EQ(written.Refusals.size(), 1);
    EXPECT_EQ(written.Refusals[0].Code, 7);
    EXPECT_EQ(written.Refusals[0].Result, 2);
    EXPECT_EQ(written.Refusals[0].ErrText, QStringLiteral("Ошибка ЭККА: Неверное значение поля: 02"));
    EXPECT_EQ(RegisterTable().keys(), (QList<uint32_t>{5, 9}));

    FSim.WithState([](TSimState& s) { s.Articles.Articles.clear(); });
    written = FService.WriteArticles(true);
    EXPECT_FALSE(written);
    EXPECT_EQ(FNotes.Messages,
              QStringList{QStringLiteral("Ошибка записи кода 7: Ошибка ЭККА: Неверное значение поля: 02")});
    EXPECT_TRUE(written.Refusals.isEmpty());
    EXPECT_EQ(RegisterTable().keys(), QList<uint32_t>{5});

    // A failure answer carries its own text into the list.
    FNotes.Messages.clear();
    FSim.AddFault(TSimFault::Failure(-3004, "x").ForCommand(107, "P\t9\t"));
    written = FService.WriteArticles(false);
    EXPECT_FALSE(written);
    ASSERT_EQ(written.Refusals.size(), 2);
    EXPECT_EQ(written.Refusals[1].Code, 9);
    EXPECT_EQ(written.Refusals[1].Result, 6);
    EXPECT_EQ(written.Refusals[1].ErrText,
              QStringLiteral("Ошибка ЭККА: Невозможно удалить артикулы. Возможно необходимо выполнить Z-отчет"));
}

TEST_F(ArticleSyncTest, WritingAnEmptyTableSendsNothing) {
    Connect();
    FSim.ClearLog();
    const TArticleWriteResult written = FService.WriteArticles(false);
    EXPECT_FALSE(written);
    EXPECT_TRUE(written.Refusals.isEmpty());
    EXPECT_TRUE(FSim.Requests().isEmpty());
    EXPECT_TRUE(FNotes.Messages.isEmpty());
}

TEST_F(ArticleSyncTest, ClearingTheRegisterWaitsLongerAndRestoresTheTimeout) {
    PutIntoRegister({TSimArticle::Sample(1)});
    Connect();
    FService.Ecr()->SetWaitTimeout(300);
    // Longer than the ordinary timeout: only the raised one lets the answer in.
    FSim.WithState([](TSimState& s) { s.Articles.ClearAllDelayMs = 900; });
    FStatuses.clear();
    EXPECT_TRUE(FService.ClearArticles()) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_EQ(FService.Ecr()->WaitTimeout(), 300u);
    EXPECT_TRUE(RegisterTable().isEmpty());
    EXPECT_EQ(FStatuses, (QList<TStatus>{{QStringLiteral("Удаление артикулов..."), -1}, {QString(), -1}}));

    PutIntoRegister({TSimArticle::Sample(1)});
    FSim.WithState([](TSimState& s) { s.Articles.ZReportDue = true; });
    EXPECT_FALSE(FService.ClearArticles());
    EXPECT_EQ(FService.LastError(), 6);
    EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral(
                                   "Ошибка ЭККА: Невозможно удалить артикулы. Возможно необходимо выполнить Z-отчет")});
    EXPECT_EQ(FService.Ecr()->WaitTimeout(), 300u);
    EXPECT_EQ(RegisterTable().size(), 1);
}

TEST_F(ArticleSyncTest, ClearingTheTableWithAndWithoutTheSerial) {
    FDb.Insert({{"SERIAL", "AAAAAAAAAA"}, {"CODE", 1}});
    FDb.Insert({{"SERIAL", ""}, {"CODE", 2}});
    FDb.Insert({{"CODE", 3}});
    // Kept per register, nothing is deleted before the register's serial number is known: the rows
    // without one are the first register's.
    FService.SetFilterDataBySerial(true);
    FService.SetArticleRegister({QStringLiteral("Касса 2"), QString(), false});
    EXPECT_FALSE(FService.ClearArticlesTable());
    EXPECT_EQ(FNotes.Messages, QStringList{UnknownArticleSerialMessage(QStringLiteral("Касса 2"))});
    EXPECT_EQ(FDb.Count(), 3);
    // Known, its rows alone go.
    FService.SetArticleRegister({QStringLiteral("Касса 2"), QStringLiteral("AAAAAAAAAA"), false});
    EXPECT_TRUE(FService.ClearArticlesTable());
    EXPECT_EQ(FDb.Count(), 2);
    FService.SetFilterDataBySerial(false);
    FService.ClearArticlesTable();
    EXPECT_EQ(FDb.Count(), 0);
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
}

TEST_F(ArticleSyncTest, ValuesTheRegisterCannotHoldAreNeverSent) {
    // Sent as 32 bits, 4294967338 would arrive as 42 and overwrite that article with success.
    const struct {
        qlonglong code;
        QVariantMap extra;
        QString reason;
    } refused[] = {
        {4294967338LL, {}, "CODE = 4294967338 вне допустимых пределов ЭККА (от 0 до 4294967295), артикул не отправлен"},
        {-5, {}, "CODE = -5 вне допустимых пределов ЭККА (от 0 до 4294967295), артикул не отправлен"},
        {43, {{"TAX", 300}}, "TAX = 300 вне допустимых пределов ЭККА (от 0 до 255), артикул не отправлен"},
        {44, {{"AGROUP", -1}}, "AGROUP = -1 вне допустимых пределов ЭККА (от 0 до 255), артикул не отправлен"},
        {45,
         {{"PRICE", 1e15}},
         "PRICE = 1e+15 вне допустимых пределов (от -922337203685477.5807 до "
         "922337203685477.5807), артикул не отправлен"},
        {46,
         {{"AMOUNT", 1e308}},
         "AMOUNT = 1e+308 вне допустимых пределов (от -922337203685477.5807 до "
         "922337203685477.5807), артикул не отправлен"},
        // A TAB or another control character stored in a text would split the command's fields.
        {47,
         {{"NAME", "Evil\t77"}},
         "NAME: табуляция (код 09) в позиции 5: управляющие символы в значениях недопустимы, артикул не отправлен"},
        {48,
         {{"BARCODE3", "12\r\n"}},
         "BARCODE3: перевод строки (код 0D) в позиции 3: управляющие символы в значениях недопустимы, артикул не "
         "отправлен"},
    };
    FDb.Insert({{"CODE", 42}, {"NAME", "right"}, {"PRICE", 4.2}});
    // A "|" is a character of the name, not a field separator.
    FDb.Insert({{"CODE", 41}, {"NAME", "Evil|77"}, {"PRICE", 1.0}});
    for (const auto& r : refused) {
        QVariantMap row{{"CODE", r.code}, {"NAME", "wrong"}, {"PRICE", 1.0}};
        row.insert(r.extra);
        FDb.Insert(row);
    }
    Connect();
    const TArticleWriteResult written = FService.WriteArticles(false);
    EXPECT_FALSE(written); // the last row is one of the refused
    EXPECT_TRUE(FNotes.Messages.isEmpty());
    const QMap<uint32_t, TSimArticle> table = RegisterTable();
    ASSERT_EQ(table.keys(), (QList<uint32_t>{41, 42}));
    EXPECT_EQ(table[41].Name, "Evil|77");
    EXPECT_EQ(table[41].ConnectedPLU, 0u);
    EXPECT_EQ(table[42].Name, "right");
    EXPECT_EQ(table[42].Price, Cur("4.2"));

    QMap<qlonglong, QString> reasons;
    for (const TArtResult& a : written.Refusals)
        reasons.insert(a.Code, a.ErrText);
    ASSERT_EQ(reasons.size(), std::size(refused));
    for (const auto& r : refused)
        EXPECT_EQ(reasons.value(r.code), r.reason) << r.code;

    // Stopping at the first refusal shows it and sends nothing after it.
    FNotes.Messages.clear();
    FSim.WithState([](TSimState& s) { s.Articles.Articles.clear(); });
    EXPECT_FALSE(FService.WriteArticles(true));
    ASSERT_EQ(FNotes.Messages.size(), 1);
    EXPECT_TRUE(FNotes.Messages[0].startsWith(QStringLiteral("Ошибка записи кода ")))
        << FNotes.Messages[0].toStdString();
    EXPECT_TRUE(FNotes.Messages[0].endsWith(QStringLiteral("артикул не отправлен")));
}

TEST_F(ArticleSyncTest, CodesAbove31BitsAreStoredUnsignedAndHugeAmountsRefused) {
    TSimArticle high = TSimArticle::Sample(1);
    high.Code = 3000000000u;
    for (const char* op : {"F\t", "L\t"})
        FSim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data(high.AnswerFields())).ForCommand(107, op));
    FSim.AddFault(TSimFault::Failure(-3000, "end").ForCommand(107, "N\t"));
    Connect();
    ASSERT_TRUE(FService.ReadArticles()) << FNotes.Messages.join(u'\n').toStdString();
    const QList<QVariantList> rows = FDb.Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][1].toLongLong(), 3000000000LL);

    // A price beyond any amount is a malformed answer, not a wrapped price.
    QList<QByteArray> fields = TSimArticle::Sample(7).AnswerFields();
    fields[5] = "123456789012345678901234.56789";
    for (const char* op : {"F\t", "L\t"})
        FSim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data(fields)).ForCommand(107, op));
    FNotes.Messages.clear();
    EXPECT_FALSE(FService.ReadArticles());
    EXPECT_EQ(FNotes.Messages,
              QStringList{QStringLiteral("Чтение артикулов остановлено: Поле 5 ответа ЭККА: число вне допустимых "
                                         "пределов: \"123456789012345678901234.56789\". Обновлено артикулов: 0; "
                                         "остальные артикулы в базе данных остались как были.")});
    EXPECT_EQ(FDb.Count(), 1);
}

TEST_F(ArticleSyncTest, ARegisterThatDoesNotAdvanceEndsTheReading) {
    PutIntoRegister({TSimArticle::Sample(1), TSimArticle::Sample(2), TSimArticle::Sample(3)});
    // After article 2, every "next" answers article 2 again, or an earlier one.
    for (uint32_t repeated : {2u, 1u}) {
        SCOPED_TRACE(repeated);
        FSim.ClearFaults();
        FSim.AddFault(TSimFault().ForCommand(107, "N\t").Times(1));
        FSim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data(TSimArticle::Sample(repeated).AnswerFields()))
                          .ForCommand(107, "N\t")
                          .Times(-1));
        TArticleDb db;
        FService.SetDBName(db.Path());
        FNotes.Messages.clear();
        Connect();
        EXPECT_FALSE(FService.ReadArticles());
        FService.Disconnect();
        EXPECT_EQ(FNotes.Messages, QStringList{QStringLiteral("Чтение артикулов остановлено: ЭККА вернул код %1 "
                                                              "после кода 2. Обновлено артикулов: 2; остальные "
                                                              "артикулы в базе данных остались как были.")
                                                   .arg(repeated)});
        EXPECT_EQ(db.Count(), 2);
    }
}

TEST_F(ArticleSyncTest, ARepeatedCodeIsSentOnceFromItsLastRowAndReported) {
    // Rows of several registers share the table; written without the serial filter, each of
    // them would go to the one register.
    struct Row {
        int code;
        const char* serial;
        const char* name;
        double price;
    };
    const QList<Row> rows = {{5, "A", "первый", 1.0}, {7, "A", "семь", 2.0},   {5, "B", "второй", 3.0},
                             {9, "A", "девять", 9.0}, {7, "B", "семь-2", 4.0}, {5, "C", "третий", 5.0}};
    for (const Row& r : rows)
        FDb.Insert({{"CODE", r.code},
                    {"SERIAL", QString::fromLatin1(r.serial)},
                    {"NAME", QString::fromUtf8(r.name)},
                    {"PRICE", r.price},
                    {"TAX", 1}});
    Connect();
    FSim.ClearLog();
    const TArticleWriteResult written = FService.WriteArticles(false);
    EXPECT_TRUE(written);
    EXPECT_TRUE(FNotes.Messages.isEmpty()) << FNotes.Messages.join(u'\n').toStdString();

    // Each code went out once, with the values of the last row that holds it.
    QList<QByteArray> writes;
    for (const QByteArray& raw : FSim.Requests()) {
        const QByteArray payload = raw.mid(regsim::SimHeaderSize);
        if (payload.startsWith("107\tP\t"))
            writes << payload.split('\t').value(2);
    }
    EXPECT_EQ(writes, (QList<QByteArray>{"9", "7", "5"}));
    const QMap<uint32_t, TSimArticle> table = RegisterTable();
    ASSERT_EQ(table.keys(), (QList<uint32_t>{5, 7, 9}));
    EXPECT_EQ(win1251::Decode(table[5].Name), QStringLiteral("третий"));
    EXPECT_EQ(table[5].Price, Cur("5"));
    EXPECT_EQ(win1251::Decode(table[7].Name), QStringLiteral("семь-2"));

    const TArticleWriteSummary& w = written.Summary;
    EXPECT_EQ(w.Rows, 6);
    EXPECT_EQ(w.Codes, 3);
    EXPECT_EQ(w.Written, 3);
    EXPECT_EQ(written.Count, 3);
    ASSERT_EQ(w.Repeated.size(), 2);
    EXPECT_EQ(w.Repeated[0].Code, 5);
    EXPECT_EQ(w.Repeated[0].Rows, (QList<int64_t>{1, 3, 6}));
    EXPECT_EQ(w.Repeated[0].WinningRow, 6);
    EXPECT_EQ(w.Repeated[1].Code, 7);
    EXPECT_EQ(w.Repeated[1].Rows, (QList<int64_t>{2, 5}));
    EXPECT_EQ(RepeatedCodesLines(w.Repeated),
              (QStringList{QStringLiteral("Код 5: строки 1, 3, 6; записана строка 6 (третий)"),
                           QStringLiteral("Код 7: строки 2, 5; записана строка 5 (семь-2)")}));
    EXPECT_EQ(RepeatedCodesLines(w.Repeated, 1),
              (QStringList{QStringLiteral("Код 5: строки 1, 3, 6; записана строка 6 (третий)"),
                           QStringLiteral("… и ещё повторяющихся кодов: 1")}));

    // A table without repeated codes reports none.
    FDb.Execute(QStringLiteral("delete from articles where code <> 9"));
    const TArticleWriteResult single = FService.WriteArticles(false);
    EXPECT_TRUE(single);
    EXPECT_TRUE(single.Summary.Repeated.isEmpty());
    EXPECT_EQ(single.Summary.Rows, 1);
}

TEST_F(ArticleSyncTest, ABarcodeThatMeansNoneReachesTheRegisterAsAnEmptyField) {
    // However the table came to hold "none" (typed, a CSV or XML file's empty field), the register
    // is sent an empty field, never the barcode "0"; a real barcode beside it goes as it is.
    const struct {
        const char* source;
        QByteArray csv; // a line of an article file, or empty
        QByteArray xml; // an XML file, or empty
        QVariant stored;
    } cases[] = {
        {"stored 0", {}, {}, QStringLiteral("0")},
        {"stored null", {}, {}, QVariant()},
        {"stored empty", {}, {}, QString()},
        {"stored blanks", {}, {}, QStringLiteral("  ")},
        {"csv empty field", ";21;Milk;1.5;0;1;1;1;0;;4820000000011;;\r\n", {}, {}},
        {"csv zero", ";21;Milk;1.5;0;1;1;1;0;0;4820000000011;0;0\r\n", {}, {}},
        {"xml empty attribute",
         {},
         "<?xml version=\"1.0\"?><ARTICLES><Art CODE=\"21\" NAME=\"Milk\" PRICE=\"1.5\" TAX=\"1\" BARCODE=\"\" "
         "BARCODE2=\"4820000000011\" BARCODE3=\"0\"/></ARTICLES>",
         {}},
    };
    QTemporaryDir files;
    Connect();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        FDb.Execute(QStringLiteral("DELETE FROM ARTICLES"));
        FSim.WithState([](TSimState& s) { s.Articles.Articles.clear(); });
        const QString path = files.filePath(QString::fromLatin1(c.source).replace(u' ', u'_'));
        if (!c.csv.isEmpty() || !c.xml.isEmpty()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.csv.isEmpty() ? c.xml : c.csv);
            f.close();
            ASSERT_TRUE(c.csv.isEmpty() ? FService.ReadArticlesFromXML(path) : FService.ReadArticlesFromCSV(path));
        } else {
            FDb.Insert({{"CODE", 21},
                        {"NAME", "Milk"},
                        {"PRICE", 1.5},
                        {"TAX", 1},
                        {"BARCODE", c.stored},
                        {"BARCODE2", "4820000000011"},
                        {"BARCODE3", c.stored}});
        }
        FSim.ClearLog();
        ASSERT_TRUE(FService.WriteArticles(false)) << FNotes.Messages.join(u'\n').toStdString();
        QList<QList<QByteArray>> writes;
        for (const QByteArray& raw : FSim.Requests()) {
            const QByteArray payload = raw.mid(regsim::SimHeaderSize);
            if (payload.startsWith("107\tP\t"))
                writes << payload.split('\t');
        }
        ASSERT_EQ(writes.size(), 1);
        // 107, P, code, tax, department, group, price type, price, mode, quantity, then four barcodes.
        EXPECT_EQ(writes[0].mid(10, 4), (QList<QByteArray>{"", "4820000000011", "", ""}));
        const TSimArticle a = RegisterTable().value(21);
        EXPECT_EQ(a.Barcodes[0], QByteArray());
        EXPECT_EQ(a.Barcodes[1], QByteArray("4820000000011"));
        EXPECT_EQ(a.Barcodes[2], QByteArray());
    }
}

TEST_F(ArticleSyncTest, AReadAndAWriteConnectThemselvesAndSumUp) {
    PutIntoRegister({TSimArticle::Sample(1), TSimArticle::Sample(2), TSimArticle::Sample(3)});
    const TArticleReadResult read = FService.ReadArticles([](int64_t) { return false; });
    EXPECT_TRUE(read.Ok && read.Connected && !read.Declined) << FNotes.Messages.join(u'\n').toStdString();
    EXPECT_EQ(read.SummaryText, QStringLiteral("Прочитано: 3"));
    EXPECT_FALSE(FService.Connected());

    const TArticleWriteResult written = FService.WriteArticles(false);
    EXPECT_TRUE(written.Ok && written.Connected);
    EXPECT_EQ(written.SummaryText, QStringLiteral("Записано: 3, не принято: 0"));
    EXPECT_FALSE(FService.Connected());
    EXPECT_EQ(FSim.Connections(), 2);
}
