// Article files in the XML form, of any content: read element by element from a stream, and every
// attribute that names a column of the article table turned into its stored value.
#include "AppError.h"
#include "ArticleFileRows.h"

#include <QBuffer>
#include <QMetaType>

namespace {

// One article-table column: its name, the Qt meta type its value is converted to, and whether it
// is stored as text.
struct TColumn {
    const char* Name;
    QMetaType::Type Type;
    bool IsText;
};

// The article table's columns as the database reports them.
const TColumn Columns[] = {
    {"ID", QMetaType::Int, false},          {"SERIAL", QMetaType::QString, true},
    {"CODE", QMetaType::LongLong, false},   {"NAME", QMetaType::QString, true},
    {"PRICE", QMetaType::Double, false},    {"AMOUNT", QMetaType::Double, false},
    {"NUMDEP", QMetaType::Short, false},    {"AGROUP", QMetaType::Short, false},
    {"TAX", QMetaType::Short, false},       {"FLAG", QMetaType::Short, false},
    {"AC0", QMetaType::Short, false},       {"OPERATION", QMetaType::Short, false},
    {"RESULT", QMetaType::Int, false},      {"LCODE", QMetaType::Int, false},
    {"LAMOUNT", QMetaType::Double, false},  {"BARCODE", QMetaType::QString, true},
    {"BARCODE2", QMetaType::QString, true}, {"BARCODE3", QMetaType::QString, true},
    {"BARCODE4", QMetaType::QString, true},
};

// Case-insensitive linear search. "code" and "Code" both find "CODE". An unknown name gives
// nullptr, and the attribute is then skipped.
const TColumn* FindColumn(const QString& Name) {
    for (const TColumn& c : Columns)
        if (Name.compare(QLatin1String(c.Name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    try {
        // If the reader cannot open or read the stream it throws TAppError, which the outer catch
        // takes, ending the run quietly.
        TXmlArticleReader reader(device, QStringLiteral("fuzz.xml"));
        // i counts elements from 1 and is passed to XmlArticleValue as the record's number.
        for (qint64 i = 1; reader.Next(); ++i) {
            // std::as_const keeps the range-for from detaching the Qt container.
            for (const QXmlStreamAttribute& a : std::as_const(reader.Attributes)) {
                const QString attribute = a.qualifiedName().toString();
                const TColumn* column = FindColumn(attribute);
                if (!column)
                    continue;
                // The inner catch lets one rejected value pass while the rest of the attributes
                // and elements are still read. The column's own spelling and the attribute's
                // spelling both go along.
                try {
                    (void)XmlArticleValue(QLatin1String(column->Name), QMetaType(column->Type), column->IsText,
                                          a.value().toString(), i, attribute);
                } catch (const TAppError&) {
                }
            }
        }
    } catch (const TAppError&) {
    }
    return 0;
}
