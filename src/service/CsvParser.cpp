// Semicolon-separated text of the article files.
#include "CsvParser.h"

#include "Win1251.h"

#include <QStringDecoder>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

QString TCsvParser::DecodeFile(const QByteArray& Bytes) {
    if (Bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(Bytes.constData() + 3, Bytes.size() - 3);
    if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(Bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                               QStringDecoder::Flag::Stateless);
        return decoder.decode(QByteArrayView(Bytes).sliced(2));
    }
    // Without a mark: a file that is valid UTF-8 and holds more than ASCII was written as UTF-8
    // (Windows-1251 text with Cyrillic letters is almost never valid UTF-8).
    bool ascii = true;
    for (const char c : Bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(Bytes);
        if (!utf8.hasError())
            return text;
    }
    return win1251::Decode(Bytes);
}

bool TCsvParser::ReadLine(QStringView Text, qsizetype& Pos, QStringList* Fields) const {
    const qsizetype n = Text.size();
    if (Pos >= n)
        return false;
    QString field;
    bool quoted = false;    // inside a quoted part
    bool fieldStart = true; // nothing of the field read yet
    qsizetype i = Pos;
    for (; i < n; ++i) {
        const QChar c = Text[i];
        if (quoted) {
            if (c == FQuote) {
                if (i + 1 < n && Text[i + 1] == FQuote) {
                    field += FQuote;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        if (c == FSeparator) {
            if (Fields)
                Fields->append(field);
            field.clear();
            fieldStart = true;
            continue;
        }
        if (c == FQuote && fieldStart) {
            quoted = true;
            fieldStart = false;
            continue;
        }
        field += c;
        fieldStart = false;
    }
    if (Fields)
        Fields->append(field);
    // Past the line break: CR LF counts as one.
    if (i < n && Text[i] == QLatin1Char('\r') && i + 1 < n && Text[i + 1] == QLatin1Char('\n'))
        ++i;
    Pos = i + 1;
    return true;
}

TCsvResult TCsvParser::Parse(QStringView Text, const TLineProc& OnLine) const {
    TCsvResult result;
    qsizetype pos = 0;
    qint64 line = 0;
    QStringList fields;
    for (;;) {
        fields.clear();
        if (!ReadLine(Text, pos, &fields))
            break;
        ++line;
        QString error;
        if (!OnLine(fields, line, error)) {
            result.Kind = error.isEmpty() ? TCsvResult::crCancelled : TCsvResult::crError;
            result.Line = line;
            result.Error = error;
            return result;
        }
    }
    return result;
}

qint64 TCsvParser::CountLines(QStringView Text) const {
    qsizetype pos = 0;
    qint64 count = 0;
    while (ReadLine(Text, pos, nullptr))
        ++count;
    return count;
}

QStringList TCsvParser::SplitLine(QStringView Line) const {
    QStringList fields;
    qsizetype pos = 0;
    if (!ReadLine(Line, pos, &fields))
        fields.append(QString());
    return fields;
}

QString TCsvParser::QuoteField(const QString& Value) const {
    bool needs = false;
    for (const QChar c : Value) {
        // Blanks and control characters (1-31) would not survive a reader that trims or splits.
        if ((c.unicode() >= 1 && c.unicode() <= 32) || c == FQuote || c == FSeparator) {
            needs = true;
            break;
        }
    }
    if (!needs)
        return Value;
    QString quoted = Value;
    quoted.replace(FQuote, QString(FQuote) + FQuote);
    return FQuote + quoted + FQuote;
}

QString TCsvParser::JoinLine(const QStringList& Fields) const {
    QString line;
    for (qsizetype i = 0; i < Fields.size(); ++i) {
        if (i > 0)
            line += FSeparator;
        line += QuoteField(Fields[i]);
    }
    return line;
}

namespace {

// Bytes are read from the device in pieces of this size.
constexpr qint64 ChunkBytes = 64 * 1024;

// A UTF-8 check fed one byte at a time: well-formed sequences only (no overlong forms, no
// surrogates, nothing above U+10FFFF).
class TUtf8Check {
public:
    void Put(uint8_t B) {
        if (FNeed == 0) {
            if (B < 0x80)
                return;
            FMulti = true;
            FLo = 0x80;
            FHi = 0xBF;
            if (B >= 0xC2 && B <= 0xDF) {
                FNeed = 1;
            } else if (B == 0xE0) {
                FNeed = 2;
                FLo = 0xA0;
            } else if (B == 0xED) {
                FNeed = 2;
                FHi = 0x9F;
            } else if (B >= 0xE1 && B <= 0xEF) {
                FNeed = 2;
            } else if (B == 0xF0) {
                FNeed = 3;
                FLo = 0x90;
            } else if (B == 0xF4) {
                FNeed = 3;
                FHi = 0x8F;
            } else if (B >= 0xF1 && B <= 0xF3) {
                FNeed = 3;
            } else {
                FBad = true;
            }
            return;
        }
        if (B < FLo || B > FHi) {
            FBad = true;
            FNeed = 0;
            return;
        }
        FLo = 0x80;
        FHi = 0xBF;
        --FNeed;
    }
    bool Valid() const { return !FBad && FNeed == 0; }
    // Some byte above ASCII was seen.
    bool Multi() const { return FMulti; }
    void Reset() { *this = TUtf8Check(); }

private:
    int FNeed = 0;
    uint8_t FLo = 0x80;
    uint8_t FHi = 0xBF;
    bool FBad = false;
    bool FMulti = false;
};

// The bytes of a file one at a time; a UTF-16 file is handed over as UTF-8, so that one scanner
// serves every encoding (separators, quotes and line breaks are ASCII in all of them).
class TByteSource {
public:
    TByteSource(QIODevice& Device, std::optional<QStringDecoder::Encoding> Utf16) : FDevice(Device) {
        if (Utf16)
            FDecoder.emplace(*Utf16);
    }
    // The next byte, or -1 at the end.
    int Get() {
        if (FPos >= FBuf.size() && !Fill())
            return -1;
        return static_cast<uint8_t>(FBuf[FPos++]);
    }
    // Drops N bytes at the start (a byte-order mark).
    void Skip(int N) {
        for (int i = 0; i < N; ++i)
            FDevice.read(1);
    }

private:
    bool Fill() {
        FPos = 0;
        do {
            FBuf = FDevice.read(ChunkBytes);
            if (FBuf.isEmpty())
                return false;
            if (FDecoder)
                FBuf = QString(FDecoder->decode(FBuf)).toUtf8();
        } while (FBuf.isEmpty());
        return true;
    }

    QIODevice& FDevice;
    std::optional<QStringDecoder> FDecoder;
    QByteArray FBuf;
    qsizetype FPos = 0;
};

// One line of the file as the scanner found it: the fields' bytes one after another, quotes
// removed and doubled quotes made single, with the end of each field.
struct TRawLine {
    QByteArray Bytes;
    std::vector<qsizetype> Ends;
    qsizetype Length = 0; // bytes of the line as written, line breaks inside quotes included
    TUtf8Check Utf8;
    void Clear() {
        Bytes.clear();
        Ends.clear();
        Length = 0;
        Utf8.Reset();
    }
};

// Splits the bytes into lines with the quoting rules of TCsvParser.
class TLineScanner {
public:
    TLineScanner(TByteSource& Source, char Separator, char Quote, bool KeepFields)
        : FSource(Source), FSeparator(Separator), FQuote(Quote), FKeep(KeepFields) {}

    // Reads the next line into Line; false at the end. A line longer than MaxLineBytes stops
    // the reading with TooLong set.
    bool Next(TRawLine& Line, bool& TooLong) {
        Line.Clear();
        TooLong = false;
        enum { Start, Plain, Quoted, QuoteInQuoted } state = Start;
        bool started = false;
        int c;
        while ((c = FSource.Get()) >= 0) {
            if (FSkipLf) {
                FSkipLf = false;
                if (c == '\n')
                    continue;
            }
            started = true;
            const bool lineBreak = c == '\r' || c == '\n';
            if (state == Quoted) {
                if (c == FQuote)
                    state = QuoteInQuoted;
                else
                    Put(Line, c);
                if (!Count(Line, c, TooLong))
                    return false;
                continue;
            }
            if (state == QuoteInQuoted) {
                if (c == FQuote) {
                    Put(Line, c);
                    state = Quoted;
                    if (!Count(Line, c, TooLong))
                        return false;
                    continue;
                }
                state = Plain;
            }
            if (lineBreak) {
                FSkipLf = c == '\r';
                EndField(Line);
                return true;
            }
            if (!Count(Line, c, TooLong))
                return false;
            if (c == FSeparator) {
                EndField(Line);
                state = Start;
            } else if (c == FQuote && state == Start) {
                state = Quoted;
            } else {
                Put(Line, c);
                state = Plain;
            }
        }
        if (!started)
            return false;
        EndField(Line);
        return true;
    }

private:
    void Put(TRawLine& Line, int C) const {
        if (FKeep)
            Line.Bytes.append(static_cast<char>(C));
    }
    void EndField(TRawLine& Line) const {
        if (FKeep)
            Line.Ends.push_back(Line.Bytes.size());
    }
    static bool Count(TRawLine& Line, int C, bool& TooLong) {
        Line.Utf8.Put(static_cast<uint8_t>(C));
        if (++Line.Length > TCsvFileReader::MaxLineBytes) {
            TooLong = true;
            return false;
        }
        return true;
    }

    TByteSource& FSource;
    char FSeparator;
    char FQuote;
    bool FKeep;
    bool FSkipLf = false;
};

QString TooLongError(qint64 Line) {
    return QStringLiteral("Строка %1 длиннее %2 байт: в файле артикулов таких строк не бывает, файл не загружен")
        .arg(Line)
        .arg(TCsvFileReader::MaxLineBytes);
}

std::optional<QStringDecoder::Encoding> Utf16Of(TCsvEncoding Encoding) {
    if (Encoding == TCsvEncoding::ceUtf16LE)
        return QStringDecoder::Utf16LE;
    if (Encoding == TCsvEncoding::ceUtf16BE)
        return QStringDecoder::Utf16BE;
    return std::nullopt;
}

} // namespace

TCsvFileReader::TCsvFileReader(QChar Separator, QChar Quote) : FSeparator(Separator), FQuote(Quote) {}

TCsvResult TCsvFileReader::Survey(QIODevice& Device) {
    FLines = 0;
    FEncoding = TCsvEncoding::ceWin1251;
    const QByteArray head = Device.peek(3);
    int mark = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        FEncoding = TCsvEncoding::ceUtf8;
        mark = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        FEncoding = TCsvEncoding::ceUtf16LE;
        mark = 2;
    } else if (head.startsWith("\xFE\xFF")) {
        FEncoding = TCsvEncoding::ceUtf16BE;
        mark = 2;
    }
    TByteSource source(Device, Utf16Of(FEncoding));
    source.Skip(mark);
    TLineScanner scanner(source, static_cast<char>(FSeparator.unicode()), static_cast<char>(FQuote.unicode()), false);
    TRawLine line;
    bool tooLong = false;
    // Line breaks are ASCII, so the file is valid UTF-8 exactly when each of its lines is.
    bool valid = true;
    bool multi = false;
    while (scanner.Next(line, tooLong)) {
        ++FLines;
        valid = valid && line.Utf8.Valid();
        multi = multi || line.Utf8.Multi();
    }
    TCsvResult result;
    if (tooLong) {
        result.Kind = TCsvResult::crError;
        result.Line = FLines + 1;
        result.Error = TooLongError(result.Line);
        return result;
    }
    if (mark == 0)
        FEncoding = valid && multi ? TCsvEncoding::ceUtf8 : TCsvEncoding::ceWin1251;
    return result;
}

TCsvResult TCsvFileReader::Parse(QIODevice& Device, TCsvEncoding Encoding, const TCsvParser::TLineProc& OnLine) const {
    TByteSource source(Device, Utf16Of(Encoding));
    const QByteArray head = Device.peek(3);
    if (Encoding == TCsvEncoding::ceUtf8 && head.startsWith("\xEF\xBB\xBF"))
        source.Skip(3);
    else if ((Encoding == TCsvEncoding::ceUtf16LE && head.startsWith("\xFF\xFE")) ||
             (Encoding == TCsvEncoding::ceUtf16BE && head.startsWith("\xFE\xFF")))
        source.Skip(2);
    TLineScanner scanner(source, static_cast<char>(FSeparator.unicode()), static_cast<char>(FQuote.unicode()), true);
    const bool win1251 = Encoding == TCsvEncoding::ceWin1251;
    const bool utf8 = Encoding == TCsvEncoding::ceUtf8;
    TCsvResult result;
    TRawLine raw;
    QStringList fields;
    bool tooLong = false;
    qint64 line = 0;
    const auto stop = [&](TCsvResult::TKind Kind, const QString& Error) {
        result.Kind = Kind;
        result.Line = line;
        result.Error = Error;
        return result;
    };
    while (scanner.Next(raw, tooLong)) {
        ++line;
        // The encoding was decided once for the whole file; a line written in the other one
        // would be stored as nonsense.
        if (win1251 && raw.Utf8.Multi() && raw.Utf8.Valid())
            return stop(TCsvResult::crError,
                        QStringLiteral("Строка %1 записана в кодировке UTF-8, а файл прочитан в кодировке "
                                       "Windows-1251; сохраните файл в одной кодировке")
                            .arg(line));
        if (utf8 && !raw.Utf8.Valid())
            return stop(TCsvResult::crError,
                        QStringLiteral("Строка %1 не является текстом UTF-8, а файл прочитан в кодировке UTF-8; "
                                       "сохраните файл в одной кодировке")
                            .arg(line));
        fields.clear();
        qsizetype from = 0;
        for (const qsizetype end : raw.Ends) {
            const QByteArrayView bytes = QByteArrayView(raw.Bytes).sliced(from, end - from);
            fields.append(win1251 ? win1251::Decode(bytes) : QString::fromUtf8(bytes));
            from = end;
        }
        QString error;
        if (!OnLine(fields, line, error))
            return stop(error.isEmpty() ? TCsvResult::crCancelled : TCsvResult::crError, error);
    }
    if (tooLong) {
        ++line;
        return stop(TCsvResult::crError, TooLongError(line));
    }
    return result;
}

namespace {

// Lines handed from the reading thread to the storing one at a time, and batches waiting at most:
// few enough hand-overs that they cost nothing, few enough lines that memory stays small.
constexpr size_t ReadAheadBatchLines = 256;
constexpr size_t ReadAheadBatches = 8;

} // namespace

TCsvReadAhead::TCsvReadAhead(const TCsvFileReader& Reader, QIODevice& Device, TCsvEncoding Encoding,
                             TPrepareProc Prepare, std::function<void()> Waiting)
    : FPrepare(std::move(Prepare)), FWaiting(std::move(Waiting)),
      FThread([this, &Reader, &Device, Encoding] { Read(Reader, Device, Encoding); }) {}

TCsvReadAhead::~TCsvReadAhead() {
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TCsvReadAhead::Read(const TCsvFileReader& Reader, QIODevice& Device, TCsvEncoding Encoding) {
    TCsvResult result;
    std::exception_ptr failure;
    std::vector<TCsvPreparedLine> batch;
    try {
        batch.reserve(ReadAheadBatchLines);
        result = Reader.Parse(Device, Encoding, [&](const QStringList& Fields, qint64 Line, QString& Error) {
            TCsvPreparedLine& prepared = batch.emplace_back();
            prepared.Line = Line;
            if (!FPrepare(Fields, Line, prepared, Error)) {
                prepared.Refused = true;
                prepared.Values.clear();
                return false;
            }
            return batch.size() < ReadAheadBatchLines || Hand(batch);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard lock(FMutex);
    if (!batch.empty())
        FBatches.push_back(std::move(batch));
    FResult = result;
    FFailure = failure;
    FDone = true;
    FChanged.notify_all();
}

bool TCsvReadAhead::Hand(std::vector<TCsvPreparedLine>& Batch) {
    std::unique_lock lock(FMutex);
    // The storing thread takes batches or, ending, says stop; the wait looks again now and then
    // all the same.
    const auto room = [&] { return FStop || FBatches.size() < ReadAheadBatches; };
    while (!room())
        FChanged.wait_for(lock, std::chrono::milliseconds(WaitSliceMs), room);
    if (FStop)
        return false;
    FBatches.push_back(std::move(Batch));
    Batch = std::vector<TCsvPreparedLine>();
    Batch.reserve(ReadAheadBatchLines);
    FChanged.notify_all();
    return true;
}

bool TCsvReadAhead::Next(std::vector<TCsvPreparedLine>& Lines) {
    std::unique_lock lock(FMutex);
    // A file that holds the reading back (a slow disk, a share that hangs) never holds a stop back.
    const auto ready = [&] { return FDone || !FBatches.empty(); };
    while (!FChanged.wait_for(lock, std::chrono::milliseconds(WaitSliceMs), ready)) {
        if (!FWaiting)
            continue;
        lock.unlock();
        FWaiting();
        lock.lock();
    }
    if (FBatches.empty()) {
        if (FFailure)
            std::rethrow_exception(std::exchange(FFailure, nullptr));
        return false;
    }
    Lines = std::move(FBatches.front());
    FBatches.pop_front();
    FChanged.notify_all();
    return true;
}
