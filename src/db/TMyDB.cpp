// A connection to the program's Firebird database.
#include "TMyDB.h"

#include "CancelOnStop.h"
#include "FirebirdEnvironment.h"
#include "ScopeGuard.h"
#include "TDataSetBase.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <ibase.h>

namespace {

// Fallback credentials the first constructor uses when the given login or password is empty.
const QString kDefaultLogin = QStringLiteral("SYSDBA");
const QString kDefaultPassword = QStringLiteral("sqlpwd741");

// Accepts a letter followed by letters, digits, "_" or "$", 1 to 63 characters in all. For example
// "ARTICLES" passes, while "1X" or "A B" fail. Names are checked this way before they are looked
// up or spliced into statement text.
bool IsPlainIdentifier(const QString& Name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    return re.match(Name).hasMatch();
}

} // namespace

// Each call gives a fresh name in Qt's connection registry ("tz_db_1", "tz_db_2", …). The atomic
// counter keeps names distinct when several threads open attachments at once.
QString NewConnectionName() {
    static std::atomic<quint64> counter{0};
    return QStringLiteral("tz_db_%1").arg(++counter);
}

// Registers a QIBASE connection under a fresh name, configures it, creates the default transaction
// and then attaches, so a constructed object is connected.
TMyDB::TMyDB(const QString& Server, const QString& DBName, const QString& Login, const QString& Pass)
    : FDBServer(Server), FDBname(DBName), FLogin(Login.isEmpty() ? kDefaultLogin : Login),
      FPassword(Pass.isEmpty() ? kDefaultPassword : Pass), FConnectionName(NewConnectionName()) {
    FDB = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), FConnectionName);
    Configure(FDB);
    FDefaultTransaction = std::make_unique<TTransactionContext>(this, true);
    // If Open throws, this undoes the steps in reverse. The default transaction goes first, then
    // this object's copy of the handle, so that removeDatabase finds no copy held here. Dismiss
    // keeps everything once Open succeeds.
    TScopeGuard undo([this] {
        FDefaultTransaction.reset();
        FDB = QSqlDatabase();
        QSqlDatabase::removeDatabase(FConnectionName);
    });
    Open();
    undo.Dismiss();
}

// Wraps an already configured connection without opening it. A port is appended as "/port" to
// match the form Configure parses: host "srv" with port 3051 gives "srv/3051".
TMyDB::TMyDB(const QSqlDatabase& DBObj)
    : FDB(DBObj), FDBServer(DBObj.hostName()), FDBname(DBObj.databaseName()), FLogin(DBObj.userName()),
      FPassword(DBObj.password()), FConnectionName(DBObj.connectionName()) {
    if (DBObj.port() > 0)
        FDBServer += QLatin1Char('/') + QString::number(DBObj.port());
    FDefaultTransaction = std::make_unique<TTransactionContext>(this, true);
}

// Each loop walks a copy of its registry, so entries may be removed while views close and
// transactions are released. The default transaction is skipped because the unique_ptr owns it and
// resets it below.
TMyDB::~TMyDB() {
    // Tables and statements are freed before their connection; whatever is left is closed here.
    for (TDataSetBase* d : std::vector<TDataSetBase*>(FDataSets))
        d->Close();
    for (TTransactionContext* t : std::vector<TTransactionContext*>(FTransactions))
        if (t != FDefaultTransaction.get())
            t->Release();
    FDefaultTransaction.reset();
    ForgetAttachment(FConnectionName);
    if (FDB.isOpen())
        FDB.close();
    // Drops this object's handle before removeDatabase, because Qt keeps a connection registered
    // while copies of it are still alive.
    FDB = QSqlDatabase();
    QSqlDatabase::removeDatabase(FConnectionName);
}

// FDBServer is either "host" or "host/port". For example, "srv/3051" sets host "srv" and port
// 3051. A non-numeric port becomes 0 through toInt. A blank server leaves the host unset.
void TMyDB::Configure(QSqlDatabase& Db) const {
    Db.setDatabaseName(FDBname);
    Db.setUserName(FLogin);
    Db.setPassword(FPassword);
    const QString server = FDBServer.trimmed();
    if (server.isEmpty())
        return;
    const int slash = server.indexOf(QLatin1Char('/'));
    if (slash < 0) {
        Db.setHostName(server);
    } else {
        Db.setHostName(server.left(slash));
        Db.setPort(server.mid(slash + 1).toInt());
    }
}

