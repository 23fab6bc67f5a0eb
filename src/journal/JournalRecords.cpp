/*
 * Reads each journal record layout from its bytes at fixed little-endian offsets, gives the layout
 * size of each record type, decodes fixed-length name fields and maps receipt type letters to
 * codes. Every Read first checks the buffer against the layout's Size with RequireSize. It then
 * copies the fields one by one through the recordbytes helpers, so bytes between fields are
 * skipped. The compact discount form is either read from its own 88 bytes or made from the full
 * 120-byte form with FromFull.
 */
#include "JournalRecords.h"

#include "JournalErrors.h"
#include "RecordBytes.h"
#include "Win1251.h"

using namespace recordbytes;

// The test is <, so a longer buffer passes and a 120-byte TRecordBuffer can hold any layout. The
// message names the layout, the size it needs and the size it got.
void recordbytes::RequireSize(std::span<const uint8_t> bytes, std::size_t size, const char* layout) {
    if (bytes.size() < size)
        throw EConvertError(QStringLiteral("Запись %1 короче %2 байт: %3")
                                .arg(QString::fromLatin1(layout))
                                .arg(size)
                                .arg(bytes.size()));
}

// Types 4 and 10 take the full 120-byte discount form, not the 88-byte compact one. Type 254 has
// its size written out here, and 200, 201 and any unknown type give 0.
int RecordSize(uint8_t type) {
    switch (type) {
    case rtSell:
    case rtVoidSell:
        return tagRCMDsell::Size;
    case rtPay:
        return tagRCMDpay::Size;
    case rtPerc:
    case rtPercRaise:
        return tagRCMDperc120::Size;
    case rtRapo:
        return tagRCMDrapo::Size;
    case rtClient:
        return TClientRec::Size;
    case rtTotal:
        return tagRCMDtotal::Size;
    case rtAllVoid:
        return tagRCMDallvoid::Size;
    case rtTotalCheck:
        return TCheckTotalRec::Size;
    case rtHeader:
        return 58;
    default:
        return 0;
    }
}

QString RecordText(std::span<const uint8_t> field) {
    std::size_t n = 0;
    // Without a zero byte the whole field is text; bytes 'A', 'B', 0, 'C' give "AB".
    while (n < field.size() && field[n] != 0)
        ++n;
    return win1251::Decode(QByteArrayView(reinterpret_cast<const char*>(field.data()), static_cast<qsizetype>(n)));
}

int CheckTypeCode(QChar letter) {
    switch (letter.unicode()) {
    case u'F':
        return 0;
    case u'S':
        return 1;
    case u'P':
        return -1;
    case u'N':
        return -2;
    case u'Z':
        return -3;
    default:
        return 255;
    }
}

namespace {

// Reads N consecutive eight-byte values; N 8 at offset 40 covers bytes 40 to 103.
template <std::size_t N> std::array<int64_t, N> ReadInt64s(std::span<const uint8_t> b, std::size_t offset) {
    std::array<int64_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = Read<int64_t>(b, offset + 8 * i);
    return out;
}

} // namespace

tagRCMDsell tagRCMDsell::Read(std::span<const uint8_t> b) {
    // A span's operator[] checks no bounds, so the size test must come before any byte is read.
    RequireSize(b, Size, "tagRCMDsell");
    tagRCMDsell r;
    // Bytes 1, 7, 78-79 and 86-87 fall between fields and are not read.
    r.RType = b[0];
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 2);
    r.cancel = b[4];
    r.fMyPluDB = b[5];
    r.vat = b[6];
    r.prc = recordbytes::Read<uint32_t>(b, 8);
    r.suma = recordbytes::Read<int64_t>(b, 16);
    r.icode = recordbytes::Read<int64_t>(b, 24);
    r.bcode = recordbytes::Read<int64_t>(b, 32);
    r.qty = recordbytes::Read<uint32_t>(b, 40);
    r.name = ReadBytes<32>(b, 44);
    r.typeIncDec = b[76];
    r.dep = b[77];
    r.sIncDec = recordbytes::Read<uint32_t>(b, 80);
    r.grp = b[84];
    r.vatGroup = b[85];
    return r;
}

tagRCMDperc120 tagRCMDperc120::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "tagRCMDperc120");
    tagRCMDperc120 r;
    r.RType = b[0];
    r.filler0 = b[1];
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 2);
    r.SeqOperationOld = recordbytes::Read<uint16_t>(b, 4);
    r.subtype = b[6];
    r.cancel = b[7];
    r.flagSTL = b[8];
    r.nVAT = ReadBytes<8>(b, 9);
    r.dep = b[17];
    r.grp = b[18];
    r.filler1 = ReadBytes<5>(b, 19);
    r.sSuma = recordbytes::Read<int64_t>(b, 24);
    r.sSTL = recordbytes::Read<int64_t>(b, 32);
    // Eight eight-byte values end at byte 104, where percIncDec starts; SocialNumber fills bytes
    // 112-119, the last of the 120.
    r.sBRUT = ReadInt64s<8>(b, 40);
    r.percIncDec = recordbytes::Read<uint16_t>(b, 104);
    r.filler2 = ReadBytes<6>(b, 106);
    r.SocialNumber = recordbytes::Read<int64_t>(b, 112);
    return r;
}

