// Column-wide changes of the ARTICLES table and the next free article code.
#include "ArticleColumns.h"

#include "EDatabaseError.h"
#include "Notifier.h"
#include "ServiceContext.h"
#include "TMyDB.h"
#include "TMyQuery.h"

#include <QVariant>

bool TArticleColumns::SetArticlesColumnValue(const QString& Field, const QVariant& Value, const QString& Caption) {
    TOperation op(C, false);
    TMyDB& db = op.OpenDB();
    // The name goes into the statement, so it has to be a column of the table; the value is bound.
    db.CheckColumnName(QStringLiteral("ARTICLES"), Field);
    if (Value.isNull() || Value.toString().trimmed().isEmpty()) {
        C.Notifier.ShowMessage(
            QStringLiteral("Текущее значение колонки \"%1\" пустое. Значение для всей колонки не установлено.")
                .arg(Caption.isEmpty() ? Field : Caption));
        return false;
    }
    TMyQuery& q = op.NewQuery();
    const QString update = QStringLiteral("UPDATE Articles SET %1 = ?").arg(Field.toUpper());
    if (const std::optional<QString> serial = C.ArticleSerialFilter())
        q.ExecuteSQL(update + QStringLiteral(" WHERE SERIAL = ?"), {Value, *serial});
    else
        q.ExecuteSQL(update, {Value});
    q.Close();
    return true;
}

qint64 TArticleColumns::GetNextFreeCode() {
    TOperation op(C, false);
    TMyQuery& q = op.NewQuery();
    // Kept per register, each register numbers its own articles.
    if (const std::optional<QString> serial = C.ArticleSerialFilter())
        q.ExecuteSQL(QStringLiteral("Select MAX(Code) from Articles where SERIAL = ?"), {*serial});
    else
        q.ExecuteSQL(QStringLiteral("Select MAX(Code) from Articles"));
    // An empty table gives no value, read as 0.
    const qint64 highest = q.FieldByNameAsInt64(QStringLiteral("Max"));
    q.Close();
    return highest + 1;
}

QString TArticleColumns::ArticleCodeRefusal(qint64 Code, const QVariant& Serial, const QVariant& Id) {
    TOperation op(C, false);
    TMyQuery& q = op.NewQuery();
    // Rows without a serial number share one register as far as the user is concerned, so a
    // repeated code among them is refused too, though the unique index lets NULLs repeat.
    q.ExecuteSQL(QStringLiteral("SELECT FIRST 1 NAME FROM ARTICLES WHERE CODE = ? AND SERIAL IS NOT DISTINCT FROM ? "
                                "AND ID IS DISTINCT FROM ?"),
                 {Code, Serial.isNull() ? QVariant(QMetaType(QMetaType::QString)) : Serial,
                  Id.isNull() ? QVariant(QMetaType(QMetaType::Int)) : Id});
    const bool taken = !q.Eof();
    const QString name = taken ? q.FieldByName(QStringLiteral("NAME")).AsString() : QString();
    q.Close();
    if (!taken)
        return QString();
    return QStringLiteral("Поле \"Код\": код %1 уже есть у товара \"%2\"; код товара не может повторяться")
        .arg(Code)
        .arg(name);
}
