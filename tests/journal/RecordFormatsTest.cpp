// Journal records read field by field at their offsets, their text forms, the register's date forms
// and the document header, checked against records built by the journal writer.
#include "CheckHeaderRec.h"
#include "EcrDateTime.h"
#include "JournalDocument.h"
#include "JournalErrors.h"
#include "JournalRecords.h"
#include "TransString.h"

#include <QByteArray>
#include <gtest/gtest.h>

namespace {

// A buffer whose byte i holds i + 1, so a field read at the wrong offset or width shows at once.
TRecordBuffer Pattern() {
    // Each byte gets a value of its own while MaxRecordBytes stays below 256. Reading any
    // multi-byte field therefore yields a number that names exactly which bytes were taken.
    TRecordBuffer b;
    for (int i = 0; i < MaxRecordBytes; ++i)
        b[i] = static_cast<uint8_t>(i + 1);
    return b;
}

// The little-endian value of width bytes of Pattern() at offset.
uint64_t PatternValue(int offset, int width) {
    // The loop walks from the highest byte down, shifting left each time, so the lowest offset
    // ends up in the lowest byte. For offset 2 and width 2: i=1 gives 4, then i=0 gives (4 << 8) |
    // 3 = 0x0403.
    uint64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint64_t>(offset + i + 1);
    return v;
}

// The buffer starts zeroed, so every byte past the written record reads as 0. The bytes must fit
// in TRecordBuffer, because std::copy does no bounds check.
TRecordBuffer BufferOf(const QByteArray& bytes) {
    TRecordBuffer b{};
    std::copy(bytes.begin(), bytes.end(), b.begin());
    return b;
}

// Holds the field name for the failure message, the value the layout read, and where in Pattern()
// that value should have come from.
struct FieldCase {
    const char* field;
    uint64_t actual;
    int offset;
    int width;
};

void ExpectFields(const char* layout, std::initializer_list<FieldCase> cases) {
    for (const FieldCase& c : cases) {
        // A shift by 64 bits is undefined, so width 8 takes every bit directly. Narrower widths
        // keep only the field's own bytes, e.g. width 4 gives 0xFFFFFFFF. Any sign-extended upper
        // bits then do not spoil the comparison.
        uint64_t mask = c.width == 8 ? ~0ull : ((1ull << (8 * c.width)) - 1);
        EXPECT_EQ(c.actual & mask, PatternValue(c.offset, c.width)) << layout << "." << c.field;
    }
}

// First and Last check both ends of an array field, so an array that starts at the wrong offset or
// has the wrong length shows up.
template <std::size_t N> uint64_t First(const std::array<uint8_t, N>& a) {
    return a[0];
}
template <std::size_t N> uint64_t Last(const std::array<uint8_t, N>& a) {
    return a[N - 1];
}

} // namespace

