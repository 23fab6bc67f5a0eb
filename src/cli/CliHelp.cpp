/*
 * Builds the help texts of the command line from the command table and the option lists. Both
 * texts lay out their lines through Wrapped, which fills words up to 80 columns after a padded
 * head. OptionLines puts the option heads in one column sized by the longest short head, and each
 * text ends with the exit codes.
 */
#include "CliHelp.h"

#include "CliCommands.h"

#include <algorithm>

namespace {

constexpr qsizetype HelpWidth = 80;
// Option heads longer than this get their help on the lines below.
constexpr qsizetype MaxHeadWidth = 22;

const QString ProgramName = QStringLiteral("talvora-zevo-cli");

// Text wrapped at spaces: the first line after Head (padded to Indent), the rest after Indent
// spaces; no line longer than HelpWidth unless a single word is.
QString Wrapped(const QString& Head, qsizetype Indent, const QString& Text) {
    QString out;
    // leftJustified pads Head with spaces up to Indent but never cuts a longer Head.
    QString line = Head.leftJustified(Indent);
    bool empty = true;
    for (const QString& word : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // The first word of a line is always taken, so a word longer than the room stays on its
        // own overlong line instead of being split.
        if (!empty && line.size() + 1 + word.size() > HelpWidth) {
            out += line + QLatin1Char('\n');
            line = QString(Indent, QLatin1Char(' '));
            empty = true;
        }
        if (!empty)
            line += QLatin1Char(' ');
        line += word;
        empty = false;
    }
    return out + line + QLatin1Char('\n');
}

// Each option's head and its help in a column after the longest head.
QString OptionLines(const QList<TCliOption>& Options, bool OfOneCommand) {
    qsizetype width = 0;
    // Heads longer than MaxHeadWidth do not widen the column, so one long head cannot push every
    // help far right.
    for (const TCliOption& o : Options)
        if (o.Head().size() <= MaxHeadWidth)
            width = std::max(width, o.Head().size());
    // Two spaces of indent, the head, then two spaces before the help.
    const qsizetype column = 2 + width + 2;
    QString text;
    for (const TCliOption& o : Options) {
        const QString head = QStringLiteral("  ") + o.Head();
        const QString& help = OfOneCommand && !o.CommandHelp.isEmpty() ? o.CommandHelp : o.Help;
        // With a longest short head of 20 the column is 24; a 25-character head becomes 27 with
        // its indent, and 29 > 24, so its help starts on the next line at column 24.
        if (head.size() + 2 > column)
            text += head + QLatin1Char('\n') + Wrapped(QString(), column, help);
        else
            text += Wrapped(head, column, help);
    }
    return text;
}

QString ExitCodes() {
    return QStringLiteral("\n"
                          "Код завершения:\n"
                          "  0    успешно\n"
                          "  1    операция не удалась (причина в stderr)\n"
                          "  2    неверный вызов\n"
                          "  3    audit: в журнале найдены замечания\n"
                          "  130  остановлено Ctrl+C\n");
}

} // namespace

QString CliUsage() {
    QString text = QStringLiteral("Использование: %1 КОМАНДА [аргументы] [параметры]\n"
                                  "Справка о команде: %1 help КОМАНДА\n"
                                  "\n"
                                  "Команды:\n")
                       .arg(ProgramName);
    // The summaries start in one column, after the longest command.
    qsizetype width = 0;
    for (const TCliCommand& c : CliCommands())
        width = std::max(width, c.Name.size());
    for (const TCliCommand& c : CliCommands())
        text += Wrapped(QStringLiteral("  ") + c.Name, 2 + width + 2, c.Summary);

    text += QStringLiteral("\nПараметры (какие из них берет команда, говорит ее справка):\n");
    return text + OptionLines(EveryCliOption(), false) + ExitCodes();
}

QString CliCommandUsage(const TCliCommand& Command) {
    QString head = ProgramName + QLatin1Char(' ') + Command.Name;
    if (!Command.ArgumentsHelp.isEmpty())
        head += QLatin1Char(' ') + Command.ArgumentsHelp;
    // Indent 15 is one past the 14 characters of the heading, so the call line follows after one
    // space and its wrapped lines align under it.
    QString text = Wrapped(QStringLiteral("Использование:"), 15, head + QStringLiteral(" [параметры]"));
    text += QLatin1Char('\n') + Wrapped(QString(), 0, Command.Summary);
    // --help is listed last, after every option the command takes.
    text += QStringLiteral("\nПараметры:\n") + OptionLines(Command.AcceptedOptions() << cliopt::Help, true);
    return text + ExitCodes();
}
