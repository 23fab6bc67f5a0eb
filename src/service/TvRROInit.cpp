// The exchange service's core: the register connection, the checking and showing of register
// results, status and log, and the working slots every operation uses.
#include "TvRROInit.h"

#include "EcrErrors.h"
#include "Notifier.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "Talvora25Ecr.h"
#include "VekLogFile.h"
#include "Win1251.h"

#include <cmath>
#include <exception>

void AdoptUnkeyedArticles(const TDatabaseAddress& Database, const QString& Serial) {
    const std::unique_ptr<TMyDB> db = OpenConnection(Database);
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("update ARTICLES a set a.SERIAL = ? where (a.SERIAL is null or trim(a.SERIAL) = '') "
                                "and not exists (select 1 from ARTICLES b where b.SERIAL = ? and b.CODE = a.CODE)"),
                 {Serial, Serial});
}

QString UnknownArticleSerialMessage(const QString& Name) {
    const QString who = Name.isEmpty() ? QStringLiteral("ЭККА") : QStringLiteral("ЭККА \"%1\"").arg(Name);
    return QStringLiteral("Товары хранятся отдельно для каждого ЭККА по его серийному номеру, а серийный номер %1 ещё "
                          "не известен. Проверьте связь с ним или прочитайте его товары.")
        .arg(who);
}

void ShowOperationDone(INotifier& Notifier) {
    Notifier.ShowMessage(QStringLiteral("Операция завершена."));
}

bool SerialHasRightForm(const QString& Serial) {
    return Serial.size() == 10;
}

QString WrongSerialMessage(const QString& Shown) {
    return QStringLiteral("ЭККА вернул серийный номер неверного вида: \"%1\" (нужно 10 символов)").arg(Shown);
}

TTvRROInit::TTvRROInit(INotifier& Notifier) : FNotifier(Notifier), FEcr(std::make_unique<TTalvora25Ecr>()) {
    FEcr->SetAutoOpenSet(true);
    FEcr->StartInternalMessageLoop();
    FCashSerial.clear();
    FFilterDataBySerial = false;
    FLogStatusMessages = false;
}

TTvRROInit::~TTvRROInit() {
    FEcr.reset();
}

bool TTvRROInit::Connected() const {
    return FEcr->Connected();
}

QString TTvRROInit::CashSerialText() const {
    return win1251::Decode(FCashSerial);
}

bool TTvRROInit::CheckError(int32_t ErrCode, const QString& Prefix, bool Show) {
    if (ErrCode != 0 && Show)
        FNotifier.ShowError(Prefix + ErrorMessage(ErrCode));
    return ErrCode == 0;
}

QString TTvRROInit::ErrorMessage(int32_t ErrCode) const {
    // The last exchange's own header error and code give the reason; without them a register
    // error would read "Ошибка ЭККА: " with nothing after it.
    return FEcr->GetLastErrorMessage(ErrCode);
}

bool TTvRROInit::LinkFailed(int32_t ErrCode) const {
    if (ErrCode == ecrerr::erOK)
        return false;
    return ErrCode == ecrerr::erTimeout || ErrCode == ecrerr::erNotConnected || ErrCode == ecrerr::erBadAnswer ||
           FEcr->LinkLost();
}

bool TTvRROInit::CheckLastError(const QString& Prefix, bool Show) {
    return CheckError(FLastError, Prefix, Show);
}

void TTvRROInit::LogMessage(const QString& S) {
    if (FLogFile)
        FLogFile->AddToConsole(S);
}

void TTvRROInit::UpdateStatus(const QString& SText, int32_t Percent) {
    if (!SText.isEmpty()) {
        // Never while a guard unwinds: only an operation that is going on stops here.
        if (FStopFlag.Requested() && std::uncaught_exceptions() == 0)
            throw ECancelled(FLastStep, FLastPercent);
        FLastStep = SText;
        FLastPercent = Percent;
    }
    FNotifier.Status(SText, Percent);
    if (FStatusUpdateProc)
        FStatusUpdateProc(SText, Percent);
    if (FLogStatusMessages)
        LogMessage(SText);
}

bool TTvRROInit::Connect() {
    // A TCP port that is no port would only come back from the socket as an internal exception.
    bool isNumber = false;
    const int port = FPort.trimmed().toInt(&isNumber, 10);
    if (FSerialPort.isEmpty() && (!isNumber || port < 1 || port > 65535)) {
        FNotifier.ShowMessage(
            QStringLiteral("Неверный порт ЭККА (настройка Port): \"%1\". Нужно число от 1 до 65535.").arg(FPort));
        return false;
    }
    UpdateStatus(QStringLiteral("Подключение к ЭККА..."), -1);
    FLastError =
        FSerialPort.isEmpty() ? FEcr->Connect(FIPAdress, FPort) : FEcr->ConnectSerial(FSerialPort, FSerialSpeed);
    // A port that cannot be opened is named, with what to do about it.
    const QString portError = FLastError != 0 ? FEcr->SerialPortError() : QString();
    bool ok = FLastError == 0;
    if (!ok && FSerialPort.isEmpty() && FEcr->ConnectRefused())
        // The code stays a connect timeout; the text says what the user can check.
        FNotifier.ShowError(QStringLiteral("ЭККА не отвечает на %1:%2. Проверьте адрес, порт и что ЭККА включён.")
                                .arg(FIPAdress, FPort));
    else if (!ok && FSerialPort.isEmpty() && FLastError == ecrerr::erBadHostName)
        // The code stays; the text names the setting that holds the address and how it should look.
        FNotifier.ShowError(QStringLiteral("Некорректное доменное имя ЭККА \"%1\" (настройка IP). Укажите IP-адрес "
                                           "ЭККА вида 192.168.1.5 или имя компьютера, которое знает сеть.")
                                .arg(FIPAdress));
    else
        ok = CheckLastError(QString(), portError.isEmpty());
    if (!portError.isEmpty())
        FNotifier.ShowError(FEcr->GetErrorMessage(FLastError, -1, QString()) + QLatin1Char('\n') + portError);
    if (ok) {
        FCashSerial.clear();
        FLastError = FEcr->GetSerial(FCashSerial);
        FSerialAnswer = FEcr->LastDataStr();
        ok = CheckLastError();
        // The articles are those of the register that answered, whatever was known of it before.
        if (ok && SerialHasRightForm(CashSerialText()))
            FArticleRegister.Serial = CashSerialText();
        if (ok)
            FLastConnectedSerial = CashSerialText();
    }
    // A failed serial query leaves the connection open; the caller's Disconnect closes it.
    UpdateStatus(QString(), -1);
    return ok;
}