// Every layout is read from the same Pattern() buffer, so each checked field must equal the
// pattern bytes at its documented offset. Bytes between the listed fields, such as sell offsets 1,
// 7 and 12-15, are not checked here.
TEST(RecordLayouts, EveryFieldIsReadAtItsOffsetAndWidth) {
    const TRecordBuffer b = Pattern();
    auto s = tagRCMDsell::Read(b);
    ExpectFields("sell", {{"RType", s.RType, 0, 1},
                          {"SeqOperation", s.SeqOperation, 2, 2},
                          {"cancel", s.cancel, 4, 1},
                          {"fMyPluDB", s.fMyPluDB, 5, 1},
                          {"vat", s.vat, 6, 1},
                          {"prc", s.prc, 8, 4},
                          {"suma", static_cast<uint64_t>(s.suma), 16, 8},
                          {"icode", static_cast<uint64_t>(s.icode), 24, 8},
                          {"bcode", static_cast<uint64_t>(s.bcode), 32, 8},
                          {"qty", s.qty, 40, 4},
                          {"name[0]", First(s.name), 44, 1},
                          {"name[31]", Last(s.name), 75, 1},
                          {"typeIncDec", s.typeIncDec, 76, 1},
                          {"dep", s.dep, 77, 1},
                          {"sIncDec", s.sIncDec, 80, 4},
                          {"grp", s.grp, 84, 1},
                          {"vatGroup", s.vatGroup, 85, 1}});

    // Here the gross sums are eight bytes each: sBRUT[7] sits at 40 + 7 × 8 = 96, and percIncDec
    // and SocialNumber follow at 104 and 112.
    auto p = tagRCMDperc120::Read(b);
    ExpectFields("perc120", {{"RType", p.RType, 0, 1},
                             {"filler0", p.filler0, 1, 1},
                             {"SeqOperation", p.SeqOperation, 2, 2},
                             {"SeqOperationOld", p.SeqOperationOld, 4, 2},
                             {"subtype", p.subtype, 6, 1},
                             {"cancel", p.cancel, 7, 1},
                             {"flagSTL", p.flagSTL, 8, 1},
                             {"nVAT[0]", First(p.nVAT), 9, 1},
                             {"nVAT[7]", Last(p.nVAT), 16, 1},
                             {"dep", p.dep, 17, 1},
                             {"grp", p.grp, 18, 1},
                             {"filler1[4]", Last(p.filler1), 23, 1},
                             {"sSuma", static_cast<uint64_t>(p.sSuma), 24, 8},
                             {"sSTL", static_cast<uint64_t>(p.sSTL), 32, 8},
                             {"sBRUT[0]", static_cast<uint64_t>(p.sBRUT[0]), 40, 8},
                             {"sBRUT[7]", static_cast<uint64_t>(p.sBRUT[7]), 96, 8},
                             {"percIncDec", p.percIncDec, 104, 2},
                             {"filler2[5]", Last(p.filler2), 111, 1},
                             {"SocialNumber", static_cast<uint64_t>(p.SocialNumber), 112, 8}});

    auto c = tagRCMDperc::Read(b);
    // In the compact form the gross sums are four bytes each: sBRUT[7] sits at 40 + 7 × 4 = 68.
    // That pulls percIncDec down to 72 and SocialNumber to 80. The casts to uint32_t keep a signed
    // four-byte value from filling the upper bits.
    ExpectFields("perc", {{"sSTL", static_cast<uint64_t>(c.sSTL), 32, 8},
                          {"sBRUT[0]", static_cast<uint32_t>(c.sBRUT[0]), 40, 4},
                          {"sBRUT[7]", static_cast<uint32_t>(c.sBRUT[7]), 68, 4},
                          {"percIncDec", c.percIncDec, 72, 2},
                          {"filler2[0]", First(c.filler2), 74, 1},
                          {"SocialNumber", static_cast<uint64_t>(c.SocialNumber), 80, 8}});

    auto pay = tagRCMDpay::Read(b);
    ExpectFields("pay", {{"SeqOperation", pay.SeqOperation, 2, 2},
                         {"subtype", pay.subtype, 4, 1},
                         {"filler1[10]", Last(pay.filler1), 15, 1},
                         {"sInput", static_cast<uint64_t>(pay.sInput), 16, 8},
                         {"sResto", static_cast<uint64_t>(pay.sResto), 24, 8},
                         {"sRestoForeign", static_cast<uint64_t>(pay.sRestoForeign), 32, 8},
                         {"sPYN", static_cast<uint64_t>(pay.sPYN), 40, 8},
                         {"RRN[0]", First(pay.RRN), 48, 1},
                         {"filler", pay.filler, 64, 4},
                         {"pay_name[0]", First(pay.pay_name), 68, 1},
                         {"pay_name[15]", Last(pay.pay_name), 83, 1}});

    auto r = tagRCMDrapo::Read(b);
    ExpectFields("rapo", {{"SeqOperation", r.SeqOperation, 2, 2},
                          {"subtype", r.subtype, 4, 1},
                          {"name_currency[0]", First(r.name_currency), 5, 1},
                          {"sInput", static_cast<uint64_t>(r.sInput), 16, 8},
                          {"filler", r.filler, 24, 4}});

    auto cl = TClientRec::Read(b);
    ExpectFields("client", {{"SeqOperation", cl.SeqOperation, 2, 2},
                            {"AbonatNomer[0]", First(cl.AbonatNomer), 4, 1},
                            {"AbonatKarta[0]", First(cl.AbonatKarta), 19, 1},
                            {"AbonatKarta[15]", Last(cl.AbonatKarta), 34, 1}});

    // With sSTL at 8 and sVAT[7] at 72, the eight VAT sums are eight bytes each starting at 16.
    // The checksum is the single byte at 95.
    auto t = tagRCMDtotal::Read(b);
    ExpectFields("total", {{"name_currency[0]", First(t.name_currency), 1, 1},
                           {"filler0", t.filler0, 7, 1},
                           {"sSTL", static_cast<uint64_t>(t.sSTL), 8, 8},
                           {"sVAT[7]", static_cast<uint64_t>(t.sVAT[7]), 72, 8},
                           {"sVAT9", static_cast<uint64_t>(t.sVAT9), 80, 8},
                           {"sExchRate", static_cast<uint32_t>(t.sExchRate), 88, 4},
                           {"checksum", t.checksum, 95, 1}});

    auto v = tagRCMDallvoid::Read(b);
    ExpectFields("allvoid", {{"filler0[6]", Last(v.filler0), 7, 1},
                             {"sTL", static_cast<uint64_t>(v.sTL), 8, 8},
                             {"sVAT[0]", static_cast<uint64_t>(v.sVAT[0]), 16, 8},
                             {"filler1[0]", First(v.filler1), 80, 1},
                             {"checksum", v.checksum, 95, 1}});

    ExpectFields("totalcheck", {{"Total", static_cast<uint64_t>(TCheckTotalRec::Read(b).Total), 40, 8}});
    auto b88 = TBase88Rec::Read(b);
    ExpectFields("base88", {{"SeqOperation", b88.SeqOperation, 2, 2}, {"Filler[84]", Last(b88.Filler), 88, 1}});
    auto b120 = TBase120Rec::Read(b);
    // Unlike the other layouts, base120 reads SeqOperation from offset 1, not 2.
    ExpectFields("base120", {{"SeqOperation", b120.SeqOperation, 1, 2}, {"Filler[116]", Last(b120.Filler), 119, 1}});

    // The date is six one-byte fields from offset 5 to 10. ZN runs over the eleven bytes 46-56,
    // and MAC ends the header at byte 57, giving the 58-byte header used below.
    auto h = TCheckHeaderRec::Read(b);
    ExpectFields("header", {{"DocNumber", h.DocNumber, 1, 4},
                            {"Date.Day", h.Date.Day, 5, 1},
                            {"Date.Second", h.Date.Second, 10, 1},
                            {"CheckType", h.CheckType, 11, 1},
                            {"ZNum", h.ZNum, 12, 4},
                            {"DI", h.DI, 16, 1},
                            {"V", h.V, 19, 1},
                            {"FN[0]", First(h.FN), 20, 1},
                            {"TN[0]", First(h.TN), 31, 1},
                            {"ZN[0]", First(h.ZN), 46, 1},
                            {"ZN[10]", Last(h.ZN), 56, 1},
                            {"MAC", h.MAC, 57, 1}});
}

