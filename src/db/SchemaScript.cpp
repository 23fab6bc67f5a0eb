// The program's schema script and its splitting into statements.
#include "SchemaScript.h"

#include "SchemaText.h"

#include <QRegularExpression>

QString SchemaScript() {
    return QString::fromUtf8(kSchemaText);
}

// Lines gather until one whose trimmed text ends with the terminator in force, and that terminator
// is cut off; blank and "--" lines are dropped only between statements.
QStringList SplitSqlScript(const QString& Script) {
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    for (const QString& raw : Script.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (current.isEmpty() && (line.isEmpty() || line.startsWith(QLatin1String("--"))))
            continue;
        const QRegularExpressionMatch m = setTerm.match(line);
        // Honoured only between statements, and only when its last word is the terminator in
        // force: with ";", "SET TERM ^ ;" makes "^" the terminator, and "SET TERM ; ^" later
        // restores ";".
        if (current.isEmpty() && m.hasMatch() && m.captured(2) == terminator) {
            terminator = m.captured(1);
            continue;
        }
        current += raw + QLatin1Char('\n');
        if (line.endsWith(terminator)) {
            QString statement = current.trimmed();
            statement.chop(terminator.size());
            statements << statement.trimmed();
            current.clear();
        }
    }
    // Text left at the end without a terminator still counts as a statement.
    if (!current.trimmed().isEmpty())
        statements << current.trimmed();
    return statements;
}
