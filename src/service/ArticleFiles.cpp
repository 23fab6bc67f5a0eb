// The ARTICLES table to and from the program's own article files: semicolon-separated text in
// Windows-1251 and XML.
#include "TvRROInit.h"

#include "AppError.h"
#include "ArticleFileRows.h"
#include "ArticleRanges.h"
#include "ArticleRowStream.h"
#include "ArticleUpsert.h"
#include "CommitGroups.h"
#include "CsvParser.h"
#include "SaveFile.h"
#include "TMyDB.h"
#include "TMyDBTypes.h"
#include "TMyDataSet.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "Win1251.h"

#include <QFile>
#include <QXmlStreamWriter>
#include <cmath>
#include <vector>

namespace {

// An import commits after this many lines, and at its end or at a line that cannot be stored
// (TCommitGroups), so that the user finds every line before that one stored and nothing after it.
constexpr int CsvCommitGroup = 2000;

// The text form of a column's value: integers in decimal, floating-point values in general
// format with up to 15 significant digits, texts as they stand; null is empty.
QString TextForm(const QVariant& V) {
    if (V.isNull())
        return QString();
    const int type = V.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float)
        return QString::number(V.toDouble(), 'g', 15);
    return V.toString();
}

// The percentage of an import step i (from 0) of Count: a single step shows 100.
int32_t ImportPercent(qint64 I, qint64 Count) {
    if (Count <= 1)
        return 100;
    return static_cast<int32_t>(static_cast<double>(I) / static_cast<double>(Count - 1) * 100.0);
}

void OpenForReading(QFile& F) {
    if (!F.open(QIODevice::ReadOnly))
        throw TAppError(QStringLiteral("Не удалось открыть файл %1: %2").arg(F.fileName(), F.errorString()));
}

QByteArray ReadWholeFile(const QString& FileName) {
    QFile f(FileName);
    OpenForReading(f);
    return f.readAll();
}

void OpenForWriting(TSaveFile& F) {
    if (!F.open(QIODevice::WriteOnly))
        throw TAppError(QStringLiteral("Не удалось создать файл %1: %2").arg(F.fileName(), F.errorString()));
}

void Finish(TSaveFile& F) {
    if (!F.commit())
        throw TAppError(QStringLiteral("Не удалось записать файл %1: %2").arg(F.fileName(), F.errorString()));
}

} // namespace

bool TTvRROInit::WriteArticlesToCSV(const QString& FileName) {
    TOperation op(*this, true);
    op.OpenDB();
    // Row by row from the engine into the file: memory stays the same whatever the table's size.
    const std::optional<QString> serial =
        FFilterDataBySerial ? std::optional<QString>(StoredText(CashSerialText())) : std::nullopt;
    TArticleRowStream rows(*op.NewQuery().Transaction(), serial);
    const int64_t total = rows.Count();
    std::vector<int> fields;
    for (const QString& column : CsvArticleColumns)
        fields.push_back(rows.IndexOf(column));
    const int name = rows.IndexOf(QStringLiteral("NAME"));

    TSaveFile file(FileName);
    OpenForWriting(file);
    const TCsvParser csv;
    QStringList values;
    int64_t count = 0;
    while (rows.Next()) {
        ++count;
        UpdateStatus(QStringLiteral("Выгрузка ") + rows.Value(name).toString(), TOperation::Percent(count, total));
        values.clear();
        for (int f : fields)
            values.append(TextForm(rows.Value(f)));
        if (values[0].trimmed().isEmpty())
            values[0] = QStringLiteral("0");
        file.write(win1251::Encode(csv.JoinLine(values) + QLatin1String("\r\n")));
    }
    Finish(file);
    return true;
}

bool TTvRROInit::ReadArticlesFromCSV(const QString& FileName) {
    const QString text = TCsvParser::DecodeFile(ReadWholeFile(FileName));
    TOperation op(*this, true);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    const TCsvParser csv;
    const qint64 count = csv.CountLines(text);
    const QString& statement = ArticleUpsertStatement(FFilterDataBySerial);
    TCommitGroups commits(q, CsvCommitGroup);

    const auto storeLine = [&](const QStringList& Fields, qint64 Line, QString& Error) {
        if (Fields.size() >= CsvArticleFieldCount) {
            const QString code = Fields[1].trimmed().isEmpty() ? QStringLiteral("0") : Fields[1];
            UpdateStatus(QStringLiteral("Чтение кода ") + code, ImportPercent(Line - 1, count));
        }
        QVariantList values;
        if (!CsvArticleValues(Fields, Line, values, Error))
            return false;
        if (!FFilterDataBySerial)
            values.removeFirst();
        commits.Begin();
        q.ExecuteSQL(statement, values);
        commits.Stored();
        return true;
    };

    const TCsvResult result = commits.Run([&] { return csv.Parse(text, storeLine); });
    if (result.Kind == TCsvResult::crError)
        throw TAppError(result.Error);
    return result.Ok();
}

