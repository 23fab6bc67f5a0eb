// Articles moved while the register drops the connection after every number of packets in turn,
// falls silent or answers noise: a read keeps whole rows of the articles the register sent before
// the fault and says how many were updated; a write leaves the register with whole articles of the
// rows sent before it, ends at once with one message saying how far it got, and lists only the
// register's own refusals; a run over a sound connection then gives the whole table.
#include "ArticleTestSupport.h"
#include "RecordingNotifier.h"
#include "RegisterSimulator.h"
#include "ServiceWiring.h"
#include "SimPacket.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using namespace regsim;
using arttest::TArticleDb;

namespace {

// Drop points beyond this many packets mean the operation never gets through.
constexpr int MaxPackets = 200;

// Lines as one text, for comparisons that show what differs.
std::string Joined(const QStringList& lines) {
    return lines.join(u'\n').toStdString();
}

QString Decimals(double value) {
    return QString::number(value, 'f', 4);
}

// A row of ARTICLES as text, all columns but ID in table order; NULL for a null value.
QString StoredRowText(const QVariantList& row) {
    QStringList fields;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QString& column = arttest::Columns[i];
        if (row[i].isNull())
            fields << QStringLiteral("NULL");
        else if (column == QLatin1String("PRICE") || column == QLatin1String("AMOUNT"))
            fields << Decimals(row[i].toDouble());
        else
            fields << row[i].toString();
    }
    return fields.join(u'|');
}

// The row a read must store for an article of the register, in the form of StoredRowText.
QString ExpectedStoredRow(const TSimArticle& a) {
    QString name = win1251::Decode(a.Name);
    name.replace(u'\'', u'"');
    QStringList fields{QStringLiteral("NULL"),
                       QString::number(a.Code),
                       name,
                       Decimals(a.Price.Rounded(2).ToDouble()),
                       Decimals(a.StockQty.Rounded(2).ToDouble()),
                       QString::number(a.Dep),
                       QString::number(a.Group),
                       QString::number(a.Tax),
                       QString::number(a.PriceType)};
    for (int i = 0; i < 5; ++i) // AC0, OPERATION, RESULT, LCODE, LAMOUNT
        fields << QStringLiteral("NULL");
    for (const QByteArray& barcode : a.Barcodes)
        fields << QString::fromLatin1(barcode);
    return fields.join(u'|');
}

// An article of the register as text: every field it keeps.
QString RegisterText(const TSimArticle& a) {
    QStringList fields{QString::number(a.Code),  win1251::Decode(a.Name),     a.Price.ToString(),
                       a.StockQty.ToString(),    QString::number(a.Tax),      QString::number(a.Dep),
                       QString::number(a.Group), QString::number(a.PriceType)};
    for (const QByteArray& barcode : a.Barcodes)
        fields << QString::fromLatin1(barcode);
    fields << QString::number(a.ConnectedPLU) << a.Turnover.ToString() << a.SoldQty.ToString();
    return fields.join(u'|');
}

// Seven articles of every kind of name, prices and stock with more decimals than the table keeps,
// empty and full barcodes, codes spread up to the highest the register takes.
QList<TSimArticle> RegisterArticles() {
    const QStringList names = arttest::HardNames();
    const uint32_t codes[] = {3, 40, 41, 500, 7777, 99999, 100000};
    const char* prices[] = {"12.5", "0.01", "99999.99", "1.2345", "0", "7", "3.335"};
    const char* stocks[] = {"2.468", "0", "1000", "0.005", "3.5", "1.234", "12"};
    QList<TSimArticle> list;
    for (int i = 0; i < 7; ++i) {
        TSimArticle a = TSimArticle::Sample(codes[i]);
        a.Name = win1251::Encode(names[i]);
        a.Price = *Currency::FromString(QString::fromLatin1(prices[i]));
        a.StockQty = *Currency::FromString(QString::fromLatin1(stocks[i]));
        a.Barcodes = {i % 2 ? QByteArray("4820000000011") : QByteArray(), QByteArray::number(i), QByteArray(),
                      i % 3 ? QByteArray() : QByteArray("1234567890123")};
        a.Turnover = *Currency::FromString(QStringLiteral("10.5"));
        a.ConnectedPLU = static_cast<uint32_t>(i % 4);
        list.append(a);
    }
    return list;
}

// A row of ARTICLES to be written, and the article the register must then hold.
struct TWriteRow {
    QVariantMap Values;
    TSimArticle Held;
};

