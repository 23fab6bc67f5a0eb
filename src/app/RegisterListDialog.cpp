/*
 * Keeps the shop's register list in the settings file and polls every register at once.
 * TRegisterListDialog holds FList as its copy of the file's list. Add, replace and remove each
 * build a new list, check the entry with RegisterEntryError and pass the list to Store, which
 * reads the file again, writes the list into it and adopts the list only once the save succeeds.
 * Selecting a row fills the fields through ShowSelected, and FieldsEntry reads them back.
 * TPollDialog runs the poll and the messages after it on a worker thread through RunAside, shows
 * each register's progress and result as a line, and stores the results.
 */
#include "RegisterListDialog.h"

#include "BusyCursor.h"
#include "Clock.h"
#include "MyConfigFile.h"
#include "Notifier.h"
#include "Notify.h"
#include "PageWidgets.h"
#include "ProgramSettings.h"
#include "RegisterPoll.h"
#include "TvRROInit.h"

#include <algorithm>

#include <QColor>
#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>
#include <functional>

namespace {

// Runs Work on a thread of its own while the window goes on drawing itself; input waits.
void RunAside(const std::function<void()>& Work) {
    // The local loop ends when the worker's finished signal reaches it. Because that signal
    // crosses threads it is queued, so a thread that ends before exec starts still ends the loop
    // once it runs. ExcludeUserInputEvents lets painting and queued calls, such as poll progress,
    // go on while clicks and keys wait.
    QEventLoop loop;
    QThread* worker = QThread::create(Work);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The finished signal is emitted just before the thread returns, so the thread is waited for
    // before it is deleted.
    worker->wait();
    delete worker;
}

} // namespace

