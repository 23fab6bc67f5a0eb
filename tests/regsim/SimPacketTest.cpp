// The simulated register's reading of requests and writing of answers.
#include "SimPacket.h"

#include <QList>
#include <gtest/gtest.h>

using namespace regsim;

namespace {
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}
} // namespace

TEST(SimPacket, TakesWholeRequestsOnly) {
    struct Case {
        const char* name;
        QByteArray pending;
        bool taken;
        int cop;
        int command;
        QByteArray data;
        qsizetype left;
    };
    // The length byte 0x14 counts the 20 bytes after it: 5 header bytes and a 15-byte payload, 21
    // bytes in all.
    const QByteArray serialQuery = Hex("14 05 11 00 01 00 32 35 35 09 49 44 6E 75 6D 62 65 72 09 09 09");
    // left is the number of bytes still pending after the call. An incomplete request leaves the
    // buffer untouched; a taken one removes exactly its own bytes.
    const QList<Case> cases = {
        {"empty", QByteArray(), false, 0, -1, "", 0},
        {"open set", Hex("05 05 01 00 01 00"), true, 1, -1, "", 0},
        {"header cut", Hex("05 05 01 00"), false, 0, -1, "", 4},
        {"command", serialQuery, true, 17, 255, "IDnumber\t\t\t", 0},
        {"command cut", serialQuery.left(20), false, 0, -1, "", 20},
        {"two requests", Hex("05 05 01 00 01 00 05 05 02 00 02 00"), true, 1, -1, "", 6},
        {"no command number", Hex("07 05 11 00 01 00 41 42"), true, 17, -1, "", 0},
        {"length too small for a header", Hex("02 05 11"), true, 0, -1, "", 0},
    };
    for (const Case& c : cases) {
        QByteArray pending = c.pending;
        const std::optional<TSimRequest> request = TakeRequest(pending);
        EXPECT_EQ(request.has_value(), c.taken) << c.name;
        EXPECT_EQ(pending.size(), c.left) << c.name;
        if (!request)
            continue;
        EXPECT_EQ(request->Cop, c.cop) << c.name;
        EXPECT_EQ(request->Command, c.command) << c.name;
        EXPECT_EQ(request->Data, c.data) << c.name;
    }
}

TEST(SimPacket, RequestFields) {
    QByteArray pending = Hex("14 05 11 00 01 00 32 35 35 09 49 44 6E 75 6D 62 65 72 09 09 09");
    const TSimRequest request = *TakeRequest(pending);
    // The trailing tab ends the last field instead of opening an empty fourth one.
    EXPECT_EQ(request.Fields(), (QList<QByteArray>{"IDnumber", "", ""}));
    EXPECT_EQ(request.CSet, 5);
    EXPECT_EQ(request.LogN, 1);
}

TEST(SimPacket, AnswersEchoTheRequestHeader) {
    QByteArray pending = Hex("08 05 11 00 01 00 38 30 09");
    const TSimRequest request = *TakeRequest(pending);
    // The answer keeps the request's cset, cop and logn. The length counts the header and body: 5
    // + 7 = 0x0C.
    EXPECT_EQ(EncodeAnswer(request, TSimAnswer::Data({"12", "7"})), Hex("0C 05 11 00 01 00") + "P\t12\t7\t");
    EXPECT_EQ(EncodeAnswer(request, TSimAnswer::Failure(-3000, "x")), Hex("0F 05 11 00 01 00") + "F\t-3000\tx\t");
    // A header error puts 13 (0x0D) into the last header byte and the code text into the body.
    EXPECT_EQ(EncodeAnswer(request, TSimAnswer::HeaderError(13, "E0103")), Hex("0A 05 11 00 01 0D") + "E0103");
    EXPECT_EQ(EncodeAnswer(request, TSimAnswer::Empty()), Hex("05 05 11 00 01 00"));
    // 250 bytes give length 255, the largest one byte holds, and 256 bytes in all.
    EXPECT_EQ(EncodeAnswer(request, TSimAnswer{0, QByteArray(250, 'a')}).size(), 256);
    // 251 bytes would need length 256, so the answer becomes a bare header with error byte 0x0E.
    EXPECT_EQ(EncodeAnswer(request, TSimAnswer{0, QByteArray(251, 'a')}), Hex("05 05 11 00 01 0E"));
}