QList<TWriteRow> WriteRows() {
    const QStringList names = arttest::HardNames();
    QList<TWriteRow> rows;
    for (int i = 0; i < names.size(); ++i) {
        TWriteRow r;
        const int code = 10 + 7 * i;
        const double price = 12.5 + i;
        const double amount = 0.125 * i;
        r.Values = {{"CODE", code},
                    {"NAME", names[i]},
                    {"PRICE", price},
                    {"AMOUNT", amount},
                    {"NUMDEP", 1 + i},
                    {"AGROUP", i},
                    {"TAX", 1 + i % 7},
                    {"FLAG", i % 3},
                    {"BARCODE2", QString::number(i)},
                    {"BARCODE4", i % 2 ? QVariant() : QVariant("0")}};
        if (i % 2)
            r.Values.insert(QStringLiteral("BARCODE"), QStringLiteral("4820000000011"));
        r.Held.Code = static_cast<uint32_t>(code);
        r.Held.Name = win1251::Encode(names[i]);
        r.Held.Price = Currency::FromDouble(price);
        r.Held.StockQty = Currency::FromDouble(amount);
        r.Held.Tax = 1 + i % 7;
        r.Held.Dep = 1 + i;
        r.Held.Group = i;
        r.Held.PriceType = i % 3;
        // A stored "0" means no barcode: the register is sent an empty field for it.
        r.Held.Barcodes = {i % 2 ? QByteArray("4820000000011") : QByteArray(),
                           i == 0 ? QByteArray() : QByteArray::number(i), QByteArray(), QByteArray()};
        rows.append(r);
    }
    return rows;
}

class ArticleFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FSim.Start());
        servicetest::Wire(FService, FSim.Port(), 500, FDb.Path());
        // The packets of connecting count from the start of each connection, before the drop.
        FSim.ClearLog();
        ASSERT_TRUE(FService.Connect());
        FConnectPackets = static_cast<int>(FSim.Requests().size());
        Disconnect();
    }
    void TearDown() override { FService.Disconnect(); }

    // Connects with the connection to be dropped after Packets packets of the operation.
    void ConnectDroppingAfter(int Packets) {
        FNotes.Messages.clear();
        FSim.SetCloseAfterPackets(Packets < 0 ? -1 : FConnectPackets + Packets);
        ASSERT_TRUE(FService.Connect()) << Joined(FNotes.Messages);
        FSim.ClearLog();
    }
    void Disconnect() {
        FService.Disconnect();
        ASSERT_TRUE(FSim.WaitFor([&] { return !FSim.ClientConnected(); }, 3000));
    }
    // Article requests (command 107) of the last connection whose data starts with Op.
    int AnsweredRequests(const QByteArray& Op) const {
        int n = 0;
        for (const QByteArray& raw : FSim.Requests())
            if (raw.mid(SimHeaderSize).startsWith("107\t" + Op + '\t'))
                ++n;
        return n;
    }
    QStringList StoredRows() const {
        QStringList rows;
        for (const QVariantList& r : FDb.Rows())
            rows << StoredRowText(r);
        return rows;
    }
    QStringList RegisterRows() {
        QStringList rows;
        FSim.WithState([&](TSimState& s) {
            for (const TSimArticle& a : s.Articles.Articles)
                rows << RegisterText(a);
        });
        return rows;
    }
    void ClearRegister() {
        FSim.WithState([](TSimState& s) { s.Articles.Articles.clear(); });
    }

    TArticleDb FDb;
    TRegisterSimulator FSim;
    TRecordingNotifier FNotes;
    TTvRROInit FService{FNotes};
    int FConnectPackets = 0;
};

} // namespace