TRegisterListDialog::TRegisterListDialog(const QString& SettingsFile, QWidget* parent)
    : QDialog(parent), FSettingsFile(SettingsFile) {
    setWindowTitle(QStringLiteral("Список ЭККА"));
    auto* layout = new QVBoxLayout(this);
    List = new QListWidget(this);
    layout->addWidget(List, 1);
    auto* form = new QFormLayout;
    NameEdit = new QLineEdit(this);
    IPEdit = new QLineEdit(this);
    // The port field starts at the default port, so an entry typed from scratch gets it unless it
    // is changed.
    PortEdit = new QLineEdit(QString::fromLatin1(DefaultEcrPort), this);
    DeviceEdit = new QLineEdit(this);
    DeviceEdit->setPlaceholderText(QStringLiteral("/dev/ttyUSB0 - вместо адреса и порта"));
    BaudEdit = new QSpinBox(this);
    // A baud of 0 is shown as "по умолчанию" through the special value text; it stands for no
    // explicit speed.
    BaudEdit->setRange(0, 921600);
    BaudEdit->setSpecialValueText(QStringLiteral("по умолчанию"));
    form->addRow(QStringLiteral("&Название:"), NameEdit);
    form->addRow(QStringLiteral("IP-&адрес:"), IPEdit);
    form->addRow(QStringLiteral("&Порт:"), PortEdit);
    form->addRow(QStringLiteral("Последовательный по&рт:"), DeviceEdit);
    form->addRow(QStringLiteral("&Скорость:"), BaudEdit);
    layout->addLayout(form);
    StatusLabel = new QLabel(this);
    StatusLabel->setWordWrap(true);
    layout->addWidget(StatusLabel);
    auto* buttons = new QHBoxLayout;
    AddButton = new QPushButton(QStringLiteral("&Добавить"), this);
    EditButton = new QPushButton(QStringLiteral("&Изменить"), this);
    RemoveButton = new QPushButton(QStringLiteral("&Удалить"), this);
    CheckButton = new QPushButton(QStringLiteral("Проверить с&вязь"), this);
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* b : {AddButton, EditButton, RemoveButton, CheckButton})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);
    SetObjectNames({{List, "List"},
                    {NameEdit, "NameEdit"},
                    {IPEdit, "IPEdit"},
                    {PortEdit, "PortEdit"},
                    {DeviceEdit, "DeviceEdit"},
                    {BaudEdit, "BaudEdit"},
                    {AddButton, "AddButton"},
                    {EditButton, "EditButton"},
                    {RemoveButton, "RemoveButton"},
                    {CheckButton, "CheckButton"},
                    {CloseButton, "CloseButton"},
                    {StatusLabel, "StatusLabel"}});

    // setCurrentRow in ShowList fires this signal, so the fields follow every new selection.
    // clear() fires it too, with row -1, which ShowSelected ignores.
    connect(List, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(AddButton, &QPushButton::clicked, this, [this] { AddFromFields(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { ReplaceSelected(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveSelected(); });
    connect(CheckButton, &QPushButton::clicked, this, [this] { CheckSelected(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    // A file that fails to load shows its error, yet the list is still read from cfg as it was
    // loaded.
    TMyConfigFile cfg;
    if (cfg.LoadConfig(FSettingsFile) != 0)
        StatusLabel->setText(cfg.ErrorText());
    FList = ReadRegisterList(cfg);
    // Selects the first register, or, with none, fills the fields with the suggested first
    // register.
    ShowList(0);
}

TRegisterEntry TRegisterListDialog::FieldsEntry() const {
    TRegisterEntry e;
    e.Name = NameEdit->text().trimmed();
    e.Device = DeviceEdit->text().trimmed();
    // On a serial line only the baud is taken; otherwise only the address and port are. An entry
    // never carries both.
    if (e.OnSerialLine()) {
        e.Baud = BaudEdit->value();
    } else {
        e.IP = IPEdit->text().trimmed();
        e.Port = PortEdit->text().trimmed();
    }
    return e;
}

void TRegisterListDialog::ShowList(int Selected) {
    List->clear();
    for (const TRegisterEntry& e : FList)
        List->addItem(QStringLiteral("%1 - %2").arg(e.Name, e.Where()));
    // Remove is disabled while the list is empty.
    RemoveButton->setEnabled(!FList.isEmpty());
    if (!FList.isEmpty()) {
        // The row is clamped into the list. For example, removing row 2 of 3 leaves 2 entries, and
        // clamp(2, 0, 1) selects row 1.
        List->setCurrentRow(std::clamp(Selected, 0, int(FList.size()) - 1));
        return;
    }
    // The first register of an empty list: the default address is a suggestion to change or take.
    NameEdit->setText(QString::fromUtf8(FirstRegisterName));
    IPEdit->setText(QString::fromLatin1(DefaultEcrAddress));
    PortEdit->setText(QString::fromLatin1(DefaultEcrPort));
    DeviceEdit->clear();
    BaudEdit->setValue(0);
}

void TRegisterListDialog::ShowSelected() {
    const int row = List->currentRow();
    // Guards against the -1 row sent while the list is cleared, and against rows outside FList.
    if (row < 0 || row >= FList.size())
        return;
    const TRegisterEntry& e = FList[row];
    NameEdit->setText(e.Name);
    IPEdit->setText(e.IP);
    // An entry stored without a port shows the default port, and FieldsEntry reads that value back
    // on a replace.
    PortEdit->setText(e.Port.isEmpty() ? QString::fromLatin1(DefaultEcrPort) : e.Port);
    DeviceEdit->setText(e.Device);
    BaudEdit->setValue(e.Baud);
}

bool TRegisterListDialog::Store(const QList<TRegisterEntry>& NewList, int Selected) {
    // The file is read again: the command line may have changed it meanwhile.
    TMyConfigFile cfg;
    // An unparsable file whose copy was kept is replaced: its list is gone with it.
    if ((cfg.LoadConfig(FSettingsFile) != 0 && !cfg.KeptAside()) ||
        (WriteRegisterList(cfg, NewList), cfg.SaveConfig(FSettingsFile) != 0)) {
        // Reached when the file neither loads nor was kept aside, or when the save fails. The
        // comma operator puts the list into cfg only after a load that counts as usable.
        StatusLabel->setText(cfg.ErrorText());
        return false;
    }
    // FList and the shown list change only after a successful save. A failure leaves both as they
    // were, matching the file.
    FList = NewList;
    ShowList(Selected);
    // Clears the error left by an earlier refusal.
    StatusLabel->clear();
    return true;
}

bool TRegisterListDialog::AddFromFields() {
    const TRegisterEntry e = FieldsEntry();
    // The entry is checked against the list it would join; a non-empty text refuses it and is
    // shown as the reason.
    const QString error = RegisterEntryError(e, FList);
    if (!error.isEmpty()) {
        StatusLabel->setText(error);
        return false;
    }
    // The new entry is appended and selected: its row is the old size. With 3 registers it becomes
    // row 3.
    return Store(FList + QList<TRegisterEntry>{e}, int(FList.size()));
}

bool TRegisterListDialog::ReplaceSelected() {
    const int row = List->currentRow();
    if (row < 0)
        return false;
    // The edited entry is checked without the entry it replaces, so it is not compared with its
    // own former self.
    QList<TRegisterEntry> others = FList;
    others.removeAt(row);
    const TRegisterEntry e = FieldsEntry();
    const QString error = RegisterEntryError(e, others);
    if (!error.isEmpty()) {
        StatusLabel->setText(error);
        return false;
    }
    QList<TRegisterEntry> list = FList;
    list[row] = e;
    return Store(list, row);
}

bool TRegisterListDialog::RemoveSelected() {
    const int row = List->currentRow();
    if (row < 0 || row >= FList.size())
        return false;
    QList<TRegisterEntry> list = FList;
    list.removeAt(row);
    // The same row is passed, and ShowList clamps it, so the next register, or the new last one,
    // is selected.
    return Store(list, row);
}

bool TRegisterListDialog::CheckSelected() {
    const int row = List->currentRow();
    if (row < 0)
        return false;
    const TRegisterEntry& e = FList[row];
    // The check runs on the window's thread and blocks, so the busy cursor stays up until it
    // returns.
    const TBusyCursor busy;
    // What the service says goes to the status line, from the check's result, never into a box.
    TSilentNotifier notifier;
    TTvRROInit service(notifier);
    UseRegisterEntry(service, e);
    const TRegisterCheckResult checked = service.CheckRegister();
    // A failed check shows its reason collapsed to one line by simplified(), or "нет связи" when
    // the service gives none.
    StatusLabel->setText(checked ? QStringLiteral("%1: ЭККА на связи, серийный номер %2").arg(e.Name, checked.Serial)
                                 : QStringLiteral("%1: %2").arg(e.Name, checked.Reason.isEmpty()
                                                                            ? QStringLiteral("нет связи")
                                                                            : checked.Reason.simplified()));
    return checked.Ok;
}

TPollDialog::TPollDialog(const QList<TRegisterEntry>& Registers, const TDatabaseAddress& Database,
                         const QString& DataDir, QWidget* parent)
    : QDialog(parent), FRegisters(Registers), FDatabase(Database), FDataDir(DataDir) {
    setWindowTitle(QStringLiteral("Опросить все ЭККА"));
    auto* layout = new QVBoxLayout(this);
    Lines = new QListWidget(this);
    // A line is shown whole, however long what it says: it wraps rather than ends in "…".
    Lines->setWordWrap(true);
    Lines->setTextElideMode(Qt::ElideNone);
    Lines->setResizeMode(QListView::Adjust);
    Lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Lines->setAlternatingRowColors(true);
    // One line per register, in list order, each showing "ожидание" until progress replaces it.
    for (const TRegisterEntry& e : FRegisters)
        Lines->addItem(QStringLiteral("%1: ожидание").arg(e.Name));
    layout->addWidget(Lines, 1);
    CloseButton = new QPushButton(QStringLiteral("Закрыть"), this);
    // Close stays disabled until Run has finished polling and sending messages.
    CloseButton->setEnabled(false);
    layout->addWidget(CloseButton, 0, Qt::AlignRight);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    SetObjectNames({{Lines, "Lines"}, {CloseButton, "CloseButton"}});
    // Room for two lines of text per register.
    const int line = fontMetrics().lineSpacing();
    // Width is 720 pixels or 110 average characters, whichever is larger. Height is 90 plus two
    // text lines and 8 pixels per register. With a line spacing of 16 and 3 registers this gives
    // 90 + 3 × 40 = 210.
    resize(std::max(720, fontMetrics().averageCharWidth() * 110), 90 + (2 * line + 8) * int(FRegisters.size()));
}

TPollOutcome TPollDialog::Run() {
    TPollRequest request;
    request.Registers = FRegisters;
    // Articles are told apart by serial when more than one register is polled, or when the
    // database already holds articles of several registers. If the database query throws, only the
    // register count decides.
    request.ArticlesBySerial = FRegisters.size() > 1;
    try {
        request.ArticlesBySerial = request.ArticlesBySerial || ArticlesOfSeveralRegisters(FDatabase);
    } catch (const std::exception&) {
        // A database that cannot be read fails each register's poll, with its reason.
    }
    // Empty when there are no registers.
    request.FirstRegister = FRegisters.isEmpty() ? QString() : FRegisters.first().Name;
    // The registers' own services tell their progress; this one only holds the database.
    TSilentNotifier quiet;
    TTvRROInit service(quiet);
    service.SetDatabase(FDatabase);
    // The queued calls check self, which turns null once the dialog is destroyed, and they check
    // the index against the line count before touching a line.
    QPointer<TPollDialog> self(this);
    // Progress comes from the polling threads; the lines are changed on the window's thread.
    const TPollProgress progress = [self, this](qsizetype Index, const QString& Text) {
        QMetaObject::invokeMethod(
            this,
            [self, Index, Text] {
                if (self && Index < self->Lines->count())
                    self->Lines->item(int(Index))
                        ->setText(QStringLiteral("%1: %2").arg(self->FRegisters[Index].Name, Text));
            },
            Qt::QueuedConnection);
    };
    QList<TPollResult> results;
    // results is captured by reference; RunAside waits for the thread, so it is filled before it
    // is read. The progress calls queued meanwhile are delivered by RunAside's loop.
    RunAside([&] { results = service.PollRegisters(request, progress); });
    // Handles events still pending from the poll before the results are written over the lines.
    QCoreApplication::processEvents();
    TPollOutcome outcome;
    outcome.AllOk = true;
    // Each result replaces the line at its index. Any failed result clears AllOk and colours its
    // line red.
    for (qsizetype i = 0; i < results.size(); ++i) {
        QListWidgetItem* item = Lines->item(int(i));
        item->setText(PollResultLine(results[i]));
        // The tooltip holds the whole text in case the line is too narrow.
        item->setToolTip(item->text());
        if (!results[i].Ok)
            item->setForeground(QColor(176, 0, 0));
        outcome.AllOk = outcome.AllOk && results[i].Ok;
    }
    // Results are stored, stamped with the current time, before any message is sent.
    StorePollResults(FDataDir, results, CurrentDateTime());
    // The messages set up for after a poll go as after the command line's; what failed is a line.
    QStringList problems;
    // The messages are also sent off the window's thread. Each returned problem becomes an extra
    // red line after the registers' lines.
    RunAside([&] { problems = NotifyAfterPoll(FDatabase, FRegisters, results, FDataDir); });
    for (const QString& problem : problems) {
        auto* item = new QListWidgetItem(problem, Lines);
        item->setToolTip(problem);
        item->setForeground(QColor(176, 0, 0));
    }
    CloseButton->setEnabled(true);
    // Lines are taken from the widget, so the outcome includes the problem lines exactly as shown.
    for (int i = 0; i < Lines->count(); ++i)
        outcome.Lines << Lines->item(i)->text();
    return outcome;
}