QString TMyDB::Location() const {
    if (IsEmbedded())
        return QStringLiteral("\"%1\"").arg(FDBname);
    return QStringLiteral("\"%1\" на сервере %2").arg(FDBname, FDBServer);
}

// For a local file, existence and read/write access are checked before the engine is asked. The
// engine's failure is then sorted into a busy file (local only), an unreachable server (remote
// only), or a general error that carries the engine's detail.
void TMyDB::OpenAttachment(QSqlDatabase& Db) const {
    if (IsEmbedded()) {
        const QFileInfo file(FDBname);
        if (!file.exists())
            throw EDatabaseError(QStringLiteral("Файл базы данных %1 не найден").arg(Location()));
        if (!file.isReadable() || !file.isWritable())
            throw EDatabaseError(
                QStringLiteral("Нет доступа к файлу базы данных %1 (чтение и запись)").arg(Location()));
    }
    PrepareFirebirdEnvironment();
    if (Db.open())
        return;
    const QString detail = EngineMessage(Db.lastError());
    if (IsEmbedded() && IsDatabaseInUse(detail))
        throw EDatabaseError(EDatabaseError::TKind::Busy,
                             QStringLiteral("Файл базы данных %1 занят другой программой (например, открытым окном "
                                            "Talvora Zevo): закройте её или укажите в настройках сервер базы данных "
                                            "(DBServer)")
                                 .arg(Location()),
                             detail);
    // The engine's English words about sockets would not help; the user is told which settings
    // name the server and what to check.
    if (!IsEmbedded() && IsServerUnreachable(detail))
        throw EDatabaseError(QStringLiteral("Сервер базы данных %1 не отвечает (настройки DBServer и DBPort в файле "
                                            "настроек). Проверьте, что адрес и порт сервера указаны верно, что сервер "
                                            "Firebird запущен и что сеть и сетевой экран пропускают соединение.")
                                 .arg(FDBServer));
    throw EDatabaseError(QStringLiteral("Не удалось открыть базу данных %1").arg(Location()), detail);
}

// The handle is stored only when the variant's size matches isc_db_handle. Otherwise nothing is
// recorded, and CancelRunningStatements cannot reach this attachment. It is recorded both in the
// shared registry and in FHandles, keyed by connection name.
void TMyDB::RememberAttachment(const QSqlDatabase& Db) {
    const QVariant handle = Db.driver() ? Db.driver()->handle() : QVariant();
    // Qt's Firebird driver gives the engine's attachment handle (isc_db_handle).
    if (!handle.isValid() || handle.metaType().sizeOf() != static_cast<qsizetype>(sizeof(isc_db_handle)))
        return;
    const isc_db_handle engineHandle = *static_cast<const isc_db_handle*>(handle.constData());
    attachments::Remember(Db.connectionName(), engineHandle);
    const std::lock_guard<std::mutex> lock(FHandlesLock);
    FHandles.insert(Db.connectionName(), engineHandle);
}

void TMyDB::ForgetAttachment(const QString& ConnectionName) {
    attachments::Forget(ConnectionName);
    const std::lock_guard<std::mutex> lock(FHandlesLock);
    FHandles.remove(ConnectionName);
}

// Under the same lock that Remember and Forget take, asks the engine to cancel the running
// operation on every recorded attachment. The status is ignored, so an attachment with nothing
// running does not stop the loop.
void TMyDB::CancelRunningStatements() {
    const std::lock_guard<std::mutex> lock(FHandlesLock);
    for (isc_db_handle handle : std::as_const(FHandles)) {
        ISC_STATUS_ARRAY status{};
        fb_cancel_operation(status, &handle, fb_cancel_raise);
    }
}