TEST_F(ArticleFaultTest, AReadDroppedAtAnyPacketStoresWholeRowsOfWhatCameBeforeTheDrop) {
    const QList<TSimArticle> articles = RegisterArticles();
    FSim.WithState([&](TSimState& s) {
        for (const TSimArticle& a : articles)
            s.Articles.Articles.insert(a.Code, a);
    });
    QStringList expected;
    for (const TSimArticle& a : articles)
        expected << ExpectedStoredRow(a);

    int failed = 0;
    for (int packets = 0;; ++packets) {
        SCOPED_TRACE(packets);
        ASSERT_LT(packets, MaxPackets);
        FDb.Execute(QStringLiteral("delete from articles"));
        ConnectDroppingAfter(packets);
        const TArticleReadResult read = FService.ReadArticles();
        const bool ok = read.Ok;
        // Every article the register answered before the drop: the first, then each next one.
        const int sent =
            static_cast<int>(std::min<qsizetype>(AnsweredRequests("F") + AnsweredRequests("N"), articles.size()));
        Disconnect();
        const QStringList stored = StoredRows();
        if (ok) {
            EXPECT_TRUE(FNotes.Messages.isEmpty()) << Joined(FNotes.Messages);
            EXPECT_EQ(Joined(stored), Joined(expected));
            break;
        }
        ++failed;
        EXPECT_EQ(FNotes.Messages.size(), 1) << Joined(FNotes.Messages);
        EXPECT_EQ(Joined(stored), Joined(expected.mid(0, sent)));
        EXPECT_EQ(read.Count, stored.size());
    }
    // Each command goes in three packets (open, command, close); a drop anywhere before the answer
    // that ends the table fails the read: the last code, every article, the end of the table.
    EXPECT_GE(failed, 3 * (articles.size() + 2) - 1);

    // After a read cut off halfway and a change in the register, the next read over a sound
    // connection stores the whole table as the register now holds it.
    FDb.Execute(QStringLiteral("delete from articles"));
    ConnectDroppingAfter(failed / 2);
    EXPECT_FALSE(FService.ReadArticles());
    Disconnect();
    ASSERT_NE(Joined(StoredRows()), Joined(expected));
    TSimArticle changed = articles[0];
    changed.Price = Currency::FromInt(5);
    FSim.WithState([&](TSimState& s) { s.Articles.Articles[changed.Code] = changed; });
    expected[0] = ExpectedStoredRow(changed);
    ConnectDroppingAfter(-1);
    EXPECT_TRUE(FService.ReadArticles()) << Joined(FNotes.Messages);
    Disconnect();
    EXPECT_EQ(Joined(StoredRows()), Joined(expected));
}

TEST_F(ArticleFaultTest, AWriteDroppedAtAnyPacketLeavesWholeArticlesOfTheRowsSentBeforeTheDrop) {
    const QList<TWriteRow> rows = WriteRows();
    QStringList held;
    QList<int64_t> codes;
    for (const TWriteRow& r : rows) {
        FDb.Insert(r.Values);
        held << RegisterText(r.Held);
        codes << r.Held.Code;
    }
    for (const bool breakOnError : {false, true}) {
        int failed = 0;
        for (int packets = 0;; ++packets) {
            SCOPED_TRACE(QStringLiteral("break on error %1, drop after %2 packets")
                             .arg(breakOnError)
                             .arg(packets)
                             .toStdString());
            ASSERT_LT(packets, MaxPackets);
            ClearRegister();
            FDb.Execute(QStringLiteral("DELETE FROM ARTICLES_REGISTER"));
            ConnectDroppingAfter(packets);
            const TArticleWriteResult written = FService.WriteArticles(breakOnError);
            const bool ok = written.Ok;
            const int sent = AnsweredRequests("P");
            Disconnect();
            const QStringList table = RegisterRows();
            // The copy of what the register holds has every article it accepted, and no other.
            QList<int64_t> accepted;
            FSim.WithState([&](const TSimState& s) {
                for (const auto& a : s.Articles.Articles)
                    accepted << a.Code;
            });
            std::sort(accepted.begin(), accepted.end());
            EXPECT_EQ(FDb.Codes(QStringLiteral("ARTICLES_REGISTER")), accepted);
            if (ok) {
                EXPECT_TRUE(FNotes.Messages.isEmpty()) << Joined(FNotes.Messages);
                EXPECT_TRUE(written.Refusals.isEmpty());
                EXPECT_EQ(Joined(table), Joined(held));
                break;
            }
            ++failed;
            // The register holds whole articles of exactly the rows it answered, in table order.
            ASSERT_LT(sent, rows.size());
            EXPECT_EQ(Joined(table), Joined(held.mid(0, sent)));
            QList<int64_t> listed;
            for (const TArtResult& r : written.Refusals) {
                listed << r.Code;
                EXPECT_NE(r.Result, 0) << r.Code;
                EXPECT_FALSE(r.ErrText.isEmpty()) << r.Code;
            }
            // With or without breaking on a refusal, the lost line ends the write at once: one
            // message names the article, the reason and how far the write got, nothing after it is
            // tried, and the refusal list stays for the register's own refusals.
            // A drop right after an article's answer, before its set was closed, is found there:
            // that article counts as written.
            const QList<QByteArray> received = FSim.Requests();
            const bool afterAnswer = !received.isEmpty() && received.last().mid(SimHeaderSize).startsWith("107\tP\t");
            EXPECT_EQ(FNotes.Messages.size(), 1) << Joined(FNotes.Messages);
            EXPECT_EQ(FNotes.Messages.value(0),
                      QStringLiteral("%1: Связь с ЭККА потеряна. Запись артикулов остановлена: "
                                     "записано %2, не принято 0, не записано или без ответа %3 из %4.")
                          .arg(afterAnswer ? QStringLiteral("После записи кода %1").arg(codes[sent - 1])
                                           : QStringLiteral("Ошибка записи кода %1").arg(codes[sent]))
                          .arg(sent)
                          .arg(rows.size() - sent)
                          .arg(rows.size()))
                << Joined(FNotes.Messages);
            EXPECT_TRUE(listed.isEmpty());
            EXPECT_TRUE(written.Summary.Stopped);
            EXPECT_EQ(written.Summary.Written, sent);
            EXPECT_EQ(written.Summary.Unanswered, rows.size() - sent);
        }
        // A drop anywhere before the last article's answer fails the write.
        EXPECT_GE(failed, 3 * rows.size() - 1) << breakOnError;
    }

    // After a write cut off halfway, the next one over a sound connection brings the whole table.
    ClearRegister();
    ConnectDroppingAfter(10);
    EXPECT_FALSE(FService.WriteArticles(false));
    Disconnect();
    ASSERT_NE(Joined(RegisterRows()), Joined(held));
    ConnectDroppingAfter(-1);
    const TArticleWriteResult whole = FService.WriteArticles(false);
    EXPECT_TRUE(whole) << Joined(FNotes.Messages);
    Disconnect();
    EXPECT_TRUE(whole.Refusals.isEmpty());
    EXPECT_EQ(Joined(RegisterRows()), Joined(held));
}