bool TTvRROInit::Disconnect() {
    FEcr->Disconnect();
    FCashSerial.clear();
    FSerialAnswer.clear();
    return true;
}

bool TTvRROInit::CheckConnect() {
    QByteArray serial;
    FLastError = FEcr->GetSerial(serial);
    if (!CheckLastError())
        return false;
    if (!SerialHasRightForm(win1251::Decode(serial))) {
        FNotifier.ShowError(WrongSerialMessage(win1251::Decode(FEcr->LastDataStr())));
        return false;
    }
    FNotifier.ShowMessage(QStringLiteral("ЭККА на связи: ") + win1251::Decode(serial));
    return true;
}

bool TTvRROInit::CheckSerialForm() {
    // No register connected: the rows kept without a serial number are the ones meant.
    if (FCashSerial.isEmpty() || SerialHasRightForm(CashSerialText()))
        return true;
    // The register's own answer says more than the mark the register object put in its place.
    const QString shown = FCashSerial == "#ERROR#" ? win1251::Decode(FSerialAnswer) : CashSerialText();
    FNotifier.ShowError(WrongSerialMessage(shown));
    return false;
}

bool TTvRROInit::SerialFilterUsable() {
    if (!FFilterDataBySerial)
        return true;
    if (!CheckSerialForm())
        return false;
    const QString& serial = FArticleRegister.Serial;
    if (serial.isEmpty()) {
        FNotifier.ShowError(UnknownArticleSerialMessage(FArticleRegister.Name));
        return false;
    }
    if (FArticleRegister.First && FAdoptedFor != serial) {
        AdoptUnkeyedArticles(FDatabase, serial);
        FAdoptedFor = serial;
    }
    return true;
}

std::optional<QString> TTvRROInit::ArticleSerialFilter() const {
    return FFilterDataBySerial ? std::optional<QString>(StoredText(FArticleRegister.Serial)) : std::nullopt;
}

bool TTvRROInit::SendCommand(uint8_t Cmd, const QByteArray& Data, QByteArray& A) {
    A.clear();
    FLastError = FEcr->SendCommand(Cmd, Data, A, true);
    return CheckLastError();
}

QStringList TTvRROInit::FindEcr() {
    return {};
}

QString TTvRROInit::GetLastDBCashSerial() {
    TOperation op(*this, false);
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

// --- Working slots ---

TTvRROInit::TOperation::TOperation(TTvRROInit& Service, bool ClearStatus)
    : FService(Service), FClearStatus(ClearStatus) {
    // Whatever an earlier operation might have left is not this operation's.
    FService.FLastStep.clear();
    FService.FLastPercent = -1;
    FService.FSQL.reset();
    FService.FTable.reset();
    FService.FDB.reset();
}

TTvRROInit::TOperation::~TOperation() {
    FService.FSQL.reset();
    FService.FTable.reset();
    FService.FDB.reset();
    if (FClearStatus) {
        // An empty status is no stopping point; whatever a front end raises while clearing it
        // must not leave a destructor.
        try {
            FService.UpdateStatus(QString(), -1);
        } catch (...) {
        }
    }
}

TMyDB& TTvRROInit::TOperation::OpenDB() {
    FService.FSQL.reset();
    FService.FTable.reset();
    FService.FDB = OpenConnection(FService.FDatabase);
    return *FService.FDB;
}

TMyQuery& TTvRROInit::TOperation::NewQuery() {
    if (!FService.FDB)
        OpenDB();
    FService.FSQL = std::make_unique<TMyQuery>(FService.FDB.get());
    return *FService.FSQL;
}

TMyTable& TTvRROInit::TOperation::NewTable(const QString& TableName) {
    if (!FService.FDB)
        OpenDB();
    FService.FTable = std::make_unique<TMyTable>(FService.FDB.get(), TableName);
    return *FService.FTable;
}

TMyTable& TTvRROInit::TOperation::OpenArticles() {
    TMyTable& t = NewTable(QStringLiteral("ARTICLES"));
    if (const std::optional<QString> serial = FService.ArticleSerialFilter())
        t.UseFieldCondition(QStringLiteral("SERIAL"), *serial);
    SetSpecificOption(*t.TableObject(), QStringLiteral("FetchAll"), QStringLiteral("True"));
    t.Open();
    return t;
}

int32_t TTvRROInit::TOperation::Percent(int64_t Done, int64_t Total) {
    if (Total <= 0)
        return 0;
    return static_cast<int32_t>(std::trunc(static_cast<double>(Done) / static_cast<double>(Total) * 100.0));
}
