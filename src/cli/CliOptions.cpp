#include "CliOptions.h"

namespace {

// "--name value" or "--name=value"; true when Arg is the option, with its value taken.
bool TakeValue(const QStringList& Args, qsizetype& I, const QString& Name, QString& Value, QString& Error) {
    const QString& arg = Args[I];
    if (arg.startsWith(Name + QLatin1Char('='))) {
        Value = arg.mid(Name.size() + 1);
    } else if (arg == Name) {
        if (I + 1 >= Args.size()) {
            Error = QStringLiteral("после %1 нужно значение").arg(Name);
            return true;
        }
        Value = Args[++I];
    } else {
        return false;
    }
    if (Value.isEmpty())
        Error = QStringLiteral("пустое значение %1").arg(Name);
    return true;
}

bool IsPort(const QString& Text) {
    bool ok = false;
    const int port = Text.toInt(&ok);
    return ok && port >= 1 && port <= 65535;
}

} // namespace

bool ParseCliOptions(const QStringList& Args, TCliOptions& Options, QString& Error) {
    Error.clear();
    bool optionsEnd = false;
    QString baud;
    for (qsizetype i = 0; i < Args.size() && Error.isEmpty(); ++i) {
        const QString& arg = Args[i];
        if (optionsEnd || !arg.startsWith(QLatin1Char('-')) || arg == QStringLiteral("-")) {
            if (Options.Command.isEmpty())
                Options.Command = arg;
            else
                Options.Arguments << arg;
            continue;
        }
        if (arg == QStringLiteral("--")) {
            optionsEnd = true;
        } else if (arg == QStringLiteral("--help") || arg == QStringLiteral("-h")) {
            Options.Help = true;
        } else if (arg == QStringLiteral("--version")) {
            Options.Version = true;
        } else if (arg == QStringLiteral("--yes") || arg == QStringLiteral("-y")) {
            Options.Yes = true;
        } else if (TakeValue(Args, i, QStringLiteral("--ip"), Options.IP, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--port"), Options.Port, Error)) {
            if (Error.isEmpty() && !IsPort(Options.Port))
                Error = QStringLiteral("порт должен быть числом от 1 до 65535: %1").arg(Options.Port);
        } else if (TakeValue(Args, i, QStringLiteral("--serial"), Options.SerialPort, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--baud"), baud, Error)) {
            Options.Baud = baud.toInt();
            if (Error.isEmpty() && Options.Baud <= 0)
                Error = QStringLiteral("скорость должна быть положительным числом: %1").arg(baud);
        } else if (QString name; TakeValue(Args, i, QStringLiteral("--register"), name, Error)) {
            Options.Registers << name.trimmed();
        } else if (arg == QStringLiteral("--all")) {
            Options.AllRegisters = true;
        } else if (TakeValue(Args, i, QStringLiteral("--by"), Options.By, Error)) {
        } else if (arg == QStringLiteral("--articles")) {
            Options.Articles = true;
        } else if (TakeValue(Args, i, QStringLiteral("--db"), Options.DBFile, Error)) {
        } else if (arg == QStringLiteral("--keep-existing")) {
            Options.KeepExisting = true;
        } else if (TakeValue(Args, i, QStringLiteral("--date"), Options.Date, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--to"), Options.To, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--pdf"), Options.PdfFile, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--xlsx"), Options.XlsxFile, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--csv"), Options.CsvFile, Error)) {
        } else if (arg == QStringLiteral("--autonomous")) {
            Options.Autonomous = true;
        } else if (TakeValue(Args, i, QStringLiteral("--find"), Options.Find, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--write"), Options.WriteFile, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--set"), Options.SetValue, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--map"), Options.Map, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--sheet"), Options.Sheet, Error)) {
        } else if (TakeValue(Args, i, QStringLiteral("--header-rows"), Options.HeaderRows, Error)) {
        } else if (arg == QStringLiteral("--dry-run")) {
            Options.DryRun = true;
        } else if (arg == QStringLiteral("--changed")) {
            Options.Changed = true;
        } else if (TakeValue(Args, i, QStringLiteral("--listen"), Options.Listen, Error)) {
        } else if (arg == QStringLiteral("--set-password")) {
            Options.SetPassword = true;
        } else if (arg == QStringLiteral("--login-link")) {
            Options.LoginLink = true;
        } else if (arg == QStringLiteral("--notify-test")) {
            Options.NotifyTest = true;
        } else {
            Error = QStringLiteral("неизвестный параметр %1").arg(arg);
        }
    }
    // A register is reached either over the network or over a serial line.
    if (Error.isEmpty() && !Options.SerialPort.isEmpty() && !(Options.IP.isEmpty() && Options.Port.isEmpty()))
        Error = QStringLiteral("--serial указывается вместо --ip и --port");
    // A register of the list is named instead of its connection.
    if (Error.isEmpty() && !Options.Registers.isEmpty() && Options.Command != QLatin1String("registers") &&
        !(Options.IP.isEmpty() && Options.Port.isEmpty() && Options.SerialPort.isEmpty()))
        Error = QStringLiteral("--register указывается вместо --ip, --port и --serial");
    if (Error.isEmpty() && Options.AllRegisters && !Options.Registers.isEmpty())
        Error = QStringLiteral("--all указывается вместо --register");
    if (Error.isEmpty() && Options.Baud > 0 && Options.SerialPort.isEmpty())
        Error = QStringLiteral("--baud задает скорость порта --serial");
    return Error.isEmpty();
}
