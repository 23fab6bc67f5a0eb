// A connection to the program's Firebird database, embedded or on a server, and the process-wide
// defaults that connections are made from.
#pragma once

#include "EDatabaseError.h"
#include "TDBConnectionSettings.h"
#include "TTransactionContext.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <memory>
#include <mutex>
#include <vector>

class TDataSetBase;

class TMyDB {
public:
    // Opens the connection at once; an empty Login or Pass becomes the default user or password.
    // Server empty: the embedded engine opens the file DBName; otherwise "host" or "host/port".
    TMyDB(const QString& Server, const QString& DBName, const QString& Login, const QString& Pass);
    // Takes over a connection made elsewhere (it is removed when this object is freed).
    explicit TMyDB(const QSqlDatabase& DBObj);
    virtual ~TMyDB();
    TMyDB(const TMyDB&) = delete;
    TMyDB& operator=(const TMyDB&) = delete;

    void Open();
    void Close();
    qint64 GetGeneratorValue(const QString& GenName) { return GetGeneratorValueSQL(GenName); }
    // The next value of a generator (each call advances it by one); -1 when no row comes back.
    qint64 GetGeneratorValueSQL(const QString& GenName);
    TTransactionContext* GetTransaction(int Index) const;
    // Commits every active transaction of the connection and of its table views and statements.
    void ForceCloseTransactions();
    // Closes every open table view and statement made on this connection.
    void CloseDataSets();
    void DefaultTransactionCommit();

    QSqlDatabase DBObject() const;
    TTransactionContext* DefaultTransaction() const { return FDefaultTransaction.get(); }
    TTransactionContext* DefaultUpdateTransaction() const { return FDefaultTransaction.get(); }
    bool Connected() const;
    int TransactionCount() const { return static_cast<int>(FTransactions.size()); }
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool Value) { FAutoCommit = Value; }
    QString Description() const;

    const QString& Server() const { return FDBServer; }
    const QString& DBName() const { return FDBname; }
    bool IsEmbedded() const { return FDBServer.trimmed().isEmpty(); }
    // Where the database is, for messages: the file, or the server and the file.
    QString Location() const;

    // Names used in statements built by the layer must exist in the database: these raise
    // EDatabaseError for a table, column or generator the schema does not have.
    void CheckTableName(const QString& Table);
    // Table empty: the column may belong to any table.
    void CheckColumnName(const QString& Table, const QString& Column);
    void CheckGeneratorName(const QString& GenName);

    // From any thread: the statement running on any attachment of this connection, a wait for
    // another program's lock included, ends at once with the engine's "operation was cancelled".
    // For a stop that cannot wait; what was committed stays.
    void CancelRunningStatements();

    // Layer internals: a new attachment with the same parameters, its handle forgotten when it is
    // given back, and the registries that ForceCloseTransactions and CloseDataSets walk.
    QSqlDatabase NewAttachment();
    void ForgetAttachment(const QString& ConnectionName);
    void RegisterTransaction(TTransactionContext* T);
    void UnregisterTransaction(TTransactionContext* T);
    void RegisterDataSet(TDataSetBase* D);
    void UnregisterDataSet(TDataSetBase* D);

private:
    void Configure(QSqlDatabase& Db) const;
    void RememberAttachment(const QSqlDatabase& Db);
    void OpenAttachment(QSqlDatabase& Db) const;
    QSet<QString> Names(const QString& Sql, const QString& Arg);

    QSqlDatabase FDB;
    QString FDBServer;
    QString FDBname;
    QString FLogin;
    QString FPassword;
    QString FConnectionName;
    bool FAutoCommit = true;
    std::vector<TTransactionContext*> FTransactions;
    std::vector<TDataSetBase*> FDataSets;
    std::unique_ptr<TTransactionContext> FDefaultTransaction;
    QHash<QString, bool> FKnownNames;
    // The engine's handle of each open attachment, by Qt connection name, for a cancel from
    // another thread.
    std::mutex FHandlesLock;
    QHash<QString, unsigned> FHandles;
};

// Where a connection goes: the database file (or a server's database name) and how the engine
// reaches it. The window and the command line fill it from the settings file and the database
// they chose, and hand it to whatever opens connections.
struct TDatabaseAddress {
    QString Server; // empty: the embedded engine opens the file itself; otherwise "host" or "host/port"
    QString Name;
    QString User = QStringLiteral("SYSDBA");
    QString Password = QStringLiteral("sqlpwd741"); // never logged or shown

    static TDatabaseAddress Of(const TDBConnectionSettings& Settings, const QString& Name);
};

// The one way to open a connection. A name written as "localhost:<path>" means the local file.
std::unique_ptr<TMyDB> OpenConnection(const TDatabaseAddress& Address);

// A process-unique name for a Qt SQL connection.
QString NewConnectionName();