TEST(RecordLayouts, RecordsOfTheWriterReadBack) {
    // The code has bit 32 set on top of 1, so ArticleCode must drop the upper half to give 1.
    // Quantity 2500 with price 1999 is read back as 2.5 × 19.99 in the line below.
    jw::TSellFields line = jw::TJournalDocument::Line((int64_t(1) << 32) + 1, 2500, 1999, "Хліб житній");
    line.Barcode = 4820000000017;
    auto s = tagRCMDsell::Read(BufferOf(jw::SellRecord(jw::rtVoidSell, 40000, line)));
    EXPECT_EQ(s.RType, rtVoidSell);
    EXPECT_EQ(s.SeqOperation, 40000);
    EXPECT_EQ(s.prc, 1999u);
    EXPECT_EQ(s.qty, 2500u);
    EXPECT_EQ(s.suma, 4998); // 2.5 x 19.99 = 49.975, tie to even
    EXPECT_EQ(s.bcode, 4820000000017);
    EXPECT_EQ(s.ArticleCode(), 1); // only the low 32 bits name the article
    EXPECT_EQ(s.Name(), "Хліб житній");

    jw::TSellFields full = line;
    full.Name = QString(32, u'Я'); // fills the field: no closing zero
    EXPECT_EQ(tagRCMDsell::Read(BufferOf(jw::SellRecord(jw::rtSell, 1, full))).Name(), QString(32, u'Я'));
    // All 32 low bits set read back as -1, so ArticleCode treats the low half as a signed 32-bit
    // number.
    full.Code = 0xFFFFFFFF;
    EXPECT_EQ(tagRCMDsell::Read(BufferOf(jw::SellRecord(jw::rtSell, 1, full))).ArticleCode(), -1);

    // The fields run type, kind, flagSTL, percent, sum and subtotal. The amount-markup kind comes
    // back as subtype 3, and the negative sum survives the eight-byte field.
    jw::TPercFields pf{jw::rtPercRaise, jw::akAmountMarkup, 1, 250, -250, 12345};
    auto p = tagRCMDperc120::Read(BufferOf(jw::PercRecord(7, pf)));
    EXPECT_EQ(p.RType, rtPercRaise);
    EXPECT_EQ(p.SeqOperation, 7);
    EXPECT_EQ(p.subtype, 3);
    EXPECT_EQ(p.flagSTL, 1);
    EXPECT_EQ(p.percIncDec, 250);
    EXPECT_EQ(p.sSuma, -250);
    EXPECT_EQ(p.sSTL, 12345);

    // The arguments run operation 9, subtype 2, 10000 given and 150 change. The name comes back
    // through RecordText.
    auto pay = tagRCMDpay::Read(BufferOf(jw::PayRecord(9, 2, 10000, 150, "КАРТКА")));
    EXPECT_EQ(pay.subtype, 2);
    EXPECT_EQ(pay.sInput, 10000);
    EXPECT_EQ(pay.sResto, 150);
    EXPECT_EQ(RecordText(pay.pay_name), "КАРТКА");

    // A negative total well beyond 32 bits checks that all eight bytes and the sign are kept.
    EXPECT_EQ(TCheckTotalRec::Read(BufferOf(jw::TotalCheckRecord(-987654321012))).Total, -987654321012);
    EXPECT_EQ(tagRCMDtotal::Read(BufferOf(jw::TotalRecord(4321, "UAH"))).sSTL, 4321);
    EXPECT_EQ(tagRCMDallvoid::Read(BufferOf(jw::AllVoidRecord(777))).sTL, 777);
    EXPECT_EQ(TClientRec::Read(BufferOf(jw::ClientRecord(3, "380501234567", "CARD"))).SeqOperation, 3);
    EXPECT_EQ(tagRCMDrapo::Read(BufferOf(jw::RapoRecord(4, 1, 5000, "EUR"))).sInput, 5000);

    // For each record type the writer knows, the size RecordSize reports must equal the bytes the
    // writer produced.
    for (uint8_t type : {rtSell, rtPay, rtPerc, rtRapo, rtVoidSell, rtPercRaise, rtClient, rtTotal, rtAllVoid,
                         rtTotalCheck, rtHeader}) {
        QByteArray written;
        switch (type) {
        case rtSell:
        case rtVoidSell:
            written = jw::SellRecord(type, 1, line);
            break;
        case rtPay:
            written = jw::PayRecord(1, 1, 0, 0, {});
            break;
        case rtPerc:
        case rtPercRaise:
            // Both perc types share one writer, so rtPerc and rtPercRaise are checked with the
            // same field set, only the type differs.
            written = jw::PercRecord(1, {type, 1, 0, 0, 0, 0});
            break;
        case rtRapo:
            written = jw::RapoRecord(1, 1, 0, {});
            break;
        case rtClient:
            written = jw::ClientRecord(1, {}, {});
            break;
        case rtTotal:
            written = jw::TotalRecord(0, {});
            break;
        case rtAllVoid:
            written = jw::AllVoidRecord(0);
            break;
        case rtTotalCheck:
            written = jw::TotalCheckRecord(0);
            break;
        // Only rtHeader reaches the default branch.
        default:
            written = jw::HeaderRecord({});
        }
        EXPECT_EQ(RecordSize(type), written.size()) << int(type);
    }
    // A type code that names no record gives size 0.
    EXPECT_EQ(RecordSize(200), 0);
}

