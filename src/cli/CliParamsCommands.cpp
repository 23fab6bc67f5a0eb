/*
 * Runs the params command. RunParamsCommand checks the section word and that --write and --set
 * come only with their own section, then hands over to HeaderFooter, Network or Prefix. Each of
 * these reads from the register when no value is given and writes otherwise. For a header and
 * footer write, the text file is read, split and checked line by line before the register is
 * reached, so a bad file sends nothing.
 */
#include "CliParamsCommands.h"

#include "CliCommands.h"
#include "ConsoleNotifier.h"
#include "HeaderHooterLine.h"
#include "InputFile.h"
#include "SecretParams.h"
#include "TvRROInit.h"

#include <QFile>
#include <QStringDecoder>

namespace {

// The file holds the header lines first and then the footer lines.
constexpr int FileLines = 2 * HeaderHooterLines;

// Maps the service's success flag to the exit code and reports success only when the write
// succeeded.
int Done(TCliContext& C, bool Ok) {
    if (!Ok)
        return ceFailed;
    ShowOperationDone(C.Notifier);
    return ceOK;
}

// The lines of a UTF-8 text file, without line ends; a last line end opens no further line.
// False with Error when the file cannot be read or is not UTF-8.
bool ReadTextLines(const QString& FileName, QStringList& Lines, QString& Error) {
    QFile file(FileName);
    if (!OpenInputFile(file, Error))
        return false;
    // hasError is checked after decoding the whole file, so one bad byte anywhere refuses it.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(file.readAll());
    if (decoder.hasError()) {
        Error = QStringLiteral("Файл %1 не в кодировке UTF-8.").arg(FileName);
        return false;
    }
    // The byte order mark is removed so that it does not become part of the first header line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Traces: "a\r\nb\r\n" gives "a" and "b"; "" gives no lines; "\n" gives no lines; "\n\n" gives
    // two empty lines.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    Lines = text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    return true;
}

// Reads the file's lines into H (the first ten) and F (the rest). Every problem is named with
// its line before anything is sent; a file of more than twenty lines is refused whole.
bool ReadHeaderHooterFile(const QString& FileName, QStringList& H, QStringList& F, QString& Error) {
    QStringList lines;
    if (!ReadTextLines(FileName, lines, Error))
        return false;
    // The length is checked first, so an overlong file is refused without a per-line report.
    if (lines.size() > FileLines) {
        Error = QStringLiteral("В файле %1 строк: %2, а ЭККА хранит не более %3 (%4 строк заголовка и %4 строк "
                               "окончания). Ничего не записано.")
                    .arg(FileName)
                    .arg(lines.size())
                    .arg(FileLines)
                    .arg(HeaderHooterLines);
        return false;
    }
    if (lines.isEmpty()) {
        Error = QStringLiteral("Файл %1 пуст: записывать нечего.").arg(FileName);
        return false;
    }
    QStringList problems;
    for (int i = 0; i < lines.size(); ++i) {
        // Index i maps to the part and the position in it: i = HeaderHooterLines + 2 is footer
        // position 2.
        const THeaderHooterLine line{i >= HeaderHooterLines, i % HeaderHooterLines, lines[i]};
        // Every line is checked, so the error lists all bad lines at once, not only the first.
        if (const QString why = line.Problem(); !why.isEmpty())
            problems << QStringLiteral("Строка %1 файла (%2): %3").arg(i + 1).arg(line.Caption(), why);
    }
    if (!problems.isEmpty()) {
        Error = problems.join(QLatin1Char('\n')) + QStringLiteral("\nНичего не записано.");
        return false;
    }
    // A file shorter than the header gives fewer header lines and an empty footer.
    H = lines.mid(0, HeaderHooterLines);
    F = lines.mid(HeaderHooterLines);
    return true;
}

int HeaderFooter(TCliContext& C) {
    if (!C.Options.Value(cliopt::Write).isEmpty()) {
        QStringList h, f;
        QString error;
        if (!ReadHeaderHooterFile(C.Options.Value(cliopt::Write), h, f, error)) {
            C.Notifier.ShowMessage(error);
            return ceFailed;
        }
        // The file has already been checked, so a bad file fails without contacting the register.
        return C.CanReachRegister() ? Done(C, C.Service.WriteHeaderHooter(h, f).Ok) : int(ceFailed);
    }
    if (!C.CanReachRegister())
        return ceFailed;
    const THeaderHooterReadResult read = C.Service.ReadHeaderHooter();
    if (!read)
        return ceFailed;
    // Header lines first, then footer lines, one per output line.
    for (const QString& line : read.Header + read.Footer)
        C.Print(line);
    return ceOK;
}

int Network(TCliContext& C) {
    if (!C.CanReachRegister())
        return ceFailed;
    const TParamLinesResult read = C.Service.ReadModemAndLANParams();
    // What was read before a failure is printed too.
    for (const QString& line : read.Lines) {
        // The key is the text before the first '='; a line without '=' is its own key.
        const QString key = line.section(QLatin1Char('='), 0, 0);
        // A secret value is replaced by the mask while its key stays visible.
        C.Print(IsSecretParamKey(key) ? key + QLatin1Char('=') + QLatin1String(SecretMask) : line);
    }
    // A failed read returns ceFailed only after printing the lines it did read.
    return read ? ceOK : ceFailed;
}

int Prefix(TCliContext& C) {
    if (!C.Options.Value(cliopt::Set).isEmpty()) {
        // Named before the register is called.
        if (const QString refusal = WBarcodePrefixRefusal(C.Options.Value(cliopt::Set)); !refusal.isEmpty()) {
            C.Notifier.ShowMessage(refusal);
            return ceUsage;
        }
        return C.CanReachRegister() ? Done(C, C.Service.WriteWBarcodePrefix(C.Options.Value(cliopt::Set)).Ok)
                                    : int(ceFailed);
    }
    if (!C.CanReachRegister())
        return ceFailed;
    const TWBarcodePrefixResult read = C.Service.ReadWBarcodePrefix();
    if (!read)
        return ceFailed;
    C.Print(read.Prefix);
    return ceOK;
}

} // namespace

int RunParamsCommand(TCliContext& C) {
    // With no argument the section is empty and gets the unknown-section message.
    const QString part = C.Options.Arguments.value(0);
    const bool writes = !C.Options.Value(cliopt::Write).isEmpty(), sets = !C.Options.Value(cliopt::Set).isEmpty();
    QString misuse;
    // An unknown section is reported first; only a known one is checked for misplaced --write or
    // --set.
    if (part != QStringLiteral("header-footer") && part != QStringLiteral("network") &&
        part != QStringLiteral("prefix"))
        misuse = QStringLiteral("params: неизвестный раздел %1; нужен header-footer, network или prefix").arg(part);
    else if (writes && part != QStringLiteral("header-footer"))
        misuse = QStringLiteral("params: --write только для header-footer");
    else if (sets && part != QStringLiteral("prefix"))
        misuse = QStringLiteral("params: --set только для prefix");
    if (!misuse.isEmpty()) {
        C.Notifier.ShowMessage(misuse);
        return ceUsage;
    }
    if (part == QStringLiteral("network"))
        return Network(C);
    return part == QStringLiteral("prefix") ? Prefix(C) : HeaderFooter(C);
}
