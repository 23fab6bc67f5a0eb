// The printer's frames as pure functions: request frames byte for byte, the sequence counter,
// and the status bytes and data field found in answers, damaged ones included.
#include "FPFrame.h"
#include "SimPrinter.h"
#include "TalvoraFP.h"

#include <gtest/gtest.h>

using namespace fpframe;

namespace {

// Lets frames be written as spaced hex text, such as "01 2A 41".
QByteArray Hex(const char* Text) {
    return QByteArray::fromHex(QByteArray(Text).replace(' ', ""));
}

// An answer as the printer frames it, with status bytes 1 2 3 4 5 6.
QByteArray Answer(const QByteArray& Data) {
    // Fixes the sequence byte, the command byte and status bytes 1 to 6, so only the data varies
    // between cases.
    return regsim::TSimPrinter::EncodeAnswer(0x41, 0x45, Data, {1, 2, 3, 4, 5, 6});
}

} // namespace

// The length byte is the data size plus 0x24: "0000,2" has 6 bytes and gives 0x2A, and empty data
// gives 0x24.
TEST(FPFrame, RequestFrames) {
    struct TCase {
        const char* Name;
        uint8_t Seq;
        uint8_t Cmd;
        QByteArray Data;
        QByteArray Frame;
    };
    // In the first case the sum 0x2A + 0x41 + 0x45 + the data (0x11E) + 0x05 is 0x01D3, sent as
    // one byte per nibble from 0x30: 30 31 3D 33.
    const QList<TCase> cases = {
        {"the first X report", 0x41, 0x45, "0000,2", Hex("01 2A 41 45 30 30 30 30 2C 32 05 30 31 3D 33 03")},
        {"empty data", 0x41, 0x38, "", Hex("01 24 41 38 05 30 30 3A 32 03")},
        // 0x24 + 0x9F + 0xFF + 0x05 = 0x01C7: the digits above 9 run on from ':'.
        {"checksum digits past nine", 0x9F, 0xFF, "", Hex("01 24 9F FF 05 30 31 3C 37 03")},
    };
    // Hex strings are compared so that a mismatch shows which byte differs.
    for (const TCase& c : cases)
        EXPECT_EQ(BuildRequest(c.Seq, c.Cmd, c.Data).toHex(' '), c.Frame.toHex(' ')) << c.Name;
    // The length byte counts the data modulo 256.
    const QByteArray big = BuildRequest(0x41, 0x36, QByteArray(230, 'x'));
    // 230 + 36 = 266, which leaves 10 in the length byte, and the frame holds the 230 data bytes
    // plus the 10 framing bytes an empty request also has.
    EXPECT_EQ(uint8_t(big[1]), uint8_t((230 + 36) % 256));
    EXPECT_EQ(big.size(), 240);
}

// The sequence byte is the counter plus 0x20: 97 steps run it from 0x41 (index 0) up to 0x9F
// (index 94) and then wrap.
TEST(FPFrame, SequenceCounterRunsFrom0x41AndWraps) {
    uint8_t counter = CounterStart;
    QList<int> seqs;
    for (int i = 0; i < 97; ++i) {
        counter = NextCounter(counter);
        seqs << SeqOf(counter);
    }
    EXPECT_EQ(seqs.first(), 0x41);
    EXPECT_EQ(seqs[94], 0x9F);
    EXPECT_EQ(seqs[95], 0x40); // past 127 the counter is 32 again
    EXPECT_EQ(seqs[96], 0x41);
}

TEST(FPFrame, StatusAndDataOfAnswers) {
    struct TCase {
        const char* Name;
        QByteArray Answer;
        bool HasStatus;
        TStatusBytes Status;
        QByteArray Data;
    };
    const TStatusBytes sent{1, 2, 3, 4, 5, 6};
    const QByteArray good = Answer("12,7");
    QByteArray longer = Answer("12,7");
    // A length byte of 43 means no data, so 83 claims 40 data bytes while only 4 came; the data is
    // then taken from offset 4 to the end of what was received.
    longer[1] = char(43 + 40); // says more data than came
    QByteArray shorter = Answer("12,7");
    // Below 43 the claimed data size would be negative, so no data is found.
    shorter[1] = char(40); // says less than none
    const QList<TCase> cases = {
        {"good frame", good, true, sent, "12,7"},
        {"junk before the frame", "\x16zz\x02" + good, true, sent, "12,7"},
        {"no data (length 43)", Answer(""), true, sent, ""},
        {"length beyond the frame", longer, true, sent, longer.mid(4)},
        {"length below 43", shorter, true, sent, ""},
        {"no opening byte", good.mid(1), true, sent, ""},
        {"too short for status", Hex("01 2B 41"), false, TStatusBytes{}, ""},
        {"opening byte at the end", QByteArray("abcdefghijkl\x01", 13), true, TStatusBytes{}, ""},
    };
    for (const TCase& c : cases) {
        // Zeroed so that a case expecting no status can be told apart.
        TStatusBytes status{};
        EXPECT_EQ(StatusBytes(c.Answer, status), c.HasStatus) << c.Name;
        // An all-zero Status in a case means its status content is not compared, only whether
        // status was found.
        if (c.HasStatus && c.Status != TStatusBytes{}) {
            EXPECT_EQ(status, c.Status) << c.Name;
        }
        EXPECT_EQ(AnswerData(c.Answer), c.Data) << c.Name;
    }
}