TEST(RecordLayouts, CompactDiscountFormKeepsTheLowHalfOfEachGrossSum) {
    TRecordBuffer b = Pattern();
    auto full = tagRCMDperc120::Read(b);
    // The low half 0x80000001 has its top bit set, so as int32_t it is negative while the full
    // value is positive. The compact form keeps the low half as it stands and drops the 5 in the
    // upper half without clamping.
    full.sBRUT[3] = (int64_t(5) << 32) | 0x80000001;
    auto compact = tagRCMDperc::FromFull(full);
    EXPECT_EQ(compact.sBRUT[3], static_cast<int32_t>(0x80000001));
    // The pattern-filled sums are truncated the same way, and the fields outside the gross sums
    // pass across unchanged.
    EXPECT_EQ(compact.sBRUT[0], static_cast<int32_t>(full.sBRUT[0]));
    EXPECT_EQ(compact.percIncDec, full.percIncDec);
    EXPECT_EQ(compact.SocialNumber, full.SocialNumber);
    EXPECT_EQ(compact.sSuma, full.sSuma);
}

TEST(RecordLayouts, AShortBufferIsRefused) {
    // The sell record is 88 bytes, so cutting it to 87 leaves one byte short. Reading through a
    // span of that length must throw rather than read past its end.
    const QByteArray cut = jw::SellRecord(jw::rtSell, 1, jw::TJournalDocument::Line(1, 1000, 100)).left(87);
    EXPECT_THROW(tagRCMDsell::Read(std::span(reinterpret_cast<const uint8_t*>(cut.data()), cut.size())), EConvertError);
}

