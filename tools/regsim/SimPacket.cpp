// Request reading and answer writing of the simulated register.
#include "SimPacket.h"

namespace regsim {

// Example: Data "a\tb\t" splits into "a", "b" and "", and the trailing empty field is dropped.
// Empty Data still yields one empty field, and "a\t\t" gives "a" and "".
QList<QByteArray> TSimRequest::Fields() const {
    QList<QByteArray> fields = Data.split('\t');
    if (Data.endsWith('\t'))
        fields.removeLast();
    return fields;
}

TSimAnswer TSimAnswer::Data(const QList<QByteArray>& Fields) {
    TSimAnswer answer;
    answer.Payload = "P\t";
    for (const QByteArray& field : Fields)
        answer.Payload += field + '\t';
    return answer;
}

TSimAnswer TSimAnswer::Failure(int Code, const QByteArray& Text) {
    TSimAnswer answer;
    answer.Payload = "F\t" + QByteArray::number(Code) + '\t' + Text + '\t';
    return answer;
}

TSimAnswer TSimAnswer::HeaderError(uint8_t Error, const QByteArray& Code) {
    TSimAnswer answer;
    answer.Error = Error;
    answer.Payload = Code;
    return answer;
}

std::optional<TSimRequest> TakeRequest(QByteArray& Pending) {
    if (Pending.isEmpty())
        return std::nullopt;
    // The length byte counts the bytes after itself, so a request takes length + 1 bytes. A length
    // of 5 is a bare header.
    const int length = static_cast<uint8_t>(Pending[0]);
    if (Pending.size() < length + 1)
        return std::nullopt;
    TSimRequest request;
    request.Raw = Pending.left(length + 1);
    Pending.remove(0, length + 1);
    // The short packet is still consumed, so the following requests are read from the right place.
    if (length + 1 < SimHeaderSize)
        return request; // Cop 0: not a request the register can read
    const auto byte = [&](int i) { return static_cast<uint8_t>(request.Raw[i]); };
    request.CSet = byte(1);
    request.Cop = byte(2);
    request.ExtraData = byte(3);
    request.LogN = byte(4);
    request.Error = byte(5);
    request.Payload = request.Raw.mid(SimHeaderSize);
    if (request.Cop == SimCommand) {
        const qsizetype tab = request.Payload.indexOf('\t');
        bool ok = false;
        // tab > 0 requires at least one character before the TAB. "124\tx" gives Command 124 and
        // Data "x"; a number outside 0 to 255 leaves Command at -1.
        const int number = tab > 0 ? request.Payload.left(tab).toInt(&ok, 10) : -1;
        if (ok && number >= 0 && number <= 255) {
            request.Command = number;
            request.Data = request.Payload.mid(tab + 1);
        }
    }
    return request;
}

QByteArray EncodePacket(uint8_t CSet, uint8_t Cop, uint8_t LogN, uint8_t Error, const QByteArray& Payload) {
    QByteArray bytes;
    bytes.reserve(SimHeaderSize + Payload.size());
    // The length byte counts the five header bytes after it plus the payload. The 250-byte cap on
    // answers keeps it within 255.
    bytes.append(static_cast<char>(5 + Payload.size()));
    bytes.append(static_cast<char>(CSet));
    bytes.append(static_cast<char>(Cop));
    // The extra byte is always sent as zero, whatever the request carried.
    bytes.append('\0');
    bytes.append(static_cast<char>(LogN));
    bytes.append(static_cast<char>(Error));
    bytes.append(Payload);
    return bytes;
}

QByteArray EncodeAnswer(const TSimRequest& Request, const TSimAnswer& Answer) {
    // An oversized payload is replaced by header error 14, with nothing after the header.
    if (Answer.Payload.size() > SimMaxPayload)
        return EncodePacket(Request.CSet, Request.Cop, Request.LogN, 14, QByteArray());
    return EncodePacket(Request.CSet, Request.Cop, Request.LogN, Answer.Error, Answer.Payload);
}

} // namespace regsim