bool TTvRROInit::WriteArticlesToXML(const QString& FileName) {
    TOperation op(*this, true);
    op.OpenDB();
    const std::optional<QString> serial =
        FFilterDataBySerial ? std::optional<QString>(StoredText(CashSerialText())) : std::nullopt;
    TArticleRowStream rows(*op.NewQuery().Transaction(), serial);
    const int64_t total = rows.Count();
    std::vector<int> fields;
    for (int i = 0; i < rows.ColumnCount(); ++i)
        if (rows.ColumnName(i) != QLatin1String("ID"))
            fields.push_back(i);
    QStringList names;
    for (int i = 0; i < rows.ColumnCount(); ++i)
        names.append(rows.ColumnName(i));
    const int name = rows.IndexOf(QStringLiteral("NAME"));

    TSaveFile file(FileName);
    OpenForWriting(file);
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(false);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("ARTICLES"));
    int64_t count = 0;
    while (rows.Next()) {
        ++count;
        UpdateStatus(QStringLiteral("Выгрузка ") + rows.Value(name).toString(), TOperation::Percent(count, total));
        xml.writeEmptyElement(QStringLiteral("Art"));
        for (int f : fields)
            xml.writeAttribute(names[f], TextForm(rows.Value(f)));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    if (xml.hasError())
        throw TAppError(QStringLiteral("Не удалось записать файл %1: %2").arg(FileName, file.errorString()));
    Finish(file);
    return true;
}

bool TTvRROInit::ReadArticlesFromXML(const QString& FileName) {
    // A first pass counts the articles for the progress and checks that the file is well-formed,
    // so that a broken file stores nothing; the second stores them. Neither keeps the file.
    qint64 count = 0;
    {
        QFile file(FileName);
        OpenForReading(file);
        TXmlArticleReader counting(file, FileName);
        while (counting.Next())
            ++count;
    }
    QFile file(FileName);
    OpenForReading(file);
    TXmlArticleReader reader(file, FileName);

    TOperation op(*this, true);
    TMyDB& db = op.OpenDB();
    db.SetAutoCommit(false);
    TMyQuery& q = op.NewQuery();
    // The view serves only to name the columns and their types.
    TMyTable& columns = op.NewTable(QStringLiteral("ARTICLES"));
    columns.AddCondition(QStringLiteral("1 = 0"));
    columns.Open();
    q.Transaction()->StartTransaction();

    const QString matching =
        FFilterDataBySerial ? QStringLiteral(") MATCHING (SERIAL, CODE)") : QStringLiteral(") MATCHING (CODE)");
    for (qint64 i = 0; reader.Next(); ++i) {
        QStringList names, marks;
        QVariantList values;
        for (const QXmlStreamAttribute& a : std::as_const(reader.Attributes)) {
            const QString attribute = a.qualifiedName().toString();
            const QString value = a.value().toString();
            TMyField* column = columns.FindField(attribute);
            if (!column)
                continue;
            names.append(column->FieldName());
            marks.append(QStringLiteral("?"));
            values.append(
                XmlArticleValue(column->FieldName(), column->DataType(), column->IsText(), value, i + 1, attribute));
        }
        if (names.isEmpty())
            throw TAppError(
                QStringLiteral("Элемент %1 файла XML не называет ни одного столбца таблицы ARTICLES").arg(i + 1));
        q.ExecuteSQL(QStringLiteral("UPDATE OR INSERT INTO Articles (") + names.join(QLatin1String(", ")) +
                         QStringLiteral(") VALUES (") + marks.join(QLatin1String(", ")) + matching,
                     values);
        UpdateStatus(QStringLiteral("Чтение строки ") + QString::number(i), ImportPercent(i, count));
    }
    q.Transaction()->Commit();
    return true;
}
