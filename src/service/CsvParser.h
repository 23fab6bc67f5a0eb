// Semicolon-separated text as the article files use it: splitting into fields with double-quote
// quoting, line by line with a callback, and joining fields back with the same quoting rules.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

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

// The encodings an article file can come in.
enum class TCsvEncoding { ceWin1251, ceUtf8, ceUtf16LE, ceUtf16BE };

// A semicolon-separated file read from a device piece by piece, so that a file of any size takes
// the same small memory: a first pass (Survey) decides the file's encoding and counts its lines,
// the second (Parse) hands over the fields of every line. Both refuse a line longer than any line
// of an article file can be, and Parse refuses a line whose bytes belong to the other encoding
// than the one the file is read in (a UTF-8 line inside a Windows-1251 file, or the reverse).
class TCsvFileReader {
public:
    // A line, quoted line breaks included, holds at most this many bytes.
    static constexpr qsizetype MaxLineBytes = 64 * 1024;

    explicit TCsvFileReader(QChar Separator = QLatin1Char(';'), QChar Quote = QLatin1Char('"'));

    // Reads Device to its end: a UTF-8 or UTF-16 byte-order mark selects that encoding; without
    // one, a file that is valid UTF-8 and holds more than ASCII is UTF-8, anything else
    // Windows-1251. Lines counts the lines Parse would hand over. An error names the first line
    // that is too long; the file is then read no further.
    TCsvResult Survey(QIODevice& Device);
    TCsvEncoding Encoding() const { return FEncoding; }
    qint64 Lines() const { return FLines; }

    // Hands every line of Device, read in Encoding, to OnLine (the rules of TCsvParser::Parse).
    TCsvResult Parse(QIODevice& Device, TCsvEncoding Encoding, const TCsvParser::TLineProc& OnLine) const;

private:
    QChar FSeparator;
    QChar FQuote;
    TCsvEncoding FEncoding = TCsvEncoding::ceWin1251;
    qint64 FLines = 0;
};

// A line of a semicolon-separated file as the reading thread of TCsvReadAhead prepared it.
struct TCsvPreparedLine {
    qint64 Line = 0;
    // What the progress shows for the line; null for nothing.
    QString Note;
    // The values the line is stored with.
    QVariantList Values;
    // The preparation refused the line: it is the last one handed over, and the reading ends with
    // the preparation's error.
    bool Refused = false;
};

// The lines of a file read, split and prepared for storing on a thread of its own, a bounded
// number of lines ahead of the thread that stores them: the storing thread then spends its time
// on the storing, and the memory stays small whatever the file's size.
class TCsvReadAhead {
public:
    // Called on the reading thread for every line, in order: fills Prepared.Note and
    // Prepared.Values, or returns false with Error to refuse the line (the rules of
    // TCsvParser::TLineProc).
    using TPrepareProc =
        std::function<bool(const QStringList& Fields, qint64 Line, TCsvPreparedLine& Prepared, QString& Error)>;

    // Starts reading Device in Encoding at once. Device is read by the reading thread alone
    // until this object ends. Waiting: called on the storing thread every WaitSliceMs while Next
    // waits for the reading thread; it raises the operation's stop (TServiceContext::CheckStop),
    // so that a stop never waits for the file.
    TCsvReadAhead(const TCsvFileReader& Reader, QIODevice& Device, TCsvEncoding Encoding, TPrepareProc Prepare,
                  std::function<void()> Waiting = {});
    // Stops the reading where it is and waits for its thread.
    ~TCsvReadAhead();
    TCsvReadAhead(const TCsvReadAhead&) = delete;
    TCsvReadAhead& operator=(const TCsvReadAhead&) = delete;

    // The next prepared lines in file order (replacing Lines' content); false when none are left.
    // An exception on the reading thread is raised here, after the lines prepared before it, and
    // so is what Waiting raises.
    bool Next(std::vector<TCsvPreparedLine>& Lines);
    static constexpr int WaitSliceMs = 50;
    // How the reading ended, as TCsvFileReader::Parse tells it; once Next has returned false.
    const TCsvResult& Result() const { return FResult; }

private:
    void Read(const TCsvFileReader& Reader, QIODevice& Device, TCsvEncoding Encoding);
    // Hands a batch to the storing thread, waiting while too many are waiting; false once the
    // reading is to stop.
    bool Hand(std::vector<TCsvPreparedLine>& Batch);

    TPrepareProc FPrepare;
    std::function<void()> FWaiting;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<std::vector<TCsvPreparedLine>> FBatches;
    bool FDone = false;
    bool FStop = false;
    TCsvResult FResult;
    std::exception_ptr FFailure;
    std::thread FThread; // last: started once everything it uses is there
};
