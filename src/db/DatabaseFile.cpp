// Creation and conversion of the program's database file.
#include "DatabaseFile.h"

#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "SchemaScript.h"
#include "TMyDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <ibase.h>
#include <sys/stat.h>

namespace {

// fb_interpret reads one message from the status vector into buf on each call and moves p past it,
// returning zero once none remain. The messages are joined with spaces, and a vector that holds no
// message gives an empty string.
QString StatusText(const ISC_STATUS* status) {
    QStringList parts;
    char buf[1024];
    const ISC_STATUS* p = status;
    while (fb_interpret(buf, sizeof(buf), &p))
        parts << QString::fromLocal8Bit(buf);
    return parts.join(QStringLiteral(" "));
}

// Wraps Value in single quotes and doubles any quote inside it, so a value a'b becomes 'a''b'
// within the CREATE DATABASE text.
QByteArray SqlText(const QByteArray& Value) {
    QByteArray v = Value;
    v.replace('\'', "''");
    return '\'' + v + '\'';
}

// Builds the connection string the engine is given for a server: "srv" and "/data/x.fdb" give
// "srv:/data/x.fdb". An empty server name leaves the path alone.
QString Target(const QString& Path, const TDBConnectionSettings& Settings) {
    const QString server = Settings.ServerName();
    return server.isEmpty() ? Path : server + QLatin1Char(':') + Path;
}

// Gives the location as it appears in error texts: in embedded mode only the quoted path, and
// otherwise the quoted path followed by the server name.
QString Where(const QString& Path, const TDBConnectionSettings& Settings) {
    if (Settings.Mode == TDBMode::dmEmbedded)
        return QStringLiteral("\"%1\"").arg(Path);
    return QStringLiteral("\"%1\" на сервере %2").arg(Path, Settings.ServerName());
}

// Runs every statement of the schema on a new attachment; throws with the failing statement.
void RunSchema(isc_db_handle& db, const QString& Location) {
    // Each statement runs in its own transaction and commits before the next one starts, so a
    // later statement sees what an earlier one made. The single status array holds the error of
    // whichever call failed.
    ISC_STATUS_ARRAY status{};
    for (const QString& statement : SplitSqlScript(SchemaScript())) {
        isc_tr_handle tr = 0;
        const QByteArray sql = statement.toUtf8();
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr) ||
            isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr) ||
            isc_commit_transaction(status, &tr)) {
            // The message is read before the rollback, which reports into its own array so that
            // status keeps the original error.
            const QString detail = StatusText(status);
            ISC_STATUS_ARRAY ignore{};
            // tr stays zero when isc_start_transaction failed, so only a transaction that was
            // actually started is rolled back.
            if (tr)
                isc_rollback_transaction(ignore, &tr);
            // The detail ends with the first line of the failing statement in brackets, for
            // example "[CREATE TABLE ARTICLES (]".
            throw EDatabaseError(QStringLiteral("Не удалось создать таблицы в базе данных %1").arg(Location),
                                 detail + QStringLiteral(" [") + statement.section(QLatin1Char('\n'), 0, 0) +
                                     QLatin1Char(']'));
        }
    }
}

// A Qt SQL attachment that the caller removes with Remove().
struct TRawConnection {
    // The name under which Qt registers this connection. Remove clears it, so a second Remove does
    // nothing.
    QString Name = NewConnectionName();
    QSqlDatabase Db;
    // The constructor either opens the connection or throws. Because a destructor does not run for
    // a constructor that throws, the constructor itself unregisters the connection before
    // throwing.
    TRawConnection(const QString& Path, const TDBConnectionSettings& Settings) {
        Db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), Name);
        Db.setDatabaseName(Path);
        Db.setUserName(Settings.User);
        Db.setPassword(Settings.Password);
        // Host and port are used only in server mode. A port of zero or less leaves the driver's
        // default in place.
        if (Settings.Mode == TDBMode::dmServer) {
            Db.setHostName(Settings.Server);
            if (Settings.Port > 0)
                Db.setPort(Settings.Port);
        }
        PrepareFirebirdEnvironment();
        if (!Db.open()) {
            // The engine message is taken before Remove, because Remove replaces Db with an empty
            // handle and its lastError goes with it.
            const QString detail = EngineMessage(Db.lastError());
            Remove();
            throw EDatabaseError(QStringLiteral("Не удалось открыть базу данных %1").arg(Where(Path, Settings)),
                                 detail);
        }
    }
    ~TRawConnection() { Remove(); }
    // Db is closed and reset to an empty handle before removeDatabase is called, because Qt warns
    // when a connection is removed while a handle still refers to it.
    void Remove() {
        if (Name.isEmpty())
            return;
        Db.close();
        Db = QSqlDatabase();
        QSqlDatabase::removeDatabase(Name);
        Name.clear();
    }
};