TEST(CheckTypeCodes, LettersMapToTheirCodes) {
    // Only the upper-case letters F, S, P, N and Z have codes. Any other character, lower case and
    // NUL included, gives 255.
    const std::pair<char16_t, int> cases[] = {{u'F', 0},  {u'S', 1},   {u'P', -1},  {u'N', -2},
                                              {u'Z', -3}, {u'X', 255}, {u's', 255}, {u'\0', 255}};
    for (auto [letter, code] : cases)
        EXPECT_EQ(CheckTypeCode(QChar(letter)), code) << char(letter);
}

TEST(TransString, Base64RecordsBecomeHexText) {
    // 120 bytes make 40 whole base64 groups, so 160 characters with no padding and 240 hex digits.
    const QByteArray rec120 = jw::PercRecord(513, {jw::rtPerc, 2, 0, 1000, -100, 1000});
    const QString b64 = jw::ToBase64(rec120);
    ASSERT_EQ(b64.size(), 160);
    const QString hex = Base64ToHexString(b64);
    EXPECT_EQ(hex.size(), 240);
    EXPECT_EQ(hex, jw::ToHex(rec120));

    // 88 bytes leave one byte over after 29 whole groups. That gives 30 groups, 120 characters
    // ending in "==", and 176 hex digits.
    const QByteArray rec88 = jw::SellRecord(jw::rtSell, 2, jw::TJournalDocument::Line(12, 2000, 150));
    const QString b64s = jw::ToBase64(rec88);
    ASSERT_EQ(b64s.size(), 120);
    ASSERT_TRUE(b64s.endsWith("=="));
    EXPECT_EQ(Base64ToHexString(b64s).size(), 176);
    EXPECT_EQ(Base64ToHexString(b64s), jw::ToHex(rec88));

    struct Case {
        const char* base64;
        const char* hex;
    };
    // "AQIDBA" decodes only its first four-character group, and the CR LF after a whole group is
    // skipped. "+/+/" shows the two symbol characters decoding to 0xFB 0xFF 0xBF.
    const Case cases[] = {
        {"", ""},
        {"AQID", "010203"},
        {"AQI=", "0102"},
        {"AQ==", "01"},
        {"AQIDBA", "010203"}, // characters beyond the last whole group are ignored
        {"AQID\r\n", "010203"},
        {"+/+/", "FBFFBF"},
        {"AQ=x", "01"}, // a third "=" gives one byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(Base64ToHexString(QString::fromLatin1(c.base64)), QString::fromLatin1(c.hex)) << c.base64;
}

TEST(TransString, TextThatIsNotBase64IsRefused) {
    // These are refused: a character outside the alphabet, "=" at the start or inside a group, and
    // a space between groups.
    for (const char* bad : {"AQ*D", "=AQI", "A=QI", "AQID AQID"})
        EXPECT_THROW(Base64ToHexString(QString::fromLatin1(bad)), EConvertError) << bad;
}

TEST(TransString, HexTextFillsTheBufferAndLeavesTheRestAlone) {
    TRecordBuffer buf;
    buf.fill(0xEE);

    // A 58-byte header decoded where a longer record was leaves bytes 58-119 as they were.
    const QString header = jw::ToHex(jw::HeaderRecord({41, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 'F', 7, {}}));
    ASSERT_EQ(header.size(), 116);
    // 116 hex digits make 58 bytes, and the count decoded is returned. Byte 0 is the header's
    // record type 254, and byte 1 is the low byte of document number 41.
    EXPECT_EQ(HexStringToBytes(header, buf), 58);
    EXPECT_EQ(buf[0], 254);
    EXPECT_EQ(buf[1], 41);
    for (int i = 58; i < MaxRecordBytes; ++i)
        ASSERT_EQ(buf[i], 0xEE) << i;

    // More than 240 digits: exactly 120 bytes, the rest is not read (even when it is not hexadecimal).
    QString longText = QString(240, u'A') + QStringLiteral("0102zz");
    EXPECT_EQ(HexStringToBytes(longText, buf), 120);
    EXPECT_EQ(buf[119], 0xAA);

    buf.fill(0xEE);
    EXPECT_EQ(HexStringToBytes(u"0aFf7", buf), 3); // lower case is read; an odd last digit stands alone
    EXPECT_EQ(buf[0], 0x0A);
    EXPECT_EQ(buf[1], 0xFF);
    EXPECT_EQ(buf[2], 0x07);
    EXPECT_EQ(buf[3], 0xEE);
}

TEST(TransString, EmptyOrNonHexTextIsRefusedAndDecodesNothing) {
    TRecordBuffer buf;
    buf.fill(0x55);
    // "0102030x" fails only at its fourth pair, yet the buffer must still be untouched. The whole
    // text is therefore checked before any byte is written. An empty text is refused too.
    for (const char16_t* bad : {u"", u"01 2", u"0G", u"0102030x", u"-1", u"0102\u0410"}) {
        try {
            HexStringToBytes(QStringView(bad), buf);
            ADD_FAILURE() << QString::fromUtf16(bad).toStdString();
        } catch (const EConvertError& e) {
            // The empty text is skipped for the message check.
            if (*bad) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf16(bad))) << e.what();
            }
        }
        for (uint8_t byte : buf)
            ASSERT_EQ(byte, 0x55);
    }
}

