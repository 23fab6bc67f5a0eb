// One article of an article file turned into the values its row is stored with: a line of the
// semicolon-separated file, and an element of the XML file read from a stream. Nothing here
// touches the database, so every check of the files' text can run on its own.
#pragma once

#include <QIODevice>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

// The CSV file's fields, in their order.
extern const QStringList CsvArticleColumns;
inline constexpr int CsvArticleFieldCount = 13;

// The stored values of a CSV line (Line counts from 1), in the file's order with SERIAL first:
// empty fields are 0, SERIAL "0" is empty, apostrophes in the texts become double quotes, and the
// numbers are checked against their columns. False with Error naming the line and field.
bool CsvArticleValues(const QStringList& Fields, qint64 Line, QVariantList& Values, QString& Error);

// The columns an XML file sets, as the export writes them: every column of ARTICLES but the key ID.
extern const QStringList XmlArticleColumns;
// True when Name (any letter case) is one of them.
bool IsXmlArticleColumn(const QString& Name);

// The stored value of an XML attribute for a column of type Type (IsText for a text column):
// apostrophes become double quotes in texts, an empty number is null, numbers are checked against
// their columns. Throws TAppError naming the element (from 1) and the attribute.
QVariant XmlArticleValue(const QString& Column, QMetaType Type, bool IsText, const QString& Value, qint64 Element,
                         const QString& Attribute);

// The XML file read as a stream: the children of the root one by one, whatever their names
// (deeper elements are not articles), so that a file of any size takes the same memory.
class TXmlArticleReader {
public:
    // Name is the file's name in messages.
    TXmlArticleReader(QIODevice& Device, const QString& Name);
    // The next child of the root, its attributes in Attributes; false at the end of the file.
    // A file that is not well-formed raises TAppError: "файл повреждён", where, and why in Russian.
    bool Next();
    QXmlStreamAttributes Attributes;
    // The XML reader's own words for a file Next found damaged, for the log; empty otherwise.
    QString ParserText() const { return FParserText; }

private:
    QString FName;
    QString FParserText;
    QXmlStreamReader FReader;
    int FDepth = 0;
};