// The tables that are checked for old-program text and copied during a conversion, in this order.
const QStringList kTables = {QStringLiteral("ARTICLES"), QStringLiteral("JOURNAL"), QStringLiteral("JOURNALTEXT")};

// One column as read from the system catalog: its trimmed name, the field type code, the length,
// and the character set id, or -1 when the catalog holds null.
struct TColumn {
    QString Name;
    int Type = 0;
    int Length = 0;
    int CharSet = -1;
};

// Lists a table's columns in their stored position order. The catalog pads names with blanks, so
// names are trimmed. A table the file lacks gives an empty vector rather than an error.
std::vector<TColumn> Columns(QSqlDatabase& Db, const QString& Table) {
    QSqlQuery q(Db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("select r.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_LENGTH, f.RDB$CHARACTER_SET_ID "
                             "from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
                             "where r.RDB$RELATION_NAME = ? order by r.RDB$FIELD_POSITION"));
    q.addBindValue(Table);
    if (!q.exec())
        throw EDatabaseError(QStringLiteral("Не удалось прочитать описание таблицы %1").arg(Table),
                             EngineMessage(q.lastError()));
    std::vector<TColumn> out;
    while (q.next())
        out.push_back({q.value(0).toString().trimmed(), q.value(1).toInt(), q.value(2).toInt(),
                       q.value(3).isNull() ? -1 : q.value(3).toInt()});
    return out;
}

// The two field type codes that this file treats as text. SourceExpression also trims trailing
// blanks from type 14.
bool IsText(const TColumn& C) {
    return C.Type == 14 || C.Type == 37;
}

// Returns true at the first text column with character set id 0 in any table of kTables. A missing
// table adds nothing to the check.
bool HasLegacyText(QSqlDatabase& Db) {
    for (const QString& table : kTables)
        for (const TColumn& c : Columns(Db, table))
            if (IsText(c) && c.CharSet == 0)
                return true;
    return false;
}

// Double quotes make the engine take the name exactly as the catalog stores it.
QString Quoted(const QString& Name) {
    return QLatin1Char('"') + Name + QLatin1Char('"');
}

// Declared here because it is defined after TIdentityIndex but used by CopyTable.
QString SourceExpression(const TColumn& C);