TEST(TransString, BytesBecomeUpperCaseHex) {
    const uint8_t bytes[] = {0x00, 0x0F, 0xA0, 0xFF};
    // Digits come out in upper case, two per byte with a leading zero, and a length of 0 gives an
    // empty string.
    EXPECT_EQ(BytesToHexString(bytes, 4), "000FA0FF");
    EXPECT_EQ(BytesToHexString(bytes, 0), "");
}

TEST(EcrDateTime, RegisterTextSplitsIntoItsFields) {
    uint16_t y, mo, d, h, mi, s;
    // The outputs are filled in the order year, month, day, but the text is read as day, month,
    // year. The two-digit year stays 24 and is not widened.
    ParseEcrDateTime(u"05-03-24 14:07:09", y, mo, d, h, mi, s);
    EXPECT_EQ((std::array{d, mo, y, h, mi, s}), (std::array<uint16_t, 6>{5, 3, 24, 14, 7, 9}));
    ParseEcrDateTime(u"31/12/99T23.59.58 trailing", y, mo, d, h, mi, s); // separators are not checked
    EXPECT_EQ((std::array{d, mo, y, h, mi, s}), (std::array<uint16_t, 6>{31, 12, 99, 23, 59, 58}));
}

// range marks the one text expected to raise ERangeError: "-1" in the month place. Short text, an
// empty text, a four-digit year, or a non-digit or blank in a number place raises EConvertError.
// Either way the message must quote the text.
TEST(EcrDateTime, TextNotInTheRegisterFormIsRefusedWithTheText) {
    struct Case {
        const char16_t* text;
        bool range;
    };
    const Case cases[] = {{u"05-03-24 14:07", false},      {u"", false},
                          {u"2024-03-05 14:07:09", false}, {u"05-03-24 14:0x:09", false},
                          {u"05-03- 4 14:07:09", false},   {u"05--1-24 14:07:09", true}};
    for (const Case& c : cases) {
        uint16_t y, mo, d, h, mi, s;
        try {
            ParseEcrDateTime(QStringView(c.text), y, mo, d, h, mi, s);
            ADD_FAILURE() << QString::fromUtf16(c.text).toStdString();
        } catch (const ERangeError& e) {
            EXPECT_TRUE(c.range) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.text)));
        } catch (const EConvertError& e) {
            EXPECT_FALSE(c.range) << e.what();
            EXPECT_TRUE(e.Message().contains(QString::fromUtf16(c.text))) << e.what();
        }
    }
}

