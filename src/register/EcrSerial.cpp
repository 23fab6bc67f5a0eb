// The register over a serial line: its packets tunnelled through command 255 of the
// fiscal-printer link.
#include "EcrErrors.h"
#include "Talvora25Ecr.h"

namespace {

// The printer command that carries the register's packets.
constexpr uint8_t TunnelCommand = 255;

// The byte that names a register operation inside the tunnel; 0 for one it cannot carry.
uint8_t TunnelOperation(uint8_t Cop) {
    switch (Cop) {
    case 4:
    case 9:
        return 0x89;
    case 6:
        return 0x86;
    case 12:
        return 0x94;
    default:
        return 0;
    }
}

} // namespace

// The driver is created before connecting and kept after a failed connect, so SerialPortError can
// still read the port's open error text until DisconnectSerial frees it.
int32_t TTalvora25Ecr::ConnectSerial(const QString& ComPort, int32_t Speed) {
    FFPDriver = std::make_unique<TTalvoraFP>();
    FFPDriver->SetDataSeparator(QLatin1Char(';'));
    FFPDriver->SetCheckStatusBytes(false);
    const int32_t r = FFPDriver->Connect(ComPort, Speed, 1);
    if (r == 0)
        FComPortMode = true;
    else
        FFPDriver->Disconnect(true);
    // Only a link result of 1 becomes erSerialPortOpen; any other nonzero result passes through
    // unchanged.
    return r == 1 ? ecrerr::erSerialPortOpen : r;
}

int32_t TTalvora25Ecr::SendSerialCommand(uint8_t CSet, uint8_t Cop, uint8_t LogN, const QByteArray& Data,
                                         QByteArray& A) {
    (void)LogN;
    A.clear();
    const uint8_t operation = TunnelOperation(Cop);
    // Besides CSet 5 and a tunnel-capable Cop, a driver must exist, so this fails before
    // ConnectSerial or after DisconnectSerial.
    if (CSet != 5 || operation == 0 || !FFPDriver)
        return ecrerr::erNotSupported;
    // The operation byte goes before the data: Cop 6 with "1;" sends 0x86 followed by "1;".
    int32_t r = FFPDriver->SendCommand(TunnelCommand, QByteArray(1, static_cast<char>(operation)) + Data, true);
    // Kept even when the send failed.
    FLastCashAnswer = FFPDriver->RecvData();
    if (r == 0)
        A = FFPDriver->RecvData();
    // An "E" answer overrides a successful send result; one replying to a request beginning "80;"
    // reports erJournalEnd.
    if (A.size() >= 2 && A.startsWith('E')) {
        r = Data.startsWith("80;") ? ecrerr::erJournalEnd : ecrerr::erSerialCashError;
        FLastCashError = ecrerr::CommandExecutionError;
        FLastCashErrorCode = A;
    }
    return r;
}

bool TTalvora25Ecr::DisconnectSerial() {
    const bool wasOn = FComPortMode;
    FComPortMode = false;
    if (FFPDriver) {
        FFPDriver->Disconnect(true);
        FFPDriver.reset();
    }
    return wasOn;
}

QString TTalvora25Ecr::LastHexBuf() const {
    return FFPDriver ? FFPDriver->GetBufHex() : QString();
}

QString TTalvora25Ecr::SerialPortError() const {
    return FFPDriver ? FFPDriver->ComPort().OpenErrorText() : QString();
}
