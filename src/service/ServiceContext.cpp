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

QString AdoptUnkeyedArticles(const TDatabaseAddress& Database, const QString& FallbackSerial) {
    const std::unique_ptr<TMyDB> db = OpenConnection(Database);
    TMyQuery q(db.get());
    // Blank serial numbers compare equal to '' here, and the index finds them.
    q.ExecuteSQL(QStringLiteral("select first 1 1 from ARTICLES where SERIAL is null or SERIAL = ''"));
    if (q.Eof())
        return QString();
    // They are the rows of the register they were last read from or written to, with the deletions
    // noted for them. Where that was not noted (an earlier version kept them), the register whose
    // copy was stored last, else the list's first register, decided once and noted.
    q.ExecuteSQL(QStringLiteral("select first 1 SERIAL from ARTICLES_REGISTER_STATE where UNKEYED is not null "
                                "order by UNKEYED desc"));
    QString serial = q.Eof() ? QString() : q.FieldByName(QStringLiteral("SERIAL")).AsString();
    if (serial.isEmpty()) {
        q.ExecuteSQL(
            QStringLiteral("select first 1 SERIAL from ARTICLES_REGISTER where SERIAL <> '' order by STORED desc"));
        serial = q.Eof() ? QStringLiteral("*") : q.FieldByName(QStringLiteral("SERIAL")).AsString();
        q.ExecuteSQL(QStringLiteral("update or insert into ARTICLES_REGISTER_STATE (SERIAL, UNKEYED) values (?, "
                                    "current_timestamp) matching (SERIAL)"),
                     {serial});
    }
    if (serial == QLatin1String("*"))
        serial = FallbackSerial;
    if (!SerialHasRightForm(serial))
        return QString();
    q.ExecuteSQL(QStringLiteral("update ARTICLES a set a.SERIAL = ? where (a.SERIAL is null or a.SERIAL = '') "
                                "and not exists (select 1 from ARTICLES b where b.SERIAL = ? and b.CODE = a.CODE)"),
                 {serial, serial});
    q.ExecuteSQL(QStringLiteral("update ARTICLES_DELETED a set a.SERIAL = ? where a.SERIAL = '' and not exists "
                                "(select 1 from ARTICLES_DELETED b where b.SERIAL = ? and b.CODE = a.CODE)"),
                 {serial, serial});
    return serial;
}

bool ArticlesOfSeveralRegisters(const TDatabaseAddress& Database) {
    const std::unique_ptr<TMyDB> db = OpenConnection(Database);
    TMyQuery q(db.get());
    // Serial numbers of another form are no register's.
    q.ExecuteSQL(QStringLiteral("select first 1 SERIAL from ARTICLES where SERIAL > '' and char_length(SERIAL) = 10 "
                                "order by SERIAL"));
    if (q.Eof())
        return false;
    const QString first = q.FieldByName(QStringLiteral("SERIAL")).AsString();
    q.ExecuteSQL(QStringLiteral("select first 1 1 from ARTICLES where SERIAL > ? and char_length(SERIAL) = 10"),
                 {first});
    return !q.Eof();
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

void TServiceContext::CheckStop() const {
    if (StopFlag.Requested() && std::uncaught_exceptions() == 0)
        throw ECancelled(FLastStep, FLastPercent);
}

std::optional<ECancelled> TServiceContext::StopOf(const EDatabaseError& Error) const {
    if (Error.Kind() != EDatabaseError::TKind::Cancelled || !StopFlag.Requested())
        return std::nullopt;
    return ECancelled(FLastStep, FLastPercent);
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
    // The rows kept while the shop had one register find their register first.
    if (AdoptedFor != serial) {
        AdoptUnkeyedArticles(Database, ArticleRegister.First ? serial : QString());
        AdoptedFor = serial;
    }
    if (serial.isEmpty()) {
        Notifier.ShowError(UnknownArticleSerialMessage(ArticleRegister.Name));
        return false;
    }
    return true;
}

std::optional<QString> TServiceContext::ArticleSerialFilter() const {
    return FilterDataBySerial ? std::optional<QString>(StoredText(ArticleRegister.Serial)) : std::nullopt;
}

// --- The handles of one operation ---

TOperation::TOperation(TServiceContext& Context, bool ClearStatus)
    : FContext(Context), FClearStatus(ClearStatus), FCancelOnStop([&Context] { return Context.StopFlag.Requested(); }) {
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
