// Price lists as XLSX and ODS spreadsheets, of any content, through the zip layer: the first byte
// chooses the format and how the rest is taken. Taken as it stands, the rest is the archive (its
// directory, headers, packed data and checksums all open to change); built, the rest is a list of
// entries ("name", NUL, "content", NUL, ...) packed into a sound archive first, so that the XML
// inside is reached however it changes. Every row handed over must hold its cells within the
// bounds the readers promise.
#include "PriceListReader.h"
#include "ZipArchive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <unistd.h>

namespace {

QByteArray Built(const QByteArray& List, bool Packed) {
    static const QString path =
        QDir::tempPath() + QStringLiteral("/fuzz_spreadsheets_%1.zip").arg(static_cast<qint64>(::getpid()));
    {
        TZipWriter zip(path);
        const QList<QByteArray> parts = List.split('\0');
        for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
            const std::unique_ptr<QIODevice> entry = zip.NewEntry(QString::fromUtf8(parts[i]), Packed);
            if (entry)
                entry->write(parts[i + 1]);
        }
        zip.Close();
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const uint8_t how = Data[0];
    QByteArray rest(reinterpret_cast<const char*>(Data + 1), static_cast<qsizetype>(Size - 1));
    if (how & 2)
        rest = Built(rest, (how & 4) != 0);
    QBuffer device(&rest);
    device.open(QIODevice::ReadOnly);
    const TSpreadsheetLimits limits;
    qint64 last = 0;
    const auto onRow = [&](const TSheetRow& Row) {
        // ODS rows come in order (an XLSX row names its own number); within the sheet's columns,
        // each cell within a cell's length.
        if (Row.Line <= last && (how & 1) != 0)
            std::abort();
        last = Row.Line;
        if (Row.Cells.size() > 16384)
            std::abort();
        for (const QString& c : Row.Cells)
            if (c.size() > limits.MaxCellChars)
                std::abort();
        for (const auto& [column, mark] : Row.Marks)
            if (column < 0 || column >= 16384 || mark == TCellMark::cmNone)
                std::abort();
        return true;
    };
    const TSheetFault fault = (how & 1) ? ReadOdsRows(device, QStringLiteral("fuzz.ods"), 1 + (how >> 4) % 2, onRow)
                                        : ReadXlsxRows(device, QStringLiteral("fuzz.xlsx"), 1 + (how >> 4) % 2, onRow);
    // A refusal quotes no more of the file than a value shown in a message.
    if (fault.Text.size() > 400)
        std::abort();
    return 0;
}