// The target's columns decide the column list. A target column that the source lacks is not
// written, and a source column the target lacks is not read. The i-th select expression feeds the
// i-th insert name, so a target ID, SERIAL, NEWCOL against a source ID, SERIAL reads and writes ID
// and SERIAL only.
void CopyTable(QSqlDatabase& From, QSqlDatabase& To, const QString& Table) {
    const std::vector<TColumn> source = Columns(From, Table);
    const std::vector<TColumn> target = Columns(To, Table);
    QStringList select, names, marks;
    for (const TColumn& t : target) {
        const auto s = std::find_if(source.begin(), source.end(), [&](const TColumn& c) { return c.Name == t.Name; });
        if (s == source.end())
            continue;
        select << SourceExpression(*s);
        names << Quoted(t.Name);
        marks << QStringLiteral("?");
    }
    // With no shared column nothing is read or written, and the generator is left as it is.
    if (select.isEmpty())
        return;
    QSqlQuery read(From);
    read.setForwardOnly(true);
    if (!read.exec(QStringLiteral("SELECT %1 FROM %2").arg(select.join(QLatin1String(", ")), Table)))
        throw EDatabaseError(QStringLiteral("Не удалось прочитать таблицу %1 прежней базы данных").arg(Table),
                             EngineMessage(read.lastError()));
    QSqlQuery write(To);
    write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(Table, names.join(QLatin1String(", ")), marks.join(QLatin1String(", "))));
    // Each row is inserted inside the transaction the caller opened on To, and the first failing
    // row stops the copy by throwing.
    while (read.next()) {
        for (int i = 0; i < select.size(); ++i)
            write.bindValue(i, read.value(i));
        if (!write.exec())
            throw EDatabaseError(QStringLiteral("Не удалось перенести строку таблицы %1").arg(Table),
                                 EngineMessage(write.lastError()));
    }
    // Keys go on from the highest one copied.
    if (std::any_of(target.begin(), target.end(), [](const TColumn& c) { return c.Name == QLatin1String("ID"); })) {
        QSqlQuery max(To);
        // The generator GEN_<table>_ID is set to the largest copied ID, so a table whose top key
        // is 57 draws new keys after 57. An empty table gives a null MAX, which leaves the
        // generator untouched. The finish call releases the MAX result before the next statement
        // runs.
        if (max.exec(QStringLiteral("SELECT MAX(ID) FROM %1").arg(Table)) && max.next() && !max.value(0).isNull()) {
            const qint64 top = max.value(0).toLongLong();
            max.finish();
            QSqlQuery gen(To);
            if (!gen.exec(QStringLiteral("SET GENERATOR GEN_%1_ID TO %2").arg(Table).arg(top)))
                throw EDatabaseError(QStringLiteral("Не удалось установить генератор таблицы %1").arg(Table),
                                     EngineMessage(gen.lastError()));
        }
    }
}

// The identity of a row in each table, kept unique by the schema. A file of the old program may
// hold the same identity twice (the old program had no such index); such a file keeps its rows
// as they are, and the index becomes a plain one, so that nothing of the file is lost.
struct TIdentityIndex {
    QString Table;
    QString Name;
    QStringList Columns;
};

// Built once and shared. Every Name begins with "UQ", and MakeIndexPlain replaces those two
// letters.
const std::vector<TIdentityIndex>& IdentityIndexes() {
    static const std::vector<TIdentityIndex> indexes{
        {QStringLiteral("ARTICLES"),
         QStringLiteral("UQ_ARTICLES_SERIAL_CODE"),
         {QStringLiteral("SERIAL"), QStringLiteral("CODE")}},
        {QStringLiteral("JOURNAL"),
         QStringLiteral("UQ_JOURNAL_ROW"),
         {QStringLiteral("SERIAL"), QStringLiteral("SDATE"), QStringLiteral("RECNUM"), QStringLiteral("DOCNUM")}},
        {QStringLiteral("JOURNALTEXT"),
         QStringLiteral("UQ_JOURNALTEXT_ROW"),
         {QStringLiteral("SERIAL"), QStringLiteral("SDATE"), QStringLiteral("STRNUM"), QStringLiteral("DOCNUM")}},
    };
    return indexes;
}

// The source expression of a column as the copy reads it: text of the old program as Windows-1251.
QString SourceExpression(const TColumn& C) {
    QString expr = Quoted(C.Name);
    if (IsText(C) && C.CharSet == 0) {
        expr = QStringLiteral("CAST(%1 AS VARCHAR(%2) CHARACTER SET WIN1251)").arg(expr).arg(C.Length);
        if (C.Type == 14)
            expr = QStringLiteral("TRIM(TRAILING FROM %1)").arg(expr);
    }
    return expr;
}

