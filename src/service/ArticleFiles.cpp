// The ARTICLES table to and from the program's own article files: semicolon-separated text in
// Windows-1251 and XML.
#include "ArticleFiles.h"

#include "AppError.h"
#include "ArticleFileRows.h"
#include "ArticleList.h"
#include "ArticleRanges.h"
#include "ArticleRowStream.h"
#include "ArticleUpsert.h"
#include "CommitGroups.h"
#include "CsvParser.h"
#include "DbOptions.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "InputFile.h"
#include "Notifier.h"
#include "OperationResult.h"
#include "SaveFile.h"
#include "ServiceContext.h"
#include "TDataSetBase.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "TTransactionContext.h"
#include "UserText.h"
#include "Win1251.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QXmlStreamWriter>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// An import commits every few seconds, and at its end or at a line that cannot be stored
// (TCommitGroups), so that the user finds every line before that one stored and nothing after it;
// a commit costs the engine a write to disk, so fast lines share one.
constexpr int CsvCommitGroup = 1000000;
constexpr qint64 CsvCommitMs = ArticleCommitMs;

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

// Only a regular file is read: the imports read a file twice, and a pipe would be read as empty
// the second time (or hold the open until someone writes into it).
void OpenForReading(QFile& F) {
    QString error;
    if (!OpenInputFile(F, error))
        throw TAppError(error);
}