tagRCMDperc tagRCMDperc::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "tagRCMDperc");
    tagRCMDperc r;
    r.RType = b[0];
    r.filler0 = b[1];
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 2);
    r.SeqOperationOld = recordbytes::Read<uint16_t>(b, 4);
    r.subtype = b[6];
    r.cancel = b[7];
    r.flagSTL = b[8];
    r.nVAT = ReadBytes<8>(b, 9);
    r.dep = b[17];
    r.grp = b[18];
    r.filler1 = ReadBytes<5>(b, 19);
    r.sSuma = recordbytes::Read<int64_t>(b, 24);
    r.sSTL = recordbytes::Read<int64_t>(b, 32);
    for (std::size_t i = 0; i < r.sBRUT.size(); ++i)
        r.sBRUT[i] = recordbytes::Read<int32_t>(b, 40 + 4 * i);
    r.percIncDec = recordbytes::Read<uint16_t>(b, 72);
    r.filler2 = ReadBytes<6>(b, 74);
    r.SocialNumber = recordbytes::Read<int64_t>(b, 80);
    return r;
}

tagRCMDperc tagRCMDperc::FromFull(const tagRCMDperc120& f) {
    tagRCMDperc r;
    r.RType = f.RType;
    r.filler0 = f.filler0;
    r.SeqOperation = f.SeqOperation;
    r.SeqOperationOld = f.SeqOperationOld;
    r.subtype = f.subtype;
    r.cancel = f.cancel;
    r.flagSTL = f.flagSTL;
    r.nVAT = f.nVAT;
    r.dep = f.dep;
    r.grp = f.grp;
    r.filler1 = f.filler1;
    r.sSuma = f.sSuma;
    r.sSTL = f.sSTL;
    for (std::size_t i = 0; i < r.sBRUT.size(); ++i)
        r.sBRUT[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(f.sBRUT[i])));
    r.percIncDec = f.percIncDec;
    r.filler2 = f.filler2;
    r.SocialNumber = f.SocialNumber;
    return r;
}

tagRCMDpay tagRCMDpay::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "tagRCMDpay");
    tagRCMDpay r;
    r.RType = b[0];
    r.filler0 = b[1];
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 2);
    r.subtype = b[4];
    r.filler1 = ReadBytes<11>(b, 5);
    r.sInput = recordbytes::Read<int64_t>(b, 16);
    r.sResto = recordbytes::Read<int64_t>(b, 24);
    r.sRestoForeign = recordbytes::Read<int64_t>(b, 32);
    r.sPYN = recordbytes::Read<int64_t>(b, 40);
    r.RRN = ReadBytes<16>(b, 48);
    r.filler = recordbytes::Read<uint32_t>(b, 64);
    // pay_name ends at byte 83, so the layout is exactly 84 bytes.
    r.pay_name = ReadBytes<16>(b, 68);
    return r;
}

tagRCMDrapo tagRCMDrapo::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "tagRCMDrapo");
    tagRCMDrapo r;
    r.RType = b[0];
    // Byte 1 and bytes 28-31 are not read.
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 2);
    r.subtype = b[4];
    r.name_currency = ReadBytes<11>(b, 5);
    r.sInput = recordbytes::Read<int64_t>(b, 16);
    r.filler = recordbytes::Read<uint32_t>(b, 24);
    return r;
}

TClientRec TClientRec::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "TClientRec");
    TClientRec r;
    r.RType = b[0];
    r.filler0 = b[1];
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 2);
    r.AbonatNomer = ReadBytes<15>(b, 4);
    r.AbonatKarta = ReadBytes<16>(b, 19);
    return r;
}

tagRCMDtotal tagRCMDtotal::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "tagRCMDtotal");
    tagRCMDtotal r;
    r.RType = b[0];
    r.name_currency = ReadBytes<6>(b, 1);
    r.filler0 = b[7];
    r.sSTL = recordbytes::Read<int64_t>(b, 8);
    // Bytes 16-79 hold eight VAT sums; sVAT9 follows at 80, and the checksum is the last byte, 95.
    r.sVAT = ReadInt64s<8>(b, 16);
    r.sVAT9 = recordbytes::Read<int64_t>(b, 80);
    r.sExchRate = recordbytes::Read<int32_t>(b, 88);
    r.filler1 = ReadBytes<3>(b, 92);
    r.checksum = b[95];
    return r;
}

tagRCMDallvoid tagRCMDallvoid::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "tagRCMDallvoid");
    tagRCMDallvoid r;
    r.RType = b[0];
    r.filler0 = ReadBytes<7>(b, 1);
    r.sTL = recordbytes::Read<int64_t>(b, 8);
    r.sVAT = ReadInt64s<8>(b, 16);
    // filler1 takes bytes 80-94, leaving byte 95 for the checksum as in type 12.
    r.filler1 = ReadBytes<15>(b, 80);
    r.checksum = b[95];
    return r;
}

TCheckTotalRec TCheckTotalRec::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "TCheckTotalRec");
    TCheckTotalRec r;
    r.RType = b[0];
    // Only the type and the total are taken, yet the size test still requires all 64 bytes.
    r.Total = recordbytes::Read<int64_t>(b, 40);
    return r;
}

TBase88Rec TBase88Rec::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "TBase88Rec");
    TBase88Rec r;
    r.RType = b[0];
    r.filler0 = b[1];
    // Reads bytes 2-3 as the operation number whatever the type, and requires 89 bytes, one more
    // than the 88-byte layouts.
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 2);
    r.Filler = ReadBytes<85>(b, 4);
    return r;
}

TBase120Rec TBase120Rec::Read(std::span<const uint8_t> b) {
    RequireSize(b, Size, "TBase120Rec");
    TBase120Rec r;
    r.RType = b[0];
    // Unlike the other layouts, the operation number sits at offset 1, right after the type byte.
    r.SeqOperation = recordbytes::Read<uint16_t>(b, 1);
    r.Filler = ReadBytes<117>(b, 3);
    return r;
}