// Identities the source holds more than once, one text per identity: its values and how many rows.
QStringList RepeatedIdentities(QSqlDatabase& From, const TIdentityIndex& Index) {
    // The check reads through the same SourceExpression as CopyTable, so rows are grouped by the
    // values the copy will write. Identity columns that the source lacks are left out of the
    // grouping, and when none are present the result is an empty list.
    const std::vector<TColumn> source = Columns(From, Index.Table);
    QStringList exprs;
    for (const QString& name : Index.Columns) {
        const auto s = std::find_if(source.begin(), source.end(), [&](const TColumn& c) { return c.Name == name; });
        if (s != source.end())
            exprs << SourceExpression(*s);
    }
    if (exprs.isEmpty())
        return {};
    const QString list = exprs.join(QLatin1String(", "));
    QSqlQuery q(From);
    q.setForwardOnly(true);
    // %1 stands for the same list three times: in the select, the grouping and the ordering. In
    // each result row the count follows the identity values, at index exprs.size().
    if (!q.exec(QStringLiteral("SELECT %1, COUNT(*) FROM %2 GROUP BY %1 HAVING COUNT(*) > 1 ORDER BY %1")
                    .arg(list, Index.Table)))
        throw EDatabaseError(
            QStringLiteral("Не удалось проверить повторы в таблице %1 прежней базы данных").arg(Index.Table),
            EngineMessage(q.lastError()));
    QStringList out;
    while (q.next()) {
        QStringList values;
        for (int i = 0; i < exprs.size(); ++i)
            values << (q.value(i).isNull() ? QStringLiteral("<пусто>") : q.value(i).toString());
        out << QStringLiteral("%1 = %2: строк %3")
                   .arg(Index.Columns.join(QLatin1String(", ")), values.join(QLatin1String(", ")))
                   .arg(q.value(exprs.size()).toLongLong());
    }
    return out;
}

// Replaces a unique identity index of the new file by a plain one over the same columns.
void MakeIndexPlain(QSqlDatabase& To, const TIdentityIndex& Index) {
    // UQ_JOURNAL_ROW becomes IX_JOURNAL_ROW. The unique index is dropped first, and the plain one
    // is then created over the same columns.
    const QString plain = QString(Index.Name).replace(0, 2, QStringLiteral("IX"));
    for (const QString& sql : {QStringLiteral("DROP INDEX %1").arg(Index.Name),
                               QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                                   .arg(plain, Index.Table, Index.Columns.join(QLatin1String(", ")))}) {
        QSqlQuery q(To);
        if (!q.exec(sql))
            throw EDatabaseError(QStringLiteral("Не удалось изменить индекс %1").arg(Index.Name),
                                 EngineMessage(q.lastError()));
    }
}

// The converted file takes the old one's place under its name: a program attached to the old file
// at that moment would go on writing into the kept original, so the conversion waits for a file
// nobody else has open (the engine shares files between processes).
void RequireSoleAttachment(QSqlDatabase& Db, const QString& Path) {
    QSqlQuery q(Db);
    q.setForwardOnly(true);
    // Counts user attachments other than this one, since MON$SYSTEM_FLAG = 0 leaves out the
    // engine's own. Any such attachment stops the conversion, and so does a failure of the query
    // itself.
    if (!q.exec(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                               "and MON$SYSTEM_FLAG = 0")) ||
        !q.next())
        throw EDatabaseError(QStringLiteral("Не удалось узнать, открыт ли файл \"%1\" другими программами").arg(Path),
                             EngineMessage(q.lastError()));
    if (q.value(0).toLongLong() > 0)
        throw EDatabaseError(QStringLiteral("файл открыт другой программой (окном Talvora Zevo или командой "
                                            "talvora-zevo-cli); закройте её и повторите"));
}

QString FreeBackupName(const QString& Path) {
    const QFileInfo info(Path);
    const QString base = info.dir().filePath(info.completeBaseName() + QStringLiteral(".win1251"));
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString name = base + ext;
    for (int i = 2; QFileInfo::exists(name); ++i)
        name = base + QStringLiteral("-%1").arg(i) + ext;
    return name;
}