// From these cases: the sign of the quantity leads, "*qty" with three decimals is left out for
// quantity 1, "#price" always follows, ",percent" and ";sum" appear only when they are nonzero.
TEST(FPFrame, ItemTexts) {
    struct TCase {
        int Art;
        double Qnty, Price, Percent, Sum;
        QByteArray Text;
    };
    const QList<TCase> cases = {
        {12, 2.5, 10, 0, 0, "+12*2.500#10.00"},
        {7, 1, 3.5, -10, 0, "+7#3.50,-10.00"},
        {7, -1, 3.5, 0, 0, "-7*1.000#3.50"},
        {3, 1, 1, 0, 2.25, "+3#1.00;2.25"},
        {3, 0.5, 1, 5, -1, "+3*0.500#1.00,5.00;-1.00"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TTalvoraFP::ItemText(c.Art, c.Qnty, c.Price, c.Percent, c.Sum), c.Text) << c.Text.constData();
}

// Tax numbers 1 to 7 give a letter and 0 or 8 give '\0'; pay numbers 1 to 8 give a letter and 9
// gives '\0'.
TEST(FPFrame, LettersAndCommonBits) {
    EXPECT_EQ(QByteArray(1, TTalvoraFP::TaxLetter(1)), QByteArray("\xC0"));
    EXPECT_EQ(QByteArray(1, TTalvoraFP::TaxLetter(6)), QByteArray("\xCC"));
    EXPECT_EQ(QByteArray(1, TTalvoraFP::TaxLetter(7)), QByteArray("\xCD"));
    EXPECT_EQ(TTalvoraFP::TaxLetter(0), '\0');
    EXPECT_EQ(TTalvoraFP::TaxLetter(8), '\0');
    EXPECT_EQ(TTalvoraFP::PayLetter(1), 'P');
    EXPECT_EQ(TTalvoraFP::PayLetter(8), 'L');
    EXPECT_EQ(TTalvoraFP::PayLetter(9), '\0');
    // Scans all 48 bits of the six status bytes and lists those IsInCommonBits accepts as
    // "byte.bit".
    QList<QString> common;
    for (int byte = 0; byte < 6; ++byte)
        for (int bit = 0; bit < 8; ++bit)
            if (TTalvoraFP::IsInCommonBits(byte, bit))
                common << QStringLiteral("%1.%2").arg(byte).arg(bit);
    EXPECT_EQ(common, (QList<QString>{"0.0", "0.1", "0.4", "1.1", "1.2", "1.4", "2.0"}));
    EXPECT_EQ(TTalvoraFP::StatusBitText(0, 7), QStringLiteral("0.7 = 1\tрезерв"));
    // A bit without a text gives an empty string.
    EXPECT_EQ(TTalvoraFP::StatusBitText(1, 3), QString());
}

// FindAnswerFrame must return the offset of the frame with this sequence and command byte, a valid
// checksum and length, ending exactly at the end of the received bytes, or -1 when there is none.
TEST(FPFrame, OnlyTheRequestsOwnWholeFrameIsItsAnswer) {
    const uint8_t seq = 0x45;
    const uint8_t cmd = 0x71;
    const auto frame = [](uint8_t Seq, uint8_t Cmd, const QByteArray& Data) {
        return regsim::TSimPrinter::EncodeAnswer(Seq, Cmd, Data, {1, 2, 3, 4, 5, 6});
    };
    const QByteArray good = frame(seq, cmd, "41");
    QByteArray badBcc = good;
    // The byte before the closing byte is a checksum digit.
    badBcc[badBcc.size() - 2] = 'x';
    QByteArray badLength = good;
    badLength[1] = char(good[1] + 1);
    QByteArray noEot = good;
    // The data "41" sits at offsets 4 and 5, so offset 6 is the first byte after the data.
    noEot[4 + 2] = 'z';
    // Cutting at 6 bytes ends the received bytes right after the 03 inside the data, which must
    // not be taken for the end of the frame.
    const QByteArray withEtx = frame(seq, cmd, QByteArray("4\x03\x31", 3)); // "4", 03, "1"
    struct TCase {
        const char* Name;
        QByteArray Received;
        qsizetype At;
    };
    const QList<TCase> cases = {
        {"the answer", good, 0},
        {"junk before it", "zz\x7F" + good, 3},
        {"junk holding an opening byte", "\x01\x02" + good, 2},
        {"a stale frame before it", frame(seq - 1, cmd, "99") + good, frame(seq - 1, cmd, "99").size()},
        {"another command's frame before it", frame(seq, 0x38, "") + good, 17},
        {"a frame with a bad checksum before it", badBcc + good, badBcc.size()},
        {"an earlier sequence number", frame(seq - 1, cmd, "41"), -1},
        {"another command", frame(seq, cmd + 1, "41"), -1},
        {"a bad checksum", badBcc, -1},
        {"a length that does not fit", badLength, -1},
        {"no end of data", noEot, -1},
        {"cut at an 03 in its data", withEtx.left(6), -1},
        {"an 03 in its data", withEtx, 0},
        {"bytes behind it", good + "x", -1},
        {"nothing", QByteArray(), -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FindAnswerFrame(c.Received, seq, cmd), c.At) << c.Name;
    // 219 is the largest data size whose length byte, 219 + 36 = 255, still fits.
    EXPECT_EQ(MaxRequestData, 219);
}
