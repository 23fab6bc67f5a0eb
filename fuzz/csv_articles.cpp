// Article files in the semicolon-separated form, of any content: decoded, split into lines and
// fields, and every line turned into the values its row would be stored with. Each line read must
// also come back the same when written with the file's quoting and read again (the export's path).
// The file reader the import streams with must hand over as many lines as its first pass counted.
#include "ArticleFileRows.h"
#include "CsvParser.h"

#include <QBuffer>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString text =
        TCsvParser::DecodeFile(QByteArray(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size)));
    const TCsvParser csv;
    qint64 lines = 0;
    const TCsvResult result = csv.Parse(text, [&](const QStringList& Fields, qint64 Line, QString&) {
        if (Line != ++lines)
            std::abort();
        if (Fields.size() > 1 || !Fields.value(0).isEmpty()) {
            QStringList again;
            const TCsvResult back = csv.Parse(csv.JoinLine(Fields), [&](const QStringList& F, qint64, QString&) {
                again = F;
                return true;
            });
            if (!back.Ok() || again != Fields)
                std::abort();
        }
        QVariantList values;
        QString error;
        if (CsvArticleValues(Fields, Line, values, error)) {
            if (values.size() != CsvArticleFieldCount)
                std::abort();
        } else if (error.isEmpty()) {
            std::abort();
        }
        return true;
    });
    if (result.Ok() && lines != csv.CountLines(text))
        std::abort();

    QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    TCsvFileReader reader;
    if (reader.Survey(device).Ok()) {
        device.seek(0);
        qint64 streamed = 0;
        const TCsvResult parsed =
            reader.Parse(device, reader.Encoding(), [&](const QStringList& Fields, qint64 Line, QString&) {
                if (Line != ++streamed || Fields.isEmpty())
                    std::abort();
                return true;
            });
        if (parsed.Ok() && streamed != reader.Lines())
            std::abort();
    }
    return 0;
}
