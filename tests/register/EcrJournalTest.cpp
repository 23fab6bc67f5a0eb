// The journal commands of the register class against the simulated register's journal.
#include "EcrErrors.h"
#include "EcrFixture.h"
#include "JournalDocument.h"
#include "SimJournal.h"
#include "Win1251.h"

using namespace regsim;

namespace {

// The data of every command the simulator received, in order.
QList<QByteArray> CommandData(const TRegisterSimulator& sim) {
    // Keeps only requests that TakeRequest parses and whose operation code is SimCommand; all
    // others are dropped without notice.
    QList<QByteArray> out;
    for (QByteArray raw : sim.Requests()) {
        const std::optional<TSimRequest> r = TakeRequest(raw);
        if (r && r->Cop == SimCommand)
            out << r->Payload;
    }
    return out;
}

// Every test date falls in March 2024, and the minute defaults to 0.
QDateTime At(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

class EcrJournalTest : public EcrTest {
protected:
    // The journal is installed on the simulator before the connection is made. Documents that a
    // test adds to Journal later are still seen in the simulator's answers.
    void SetUp() override {
        EcrTest::SetUp();
        InstallJournal(Sim, Journal);
        ASSERT_EQ(ConnectToSim(), 0);
    }
    std::shared_ptr<TSimJournal> Journal = std::make_shared<TSimJournal>();
};

} // namespace

TEST_F(EcrJournalTest, FindsTheDocumentsOfAPeriod) {
    // Traced: n = 117 gives day 4 + 0 = 4, hour 8 + 2 = 10 and minute 57. n = 122 gives (122 -
    // 117) / 5 = 1, so day 5. n = 132 gives 15 / 5 = 3, so day 7.
    for (uint32_t n = 117; n <= 132; ++n)
        Journal->Add(jw::TJournalDocument(n, At(4 + (n - 117) / 5, 8 + n % 5, n % 60)));
    // 117..121 on the 4th, 122..126 on the 5th, 127..131 on the 6th, 132 on the 7th.
    const struct {
        QDate from, to;
        uint32_t first, last;
        QDate firstDate, lastDate;
    } cases[] = {
        {QDate(2024, 3, 5), QDate(2024, 3, 6), 122, 131, QDate(2024, 3, 5), QDate(2024, 3, 6)},
        {QDate(2024, 3, 7), QDate(2024, 3, 7), 132, 132, QDate(2024, 3, 7), QDate(2024, 3, 7)},
        {QDate(2024, 3, 1), QDate(2024, 3, 4), 117, 121, QDate(2024, 3, 4), QDate(2024, 3, 4)},
    };
    // Each range is inclusive at both ends. The third case starts before the first document, and
    // the reported dates are those of the documents found (the 4th), not the bounds of the range.
    for (const auto& c : cases) {
        ASSERT_EQ(Ecr->FindEJRecByDates(c.from, c.to), 0);
        EXPECT_EQ(Ecr->FirstCheckNum(), c.first);
        EXPECT_EQ(Ecr->LastCheckNum(), c.last);
        EXPECT_EQ(Ecr->FirstCheckDate(), c.firstDate);
        EXPECT_EQ(Ecr->LastCheckDate(), c.lastDate);
    }
    // A period without documents: the last number is below the first.
    ASSERT_EQ(Ecr->FindEJRecByDates(QDate(2024, 4, 1), QDate(2024, 4, 2)), 0);
    // An empty period still returns 0. It shows up only as a last number below the first.
    EXPECT_LT(Ecr->LastCheckNum(), Ecr->FirstCheckNum());

    // ReadChecksInfo covers the whole journal, so 117 to 132.
    ASSERT_EQ(Ecr->ReadChecksInfo(), 0);
    EXPECT_EQ(Ecr->FirstCheckNum(), 117u);
    EXPECT_EQ(Ecr->LastCheckNum(), 132u);

    const QList<QByteArray> sent = CommandData(Sim);
    // The search is command 124 with tab-ended fields in dd-MM-yy form, running from 00:00:00 of
    // the first day to 23:59:59 of the last.
    EXPECT_EQ(sent.first(), QByteArray("124\t05-03-24 00:00:00\t06-03-24 23:59:59\t"));
    // ReadChecksInfo sends command 124 with both date fields empty.
    EXPECT_EQ(sent.last(), QByteArray("124\t\t\t"));
}

TEST_F(EcrJournalTest, ReadsTheSearchAnswerFieldByField) {
    // The four answer fields are read in this order: first date, last date, first number, last
    // number.
    Sim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data({"05-03-24 08:01:02", "07-03-24 20:11:12", "118", "131"}))
                     .ForCommand(124));
    ASSERT_EQ(Ecr->FindEJRecByDates(QDate(2024, 3, 5), QDate(2024, 3, 7)), 0);
    EXPECT_EQ(Ecr->FirstCheckDate(), QDate(2024, 3, 5));
    EXPECT_EQ(Ecr->LastCheckDate(), QDate(2024, 3, 7));
    EXPECT_EQ(Ecr->FirstCheckNum(), 118u);
    EXPECT_EQ(Ecr->LastCheckNum(), 131u);

    // The bad answers are: a missing field, a date in another format, a non-digit number, a
    // negative number, and no fields at all. Each must throw EConvertError rather than return a
    // code.
    const QList<QList<QByteArray>> bad = {
        {"05-03-24 08:01:02", "07-03-24 20:11:12", "118"},
        {"05.03.2024", "07-03-24 20:11:12", "118", "131"},
        {"05-03-24 08:01:02", "07-03-24 20:11:12", "11x", "131"},
        {"05-03-24 08:01:02", "07-03-24 20:11:12", "118", "-1"},
        {},
    };
    for (const QList<QByteArray>& fields : bad) {
        Sim.AddFault(TSimFault::WithAnswer(TSimAnswer::Data(fields)).ForCommand(124));
        EXPECT_THROW(Ecr->FindEJRecByDates(QDate(2024, 3, 5), QDate(2024, 3, 7)), EConvertError)
            << fields.join('|').toStdString();
    }
    // A failure answer changes nothing.
    Sim.AddFault(TSimFault::Failure(-5000, "x").ForCommand(124));
    // The -5000 failure gives erFailureAnswer, and the 118 kept from the earlier search is left in
    // place.
    EXPECT_EQ(Ecr->ReadChecksInfo(), ecrerr::erFailureAnswer);
    EXPECT_EQ(Ecr->FirstCheckNum(), 118u);
}

