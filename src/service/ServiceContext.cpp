// The shared context of the exchange service: the register object, status and log, the serial
// number rules, and the database handles of one operation.
#include "ServiceContext.h"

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

TServiceContext::TServiceContext(INotifier& TheNotifier)
    : Notifier(TheNotifier), Ecr(std::make_unique<TTalvora25Ecr>()) {
    Ecr->SetAutoOpenSet(true);
    Ecr->StartInternalMessageLoop();
}

TServiceContext::~TServiceContext() = default;

QString TServiceContext::CashSerialText() const {
    return win1251::Decode(CashSerial);
}

void TServiceContext::LogMessage(const QString& S) {
    if (LogFile)
        LogFile->AddToConsole(S);
}

void TServiceContext::ForgetLastStep() {
    FLastStep.clear();
    FLastPercent = -1;
}

void TServiceContext::UpdateStatus(const QString& SText, int32_t Percent) {
    if (!SText.isEmpty()) {
        // Never while a guard unwinds: only an operation that is going on stops here.
        if (StopFlag.Requested() && std::uncaught_exceptions() == 0)
            throw ECancelled(FLastStep, FLastPercent);
        FLastStep = SText;
        FLastPercent = Percent;
    }
    Notifier.Status(SText, Percent);
    if (StatusProc)
        StatusProc(SText, Percent);
    if (LogStatusMessages)
        LogMessage(SText);
}

bool TServiceContext::CheckSerialForm() {
    // No register connected: the rows kept without a serial number are the ones meant.
    if (CashSerial.isEmpty() || SerialHasRightForm(CashSerialText()))
        return true;
    // The register's own answer says more than the mark the register object put in its place.
    const QString shown = CashSerial == "#ERROR#" ? win1251::Decode(SerialAnswer) : CashSerialText();
    Notifier.ShowError(WrongSerialMessage(shown));
    return false;
}

bool TServiceContext::SerialFilterUsable() {
    if (!FilterDataBySerial)
        return true;
    if (!CheckSerialForm())
        return false;
    const QString& serial = ArticleRegister.Serial;
    if (serial.isEmpty()) {
        Notifier.ShowError(UnknownArticleSerialMessage(ArticleRegister.Name));
        return false;
    }
    if (ArticleRegister.First && AdoptedFor != serial) {
        AdoptUnkeyedArticles(Database, serial);
        AdoptedFor = serial;
    }
    return true;
}

std::optional<QString> TServiceContext::ArticleSerialFilter() const {
    return FilterDataBySerial ? std::optional<QString>(StoredText(ArticleRegister.Serial)) : std::nullopt;
}

// --- The handles of one operation ---

TOperation::TOperation(TServiceContext& Context, bool ClearStatus) : FContext(Context), FClearStatus(ClearStatus) {
    FContext.ForgetLastStep();
}

TOperation::~TOperation() {
    FSQL.reset();
    FTable.reset();
    FDB.reset();
    if (FClearStatus) {
        // An empty status is no stopping point; whatever a front end raises while clearing it
        // must not leave a destructor.
        try {
            FContext.UpdateStatus(QString(), -1);
        } catch (...) {
        }
    }
}

TMyDB& TOperation::OpenDB() {
    FSQL.reset();
    FTable.reset();
    FDB = OpenConnection(FContext.Database);
    return *FDB;
}

TMyQuery& TOperation::NewQuery() {
    if (!FDB)
        OpenDB();
    FSQL = std::make_unique<TMyQuery>(FDB.get());
    return *FSQL;
}

TMyTable& TOperation::NewTable(const QString& TableName) {
    if (!FDB)
        OpenDB();
    FTable = std::make_unique<TMyTable>(FDB.get(), TableName);
    return *FTable;
}

int32_t TOperation::Percent(int64_t Done, int64_t Total) {
    if (Total <= 0)
        return 0;
    return static_cast<int32_t>(std::trunc(static_cast<double>(Done) / static_cast<double>(Total) * 100.0));
}
