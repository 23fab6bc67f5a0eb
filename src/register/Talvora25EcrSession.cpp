// The register's connection life: connecting with the host check, disconnecting, the
// message-loop thread, and the connection-level commands (serial number, on-line sets, sound).
#include "Clock.h"
#include "EcrErrors.h"
#include "MessageLoopThread.h"
#include "Talvora25Ecr.h"
#include "Win1251.h"

#include <QRegularExpression>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A name the resolver could possibly know: letters, digits and hyphens in dot-separated labels,
// the last label not purely numeric (so a mistyped address such as 192.168.1.256 is never sent
// to a name server).
bool LooksLikeHostName(const QString& Name) {
    // Each label is 1 to 63 characters, starts and ends with a letter or digit, and holds hyphens
    // only inside; the 253 limit covers the whole name.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (Name.isEmpty() || Name.size() > 253)
        return false;
    QStringList labels = Name.split(QLatin1Char('.'));
    // Only one trailing empty label is dropped, so "a..b" or ".a" still fails the label match.
    if (labels.size() > 1 && labels.last().isEmpty())
        labels.removeLast(); // a fully qualified name may end with a dot
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    bool numeric = false;
    labels.last().toUInt(&numeric);
    return !numeric;
}

} // namespace

bool TTalvora25Ecr::IsDottedIPv4(const QString& S) {
    if (S.size() >= 16)
        return false;
    const QStringList parts = S.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // Each of the four parts must be all decimal digits and at most 255; leading zeros such as
    // "010" are accepted.
    for (const QString& part : parts) {
        if (part.isEmpty())
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

bool TTalvora25Ecr::ResolveHostName(const QString& Name, QString& Address) {
    if (!LooksLikeHostName(Name))
        return false;
    addrinfo hints{};
    // Only IPv4 addresses are asked for, and only the first result is read before the list is
    // freed.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(Name.toUtf8().constData(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const uint32_t ip = ntohl(address->sin_addr.s_addr);
    ::freeaddrinfo(found);
    Address = QString::asprintf("%d.%d.%d.%d", (ip >> 24) & 0xFF, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
    return true;
}

int32_t TTalvora25Ecr::Connect(const QString& IP, const QString& Port) {
    // The flags are cleared first so a failed attempt never keeps the state of an earlier
    // connection.
    FConnected = false;
    FSendFailed = false;
    FConnectRefused = false;
    // A dotted address skips the lookup; anything else must resolve, or erBadHostName is returned
    // before the socket is touched.
    if (!IsDottedIPv4(IP)) {
        QString resolved;
        if (!ResolveHostName(IP, resolved))
            return ecrerr::erBadHostName;
    }
    // A host name stays a name: the resolved address served only the check.
    FSocket->SetAddr(IP);
    FSocket->SetPort(Port);
    try {
        FSocket->Connect();
    } catch (const ESocketException&) {
        return ecrerr::erInternalException;
    }
    // A peer that refuses (nothing listens there) closes the attempt at once; no use waiting.
    const bool settled = WaitUntil(NowMs() + FTimeout, [&] {
        if (FSocket->Connected())
            return true;
        FConnectRefused = FSocket->Closed();
        return FConnectRefused;
    });
    if (settled && !FConnectRefused) {
        FConnected = true;
        return ecrerr::erOK;
    }
    // Both a timeout and a refusal close the socket and return erConnectTimeout.
    FSocket->Close();
    return ecrerr::erConnectTimeout;
}

int32_t TTalvora25Ecr::Disconnect() {
    // When DisconnectSerial reports success, the socket here is left as it is.
    if (DisconnectSerial())
        return ecrerr::erOK;
    FSocket->Close();
    const int64_t start = NowMs();
    // Messages are pumped one at a time until the socket reports Closed; after FTimeout ms
    // erTimeout is returned with FConnected and FSendFailed unchanged.
    while (!FSocket->Closed()) {
        FSocket->ProcessMessages(1);
        if (NowMs() - start > FTimeout)
            return ecrerr::erTimeout;
    }
    FConnected = false;
    FSendFailed = false;
    return ecrerr::erOK;
}

void TTalvora25Ecr::StartInternalMessageLoop() {
    // A second call does nothing while a thread exists.
    if (FMsgThread)
        return;
    // The socket is detached from the calling thread before the loop thread is made, and
    // WaitStarted blocks until the thread has started.
    FSocket->ThreadDetach();
    FExternalMessageLoop = true;
    FMsgThread = std::make_unique<TMessageLoopThread>(this);
    FMsgThread->Start();
    FMsgThread->WaitStarted();
}

int32_t TTalvora25Ecr::GetSerial(QByteArray& S) {
    const int32_t r = SendCommand255("IDnumber", QByteArray(), QByteArray(), S);
    // A successful answer of any length other than 10 bytes is replaced by "#ERROR#" while the
    // result code stays erOK.
    if (r == ecrerr::erOK && S.size() != 10)
        S = "#ERROR#";
    return r;
}

int32_t TTalvora25Ecr::GetSerial(QString& S) {
    QByteArray serial;
    const int32_t r = GetSerial(serial);
    // The byte answer, "#ERROR#" included, is decoded even when r reports a failure.
    S = win1251::Decode(serial);
    return r;
}

int32_t TTalvora25Ecr::CallOnLineSet(uint8_t cSet, QByteArray& A) {
    // The set number goes with the register's own cash log number; DisconnectOnLineSet sends
    // CopCloseSet the same way.
    return SendCommand__(cSet, ecrpacket::CopOpenSet, FCashLogNum, QByteArray(), A, true);
}

int32_t TTalvora25Ecr::DisconnectOnLineSet(uint8_t cSet, QByteArray& A) {
    return SendCommand__(cSet, ecrpacket::CopCloseSet, FCashLogNum, QByteArray(), A, true);
}

int32_t TTalvora25Ecr::GetOnLineStatus(int32_t& cSet01, int32_t& cSet05, int32_t& cSet09) {
    QByteArray answer;
    // Sent as CopOpenSet on set 255 with number 1; the answer carries the status fields read
    // below.
    const int32_t r = SendCommand__(255, ecrpacket::CopOpenSet, 1, QByteArray(), answer, true);
    if (r != ecrerr::erOK)
        return r;
    // An empty answer gives no fields and so erFieldCount.
    const QList<QByteArray> fields = answer.isEmpty() ? QList<QByteArray>() : SplitFields(answer);
    if (fields.size() < 5)
        return ecrerr::erFieldCount;
    auto toInt = [](const QByteArray& field) {
        bool ok = false;
        const int32_t value = field.toInt(&ok, 10);
        // A field that is not a decimal integer throws EConvertError instead of returning an error
        // code.
        if (!ok)
            throw EConvertError("'" + field.toStdString() + "' is not a valid integer value");
        return value;
    };
    // Fields 0 and 1 are not read; the answer holds set 05, then 01, then 09.
    cSet05 = toInt(fields[2]);
    cSet01 = toInt(fields[3]);
    cSet09 = toInt(fields[4]);
    return ecrerr::erOK;
}

int32_t TTalvora25Ecr::Sound(int32_t mHz, int32_t mSec) {
    // Sound(1000, 200) sends "1000\t200\t" as command 80, each value followed by a tab.
    const QByteArray data = QByteArray::number(mHz) + '\t' + QByteArray::number(mSec) + '\t';
    return SendCommand(80, data, true);
}

int32_t TTalvora25Ecr::PrintComment(const QByteArray& Text) {
    // The register offers no comment printing over this link; nothing is sent.
    (void)Text;
    return ecrerr::erOK;
}

QString TTalvora25Ecr::GetDebugInfo() const {
    // The socket handle is written in hex, for example "hWnd: 1a2b\n".
    return QString::asprintf("hWnd: %llx\n", static_cast<unsigned long long>(FSocket->Handle()));
}