TEST_F(EcrJournalTest, ReadsAHeaderAndTellsAMissingDocument) {
    // This document has type letter 'S', Z number 42 and ZN "ZN12345", and each is checked in the
    // header below.
    Journal->Add(jw::TJournalDocument(118, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 'S', 42, "ZN12345"));
    ASSERT_EQ(Ecr->ReadCheck(118), 0);
    const TCheckHeaderRec& h = Ecr->CheckHeaderRec();
    EXPECT_EQ(h.RType, 254);
    EXPECT_EQ(h.DocNumber, 118u);
    // SCDATE_TIME fields are day, month, two-digit year, hour, minute and second.
    EXPECT_EQ(h.Date, (SCDATE_TIME{5, 3, 24, 14, 7, 9}));
    EXPECT_EQ(h.CheckTypeLetter(), u'S');
    EXPECT_EQ(h.ZNum, 42u);
    // ZN is held as 11 bytes, and a shorter value is padded with zero bytes.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(h.ZN.data()), 11), QByteArray("ZN12345\0\0\0\0", 11));
    EXPECT_EQ(Ecr->CheckHeaderDate(), QDate(2024, 3, 5));
    // Reading a header is command 125 with mode 0 and the document number.
    EXPECT_EQ(CommandData(Sim).last(), QByteArray("125\t0\t118\t"));

    // There is no document 119, so the answer is a failure with code -5000, and the header of 118
    // stays.
    EXPECT_EQ(Ecr->ReadCheck(119), ecrerr::erFailureAnswer);
    EXPECT_EQ(Ecr->LastCashErrorCode(), QByteArray("-5000"));
    EXPECT_EQ(Ecr->CheckHeaderRec().DocNumber, 118u);
}