// Does nothing on an open connection. After attaching, it reads the character set of
// ARTICLES.NAME, where 0 is Firebird's NONE. If that query fails or finds no such column, the
// check passes and the connection stays open.
void TMyDB::Open() {
    if (FDB.isOpen())
        return;
    OpenAttachment(FDB);
    RememberAttachment(FDB);
    // A file made by the old program keeps single-byte text the UTF-8 exchange would garble.
    QSqlQuery q(FDB);
    if (q.exec(QStringLiteral("select f.RDB$CHARACTER_SET_ID from RDB$RELATION_FIELDS r join RDB$FIELDS f on "
                              "f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE where r.RDB$RELATION_NAME = 'ARTICLES' and "
                              "r.RDB$FIELD_NAME = 'NAME'")) &&
        q.next() && !q.value(0).isNull() && q.value(0).toInt() == 0) {
        // The query is finished and released before close, so no statement is still active on the
        // connection when it is closed.
        q.finish();
        q = QSqlQuery();
        FDB.close();
        // Without a server the start-up converts such a file itself; through a server only the
        // machine that holds the file can.
        throw EDatabaseError(QStringLiteral("База данных %1 хранит текст в однобайтовой кодировке прежней программы; "
                                            "её нужно преобразовать: на компьютере, где лежит файл, выполните "
                                            "talvora-zevo-cli convert-database \"%2\"")
                                 .arg(Location(), FDBname));
    }
}

// Views are closed first so none keeps a cursor. Then the default transaction's uncommitted work
// is rolled back. Other registered transactions are left as they are.
void TMyDB::Close() {
    CloseDataSets();
    if (FDefaultTransaction && FDefaultTransaction->Active())
        FDefaultTransaction->Rollback();
    ForgetAttachment(FConnectionName);
    FDB.close();
}

QSqlDatabase TMyDB::DBObject() const {
    return FDB;
}

bool TMyDB::Connected() const {
    return FDB.isOpen();
}

// A second attachment with the same settings under a fresh name, returned to the caller. If
// opening fails, the guard removes the name from Qt's registry.
QSqlDatabase TMyDB::NewAttachment() {
    const QString name = NewConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), name);
    Configure(db);
    TScopeGuard undo([&] {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    });
    OpenAttachment(db);
    RememberAttachment(db);
    undo.Dismiss();
    return db;
}

// The name is validated (and cached) before it is spliced into the text. gen_id(Name, 1) advances
// the generator by one and returns the new value. The result is -1 if no row comes back.
qint64 TMyDB::GetGeneratorValueSQL(const QString& GenName) {
    CheckGeneratorName(GenName);
    QSqlQuery q(FDB);
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("select gen_id(") + GenName + QStringLiteral(", ") + QStringLiteral("1") +
                        QStringLiteral(") from RDB$DATABASE");
    if (!q.exec(sql))
        throw EDatabaseError(QStringLiteral("Ошибка чтения генератора %1 в базе данных %2").arg(GenName, Location()),
                             EngineMessage(q.lastError()));
    qint64 result = -1;
    if (q.next())
        result = q.value(0).toLongLong();
    return result;
}

// Valid indexes run from 0 to TransactionCount() - 1. Anything else throws instead of reading out
// of range.
TTransactionContext* TMyDB::GetTransaction(int Index) const {
    if (Index < 0 || Index >= TransactionCount())
        throw EDatabaseError(QStringLiteral("Нет транзакции с номером %1").arg(Index));
    return FTransactions[static_cast<size_t>(Index)];
}

// Commits, rather than rolls back, every active registered transaction, walking a copy of the
// list.
void TMyDB::ForceCloseTransactions() {
    for (TTransactionContext* t : std::vector<TTransactionContext*>(FTransactions))
        if (t->Active())
            t->Commit();
}

void TMyDB::CloseDataSets() {
    for (TDataSetBase* d : std::vector<TDataSetBase*>(FDataSets))
        d->Close();
}

void TMyDB::DefaultTransactionCommit() {
    if (FDefaultTransaction->Active())
        FDefaultTransaction->Commit();
}

// Identifies the object by its address in upper-case hex, followed by server and database name.
QString TMyDB::Description() const {
    return QStringLiteral("%1: [%2]: %3, %4")
        .arg(QStringLiteral("TMyDB"), QString::number(reinterpret_cast<quintptr>(this), 16).toUpper(), FDBServer,
             FDBname);
}

