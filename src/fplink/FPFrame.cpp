/*
 * Builds request frames and checks answer frames as plain byte arrays, with no port or socket
 * involved. BuildRequest and the counter helpers make what is sent; FindAnswerFrame locates the
 * reply among the received bytes, and StatusBytes and AnswerData then read that reply, relying on
 * it ending at the buffer's end.
 */
#include "FPFrame.h"

namespace fpframe {

uint8_t NextCounter(uint8_t Counter) {
    const int next = Counter + 1;
    // 127 steps to 128 and so wraps to 32.
    return next > 127 ? CounterStart : static_cast<uint8_t>(next);
}

QByteArray Bcc(uint16_t Sum) {
    // Each nibble becomes '0' plus its value, so 0x1A3F gives '1', ':' (0x3A), '3', '?'.
    QByteArray digits(4, '0');
    for (int i = 3; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + (Sum & 0x0F));
        Sum >>= 4;
    }
    return digits;
}

QByteArray BuildRequest(uint8_t Seq, uint8_t Cmd, const QByteArray& Data) {
    QByteArray frame;
    frame.reserve(Data.size() + 10);
    frame.append(static_cast<char>(SOH));
    frame.append(static_cast<char>((Data.size() % 256 + RequestLenBase) % 256));
    frame.append(static_cast<char>(Seq));
    frame.append(static_cast<char>(Cmd));
    frame.append(Data);
    frame.append(static_cast<char>(ENQ));
    // The sum starts after the 01 and takes LEN through the 05: no data, Seq 0x40 and Cmd 0x45
    // give 0x24+0x40+0x45+0x05 = 0xAE.
    uint16_t sum = 0;
    for (qsizetype i = 1; i < frame.size(); ++i)
        sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(frame[i]));
    frame.append(Bcc(sum));
    frame.append(static_cast<char>(ETX));
    return frame;
}

bool StatusBytes(const QByteArray& Answer, TStatusBytes& Status) {
    Status.fill(0);
    const qsizetype l = Answer.size();
    if (l < 12)
        return false;
    // The status ends six bytes before the answer's end (05, four digits, 03). For L = 30 it is
    // bytes 18 to 23, and 0xA0 there becomes 0x20.
    for (int i = 0; i < StatusCount; ++i)
        Status[i] = static_cast<uint8_t>(static_cast<uint8_t>(Answer[l - 12 + i]) - 0x80);
    return true;
}

namespace {

// 01 LEN SEQ CMD data 04 status(6) 05 BCC(4) 03: the answer's bytes besides its data.
constexpr int AnswerOverhead = 17;

bool AnswerFrameAt(const QByteArray& Received, qsizetype At, uint8_t Seq, uint8_t Cmd) {
    const qsizetype size = Received.size() - At;
    if (size < AnswerOverhead)
        return false;
    const auto byte = [&](qsizetype i) { return static_cast<uint8_t>(Received[At + i]); };
    // Offsets from At: data 4 to 3+n, EOT 4+n, status 5+n to 10+n, ENQ 11+n, BCC 12+n to 15+n, ETX
    // 16+n. Any byte after the 03 makes the size test fail.
    const int n = byte(1) - AnswerLenBase;
    if (n < 0 || size != n + AnswerOverhead)
        return false;
    if (byte(2) != Seq || byte(3) != Cmd || byte(4 + n) != EOT || byte(11 + n) != ENQ || byte(16 + n) != ETX)
        return false;
    uint16_t sum = 0;
    for (qsizetype i = 1; i <= 11 + n; ++i)
        sum = static_cast<uint16_t>(sum + byte(i));
    return Received.mid(At + 12 + n, 4) == Bcc(sum);
}

} // namespace

qsizetype FindAnswerFrame(const QByteArray& Received, uint8_t Seq, uint8_t Cmd) {
    // Junk before the frame may itself hold an 01: every 01 is tried as the frame's start.
    for (qsizetype at = Received.indexOf(static_cast<char>(SOH)); at >= 0;
         at = Received.indexOf(static_cast<char>(SOH), at + 1)) {
        if (AnswerFrameAt(Received, at, Seq, Cmd))
            return at;
    }
    return -1;
}

QByteArray AnswerData(const QByteArray& Answer) {
    const qsizetype soh = Answer.indexOf(static_cast<char>(SOH));
    if (soh < 0 || soh + 1 >= Answer.size())
        return QByteArray();
    const int length = static_cast<uint8_t>(Answer[soh + 1]) - AnswerLenBase;
    if (length <= 0 || soh + 4 >= Answer.size())
        return QByteArray();
    // mid clamps at the end, so a LEN beyond the bytes present yields only those bytes.
    return Answer.mid(soh + 4, length);
}

} // namespace fpframe
