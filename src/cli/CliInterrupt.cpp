#include "CliInterrupt.h"

#include "CancelFlag.h"
#include "FirebirdEnvironment.h"

#include <QHash>
#include <atomic>
#include <csignal>
#include <mutex>
#include <unistd.h>

namespace {

std::atomic<TCancelFlag*> stopFlag{nullptr};
std::atomic<int> interrupts{0};
struct sigaction previous {};
struct sigaction previousTerm {};

// Runs in a signal handler or in the engine's own thread: only lock-free stores and write(2).
void OnInterrupt() {
    TCancelFlag* flag = stopFlag.load();
    if (!flag || interrupts.fetch_add(1) > 0)
        ::_exit(130);
    flag->Request();
    static const char text[] = "\nОстановка после текущего шага... Ещё раз Ctrl+C - выйти сразу.\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
}

// The engine handles the interrupt too and passes it on to the handler that was there before, so
// one Ctrl+C can arrive twice: through the engine and then through this program's own handler. A
// path counts a press only when it has seen more interrupts than the other one.
std::atomic<int> seenByHandler{0};
std::atomic<int> seenByEngine{0};

void CountedInterrupt(std::atomic<int>& Mine, const std::atomic<int>& Other) {
    if (Mine.fetch_add(1) + 1 > Other.load())
        OnInterrupt();
}

extern "C" void HandleInterrupt(int) {
    CountedInterrupt(seenByHandler, seenByEngine);
}

void EngineInterrupt() {
    CountedInterrupt(seenByEngine, seenByHandler);
}

// What each command keeps of its work when it stops part-way.
const QHash<QString, QString>& KeptTexts() {
    static const QString fileUntouched = QStringLiteral("Файл не записан; прежний файл с этим именем не изменён.");
    static const QHash<QString, QString> texts = {
        {QStringLiteral("read-articles"),
         QStringLiteral(
             "Артикулы, прочитанные до остановки, записаны в базу данных; остальные в базе остались как были.")},
        {QStringLiteral("write-articles"),
         QStringLiteral("Артикулы, отправленные до остановки, записаны в ЭККА; остальные не отправлялись.")},
        {QStringLiteral("import-csv"),
         QStringLiteral("Строки файла до остановки записаны в базу данных; следующие не загружались.")},
        {QStringLiteral("import-xml"), QStringLiteral("Файл XML загружается только целиком: база данных не изменена.")},
        {QStringLiteral("import-prices"),
         QStringLiteral("Прайс-лист сохраняется только целиком: база данных не изменена.")},
        {QStringLiteral("export-csv"), fileUntouched},
        {QStringLiteral("export-xml"), fileUntouched},
        {QStringLiteral("print-articles"), fileUntouched},
        {QStringLiteral("save-receipts"), fileUntouched},
        {QStringLiteral("sales"), fileUntouched},
        {QStringLiteral("download-journal"),
         QStringLiteral("Записи журнала, прочитанные до остановки, сохранены в базе данных.")},
        {QStringLiteral("download-receipts"),
         QStringLiteral("Тексты чеков, прочитанные до остановки, сохранены в базе данных.")},
    };
    return texts;
}

} // namespace

TStopOnInterrupt::TStopOnInterrupt(TCancelFlag& Flag) {
    interrupts.store(0);
    seenByHandler.store(0);
    seenByEngine.store(0);
    stopFlag.store(&Flag);
    // The engine would otherwise end its attachments on the interrupt before the work can stop.
    static std::once_flag engine;
    std::call_once(engine, [] { KeepEngineOnSignal(EngineInterrupt); });
    struct sigaction action {};
    action.sa_handler = HandleInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previous);
    sigaction(SIGTERM, &action, &previousTerm);
}

TStopOnInterrupt::~TStopOnInterrupt() {
    sigaction(SIGINT, &previous, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    stopFlag.store(nullptr);
}

QString KeptText(const QString& Command, bool WritesFile) {
    QString kept = KeptTexts().value(Command, QStringLiteral("Сделанное до остановки сохранено."));
    // A command that shows its result instead of writing it has no file to speak of.
    if (!WritesFile && kept.startsWith(QStringLiteral("Файл не записан")))
        return QStringLiteral("Отчёт выведен не до конца.");
    return kept;
}

QString StoppedText(const QString& Command, bool WritesFile, const ECancelled& Stop) {
    QString text = QStringLiteral("Операция остановлена (Ctrl+C)");
    if (!Stop.Step().isEmpty()) {
        text += QStringLiteral("; последний шаг: \"%1\"").arg(Stop.Step());
        if (Stop.Percent() >= 0)
            text += QStringLiteral(" (%1%)").arg(Stop.Percent());
    }
    text += QStringLiteral(". ");
    return text + KeptText(Command, WritesFile);
}