// True when the system table Catalog holds a row whose Field is Name (RDB$RELATIONS, RDB$INDICES).
bool CatalogHas(QSqlDatabase& Db, const QString& Catalog, const QString& Field, const QString& Name) {
    QSqlQuery exists(Db);
    // Catalog and Field are written into the statement text, while Name is bound as a parameter.
    // Callers pass fixed system names for the first two.
    exists.prepare(QStringLiteral("select count(*) from %1 where %2 = ?").arg(Catalog, Field));
    exists.addBindValue(Name);
    if (!exists.exec() || !exists.next())
        throw EDatabaseError(QStringLiteral("Не удалось прочитать описание базы данных"),
                             EngineMessage(exists.lastError()));
    return exists.value(0).toLongLong() > 0;
}

// Tables of the schema the file lacks, made with their indexes: a file made by an earlier version
// of the program gains what later versions keep. Existing tables are left as they are.
QStringList AddMissingTables(QSqlDatabase& Db) {
    // The patterns are anchored at the start of each statement. Captured names are upper-cased so
    // they compare with the catalog's names.
    static const QRegularExpression createTable(QStringLiteral("^CREATE\\s+TABLE\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createIndex(QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+\\w+\\s+ON\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QStringList statements = SplitSqlScript(SchemaScript());
    QStringList added;
    for (const QString& statement : statements) {
        const QRegularExpressionMatch m = createTable.match(statement);
        if (!m.hasMatch())
            continue;
        const QString table = m.captured(1).toUpper();
        if (CatalogHas(Db, QStringLiteral("RDB$RELATIONS"), QStringLiteral("RDB$RELATION_NAME"), table))
            continue;
        // A missing table is created together with every CREATE INDEX or CREATE UNIQUE INDEX on it
        // in the script, table first. Unique indexes are included here because the new table holds
        // no rows.
        QStringList steps{statement};
        for (const QString& other : statements) {
            const QRegularExpressionMatch i = createIndex.match(other);
            if (i.hasMatch() && i.captured(2).toUpper() == table)
                steps << other;
        }
        for (const QString& step : steps) {
            QSqlQuery q(Db);
            // A failing step throws, and the tables added by earlier iterations remain in the
            // file.
            if (!q.exec(step))
                throw EDatabaseError(QStringLiteral("Не удалось добавить таблицу %1 в базу данных").arg(table),
                                     EngineMessage(q.lastError()));
        }
        added << table;
    }
    // Triggers the file lacks. A trigger that cannot be made now (another program holds the table)
    // is made the next time; meanwhile the table works without it.
    static const QRegularExpression createTrigger(QStringLiteral("^CREATE\\s+TRIGGER\\s+(\\w+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : statements) {
        const QRegularExpressionMatch m = createTrigger.match(statement);
        if (!m.hasMatch())
            continue;
        QSqlQuery exists(Db);
        exists.prepare(QStringLiteral("select count(*) from RDB$TRIGGERS where RDB$TRIGGER_NAME = ?"));
        exists.addBindValue(m.captured(1).toUpper());
        // A trigger that already exists is skipped, and so is one whose existence cannot be read.
        if (!exists.exec() || !exists.next() || exists.value(0).toLongLong() > 0)
            continue;
        // Releases the count query's result before the CREATE TRIGGER statement runs.
        exists.finish();
        QSqlQuery q(Db);
        // A CREATE TRIGGER that fails is passed over silently. Only triggers actually created go
        // into the returned list.
        if (q.exec(statement))
            added << m.captured(1).toUpper();
    }
    return added;
}

// Plain indexes of the schema that tables of the file lack, made: a file of an earlier version
// reads as fast as a new one. Unique indexes are left alone: rows stored before them may repeat.
void AddMissingIndexes(QSqlDatabase& Db) {
    // Matches only CREATE INDEX directly. A CREATE UNIQUE INDEX statement does not fit the
    // pattern, so unique indexes are never added here.
    static const QRegularExpression createIndex(QStringLiteral("^CREATE\\s+INDEX\\s+(\\w+)\\s+ON\\s+(\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    for (const QString& statement : SplitSqlScript(SchemaScript())) {
        const QRegularExpressionMatch m = createIndex.match(statement);
        if (!m.hasMatch())
            continue;
        if (CatalogHas(Db, QStringLiteral("RDB$INDICES"), QStringLiteral("RDB$INDEX_NAME"), m.captured(1).toUpper()))
            continue;
        QSqlQuery q(Db);
        if (!q.exec(statement))
            throw EDatabaseError(QStringLiteral("Не удалось добавить индекс %1 в базу данных").arg(m.captured(1)),
                                 EngineMessage(q.lastError()));
    }
}

} // namespace

// Uses a single connection for both steps, tables first and then indexes, and returns the names of
// the tables and triggers added. The connection is removed by its destructor on return and on
// throw alike.
QStringList UpgradeDatabaseFile(const QString& Path, const TDBConnectionSettings& Settings) {
    TRawConnection c(Path, Settings);
    QStringList added = AddMissingTables(c.Db);
    AddMissingIndexes(c.Db);
    return added;
}

// In embedded mode the file must not yet exist and its folder must be a writable directory. A
// server checks its own path.
void CreateDatabaseFile(const QString& Path, const TDBConnectionSettings& Settings) {
    const QString location = Where(Path, Settings);
    if (Settings.Mode == TDBMode::dmEmbedded) {
        const QFileInfo info(Path);
        if (info.exists())
            throw EDatabaseError(QStringLiteral("Файл базы данных %1 уже существует").arg(location));
        const QFileInfo dir(info.absolutePath());
        if (!dir.isDir() || !dir.isWritable())
            throw EDatabaseError(QStringLiteral("Не удалось создать базу данных %1: папка \"%2\" не существует или "
                                                "недоступна для записи")
                                     .arg(location, info.absolutePath()));
    }
    PrepareFirebirdEnvironment();
    // A local file name is encoded as the file system expects it, while the server string goes as
    // UTF-8.
    const QByteArray target =
        Settings.Mode == TDBMode::dmEmbedded ? QFile::encodeName(Path) : Target(Path, Settings).toUtf8();
    const QByteArray sql = "CREATE DATABASE " + SqlText(target) + " USER " + SqlText(Settings.User.toUtf8()) +
                           " PASSWORD " + SqlText(Settings.Password.toUtf8()) +
                           " PAGE_SIZE 8192 DEFAULT CHARACTER SET UTF8";
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    // Executed with zero handles, CREATE DATABASE both creates the file and attaches db to it.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), SQL_DIALECT_V6, nullptr))
        throw EDatabaseError(QStringLiteral("Не удалось создать базу данных %1").arg(location), StatusText(status));
    try {
        RunSchema(db, location);
    } catch (...) {
        ISC_STATUS_ARRAY ignore{};
        isc_drop_database(ignore, &db);
        throw;
    }
    // Detaching ends the attachment. Its status is not checked.
    isc_detach_database(status, &db);
    // The engine makes the file open to its group; it holds the shop's data and is its owner's only.
    if (Settings.Mode == TDBMode::dmEmbedded)
        ::chmod(QFile::encodeName(Path).constData(), 0600);
}

bool IsLegacyDatabase(const QString& Path, const TDBConnectionSettings& Settings) {
    // The connection is opened only for the check and is removed on return.
    TRawConnection c(Path, Settings);
    return HasLegacyText(c.Db);
}

QString ConvertLegacyDatabase(const QString& Path, const TDBConnectionSettings& Settings, QStringList* Notes) {
    // The conversion renames files on disk, which this code can do only to a local file. For a
    // server, the error text points the user to the command-line conversion instead.
    if (Settings.Mode != TDBMode::dmEmbedded)
        throw EDatabaseError(QStringLiteral("Базу данных %1 прежней программы можно преобразовать только без сервера: "
                                            "на компьютере, где лежит файл, выполните "
                                            "talvora-zevo-cli convert-database \"%2\"")
                                 .arg(Where(Path, Settings), Path));
    QStringList notes;
    // A working file left by an earlier interrupted run is removed first, and if it cannot be
    // removed the conversion stops. CreateDatabaseFile then needs the name to be free.
    const QString work = Path + QStringLiteral(".converting");
    if (QFileInfo::exists(work) && !QFile::remove(work))
        throw EDatabaseError(QStringLiteral("Не удалось удалить незавершённый файл \"%1\"").arg(work));
    CreateDatabaseFile(work, Settings);
    try {
        TRawConnection from(Path, Settings);
        RequireSoleAttachment(from.Db, Path);
        TRawConnection to(work, Settings);
        // Repeated identities are found, and their indexes made plain, before any row is copied,
        // so that inserting the repeated rows cannot break a unique index.
        for (const TIdentityIndex& index : IdentityIndexes()) {
            const QStringList repeated = RepeatedIdentities(from.Db, index);
            if (repeated.isEmpty())
                continue;
            MakeIndexPlain(to.Db, index);
            notes << QStringLiteral("В таблице %1 базы данных \"%2\" повторяются строки (%3): перенесены как есть, "
                                    "индекс %4 сделан неуникальным")
                         .arg(index.Table, Path, index.Columns.join(QLatin1String(", ")), index.Name);
            for (const QString& r : repeated)
                notes << QStringLiteral("  %1: %2").arg(index.Table, r);
        }
        // All tables are copied in one transaction on the new file, and a throw before commit
        // leaves no committed rows.
        if (!to.Db.transaction())
            throw EDatabaseError(QStringLiteral("Не удалось начать транзакцию"), EngineMessage(to.Db.lastError()));
        for (const QString& table : kTables)
            CopyTable(from.Db, to.Db, table);
        if (!to.Db.commit())
            throw EDatabaseError(QStringLiteral("Не удалось сохранить преобразованную базу данных"),
                                 EngineMessage(to.Db.lastError()));
    } catch (const EDatabaseError& e) {
        // Any database error deletes the working file and is raised again with a text saying the
        // original is unchanged. The engine's detail is kept.
        QFile::remove(work);
        throw EDatabaseError(
            QStringLiteral("Не удалось преобразовать базу данных \"%1\"; файл оставлен без изменений: %2")
                .arg(Path, e.Text()),
            e.Detail());
    }
    // The from and to connections were removed at the end of the try block, so neither file is
    // attached while the files are renamed.
    QString backup = FreeBackupName(Path);
    if (!QFile::rename(Path, backup)) {
        QFile::remove(work);
        throw EDatabaseError(QStringLiteral("Не удалось переименовать \"%1\" в \"%2\"").arg(Path, backup));
    }
    if (!QFile::rename(work, Path)) {
        // If the second rename fails, the original is moved back from its backup name, and the
        // working file is deleted.
        QFile::rename(backup, Path);
        QFile::remove(work);
        throw EDatabaseError(QStringLiteral("Не удалось поместить преобразованную базу данных в \"%1\"").arg(Path));
    }
    // Notes are handed to the caller only once the conversion has succeeded.
    if (Notes)
        *Notes << notes;
    return backup;
}

TDatabaseFileAction PrepareDatabaseFile(const QString& Path, const TDBConnectionSettings& Settings,
                                        QStringList* Notes) {
    // On a server, an error from the upgrade is dropped and the result is still dfOpened.
    if (Settings.Mode != TDBMode::dmEmbedded) {
        // A server that cannot be reached is reported by the connection that follows, in its words.
        try {
            UpgradeDatabaseFile(Path, Settings);
        } catch (const EDatabaseError&) {
        }
        return TDatabaseFileAction::dfOpened;
    }
    // In embedded mode, a missing file is created, a current file is upgraded, and a file of the
    // old program is converted. The name of the backup is not returned from here.
    if (!QFileInfo::exists(Path)) {
        CreateDatabaseFile(Path, Settings);
        return TDatabaseFileAction::dfCreated;
    }
    if (!IsLegacyDatabase(Path, Settings)) {
        UpgradeDatabaseFile(Path, Settings);
        return TDatabaseFileAction::dfOpened;
    }
    ConvertLegacyDatabase(Path, Settings, Notes);
    return TDatabaseFileAction::dfConverted;
}
