// Journal records of any shape: each line of the input is one record as the register sends it
// (Base64; the first line of a document is its header), an empty line starts the next document.
// The records go through the Base64 and hexadecimal forms into stored rows, and the rows through
// the receipt reconstruction.
#include "ChecksCreate.h"
#include "JournalErrors.h"
#include "TransString.h"

#include <QList>
#include <cstdlib>

namespace {

class TRows : public IJournalRowSource {
public:
    explicit TRows(const QList<TJournalRowData>& Rows) : FRows(Rows) {}
    bool Next(TJournalRowData& Row) override {
        if (FNext >= FRows.size())
            return false;
        Row = FRows[FNext++];
        return true;
    }

private:
    const QList<TJournalRowData>& FRows;
    qsizetype FNext = 0;
};

// The hexadecimal form holds the bytes of the Base64 text; writing it into a record and back
// gives the same digits (as many as a record holds).
void CheckHex(const QString& Hex) {
    if (Hex.size() % 2 != 0)
        std::abort();
    if (Hex.isEmpty())
        return;
    TRecordBuffer buffer{};
    const int count = HexStringToBytes(Hex, buffer);
    if (count != std::min<qsizetype>(Hex.size() / 2, static_cast<qsizetype>(buffer.size())))
        std::abort();
    if (BytesToHexString(buffer.data(), count) != Hex.left(count * 2))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    QList<TJournalRowData> rows;
    qint64 doc = 1, rec = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.isEmpty()) {
            ++doc;
            rec = 0;
            continue;
        }
        try {
            const QString hex = Base64ToHexString(line);
            CheckHex(hex);
            rows.append({doc, rec++, hex});
        } catch (const EConvertError&) {
            // An unreadable record is stored as it came; the reconstruction must refuse it.
            rows.append({doc, rec++, line});
        }
    }
    TChecksCreate checks;
    checks.AddConsoleProc = [](const QString&) {};
    checks.StatusUpdateFunc = [](const QString&) { return true; };
    TRows source(rows);
    try {
        const std::unique_ptr<TSalesList> sales = checks.Rebuild(source, QStringLiteral("ТВ00000001"));
        int32_t lo = 0, hi = 0;
        sales->GetMinMaxZetNum(lo, hi);
        (void)sales->GetTotalSum(-1, false);
        (void)sales->GetTotalSum(-1, true);
    } catch (const EConvertError&) {
    }
    return 0;
}
