#include "CliCommands.h"

#include "ConsoleNotifier.h"
#include "TvRROInit.h"

#include <cstdio>

namespace {

int Check(TCliContext& C) {
    return C.WithRegister([&] {
        C.Print(C.Service.CashSerialText());
        return int(ceOK);
    });
}

int LastSerial(TCliContext& C) {
    C.Print(C.Service.GetLastDBCashSerial());
    return ceOK;
}

} // namespace

void TCliContext::Print(const QString& Line) const {
    std::fputs((Line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

bool TCliContext::ConfirmContinue() const {
    return Options.Yes || Notifier.Confirm(QStringLiteral("Продолжить?"));
}

int TCliContext::WithRegister(const std::function<int()>& Body) const {
    int result = ceFailed;
    if (Service.Connect())
        result = Body();
    Service.Disconnect();
    return result;
}

const QList<TCliCommand>& CliCommands() {
    static const QList<TCliCommand> commands = {
        {QStringLiteral("check"), QString(), QStringLiteral("проверить связь с ЭККА и вывести его серийный номер"), 0,
         false, false, Check},
        {QStringLiteral("last-serial"), QString(),
         QStringLiteral("вывести серийный номер ЭККА из последней записи журнала в базе данных"), 0, true, false,
         LastSerial},
    };
    return commands;
}

const TCliCommand* FindCliCommand(const QString& Name) {
    for (const TCliCommand& c : CliCommands())
        if (c.Name == Name)
            return &c;
    return nullptr;
}

QString CliUsage() {
    QString text = QStringLiteral("Использование: talvora-zevo-cli [параметры] КОМАНДА [аргументы]\n"
                                  "\n"
                                  "Команды:\n");
    for (const TCliCommand& c : CliCommands()) {
        const QString head = c.ArgumentsHelp.isEmpty() ? c.Name : c.Name + QLatin1Char(' ') + c.ArgumentsHelp;
        text += QStringLiteral("  %1 %2\n").arg(head, -16).arg(c.Summary);
    }
    text += QStringLiteral(
        "\n"
        "Параметры:\n"
        "  --ip АДРЕС      адрес ЭККА (иначе из файла настроек, как в окне программы)\n"
        "  --port ПОРТ     порт ЭККА (иначе из файла настроек, по умолчанию 5999)\n"
        "  --db ФАЙЛ       файл базы данных (иначе тот же, что у окна программы)\n"
        "  --yes, -y       не спрашивать подтверждения перед удалением данных\n"
        "  --help, -h      эта справка\n"
        "\n"
        "Код завершения: 0 - успешно, 1 - операция не удалась (причина в stderr), 2 - неверный вызов.\n");
    return text;
}