TEST(EcrDateTime, DatesRoundTripThroughTheRegisterForms) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(FormatEcrDateTime(when), "05-03-24 14:07:09");
    EXPECT_EQ(FormatEcrDateTime(when), jw::EcrDateTimeText(when));

    // SCDATE_TIME runs day, month, two-digit year, hour, minute, second.
    const SCDATE_TIME sc{5, 3, 24, 14, 7, 9};
    EXPECT_EQ(DecodeScDateTime(sc), when);
    // 24 is taken as a leap year, so 29 February decodes, while the same day in 23 is refused. Day
    // 0, month 13, hour 24 and minute 60 are refused as well.
    EXPECT_EQ(DecodeScDateTime({29, 2, 24, 0, 0, 0}).date(), QDate(2024, 2, 29));
    for (SCDATE_TIME bad :
         {SCDATE_TIME{29, 2, 23, 0, 0, 0}, SCDATE_TIME{0, 1, 24, 0, 0, 0}, SCDATE_TIME{1, 13, 24, 0, 0, 0},
          SCDATE_TIME{1, 1, 24, 24, 0, 0}, SCDATE_TIME{1, 1, 24, 0, 60, 0}})
        EXPECT_THROW(DecodeScDateTime(bad), EConvertError);
}

TEST(CheckHeader, BuiltFromTheRegisterAnswerAsTheWriterStoresIt) {
    // The arguments run document 118, the time, check type 'S', Z number 42 and a nine-character
    // ZN. 'S' is the letter IsReturn accepts.
    jw::TJournalDocument doc(118, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)), 'S', 42, "ZN1234567");
    const QStringList answer = doc.HeaderAnswer();
    const TCheckHeaderRec h = TCheckHeaderRec::FromAnswer(answer);
    EXPECT_EQ(h.RType, 254);
    EXPECT_EQ(h.DocNumber, 118u);
    EXPECT_EQ(h.Date, (SCDATE_TIME{5, 3, 24, 14, 7, 9}));
    EXPECT_EQ(h.CheckTypeLetter(), u'S');
    EXPECT_TRUE(h.IsReturn());
    EXPECT_EQ(h.ZNum, 42u);
    EXPECT_EQ(RecordText(h.ZN), "ZN1234567");
    EXPECT_EQ(h.ZN[9], 0);

    const auto bytes = h.ToBytes();
    // The header built from the register's answer must match the writer's bytes exactly. The first
    // journal row of the document carries those 58 bytes as upper-case hex.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()), doc.HeaderBytes());
    EXPECT_EQ(BytesToHexString(bytes.data(), 58), doc.Rows("S1").first().TransString);
    EXPECT_EQ(TCheckHeaderRec::Read(bytes).ToBytes(), bytes);

    QStringList longZn = answer;
    // Answer field 10 is the ZN text. Fourteen characters are cut to ten, and the last of the
    // eleven bytes, offset 56, stays zero.
    longZn[10] = "ABCDEFGHIJKLMN";
    const TCheckHeaderRec cut = TCheckHeaderRec::FromAnswer(longZn);
    EXPECT_EQ(RecordText(cut.ZN), "ABCDEFGHIJ");
    EXPECT_EQ(cut.ToBytes()[56], 0);

    // A shorter or empty ZN is padded with zero bytes to fill all eleven bytes from offset 46.
    for (const QString& zn : {QStringLiteral("ZN12345"), QString()}) {
        QStringList shortZn = answer;
        shortZn[10] = zn;
        const auto padded = TCheckHeaderRec::FromAnswer(shortZn).ToBytes();
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(padded.data()) + 46, 11),
                  zn.toLatin1() + QByteArray(11 - zn.size(), '\0'));
    }
}

TEST(CheckHeader, AnAnswerThatCannotBeReadIsRefused) {
    const QStringList good = jw::TJournalDocument(1, QDateTime(QDate(2024, 1, 1), QTime(9, 0)), 'F', 1).HeaderAnswer();
    auto with = [&](int field, const QString& value) {
        QStringList f = good;
        f[field] = value;
        return f;
    };
    // The answer must have at least eleven fields. These variants are refused: only ten fields, a
    // non-numeric or negative field 0, field 1 in another date form, an empty field 2, and a
    // non-numeric field 3.
    const QStringList bad[] = {good.mid(0, 10),     with(0, "12a"), with(0, "-3"),
                               with(1, "1.1.2024"), with(2, ""),    with(3, "x")};
    for (const QStringList& f : bad)
        EXPECT_THROW(TCheckHeaderRec::FromAnswer(f), EConvertError) << f.join('|').toStdString();
}
