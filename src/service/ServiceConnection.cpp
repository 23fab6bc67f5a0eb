// The register connection of the exchange service: connecting, checking, single commands, and
// checking and showing the register's result codes.
#include "ServiceConnection.h"

#include "EcrErrors.h"
#include "Notifier.h"
#include "ServiceContext.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "TalvoraFP.h"
#include "VekLogFile.h"
#include "Win1251.h"

TLinkTraceResult TServiceConnection::SetLinkTrace(bool On) {
    if (!On) {
        TTalvoraFP::CloseTraceLog();
        return {};
    }
    if (TTalvoraFP::OpenTraceLog())
        return {};
    return {false, QStringLiteral("Не удалось открыть журнал обмена с ФР: ") + TTalvoraFP::TraceLog().FileName()};
}

bool TServiceConnection::Connected() const {
    return C.Ecr->Connected();
}

bool TServiceConnection::CheckError(int32_t ErrCode, const QString& Prefix, bool Show) {
    if (ErrCode != 0 && Show)
        C.Notifier.ShowError(Prefix + ErrorMessage(ErrCode));
    return ErrCode == 0;
}

QString TServiceConnection::ErrorMessage(int32_t ErrCode) const {
    // The last exchange's own header error and code give the reason; without them a register
    // error would read "Ошибка ЭККА: " with nothing after it.
    return C.Ecr->GetLastErrorMessage(ErrCode);
}

bool TServiceConnection::LinkFailed(int32_t ErrCode) const {
    if (ErrCode == ecrerr::erOK)
        return false;
    return ErrCode == ecrerr::erTimeout || ErrCode == ecrerr::erNotConnected || ErrCode == ecrerr::erBadAnswer ||
           C.Ecr->LinkLost();
}

bool TServiceConnection::CheckLastError(const QString& Prefix, bool Show) {
    return CheckError(C.LastError, Prefix, Show);
}

bool TServiceConnection::Connect() {
    // A TCP port that is no port would only come back from the socket as an internal exception.
    bool isNumber = false;
    const int port = C.Port.trimmed().toInt(&isNumber, 10);
    if (C.SerialPort.isEmpty() && (!isNumber || port < 1 || port > 65535)) {
        C.Notifier.ShowMessage(
            QStringLiteral("Неверный порт ЭККА (настройка Port): \"%1\". Нужно число от 1 до 65535.").arg(C.Port));
        return false;
    }
    // No address is no guess: nothing is sent to an address nobody gave.
    if (C.SerialPort.isEmpty() && C.IPAdress.trimmed().isEmpty()) {
        C.Notifier.ShowError(QStringLiteral("Адрес ЭККА не указан: выберите ЭККА в списке (кнопка \"Список ЭККА...\") "
                                            "или введите его IP-адрес и порт."));
        return false;
    }
    C.UpdateStatus(QStringLiteral("Подключение к ЭККА..."), -1);
    C.LastError =
        C.SerialPort.isEmpty() ? C.Ecr->Connect(C.IPAdress, C.Port) : C.Ecr->ConnectSerial(C.SerialPort, C.SerialSpeed);
    // A port that cannot be opened is named, with what to do about it.
    const QString portError = C.LastError != 0 ? C.Ecr->SerialPortError() : QString();
    bool ok = C.LastError == 0;
    if (!ok && C.SerialPort.isEmpty() && C.Ecr->ConnectRefused())
        // The code stays a connect timeout; the text says what the user can check.
        C.Notifier.ShowError(QStringLiteral("ЭККА не отвечает на %1:%2. Проверьте адрес, порт и что ЭККА включён.")
                                 .arg(C.IPAdress, C.Port));
    else if (!ok && C.SerialPort.isEmpty() && C.LastError == ecrerr::erBadHostName)
        // The code stays; the text names the setting that holds the address and how it should look.
        C.Notifier.ShowError(QStringLiteral("Некорректное доменное имя ЭККА \"%1\" (настройка IP). Укажите IP-адрес "
                                            "ЭККА вида 192.168.1.5 или имя компьютера, которое знает сеть.")
                                 .arg(C.IPAdress));
    else
        ok = CheckLastError(QString(), portError.isEmpty());
    if (!portError.isEmpty())
        C.Notifier.ShowError(C.Ecr->GetErrorMessage(C.LastError, -1, QString()) + QLatin1Char('\n') + portError);
    if (ok) {
        C.CashSerial.clear();
        C.LastError = C.Ecr->GetSerial(C.CashSerial);
        C.SerialAnswer = C.Ecr->LastDataStr();
        if (C.LastError == ecrerr::erBadAnswer && C.SerialPort.isEmpty()) {
            // Something answers at the address, but not as a register does (a web server, a
            // printer): the owner is told so, the bytes it sent go to the log.
            const QString where = C.IPAdress.trimmed() + QLatin1Char(':') + C.Port.trimmed();
            C.LogMessage(QStringLiteral("%1: %2").arg(where, ErrorMessage(C.LastError)));
            C.Notifier.ShowError(
                QStringLiteral("По адресу %1 отвечает не ЭККА. Проверьте IP-адрес и порт ЭККА.").arg(where));
            ok = false;
        } else {
            ok = CheckLastError();
        }
        // The articles are those of the register that answered, whatever was known of it before.
        if (ok && SerialHasRightForm(C.CashSerialText()))
            C.ArticleRegister.Serial = C.CashSerialText();
        if (ok)
            C.LastConnectedSerial = C.CashSerialText();
    }
    // A failed serial query leaves the connection open; the caller's Disconnect closes it.
    C.UpdateStatus(QString(), -1);
    return ok;
}

bool TServiceConnection::Disconnect() {
    C.Ecr->Disconnect();
    C.CashSerial.clear();
    C.SerialAnswer.clear();
    return true;
}

bool TServiceConnection::CheckConnect() {
    QByteArray serial;
    C.LastError = C.Ecr->GetSerial(serial);
    if (!CheckLastError())
        return false;
    if (!SerialHasRightForm(win1251::Decode(serial))) {
        C.Notifier.ShowError(WrongSerialMessage(win1251::Decode(C.Ecr->LastDataStr())));
        return false;
    }
    C.Notifier.ShowMessage(QStringLiteral("ЭККА на связи: ") + win1251::Decode(serial));
    return true;
}

bool TServiceConnection::SendCommand(uint8_t Cmd, const QByteArray& Data, QByteArray& A) {
    A.clear();
    C.LastError = C.Ecr->SendCommand(Cmd, Data, A, true);
    return CheckLastError();
}

QStringList TServiceConnection::FindEcr() {
    return {};
}

QString TServiceConnection::GetLastDBCashSerial() {
    TOperation op(C, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    // Rows filed under a serial number of another form ("#ERROR#") belong to no one register.
    q.ExecuteSQL(QStringLiteral("select serial from journal where id = (select max(id) from journal where "
                                "serial is null or serial = '' or char_length(serial) = 10)"));
    if (q.Eof())
        return QString();
    TMyField& serial = q.FieldByName(QStringLiteral("Serial"));
    return serial.IsNull() ? QString() : serial.AsString();
}