namespace {

// Twenty rows of plain articles, codes 1 to 20.
void InsertTwenty(const TArticleDb& Db) {
    for (int code = 1; code <= 20; ++code)
        Db.Insert({{"CODE", code}, {"NAME", QStringLiteral("Товар %1").arg(code)}, {"PRICE", 1.5}, {"TAX", 1}});
}

// The noise of a bad line in place of an answer's body.
const QByteArray Noise = QByteArray::fromHex("FD5D6EA4A4F8B7B72109A0");

} // namespace

TEST_F(ArticleFaultTest, AMisbehavingRegisterEndsAWriteAtOnceWithOneMessage) {
    InsertTwenty(FDb);
    struct Case {
        const char* name;
        QList<TSimFault> faults;
        // Write requests the register receives, and the articles it then holds.
        int sent;
        int held;
        const char* reason;
    };
    const QList<Case> cases = {
        {"silent after 5 answers",
         {TSimFault().ForCommand(107, "P\t").Times(5), TSimFault::Silence().ForCommand(107, "P\t").Times(-1)},
         6,
         5,
         "Таймаут при чтении блока ЭККА"},
        {"silent when the set is to be opened",
         {TSimFault().ForCop(1).Times(4), TSimFault::Silence().ForCop(1).Times(-1)},
         4,
         4,
         "Таймаут при чтении блока ЭККА"},
        {"drops the line in the answer after 5",
         {TSimFault().ForCommand(107, "P\t").Times(5), TSimFault::CutAndClose(4).ForCommand(107, "P\t")},
         6,
         6,
         "Связь с ЭККА потеряна"},
        {"answers noise from the 5th on",
         {TSimFault().ForCommand(107, "P\t").Times(4),
          TSimFault::WithAnswer({0, Noise}).ForCommand(107, "P\t").Times(-1)},
         6, // the spoilt answer's article is sent once more
         4,
         "Ответ ЭККА не является ответом на команду: FD 5D 6E A4 A4 F8 B7 B7 21 09 A0"},
        {"answers with error bytes no register sends",
         {TSimFault().ForCommand(107, "P\t").Times(4),
          TSimFault::WithAnswer({0x5A, Noise}).ForCommand(107, "P\t").Times(-1)},
         6,
         4,
         "Ответ ЭККА не является ответом на команду: 10 05 11 00 01 5A FD 5D 6E A4 A4 F8 B7 B7 21 09…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSim.ClearFaults();
        ClearRegister();
        ConnectDroppingAfter(-1);
        for (const TSimFault& f : c.faults)
            FSim.AddFault(f);
        FNotes.Messages.clear();
        const TArticleWriteResult stopped = FService.WriteArticles(false);
        EXPECT_FALSE(stopped);
        Disconnect();
        // The register got writes only up to the failure: none after it.
        int requests = 0;
        for (const QByteArray& raw : FSim.Requests())
            requests += raw.mid(SimHeaderSize).startsWith("107\tP\t") ? 1 : 0;
        EXPECT_EQ(requests, c.sent);
        EXPECT_EQ(RegisterRows().size(), c.held);
        const TArticleWriteSummary& w = stopped.Summary;
        EXPECT_TRUE(w.Stopped);
        const int written = static_cast<int>(w.Written);
        EXPECT_EQ(w.Unanswered, 20 - written);
        EXPECT_EQ(FNotes.Messages,
                  QStringList{QStringLiteral("Ошибка записи кода %1: %2. Запись артикулов остановлена: записано %3, "
                                             "не принято 0, не записано или без ответа %4 из 20.")
                                  .arg(written + 1)
                                  .arg(QString::fromUtf8(c.reason))
                                  .arg(written)
                                  .arg(20 - written)});
        // The refusal list is for the register's own refusals only.
        EXPECT_TRUE(stopped.Refusals.isEmpty());
    }
}

TEST_F(ArticleFaultTest, OneSpoiltAnswerIsSentAgainAndTheRegistersRefusalsStayListed) {
    InsertTwenty(FDb);
    ConnectDroppingAfter(-1);
    FSim.AddFault(TSimFault().ForCommand(107, "P\t").Times(3));
    FSim.AddFault(TSimFault::WithAnswer({0, Noise}).ForCommand(107, "P\t"));
    FSim.AddFault(TSimFault::HeaderError(13, "E0106").ForCommand(107, "P\t9\t"));
    const TArticleWriteResult written = FService.WriteArticles(false);
    EXPECT_TRUE(written);
    Disconnect();
    EXPECT_TRUE(FNotes.Messages.isEmpty()) << Joined(FNotes.Messages);
    EXPECT_EQ(RegisterRows().size(), 19);
    ASSERT_EQ(written.Refusals.size(), 1);
    EXPECT_EQ(written.Refusals[0].Code, 9);
    EXPECT_EQ(written.Refusals[0].ErrText, QStringLiteral("Ошибка ЭККА: Таблица артикулов переполнена"));
    EXPECT_EQ(written.Summary.Written, 19);
    EXPECT_EQ(written.Summary.Refused, 1);
    EXPECT_FALSE(written.Summary.Stopped);
}

TEST_F(ArticleFaultTest, AMisbehavingRegisterEndsAReadSayingHowManyWereUpdated) {
    const QList<TSimArticle> articles = RegisterArticles();
    FSim.WithState([&](TSimState& s) {
        for (const TSimArticle& a : articles)
            s.Articles.Articles.insert(a.Code, a);
    });
    const QString rest = QStringLiteral(" Обновлено артикулов: 3; остальные артикулы в базе данных остались как были.");
    struct Case {
        const char* name;
        TSimFault fault;
        QString message;
    };
    const QList<Case> cases = {
        {"silent", TSimFault::Silence().ForCommand(107, "N\t").Times(-1),
         QStringLiteral("Чтение артикулов остановлено: Таймаут при чтении блока ЭККА.") + rest},
        {"drops the line", TSimFault::CutAndClose(2).ForCommand(107, "N\t"),
         QStringLiteral("Чтение артикулов остановлено: Связь с ЭККА потеряна.") + rest},
        {"answers noise", TSimFault::WithAnswer({0, Noise}).ForCommand(107, "N\t"),
         QStringLiteral("Чтение артикулов остановлено: Ответ ЭККА не является ответом на команду: FD 5D 6E A4 A4 F8 "
                        "B7 B7 21 09 A0.") +
             rest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSim.ClearFaults();
        // A stored row of an article the read does not reach stays as it was.
        FDb.Execute(QStringLiteral("delete from articles"));
        FDb.Insert({{"CODE", 100000}, {"NAME", QStringLiteral("было")}, {"PRICE", 1.0}});
        ConnectDroppingAfter(-1);
        FSim.AddFault(TSimFault().ForCommand(107, "N\t").Times(2));
        FSim.AddFault(c.fault);
        FNotes.Messages.clear();
        const TArticleReadResult read = FService.ReadArticles();
        EXPECT_FALSE(read);
        Disconnect();
        EXPECT_EQ(FNotes.Messages, QStringList{c.message});
        EXPECT_EQ(read.Count, 3);
        EXPECT_EQ(FDb.Count(), 4);
        EXPECT_TRUE(StoredRows().join(u'\n').contains(QStringLiteral("|100000|было|")));
    }
}