// Runs Sql with Arg as its single bound value and collects the first column. Values are trimmed
// because system-table names come back padded with spaces.
QSet<QString> TMyDB::Names(const QString& Sql, const QString& Arg) {
    QSet<QString> out;
    QSqlQuery q(FDB);
    q.setForwardOnly(true);
    q.prepare(Sql);
    q.addBindValue(Arg);
    if (!q.exec())
        throw EDatabaseError(QStringLiteral("Ошибка чтения описания базы данных %1").arg(Location()),
                             EngineMessage(q.lastError()));
    while (q.next())
        out.insert(q.value(0).toString().trimmed());
    return out;
}

// Cache keys carry a "T:", "C:" or "G:" prefix so tables, columns and generators of the same name
// stay apart. Only names that were found are cached, so a missing table is queried again on every
// call.
void TMyDB::CheckTableName(const QString& Table) {
    const QString key = QStringLiteral("T:") + Table.toUpper();
    if (FKnownNames.contains(key))
        return;
    if (!IsPlainIdentifier(Table) ||
        Names(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME = ?"),
              Table.toUpper())
            .isEmpty())
        throw EDatabaseError(QStringLiteral("В базе данных %1 нет таблицы \"%2\"").arg(Location(), Table));
    FKnownNames.insert(key, true);
}

// With an empty table name, the column passes if any table has a column of that name. ("articles",
// "name") is cached as "C:ARTICLES.NAME".
void TMyDB::CheckColumnName(const QString& Table, const QString& Column) {
    const QString key = QStringLiteral("C:") + Table.toUpper() + QLatin1Char('.') + Column.toUpper();
    if (FKnownNames.contains(key))
        return;
    bool found = IsPlainIdentifier(Column);
    if (found && !Table.isEmpty()) {
        CheckTableName(Table);
        found = Names(QStringLiteral("select RDB$FIELD_NAME from RDB$RELATION_FIELDS where RDB$RELATION_NAME = ?"),
                      Table.toUpper())
                    .contains(Column.toUpper());
    } else if (found) {
        found =
            !Names(QStringLiteral("select first 1 RDB$FIELD_NAME from RDB$RELATION_FIELDS where RDB$FIELD_NAME = ?"),
                   Column.toUpper())
                 .isEmpty();
    }
    if (!found)
        throw EDatabaseError(QStringLiteral("В базе данных %1 нет поля \"%2\"").arg(Location(), Column));
    FKnownNames.insert(key, true);
}

// Same scheme as CheckTableName, against RDB$GENERATORS, with the "G:" cache prefix.
void TMyDB::CheckGeneratorName(const QString& GenName) {
    const QString key = QStringLiteral("G:") + GenName.toUpper();
    if (FKnownNames.contains(key))
        return;
    if (!IsPlainIdentifier(GenName) ||
        Names(QStringLiteral("select RDB$GENERATOR_NAME from RDB$GENERATORS where RDB$GENERATOR_NAME = ?"),
              GenName.toUpper())
            .isEmpty())
        throw EDatabaseError(QStringLiteral("В базе данных %1 нет генератора \"%2\"").arg(Location(), GenName));
    FKnownNames.insert(key, true);
}

// Appends without checking for duplicates; UnregisterTransaction's erase removes every occurrence.
void TMyDB::RegisterTransaction(TTransactionContext* T) {
    FTransactions.push_back(T);
}

void TMyDB::UnregisterTransaction(TTransactionContext* T) {
    std::erase(FTransactions, T);
}

void TMyDB::RegisterDataSet(TDataSetBase* D) {
    FDataSets.push_back(D);
}

void TMyDB::UnregisterDataSet(TDataSetBase* D) {
    std::erase(FDataSets, D);
}

TDatabaseAddress TDatabaseAddress::Of(const TDBConnectionSettings& Settings, const QString& Name) {
    return TDatabaseAddress{Settings.ServerName(), Name, Settings.User, Settings.Password};
}

// "localhost:C:/data/base.fdb" becomes "C:/data/base.fdb" (the 9 characters of "localhost", then
// the colon), while Address.Server is passed on unchanged.
std::unique_ptr<TMyDB> OpenConnection(const TDatabaseAddress& Address) {
    QString name = Address.Name;
    // A name written as "localhost:<path>" means the local file itself.
    if (name.startsWith(QLatin1String("localhost"))) {
        name.remove(0, 9);
        if (name.startsWith(QLatin1Char(':')))
            name.remove(0, 1);
    }
    return std::make_unique<TMyDB>(Address.Server, name, Address.User, Address.Password);
}
