#include "PriceListReader.h"

#include "CsvParser.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

TPriceListFormat PriceListFormatOf(const QString& FileName) {
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return TPriceListFormat::pfXlsx;
    if (suffix == QLatin1String("ods"))
        return TPriceListFormat::pfOds;
    return TPriceListFormat::pfCsv;
}

int ColumnIndexOf(const QString& Letters) {
    const QString t = Letters.trimmed().toUpper();
    if (t.isEmpty() || t.size() > 3)
        return -1;
    int index = 0;
    for (QChar c : t) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            return -1;
        index = index * 26 + (c.unicode() - 'A' + 1);
    }
    return index - 1;
}

QString ColumnLetters(int Index) {
    QString letters;
    for (int n = Index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

namespace {

// The separator of a text file: of the usual ones, the one its first line holds most often
// outside quotes; ";" when it holds none of them.
QChar GuessSeparator(const QByteArray& FirstLine) {
    const char candidates[] = {';', '\t', ',', '|'};
    int counts[std::size(candidates)] = {};
    bool quoted = false;
    for (char c : FirstLine) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted)
            for (size_t i = 0; i < std::size(candidates); ++i)
                counts[i] += c == candidates[i];
    }
    size_t best = 0;
    for (size_t i = 1; i < std::size(candidates); ++i)
        if (counts[i] > counts[best])
            best = i;
    return QLatin1Char(counts[best] > 0 ? candidates[best] : ';');
}

bool IsEmptyRow(const QStringList& Cells) {
    for (const QString& c : Cells)
        if (!c.trimmed().isEmpty())
            return false;
    return true;
}

} // namespace

TPriceListReader::TPriceListReader(QString FileName, int Sheet) : FFileName(std::move(FileName)), FSheet(Sheet) {}

bool TPriceListReader::Read(const TRowProc& OnRow) {
    FError.clear();
    const auto nonEmpty = [&](qint64 Line, const QStringList& Cells) {
        return IsEmptyRow(Cells) || OnRow(Line, Cells);
    };
    switch (PriceListFormatOf(FFileName)) {
    case TPriceListFormat::pfXlsx:
        FError = ReadXlsxRows(FFileName, FSheet, nonEmpty);
        break;
    case TPriceListFormat::pfOds:
        FError = ReadOdsRows(FFileName, FSheet, nonEmpty);
        break;
    case TPriceListFormat::pfCsv:
        return ReadCsv(nonEmpty);
    }
    return FError.isEmpty();
}

bool TPriceListReader::ReadCsv(const TRowProc& OnRow) {
    QFile f(FFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        FError = QStringLiteral("Не удалось открыть файл %1: %2").arg(FFileName, f.errorString());
        return false;
    }
    QByteArray head = f.peek(TCsvFileReader::MaxLineBytes);
    if (const qsizetype end = head.indexOf('\n'); end >= 0)
        head.truncate(end);
    FSeparator = GuessSeparator(head);
    TCsvFileReader reader(FSeparator);
    TCsvResult result = reader.Survey(f);
    if (result.Ok() && f.seek(0))
        result = reader.Parse(f, reader.Encoding(),
                              [&](const QStringList& Fields, qint64 Line, QString&) { return OnRow(Line, Fields); });
    if (result.Kind == TCsvResult::crError)
        FError = QStringLiteral("Строка %1 файла: %2").arg(result.Line).arg(result.Error);
    return FError.isEmpty();
}