TEST_F(EcrJournalTest, AHeaderThatCannotBeReadIsRefused) {
    Journal->Add(jw::TJournalDocument(7, At(5, 9)));
    QList<QByteArray> good;
    // The good fields come from the document's own header answer. `with` swaps one field for a bad
    // value.
    for (const QString& f : jw::TJournalDocument(7, At(5, 9)).HeaderAnswer())
        good << f.toLatin1();
    auto with = [&](int field, const QByteArray& value) {
        QList<QByteArray> f = good;
        f[field] = value;
        return f;
    };
    const QList<QList<QByteArray>> bad = {
        good.mid(0, 9), with(0, "7a"), with(1, "05/03/2024"), with(1, "31-02-24 10:00:00"), with(2, ""), with(3, "z")};
    for (const QList<QByteArray>& fields : bad) {
        Journal->SetHeaderAnswer(7, fields);
        EXPECT_THROW(Ecr->ReadCheck(7), EConvertError) << fields.join('|').toStdString();
    }
    // An empty ZN is no fault.
    Journal->SetHeaderAnswer(7, with(10, ""));
    ASSERT_EQ(Ecr->ReadCheck(7), 0);
    // An empty ZN field leaves all 11 bytes zero.
    EXPECT_EQ(Ecr->CheckHeaderRec().ZN, (std::array<uint8_t, 11>{}));
}