// What a CSV import refused at Line leaves: each line is committed as it is read, so every
// line before it is stored and none after it.
QString StoredBefore(qint64 Stored, qint64 Line) {
    if (Stored == 0)
        return QStringLiteral("Ничего не сохранено.");
    return QStringLiteral("Сохранено строк до неё: %1; строка %2 и следующие не загружены.").arg(Stored).arg(Line);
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

bool TArticleFiles::Export(const QString& FileName, const TArticleExport& Steps) {
    if (!C.SerialFilterUsable())
        return false;
    TOperation op(C, true);
    op.OpenDB();
    // Row by row from the engine into the file: memory stays the same whatever the table's size.
    TArticleRowStream rows(*op.NewQuery().Transaction(), C.ArticleSerialFilter());
    const int64_t total = rows.Count();
    const int name = rows.IndexOf(QStringLiteral("NAME"));
    TSaveFile file(FileName);
    OpenForWriting(file);
    Steps.Begin(rows, file);
    int64_t count = 0;
    while (rows.Next()) {
        ++count;
        C.UpdateStatus(QStringLiteral("Выгрузка ") + rows.Value(name).toString(), TOperation::Percent(count, total));
        Steps.Row(rows);
    }
    Steps.End(file);
    Finish(file);
    return true;
}

bool TArticleFiles::WriteArticlesToCSV(const QString& FileName) {
    std::vector<int> fields;
    TSaveFile* out = nullptr;
    const TCsvParser csv;
    QStringList values;
    return Export(FileName, {[&](const TArticleRowStream& Rows, TSaveFile& File) {
                                 for (const QString& column : CsvArticleColumns)
                                     fields.push_back(Rows.IndexOf(column));
                                 out = &File;
                             },
                             [&](const TArticleRowStream& Rows) {
                                 values.clear();
                                 for (int f : fields)
                                     values.append(TextForm(Rows.Value(f)));
                                 if (values[0].trimmed().isEmpty())
                                     values[0] = QStringLiteral("0");
                                 out->write(win1251::Encode(csv.JoinLine(values) + QLatin1String("\r\n")));
                             },
                             [](TSaveFile&) {}});
}

bool TArticleFiles::ReadArticlesFromCSV(const QString& FileName) {
    if (!C.SerialFilterUsable())
        return false;
    // A first pass decides the encoding, counts the lines for the progress and refuses a file
    // holding a line no article file has; the second stores line by line. Neither keeps the file.
    TCsvFileReader reader;
    {
        QFile file(FileName);
        OpenForReading(file);
        const TCsvResult survey = reader.Survey(file);
        if (!survey.Ok())
            throw TAppError(survey.Error);
    }
    QFile file(FileName);
    OpenForReading(file);
    TOperation op(C, true);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    const qint64 count = reader.Lines();
    TCommitGroups commits(q, CsvCommitGroup, CsvCommitMs);
    TPreparedStatement upsert(*q.Transaction(), ArticleUpsertStatement(C.FilterDataBySerial));
    qint64 stored = 0;

    // The lines are read, split and checked on a thread of their own, a few hundred ahead of the
    // storing here; they come in file order, and the reading stops at the first line refused, so
    // everything before that line is stored and nothing after it, as if read one by one.
    // Kept per register, the lines become the register's articles, whichever register the file came from.
    const std::optional<QString> serial = C.ArticleSerialFilter();
    TCsvReadAhead lines(
        reader, file, reader.Encoding(),
        [serial](const QStringList& Fields, qint64 Line, TCsvPreparedLine& Prepared, QString& Error) {
            if (Fields.size() >= CsvArticleFieldCount)
                Prepared.Note = QStringLiteral("Чтение кода ") +
                                (Fields[1].trimmed().isEmpty() ? QStringLiteral("0") : VisibleText(Fields[1]));
            if (!CsvArticleValues(Fields, Line, Prepared.Values, Error))
                return false;
            if (!serial)
                Prepared.Values.removeFirst();
            else
                Prepared.Values.first() = *serial;
            return true;
        },
        [this] { C.CheckStop(); });
    const auto storeLine = [&](const TCsvPreparedLine& L) {
        if (!L.Note.isNull())
            C.UpdateStatus(L.Note, ImportPercent(L.Line - 1, count));
        if (L.Refused)
            return;
        commits.Begin();
        try {
            upsert.Execute(L.Values);
        } catch (const EDatabaseError& e) {
            // A stop: the operation's own stop text says what was kept.
            if (e.Kind() == EDatabaseError::TKind::Cancelled)
                throw;
            if (e.Kind() == EDatabaseError::TKind::DiskFull)
                throw EDatabaseError(
                    e.Kind(), QStringLiteral("Строка %1: %2").arg(L.Line).arg(EDatabaseError::DiskFullText(stored)),
                    e.Detail());
            throw EDatabaseError(
                QStringLiteral("Строка %1: %2 %3").arg(L.Line).arg(e.Text(), StoredBefore(stored, L.Line)), e.Detail());
        }
        commits.Stored();
        ++stored;
    };

    const TCsvResult result = commits.Run([&] {
        std::vector<TCsvPreparedLine> batch;
        while (lines.Next(batch))
            for (const TCsvPreparedLine& l : batch)
                storeLine(l);
        return lines.Result();
    });
    if (result.Kind == TCsvResult::crError)
        throw TAppError(result.Error + QStringLiteral(". ") + StoredBefore(stored, result.Line));
    return result.Ok();
}

bool TArticleFiles::WriteArticlesToXML(const QString& FileName) {
    std::vector<int> fields;
    QStringList names;
    std::optional<QXmlStreamWriter> xml;
    return Export(FileName,
                  {[&](const TArticleRowStream& Rows, TSaveFile& File) {
                       for (int i = 0; i < Rows.ColumnCount(); ++i) {
                           names.append(Rows.ColumnName(i));
                           if (names.last() != QLatin1String("ID"))
                               fields.push_back(i);
                       }
                       xml.emplace(&File);
                       xml->setAutoFormatting(false);
                       xml->writeStartDocument();
                       xml->writeStartElement(QStringLiteral("ARTICLES"));
                   },
                   [&](const TArticleRowStream& Rows) {
                       xml->writeEmptyElement(QStringLiteral("Art"));
                       for (int f : fields)
                           xml->writeAttribute(names[f], TextForm(Rows.Value(f)));
                   },
                   [&](TSaveFile& File) {
                       xml->writeEndElement();
                       xml->writeEndDocument();
                       if (xml->hasError())
                           throw TAppError(
                               QStringLiteral("Не удалось записать файл %1: %2").arg(FileName, File.errorString()));
                   }});
}

bool TArticleFiles::ReadArticlesFromXML(const QString& FileName) {
    if (!C.SerialFilterUsable())
        return false;
    // A first pass counts the articles for the progress and checks that the file is well-formed,
    // so that a broken file stores nothing; the second stores them. Neither keeps the file.
    qint64 count = 0;
    {
        QFile file(FileName);
        OpenForReading(file);
        TXmlArticleReader counting(file, FileName);
        try {
            while (counting.Next())
                ++count;
        } catch (const TAppError&) {
            // The XML reader's own words go to the log; the owner reads where the file is damaged.
            if (!counting.ParserText().isEmpty())
                C.LogMessage(counting.ParserText());
            throw;
        }
    }
    QFile file(FileName);
    OpenForReading(file);
    TXmlArticleReader reader(file, FileName);

    TOperation op(C, true);
    TMyDB& db = op.OpenDB();
    db.SetAutoCommit(false);
    TMyQuery& q = op.NewQuery();
    // The view serves only to name the columns and their types.
    TMyTable& columns = op.NewTable(QStringLiteral("ARTICLES"));
    columns.AddCondition(QStringLiteral("1 = 0"));
    columns.Open();
    q.Transaction()->StartTransaction();

    const QString matching =
        C.FilterDataBySerial ? QStringLiteral(") MATCHING (SERIAL, CODE)") : QStringLiteral(") MATCHING (CODE)");
    // Attributes that are no column of the file (the key ID among them) are passed over and counted.
    qint64 ignored = 0;
    QString firstIgnored;
    for (qint64 i = 0; reader.Next(); ++i) {
        QStringList names, marks;
        QVariantList values;
        for (const QXmlStreamAttribute& a : std::as_const(reader.Attributes)) {
            const QString attribute = a.qualifiedName().toString();
            const QString value = a.value().toString();
            TMyField* column = IsXmlArticleColumn(attribute) ? columns.FindField(attribute) : nullptr;
            if (!column) {
                if (ignored++ == 0)
                    firstIgnored = attribute;
                continue;
            }
            if (names.contains(column->FieldName()))
                throw TAppError(QStringLiteral("Элемент %1 файла XML: столбец %2 назван дважды")
                                    .arg(i + 1)
                                    .arg(column->FieldName()));
            names.append(column->FieldName());
            marks.append(QStringLiteral("?"));
            values.append(
                XmlArticleValue(column->FieldName(), column->DataType(), column->IsText(), value, i + 1, attribute));
        }
        // Kept per register, the elements become the register's articles, whichever register the file came from.
        if (const std::optional<QString> serial = C.ArticleSerialFilter()) {
            const qsizetype at = names.indexOf(QLatin1String("SERIAL"));
            if (at >= 0)
                values[at] = *serial;
            else {
                names.append(QStringLiteral("SERIAL"));
                marks.append(QStringLiteral("?"));
                values.append(*serial);
            }
        }
        if (names.isEmpty())
            throw TAppError(
                QStringLiteral("Элемент %1 файла XML не называет ни одного столбца таблицы ARTICLES").arg(i + 1));
        if (!names.contains(QLatin1String("CODE")))
            throw TAppError(
                QStringLiteral("Элемент %1 файла XML: нет атрибута CODE, код артикула не указан").arg(i + 1));
        q.ExecuteSQL(QStringLiteral("UPDATE OR INSERT INTO Articles (") + names.join(QLatin1String(", ")) +
                         QStringLiteral(") VALUES (") + marks.join(QLatin1String(", ")) + matching,
                     values);
        C.UpdateStatus(QStringLiteral("Чтение строки ") + QString::number(i), ImportPercent(i, count));
    }
    q.Transaction()->Commit();
    if (ignored > 0)
        C.Notifier.ShowMessage(QStringLiteral("Атрибутов, которые не являются столбцами файла артикулов, пропущено: "
                                              "%1 (первый из них: %2).")
                                   .arg(ignored)
                                   .arg(VisibleText(firstIgnored)));
    return true;
}

std::unique_ptr<TArticleListRows> TArticleFiles::ArticleList() {
    // Kept per register, the list is the register's.
    if (!C.SerialFilterUsable())
        return nullptr;
    auto rows = std::make_unique<TArticleListRows>(C.Database, C.ArticleSerialFilter());
    if (rows->AtEnd()) {
        C.Notifier.ShowMessage(NoReportDataText());
        return nullptr;
    }
    return rows;
}
