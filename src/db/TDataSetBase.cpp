// The view component under TMyTable and TMyQuery.
#include "TDataSetBase.h"

#include "BoundQuery.h"
#include "CancelOnStop.h"
#include "DbOptions.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "TMyDB.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>

namespace {

// Identifiers are quoted as the engine reported them, with inner quotes doubled: a"b becomes
// "a""b".
QString Quoted(const QString& Name) {
    QString n = Name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Only the word False counts, in any case and with spaces around it; empty or any other text reads
// as not false, so such options stay on by default.
bool IsFalse(const QString& Text) {
    return Text.trimmed().compare(QLatin1String("False"), Qt::CaseInsensitive) == 0;
}

} // namespace

// Reads run in FTransaction and writes in FUpdateTransaction, both on the same database; the view
// stays registered with the database for its whole life.
TDataSetBase::TDataSetBase(TMyDB* DB)
    : FDB(DB), FTransaction(std::make_unique<TTransactionContext>(DB, false)),
      FUpdateTransaction(std::make_unique<TTransactionContext>(DB, false)) {
    FDB->RegisterDataSet(this);
}

TDataSetBase::~TDataSetBase() {
    Close();
    FQuery.reset();
    FDB->UnregisterDataSet(this);
    // The transactions are freed after the statement that runs in them; uncommitted work is undone.
    FUpdateTransaction.reset();
    FTransaction.reset();
}

// Never returns: every failure of the view ends here, with the database's location added to the
// text.
void TDataSetBase::Fail(const QString& Text, const QString& Detail) const {
    throw EDatabaseError(Text + QStringLiteral(" (база данных %1)").arg(FDB->Location()), Detail);
}

// A count of -1 means a statement run through the cached query left its count unasked, so it is
// fetched from that query only now. Without a query the answer is 0.
int TDataSetBase::RowsAffected() const {
    if (FRowsAffected < 0)
        return FQuery ? FQuery->numRowsAffected() : 0;
    return FRowsAffected;
}

void TDataSetBase::ClearParams() {
    FNamedParams.clear();
    FPositionalParams.clear();
}

// Conditions are joined with AND, each one in parentheses; their values follow the positional
// parameters, in the order the conditions were added.
void TDataSetBase::AddCondition(const QString& Text, const QVariantList& Values) {
    FConditions.push_back({Text, Values});
}

void TDataSetBase::ClearConditions() {
    FConditions.clear();
}

// Automatic commit needs both the database's setting and the view's own option, and the option
// turns it off only when it reads False.
bool TDataSetBase::AutoCommit() const {
    return FDB->AutoCommit() && !IsFalse(SpecificOption(QStringLiteral("AutoCommit")));
}

// SQL, when given, wins over the table name. Conditions go straight into the WHERE of the view's
// own select, while a given statement becomes a derived table so that its own clauses stay whole:
// "SELECT A FROM T WHERE B = ?" with the condition "A > ?" gives "SELECT * FROM (SELECT A FROM T
// WHERE B = ?) WHERE (A > ?)", with the positional values first and then the condition's.
QString TDataSetBase::SelectText(QVariantList& Values) const {
    QString base = SQL.join(QLatin1Char('\n')).trimmed();
    const bool own = base.isEmpty();
    if (own) {
        if (FTableName.isEmpty())
            Fail(QStringLiteral("Не задана ни таблица, ни запрос"), QString());
        FDB->CheckTableName(FTableName);
        base = QStringLiteral("SELECT * FROM ") + FTableName.toUpper();
    }
    Values = FPositionalParams;
    if (FConditions.empty())
        return base;
    QStringList parts;
    for (const TCondition& c : FConditions) {
        parts << QLatin1Char('(') + c.Text + QLatin1Char(')');
        Values += c.Values;
    }
    const QString where = parts.join(QLatin1String(" AND "));
    if (own)
        return base + QStringLiteral(" WHERE ") + where;
    return QStringLiteral("SELECT * FROM (") + base + QStringLiteral(") WHERE ") + where;
}

void TDataSetBase::BeginStatement(TTransactionContext* T) {
    if (!AutoCommit() && !T->Active())
        T->StartTransaction();
}

bool TDataSetBase::IsSelectText(const QString& Text) {
    static const QRegularExpression re(QStringLiteral("^\\s*(select|with)\\b"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re.match(Text).hasMatch();
}

// There are three cases. Without automatic commit, an inactive transaction is started and left
// open. With it, a select gets a transaction that is committed once its rows are loaded, and any
// other statement runs with no transaction started here. Prepared statements are kept in FQuery
// for reuse; others live in a local query that ends with this call.
void TDataSetBase::Run(TTransactionContext* T, const QString& Text, const QVariantList& Values, bool Prepared) {
    // With automatic commit a select still reads in a transaction of its own, which ends as soon
    // as the rows are fetched, so the next select sees what others committed meanwhile.
    const bool started = !T->Active() && (!AutoCommit() || IsSelectText(Text));
    const bool commitAfter = started && AutoCommit();
    if (started)
        T->StartTransaction();
    std::unique_ptr<QSqlQuery> local;
    QSqlQuery* q = nullptr;
    // A cached statement is reused only for the same text in the same transaction context and
    // epoch, because a statement belongs to the transaction it was prepared in.
    if (Prepared && FQuery && FPreparedText == Text && FPreparedOn == T && FPreparedEpoch == T->Epoch()) {
        q = FQuery.get();
    } else {
        FQuery.reset();
        auto fresh = std::make_unique<QSqlQuery>(T->Connection());
        fresh->setForwardOnly(true);
        if (!fresh->prepare(Text)) {
            const QString detail = EngineMessage(fresh->lastError());
            fresh.reset();
            // Only a transaction that this call started is rolled back; one that was already open
            // is left for its owner to end.
            if (started)
                T->Rollback();
            Fail(QStringLiteral("Ошибка в запросе"), detail);
        }
        if (Prepared) {
            FQuery = std::move(fresh);
            FPreparedText = Text;
            FPreparedOn = T;
            FPreparedEpoch = T->Epoch();
            q = FQuery.get();
        } else {
            local = std::move(fresh);
            q = local.get();
        }
    }
    // Positional values are bound first, then each named parameter under its name with a colon.
    for (int i = 0; i < Values.size(); ++i)
        q->bindValue(i, Values[i]);
    for (auto it = FNamedParams.cbegin(); it != FNamedParams.cend(); ++it)
        q->bindValue(QLatin1Char(':') + it.key(), it.value());
    bool ok = false;
    {
        const TRunningStatement running;
        ok = q->exec();
    }
    if (!ok) {
        const QString detail = EngineMessage(q->lastError());
        // The cached statement is dropped as well, so the next run prepares afresh.
        q->finish();
        FQuery.reset();
        local.reset();
        if (started)
            T->Rollback();
        Fail(QStringLiteral("Ошибка выполнения запроса"), detail);
    }
    // All rows are read into memory before the cursor is released, so browsing later needs no
    // further calls to the engine.
    if (q->isSelect()) {
        FRowsAffected = 0;
        LoadResult(*q);
        q->finish();
    } else {
        // Counted only when asked for: the count costs the engine a call of its own.
        FRowsAffected = q == FQuery.get() ? -1 : q->numRowsAffected();
    }
    // Only a transaction started above, for a select under automatic commit, ends here.
    if (commitAfter) {
        FQuery.reset(); // its statement belongs to the transaction that ends now
        T->Commit();
    }
}

// Columns come from the result's record, each marked required when the driver reports it so. Every
// row is then fetched and stored, and the view opens on the first row, or on none when there are
// no rows.
void TDataSetBase::LoadResult(QSqlQuery& Q) {
    FFields.clear();
    FRows.clear();
    const QSqlRecord rec = Q.record();
    const int n = rec.count();
    FFields.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const QSqlField f = rec.field(i);
        FFields.emplace_back(this, i, f.name(), f.metaType(), f.length(), f.requiredStatus() == QSqlField::Required);
    }
    while (Q.next()) {
        std::vector<QVariant> row(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            row[static_cast<size_t>(i)] = Q.value(i);
        FRows.push_back(std::move(row));
    }
    FState = TDataSetState::dsBrowse;
    SetPosition(0);
}

// SelectStatement and SetSelect carry a select from one view to another. SetSelect stores the full
// text as SQL with the conditions already folded in, so it clears the conditions and takes the
// values as positional parameters; SelectText then gives back the same text and values.
TDataSetBase::TSelect TDataSetBase::SelectStatement() const {
    TSelect s;
    s.Text = SelectText(s.Values);
    s.Named = FNamedParams;
    return s;
}

void TDataSetBase::SetSelect(const TSelect& S) {
    SQL = QStringList{S.Text};
    FConditions.clear();
    FPositionalParams = S.Values;
    FNamedParams = S.Named;
}

// A pending insert or edit is posted first; the rows are then moved out and the view is left
// closed.
TDataSetBase::TResult TDataSetBase::TakeResult() {
    CheckBrowse();
    TResult r;
    r.Columns.reserve(FFields.size());
    for (const TMyField& f : FFields)
        r.Columns.push_back({f.FieldName(), f.DataType(), f.Size(), f.Required()});
    r.Rows = std::move(FRows);
    Close();
    return r;
}

// An open view keeps its row number across the new result, clamped to it: on row 5, a new result
// of 3 rows puts it on row 2.
void TDataSetBase::OpenWith(TResult Result) {
    int pos = 0;
    if (Active()) {
        CheckBrowse();
        pos = FRecNo;
        Close();
    }
    FFields.reserve(Result.Columns.size());
    for (size_t i = 0; i < Result.Columns.size(); ++i) {
        const TResult::TColumn& c = Result.Columns[i];
        FFields.emplace_back(this, static_cast<int>(i), c.Name, c.Type, c.Size, c.Required);
    }
    FRows = std::move(Result.Rows);
    FRowsAffected = 0;
    FState = TDataSetState::dsBrowse;
    SetPosition(pos);
}

// Does nothing on an open view; a statement that returns no result set fails here, with the start
// of its text.
void TDataSetBase::Open() {
    if (Active())
        return;
    QVariantList values;
    const QString text = SelectText(values);
    Run(FTransaction.get(), text, values, true);
    if (!Active())
        Fail(QStringLiteral("Запрос не возвращает строк"), text.left(200));
}

// Without conditions, any statement runs as written with the positional values; with conditions,
// the text goes through SelectText, which wraps it as a select.
void TDataSetBase::Execute() {
    Close();
    const QString text = SQL.join(QLatin1Char('\n'));
    if (FConditions.empty()) {
        Run(FTransaction.get(), text, FPositionalParams, true);
        return;
    }
    QVariantList values;
    const QString select = SelectText(values);
    Run(FTransaction.get(), select, values, true);
}

// The cached statement stays prepared for reuse; only its cursor is released, and only when a
// result was open.
void TDataSetBase::Close() {
    const bool hadResult = Active();
    FState = TDataSetState::dsInactive;
    FFields.clear();
    FRows.clear();
    FBuffer.clear();
    FRecNo = -1;
    FEof = FBof = true;
    if (FQuery && hadResult)
        FQuery->finish();
}

// Clamps to the rows held: a row number of 10 with 4 rows gives 3, and an empty result gives -1
// with both Bof and Eof set.
void TDataSetBase::SetPosition(int RecNo) {
    if (FRows.empty()) {
        FRecNo = -1;
        FEof = FBof = true;
        return;
    }
    FRecNo = std::clamp(RecNo, 0, RecordCount() - 1);
    FBof = FRecNo == 0;
    FEof = false;
}

void TDataSetBase::CheckActive() const {
    if (!Active())
        Fail(QStringLiteral("Набор данных закрыт"), FTableName);
}

// A pending insert or edit is posted before the cursor moves; if Post fails, its error comes out
// of the method that called this one.
void TDataSetBase::CheckBrowse() {
    CheckActive();
    if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsEdit)
        Post();
}

void TDataSetBase::First() {
    CheckBrowse();
    SetPosition(0);
}

void TDataSetBase::Last() {
    CheckBrowse();
    SetPosition(RecordCount() - 1);
    FEof = FRows.empty();
    FBof = FRows.empty() || FRecNo == 0;
}

// On the last row Next only sets Eof and stays put: with 2 rows, First, Next and Next leave the
// view on row 1 with Eof set, so a loop until Eof visits each row once.
void TDataSetBase::Next() {
    CheckBrowse();
    if (FRows.empty() || FRecNo >= RecordCount() - 1) {
        FEof = true;
        return;
    }
    ++FRecNo;
    FBof = false;
}

void TDataSetBase::Prior() {
    CheckBrowse();
    if (FRows.empty() || FRecNo <= 0) {
        FBof = true;
        return;
    }
    --FRecNo;
    FEof = false;
}

TMyField& TDataSetBase::Fields(int Index) {
    if (Index < 0 || Index >= FieldCount())
        Fail(QStringLiteral("Нет поля с номером %1").arg(Index), QString());
    return FFields[static_cast<size_t>(Index)];
}

TMyField* TDataSetBase::FindField(const QString& Name) {
    for (TMyField& f : FFields)
        if (f.FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

TMyField& TDataSetBase::FieldByName(const QString& Name) {
    TMyField* f = FindField(Name);
    if (!f)
        Fail(QStringLiteral("Поле \"%1\" не найдено").arg(Name), FTableName);
    return *f;
}

// During an insert or edit the buffer is read, so unposted values show; otherwise the current row
// is read, or null when the view is off the rows.
QVariant TDataSetBase::FieldValue(int Index) const {
    const auto i = static_cast<size_t>(Index);
    if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsEdit)
        return i < FBuffer.size() ? FBuffer[i] : QVariant();
    if (FRecNo < 0 || FRecNo >= RecordCount())
        return QVariant();
    return FRows[static_cast<size_t>(FRecNo)][i];
}

// Reads any row without moving the cursor; gives null outside the rows or fields.
QVariant TDataSetBase::RowValue(int Row, int Field) const {
    if (Row < 0 || Row >= RecordCount())
        return QVariant();
    const std::vector<QVariant>& row = FRows[static_cast<size_t>(Row)];
    return Field >= 0 && static_cast<size_t>(Field) < row.size() ? row[static_cast<size_t>(Field)] : QVariant();
}

int TDataSetBase::FieldIndex(const QString& Name) const {
    for (size_t i = 0; i < FFields.size(); ++i)
        if (FFields[i].FieldName().compare(Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Only the buffer changes; nothing reaches the database until Post.
void TDataSetBase::SetFieldValue(int Index, const QVariant& Value) {
    if (FState != TDataSetState::dsInsert && FState != TDataSetState::dsEdit)
        Fail(QStringLiteral("Набор данных не в режиме вставки или правки"), FTableName);
    FBuffer[static_cast<size_t>(Index)] = Value;
}

// Statements given in InsertSQL, UpdateSQL or DeleteSQL run before this check and so skip it.
void TDataSetBase::CheckWritable() const {
    if (ReadOnly || FTableName.isEmpty())
        Fail(QStringLiteral("Набор данных только для чтения"), FTableName);
}

QStringList TDataSetBase::KeyList() const {
    QStringList keys;
    // Names are split on ';' or ',' and trimmed: "ID; CODE" gives ID and CODE.
    for (const QString& k : FKeyFields.split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts))
        keys << k.trimmed();
    return keys;
}

// Fills only the first key field, and only when GeneratorMode names this Mode, a generator is set
// and the field is still null; Insert and Post each call it with their own mode name.
void TDataSetBase::FillKeyFromGenerator(const QString& Mode) {
    if (SpecificOption(QStringLiteral("GeneratorMode")) != Mode)
        return;
    const QString generator = SpecificOption(QStringLiteral("KeyGenerator")).trimmed();
    const QStringList keys = KeyList();
    if (generator.isEmpty() || keys.isEmpty())
        return;
    TMyField* key = FindField(keys.first());
    if (!key || !FBuffer[static_cast<size_t>(key->Index())].isNull())
        return;
    FBuffer[static_cast<size_t>(key->Index())] = FDB->GetGeneratorValueSQL(generator);
}

void TDataSetBase::Insert() {
    CheckBrowse();
    // The new row is a buffer of nulls, and it joins the rows only through Post.
    FBuffer.assign(FFields.size(), QVariant());
    FState = TDataSetState::dsInsert;
    FillKeyFromGenerator(GeneratorModeNames[igOnNewRecord]);
}

void TDataSetBase::Edit() {
    CheckBrowse();
    if (FRecNo < 0)
        Fail(QStringLiteral("Нет строки для правки"), FTableName);
    // The old row stays among the rows until Post, since the update finds its table row by those
    // values.
    FBuffer = FRows[static_cast<size_t>(FRecNo)];
    FState = TDataSetState::dsEdit;
}

void TDataSetBase::Cancel() {
    if (FState != TDataSetState::dsInsert && FState != TDataSetState::dsEdit)
        return;
    // Nothing was written yet, so dropping the buffer undoes the insert or edit.
    FBuffer.clear();
    FState = TDataSetState::dsBrowse;
}

// The write comes before the local rows change, so if it fails the view stays in insert or edit
// with its buffer intact. The stored row holds the values as they were sent, and an inserted row
// is appended at the end.
void TDataSetBase::Post() {
    if (FState == TDataSetState::dsInsert) {
        FillKeyFromGenerator(GeneratorModeNames[igBeforePost]);
        for (const TMyField& f : FFields)
            if (f.Required() && FBuffer[static_cast<size_t>(f.Index())].isNull())
                Fail(QStringLiteral("Поле \"%1\" должно иметь значение").arg(f.FieldName()), FTableName);
        WriteInsert();
        FRows.push_back(FBuffer);
        FBuffer.clear();
        FState = TDataSetState::dsBrowse;
        SetPosition(RecordCount() - 1);
    } else if (FState == TDataSetState::dsEdit) {
        WriteUpdate();
        FRows[static_cast<size_t>(FRecNo)] = FBuffer;
        FBuffer.clear();
        FState = TDataSetState::dsBrowse;
    }
}

void TDataSetBase::Delete() {
    CheckBrowse();
    if (FRecNo < 0)
        Fail(QStringLiteral("Нет строки для удаления"), FTableName);
    WriteDelete();
    FRows.erase(FRows.begin() + FRecNo);
    // After the erase, the same number points at the next row, or at the new last row when the
    // last one was deleted.
    SetPosition(FRecNo);
}

// Runs the select again and returns to the same row number, clamped to the new rows.
void TDataSetBase::Refresh() {
    CheckBrowse();
    const int pos = FRecNo;
    Close();
    Open();
    SetPosition(pos);
}

// Writes go through FUpdateTransaction. started is taken before BeginStatement, so a refusal rolls
// back only a transaction this call opened. With OneRow, an update or delete must touch exactly
// one row unless StrictUpdate reads False, and that check comes after the statement has run.
void TDataSetBase::RunWrite(const QString& Text, const QVariantList& Values, bool OneRow) {
    TTransactionContext* t = FUpdateTransaction.get();
    const bool started = !AutoCommit() && !t->Active();
    BeginStatement(t);
    QSqlQuery q(t->Connection());
    if (!ExecBound(q, Text, Values))
        FailWrite(q, t, started);
    FRowsAffected = q.numRowsAffected();
    q.finish();
    if (OneRow && FRowsAffected != 1 && !IsFalse(SpecificOption(QStringLiteral("StrictUpdate"))))
        Fail(QStringLiteral("Строка таблицы %1 не найдена или не единственна (затронуто строк: %2)")
                 .arg(FTableName)
                 .arg(FRowsAffected),
             QString());
}

// A refused write: the statement's own transaction is rolled back, so the next one starts clean.
void TDataSetBase::FailWrite(QSqlQuery& Q, TTransactionContext* T, bool StartedHere) {
    const QString detail = EngineMessage(Q.lastError());
    Q.finish();
    if (StartedHere)
        T->Rollback();
    Fail(QStringLiteral("Ошибка записи в таблицу %1").arg(FTableName), detail);
}

// A statement given by the user names new values as :FIELD and old values as :OLD_FIELD.
void TDataSetBase::RunWriteStatement(const QString& Template, const std::vector<QVariant>& NewRow,
                                     const std::vector<QVariant>& OldRow) {
    // Every field is bound as :FIELD from NewRow, or as null where NewRow is shorter (a delete
    // gives none); :OLD_FIELD is bound only when the template names it.
    TTransactionContext* t = FUpdateTransaction.get();
    const bool started = !AutoCommit() && !t->Active();
    BeginStatement(t);
    QSqlQuery q(t->Connection());
    q.setForwardOnly(true);
    bool ok = q.prepare(Template);
    if (ok) {
        for (const TMyField& f : FFields) {
            const auto i = static_cast<size_t>(f.Index());
            q.bindValue(QLatin1Char(':') + f.FieldName(), i < NewRow.size() ? NewRow[i] : QVariant());
            if (Template.contains(QStringLiteral(":OLD_") + f.FieldName(), Qt::CaseInsensitive))
                q.bindValue(QStringLiteral(":OLD_") + f.FieldName(), i < OldRow.size() ? OldRow[i] : QVariant());
        }
        const TRunningStatement running;
        ok = q.exec();
    }
    if (!ok)
        FailWrite(q, t, started);
    FRowsAffected = q.numRowsAffected();
}

// With key fields set, only those are matched; otherwise every field is. Nulls are matched with IS
// NULL, because = never matches null: with no keys, ID = 5 and NOTE null, this gives "ID" = ? AND
// "NOTE" IS NULL, with 5 appended to Values after any SET values already there.
QString TDataSetBase::Where(const std::vector<QVariant>& Row, QVariantList& Values) const {
    QStringList parts;
    const QStringList keys = KeyList();
    for (const TMyField& f : FFields) {
        if (!keys.isEmpty() && !keys.contains(f.FieldName(), Qt::CaseInsensitive))
            continue;
        const QVariant& v = Row[static_cast<size_t>(f.Index())];
        if (v.isNull()) {
            parts << Quoted(f.FieldName()) + QStringLiteral(" IS NULL");
        } else {
            parts << Quoted(f.FieldName()) + QStringLiteral(" = ?");
            Values << v;
        }
    }
    if (parts.isEmpty())
        Fail(QStringLiteral("Нет ключевых полей для поиска строки"), FTableName);
    return parts.join(QLatin1String(" AND "));
}

// Null fields are left out so the table's defaults apply; when every field is null, the row is
// inserted with DEFAULT VALUES.
void TDataSetBase::WriteInsert() {
    const QString custom = InsertSQL.join(QLatin1Char('\n')).trimmed();
    if (!custom.isEmpty()) {
        RunWriteStatement(custom, FBuffer, {});
        return;
    }
    CheckWritable();
    FDB->CheckTableName(FTableName);
    QStringList columns, marks;
    QVariantList values;
    for (const TMyField& f : FFields) {
        const QVariant& v = FBuffer[static_cast<size_t>(f.Index())];
        if (v.isNull())
            continue;
        columns << Quoted(f.FieldName());
        marks << QStringLiteral("?");
        values << v;
    }
    const QString table = FTableName.toUpper();
    if (columns.isEmpty())
        RunWrite(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" DEFAULT VALUES"), values, false);
    else
        RunWrite(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table, columns.join(QLatin1String(", ")), marks.join(QLatin1String(", "))),
                 values, false);
}

void TDataSetBase::WriteUpdate() {
    const std::vector<QVariant>& old = FRows[static_cast<size_t>(FRecNo)];
    const QString custom = UpdateSQL.join(QLatin1Char('\n')).trimmed();
    if (!custom.isEmpty()) {
        RunWriteStatement(custom, FBuffer, old);
        return;
    }
    CheckWritable();
    QStringList sets;
    QVariantList values;
    for (const TMyField& f : FFields) {
        const auto i = static_cast<size_t>(f.Index());
        // A change to or from null counts even where the two values compare equal.
        if (FBuffer[i] == old[i] && FBuffer[i].isNull() == old[i].isNull())
            continue;
        sets << Quoted(f.FieldName()) + QStringLiteral(" = ?");
        values << FBuffer[i];
    }
    // When no field changed, nothing is sent and the affected count keeps its last value.
    if (sets.isEmpty())
        return;
    const QString where = Where(old, values);
    RunWrite(
        QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(FTableName.toUpper(), sets.join(QLatin1String(", ")), where),
        values, true);
}

void TDataSetBase::WriteDelete() {
    const std::vector<QVariant>& old = FRows[static_cast<size_t>(FRecNo)];
    const QString custom = DeleteSQL.join(QLatin1Char('\n')).trimmed();
    if (!custom.isEmpty()) {
        RunWriteStatement(custom, {}, old);
        return;
    }
    CheckWritable();
    QVariantList values;
    const QString where = Where(old, values);
    RunWrite(QStringLiteral("DELETE FROM %1 WHERE %2").arg(FTableName.toUpper(), where), values, true);
}

// A blank value removes the option, which then reads as empty, its default.
void SetSpecificOption(TDataSetBase& View, const QString& Name, const QString& Value) {
    if (Value.trimmed().isEmpty())
        View.SpecificOptions().remove(Name);
    else
        View.SpecificOptions().insert(Name, Value);
}