TEST_F(EcrJournalTest, ReadsRecordsIntoTheirViews) {
    // The records are: sale (type 1), percent record (type 4), payment (type 3), type 5, percent
    // raise (type 10), then the total, matching cases 0 to 4 of the switch below.
    jw::TJournalDocument doc(41, At(5, 10), 'F', 7);
    doc.SetNextOperation(40000);
    doc.Sale(12, 2000, 150, QStringLiteral("Сік 'Яблуко'"));
    jw::TPercFields perc;
    perc.Subtype = jw::akPercentDiscount;
    perc.PercIncDec = 1000;
    perc.SSuma = -30;
    // 2^32 + 5: the wide view Rec04_120 keeps the whole value, while Rec04 reads 5, as if only the
    // low 32 bits were kept.
    perc.SSTL = (int64_t(1) << 32) + 5;
    doc.Record(jw::PercRecord(7, perc));
    doc.Payment(270);
    doc.Record(jw::RapoRecord(9, 1, 500, QStringLiteral("UAH")));
    perc.Type = jw::rtPercRaise;
    perc.PercIncDec = 500;
    doc.Record(jw::PercRecord(10, perc));
    doc.TotalCheck(270);
    Journal->Add(doc);

    ASSERT_EQ(Ecr->ReadCheck(41), 0);
    const QStringList hex = doc.HexRecords();
    // For each record: the hex text matches the document's, LastEJStr equals it, the type is the
    // record's first byte, and SeqOperation is RecordTransSq cut to 16 bits.
    for (int i = 0; i < hex.size(); ++i) {
        ASSERT_EQ(Ecr->ReadCheckNext(), 0) << i;
        EXPECT_EQ(Ecr->EjStrAsHex(), hex[i].toLatin1()) << i;
        EXPECT_EQ(Ecr->LastEJStr(), Ecr->EjStrAsHex());
        EXPECT_EQ(Ecr->EJRecType(), static_cast<uint8_t>(doc.Records()[i][0])) << i;
        EXPECT_EQ(Ecr->RecBase().SeqOperation, static_cast<uint16_t>(jw::RecordTransSq(doc.Records()[i]))) << i;
        switch (i) {
        case 0:
            EXPECT_EQ(Ecr->Rec01().SeqOperation, 40000);
            EXPECT_EQ(Ecr->Rec01().ArticleCode(), 12);
            EXPECT_EQ(Ecr->Rec01().Name(), QStringLiteral("Сік 'Яблуко'"));
            break;
        case 1:
            EXPECT_EQ(Ecr->Rec04_120().percIncDec, 1000);
            EXPECT_EQ(Ecr->Rec04_120().sBRUT[0], (int64_t(1) << 32) + 5);
            EXPECT_EQ(Ecr->Rec04().sBRUT[0], 5);
            EXPECT_EQ(Ecr->Rec04().percIncDec, 1000);
            break;
        case 2:
            EXPECT_EQ(Ecr->Rec03().sInput, 270);
            break;
        // Record types this read does not handle leave the earlier views as they were, so each
        // still holds its own type.
        case 3: // type 5 touches none of the kept records
            EXPECT_EQ(Ecr->Rec01().RType, 1);
            EXPECT_EQ(Ecr->Rec03().RType, 3);
            EXPECT_EQ(Ecr->Rec04().RType, 4);
            EXPECT_EQ(Ecr->Rec04_120().RType, 4);
            break;
        case 4: // type 10 fills both forms as type 4 does
            EXPECT_EQ(Ecr->Rec04_120().RType, 10);
            EXPECT_EQ(Ecr->Rec04_120().percIncDec, 500);
            EXPECT_EQ(Ecr->Rec04().RType, 10);
            // sBRUT[0] is still 5 because perc is reused with SSTL unchanged.
            EXPECT_EQ(Ecr->Rec04().sBRUT[0], 5);
            break;
        default:
            break;
        }
    }
    // After the last record the next read fails with the journal's EndOfDocument code. Record
    // reads are command 125 with mode 2.
    EXPECT_EQ(Ecr->ReadCheckNext(), ecrerr::erFailureAnswer);
    EXPECT_EQ(Ecr->LastCashErrorCode(), QByteArray::number(TSimJournal::EndOfDocument));
    EXPECT_EQ(CommandData(Sim).last(), QByteArray("125\t2\t\t"));

    // A record that is not Base64.
    Journal->SetRecordAnswer(41, 1, "AQID*A==");
    ASSERT_EQ(Ecr->ReadCheck(41), 0);
    ASSERT_EQ(Ecr->ReadCheckNext(), 0);
    EXPECT_THROW(Ecr->ReadCheckNext(), EConvertError);
}

TEST_F(EcrJournalTest, ReadsPrintedLines) {
    jw::TJournalDocument doc(5, At(5, 11), 'F', 1);
    doc.Sale(3, 1000, 999, QStringLiteral("Кава \"Львівська\" з'їсти"));
    doc.Sale(4, 1000, 100, QStringLiteral("   Чай"));
    doc.Close();
    Journal->Add(doc);
    ASSERT_EQ(Ecr->ReadCheck(5), 0);
    QStringList lines;
    int32_t r = 0;
    // Reads until the first non-zero result, decoding each line's bytes from Windows-1251.
    while ((r = Ecr->ReadTextCheckNext()) == 0)
        lines << win1251::Decode(Ecr->EjStrAsHex());
    EXPECT_EQ(r, ecrerr::erFailureAnswer);
    // Each line as printed: the blanks that centre a title or align an amount stay.
    EXPECT_EQ(lines, doc.PrintedLines());
    // Prices are in hundredths and quantities in thousandths: 999 prints as 9.99, quantity 1000 as
    // 1.000 and 100 as 1.00.
    EXPECT_TRUE(lines.contains(QStringLiteral("    = 9.99"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("   Чай 1.000 x 1.00"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.join(u'\n').contains(QStringLiteral("з'їсти")));
    // Printed lines are command 125 with mode 1.
    EXPECT_EQ(CommandData(Sim).last(), QByteArray("125\t1\t\t"));
}
