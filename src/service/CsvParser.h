// Semicolon-separated text as the article files use it: splitting into fields with double-quote
// quoting, line by line with a callback, and joining fields back with the same quoting rules.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

// How a parse ended: every line handed over, stopped by the callback, or a line that could not be read.
struct TCsvResult {
    enum TKind { crOK, crCancelled, crError };
    TKind Kind = crOK;
    // The line (from 1) the parse stopped at; 0 when it did not stop.
    qint64 Line = 0;
    QString Error;
    bool Ok() const { return Kind == crOK; }
};

class TCsvParser {
public:
    // Called for each line with its fields and its number (from 1). Return false to stop; the
    // callback may fill Error to say why (the parse then ends as an error, else as cancelled).
    using TLineProc = std::function<bool(const QStringList& Fields, qint64 Line, QString& Error)>;

    explicit TCsvParser(QChar Separator = QLatin1Char(';'), QChar Quote = QLatin1Char('"'))
        : FSeparator(Separator), FQuote(Quote) {}

    // Text of a file's bytes: a UTF-8 or UTF-16 byte-order mark selects that encoding (and is
    // dropped); without one, valid UTF-8 that holds more than ASCII is UTF-8, anything else is
    // Windows-1251.
    static QString DecodeFile(const QByteArray& Bytes);

    // Hands every line of Text to OnLine. Lines end with CR LF, LF or CR; a line break at the
    // very end opens no further line, but an empty line before it is a line of one empty field.
    // A quoted field may hold separators, line breaks and doubled quotes.
    TCsvResult Parse(QStringView Text, const TLineProc& OnLine) const;
    // How many lines Parse would hand over.
    qint64 CountLines(QStringView Text) const;
    // The fields of one line.
    QStringList SplitLine(QStringView Line) const;

    // A value as written: between quotes, with inner quotes doubled, when it holds a blank, a
    // control character, a quote or the separator; otherwise as it stands.
    QString QuoteField(const QString& Value) const;
    // One line of quoted fields joined by the separator, without a line break.
    QString JoinLine(const QStringList& Fields) const;

private:
    // Reads one line starting at Pos; Pos moves past its line break. False at the end of the text.
    bool ReadLine(QStringView Text, qsizetype& Pos, QStringList* Fields) const;

    QChar FSeparator;
    QChar FQuote;
};
