#include "MainForm.h"

#include "AboutPage.h"
#include "AppError.h"
#include "ArticlesPage.h"
#include "BusyCursor.h"
#include "Clock.h"
#include "DataFolder.h"
#include "DevMode.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "Helpers.h"
#include "JournalPage.h"
#include "MainDatabase.h"
#include "MyConfigFile.h"
#include "OperationRunner.h"
#include "PageWidgets.h"
#include "PhoneLinkDialog.h"
#include "ReceiptsPage.h"
#include "RegisterListDialog.h"
#include "RegisterParamsDialog.h"
#include "RegisterPoll.h"
#include "SalesPage.h"
#include "ScopeGuard.h"
#include "SlotGuard.h"
#include "StatusPanels.h"
#include "TMyDB.h"
#include "TillPage.h"
#include "TvRROInit.h"
#include "VekLogFile.h"
#include "WindowNotifier.h"

#include <algorithm>

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), FDevSwitch(HasDevSwitch(arguments)), FNotifier(std::make_unique<TWindowNotifier>(*this)),
      FDatabase(std::make_unique<TMainDatabase>()), FOptions(new TPageOptions(this)) {
    FOptions->SetDevMode(FDevSwitch);
    setWindowTitle(QString::fromUtf8(AppTitle));
    setWindowIcon(QIcon(QStringLiteral(":/talvora-zevo.png")));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    Runner = new TOperationRunner(this, FNotifier.get());
    CreateComponents();
    resize(1102, 687);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormCreate();
}

TMainForm::~TMainForm() {
    // The service talks through the window's notifier, and the table views need their connection.
    for (TPage* page : Pages())
        page->Detach();
    FreeService();
    CloseDatabase();
    if (LogFile)
        SetGuardLog({});
}

QList<TPage*> TMainForm::Pages() const {
    return {TabSheet1, TabSheet2, TillTabSheet, JournalTabSheet, TabSheet5, TabSheet4};
}

INotifier& TMainForm::Notifier() {
    return *FNotifier;
}

void TMainForm::CreateComponents() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateConnectionBar());

    PageControl = new QTabWidget(central);
    PageControl->setDocumentMode(true);
    PageControl->setStyleSheet(QStringLiteral("QTabBar::tab { border: none; padding: 4px 14px; margin: 3px 2px; }"
                                              "QTabBar::tab:selected { background: palette(highlight);"
                                              " color: palette(highlighted-text); border-radius: 3px; }"));
    TabSheet1 = new TArticlesPage(PageControl);
    TabSheet2 = new TSalesPage(PageControl);
    TillTabSheet = new TTillPage(PageControl);
    JournalTabSheet = new TJournalPage(PageControl);
    TabSheet5 = new TReceiptsPage(PageControl);
    TabSheet4 = new TAboutPage(PageControl);
    PageControl->addTab(TabSheet1, QStringLiteral("Товары"));
    PageControl->addTab(TabSheet2, QStringLiteral("Продажи"));
    PageControl->addTab(TillTabSheet, QStringLiteral("Касса"));
    PageControl->addTab(JournalTabSheet, QStringLiteral("Журнал"));
    PageControl->addTab(TabSheet5, QStringLiteral("Чеки"));
    PageControl->addTab(TabSheet4, QStringLiteral("О программе"));
    layout->addWidget(PageControl, 1);
    setCentralWidget(central);
    SetObjectNames({{PageControl, "PageControl"},
                    {TabSheet1, "TabSheet1"},
                    {TabSheet2, "TabSheet2"},
                    {TillTabSheet, "TillTabSheet"},
                    {JournalTabSheet, "JournalTabSheet"},
                    {TabSheet5, "TabSheet5"},
                    {TabSheet4, "TabSheet4"}});

    CreateStatusBar();
    // While an operation runs the service is busy: nothing else may start one, on any page.
    // The register and its address stay as they are until it ends, too.
    for (QWidget* w :
         {static_cast<QWidget*>(IPEdit), static_cast<QWidget*>(PortEdit), static_cast<QWidget*>(RegisterBox),
          static_cast<QWidget*>(RegistersButton), static_cast<QWidget*>(PollAllButton), static_cast<QWidget*>(Button8),
          static_cast<QWidget*>(ParamsButton), static_cast<QWidget*>(TabSheet1), static_cast<QWidget*>(TabSheet2),
          static_cast<QWidget*>(JournalTabSheet), static_cast<QWidget*>(TabSheet5)})
        Runner->AddBusyWidget(w);
    connect(Runner, &TOperationRunner::Started, this, [this] { OperationStarted(); });
    connect(Runner, &TOperationRunner::Finished, this, [this] { OperationFinished(); });
}

QWidget* TMainForm::CreateConnectionBar() {
    auto* bar = new QWidget(this);
    bar->setFixedHeight(35);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);

    RegisterBox = new QComboBox(bar);
    RegisterBox->setToolTip(QStringLiteral("ЭККА из списка; адрес можно и ввести"));
    // Room for the texts it shows without a register chosen ("адрес не из списка").
    RegisterBox->setMinimumContentsLength(19);
    RegistersButton = new QPushButton(QStringLiteral("Список ЭККА..."), bar);
    PollAllButton = new QPushButton(QStringLiteral("Опросить все ЭККА"), bar);
    PhoneButton = new QPushButton(QStringLiteral("Открыть на телефоне"), bar);
    PhoneButton->setObjectName(QStringLiteral("PhoneButton"));
    // They take their full width when there is room, and do not hold a narrow window wide.
    for (QWidget* w : {static_cast<QWidget*>(RegisterBox), static_cast<QWidget*>(RegistersButton),
                       static_cast<QWidget*>(PollAllButton), static_cast<QWidget*>(PhoneButton)}) {
        w->setSizePolicy(QSizePolicy::Preferred, w->sizePolicy().verticalPolicy());
        w->setMinimumWidth(24);
    }
    Label1 = new QLabel(QStringLiteral("IP-&адрес ЭККА:"), bar);
    IPEdit = new QLineEdit(QString::fromLatin1(DefaultEcrAddress), bar);
    Label1->setBuddy(IPEdit);
    IPEdit->setFixedWidth(110);
    Label3 = new QLabel(QStringLiteral("Порт:"), bar);
    PortEdit = new QLineEdit(QString::fromLatin1(DefaultEcrPort), bar);
    PortEdit->setFixedWidth(50);
    Button8 = new QPushButton(QStringLiteral("Проверить с&вязь"), bar);
    ParamsButton = new QPushButton(QStringLiteral("Параметры ЭККА"), bar);
    Label6 = new QLabel(QStringLiteral("ЭККА:"), bar);
    Label6->hide();
    Label7 = new QLabel(bar);
    QFont bold = Label7->font();
    bold.setBold(true);
    Label7->setFont(bold);
    Label7->setStyleSheet(QStringLiteral("color: green;"));
    Label7->hide();

    for (QWidget* w : {static_cast<QWidget*>(Label1), static_cast<QWidget*>(IPEdit), static_cast<QWidget*>(Label3),
                       static_cast<QWidget*>(PortEdit), static_cast<QWidget*>(Button8), static_cast<QWidget*>(Label6),
                       static_cast<QWidget*>(Label7)})
        row->addWidget(w);
    row->insertWidget(row->indexOf(Button8) + 1, ParamsButton);
    row->insertWidget(0, RegisterBox);
    row->insertWidget(row->indexOf(ParamsButton) + 1, RegistersButton);
    row->insertWidget(row->indexOf(RegistersButton) + 1, PollAllButton);
    row->insertWidget(row->indexOf(PollAllButton) + 1, PhoneButton);
    row->addStretch(1);
    SetObjectNames({{RegisterBox, "RegisterBox"},
                    {RegistersButton, "RegistersButton"},
                    {PollAllButton, "PollAllButton"},
                    {Label1, "Label1"},
                    {IPEdit, "IPEdit"},
                    {Label3, "Label3"},
                    {PortEdit, "PortEdit"},
                    {Button8, "Button8"},
                    {ParamsButton, "ParamsButton"},
                    {Label6, "Label6"},
                    {Label7, "Label7"}});
    connect(RegisterBox, &QComboBox::activated, this, [this](int Index) { RegisterBoxChange(Index); });
    connect(RegistersButton, &QPushButton::clicked, this, [this] { RegistersButtonClick(); });
    connect(PollAllButton, &QPushButton::clicked, this, [this] { PollAllButtonClick(); });
    connect(PhoneButton, &QPushButton::clicked, this, [this] {
        TPhoneLinkDialog dialog(
            *Cfg, [this] { SaveConfig(); }, this);
        dialog.exec();
    });

    connect(IPEdit, &QLineEdit::textChanged, this, [this] { IPEditChange(); });
    connect(PortEdit, &QLineEdit::textChanged, this, [this] { PortEditChange(); });
    // An address the owner types is his, the default one too.
    for (QLineEdit* edit : {IPEdit, PortEdit})
        connect(edit, &QLineEdit::textEdited, this, [this] {
            FAddressChosen = true;
            ApplyBarAddress();
        });
    connect(Button8, &QPushButton::clicked, this, [this] { Button8Click(); });
    // Enter in the address checks the connection.
    connect(IPEdit, &QLineEdit::returnPressed, this, [this] { Button8Click(); });
    connect(ParamsButton, &QPushButton::clicked, this, [this] { ParamsButtonClick(); });
    return bar;
}

void TMainForm::CreateStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setFixedHeight(19);
    StatusBar->setSizeGripEnabled(false);
    auto* panels = new TStatusPanels(StatusBar);
    panels->OnDrawPanel = [this](int panel, const QRect& rect) { StatusBarDrawPanel(panel, rect); };
    StatusPanels = panels;
    StatusPanel0 = panels->Panel0;
    StatusPanel1 = panels->Panel1;
    StatusBar->addWidget(panels, 1);
    setStatusBar(StatusBar);

    ProgressBar = new QProgressBar(this);
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();
    SetObjectNames({{StatusBar, "StatusBar"},
                    {StatusPanels, "StatusPanels"},
                    {StatusPanel0, "StatusPanel0"},
                    {StatusPanel1, "StatusPanel1"},
                    {ProgressBar, "ProgressBar"}});

    CancelButton = new QPushButton(QStringLiteral("Отмена"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setFixedHeight(17);
    CancelButton->hide();
    StatusBar->addPermanentWidget(CancelButton);
    // The articles not yet sent to the register, counted by the articles page.
    StatusBar->addPermanentWidget(TabSheet1->ChangesLabel());
    connect(CancelButton, &QPushButton::clicked, this, [this] {
        Runner->RequestStop();
        CancelButton->setEnabled(false);
        StatusPanel0->setText(QStringLiteral("Остановка после текущего шага..."));
    });
}

void TMainForm::OperationStarted() {
    CancelButton->setEnabled(true);
    CancelButton->show();
}

void TMainForm::OperationFinished() {
    CancelButton->hide();
    KeepArticleRegisterSerial();
    // An exchange may have told the chosen register's serial number.
    if (RegisterBox->currentIndex() >= 0)
        ShowRegisterSerial();
    if (FListChangedWhileBusy)
        QTimer::singleShot(0, this, [this] { ListOrPollsChanged(); });
    // A connection check, or any exchange, may have met another register than the page shows.
    TabSheet1->FollowRegister();
    if (FCloseWhenIdle)
        QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::StartStep(const std::function<void()>& step) {
    RunGuarded(this, step);
}

void TMainForm::FormCreate() {
    LastCashSerial.clear();
    StartStep([this] {
        LogFile = std::make_unique<TVekLogFile>();
        LogFile->SetFileNamePrefix(QString::fromLatin1(LogFilePrefix));
        LogFile->OpenLogFile(false);
        SetGuardLog([Log = LogFile.get()](const QString& Line) { Log->AddToConsole(Line); });
    });
    StartStep([this] { Cfg = std::make_unique<TMyConfigFile>(); });
    StartStep([this] {
        // The progress bar lives in status panel 1, drawn without a border.
        ProgressBar->setParent(StatusPanel1);
        ProgressBar->setStyleSheet(QStringLiteral("QProgressBar { border: none; background: transparent; }"
                                                  "QProgressBar::chunk { background: palette(highlight); }"));
        StatusBarDrawPanel(1, StatusPanel1->rect());
    });
    StartStep([this] { SetStartParams(); });
    StartStep([this] { AttachPages(); });
    StartStep([this] { CreateMemDS(); });
    StartStep([this] {
        PageControl->setCurrentWidget(TabSheet1);
        // The journal page is the developer's.
        const auto showJournal = [this](bool On) {
            PageControl->setTabVisible(PageControl->indexOf(JournalTabSheet), On);
        };
        showJournal(FOptions->DevMode());
        connect(FOptions, &TPageOptions::DevModeChanged, this, showJournal);
        setWindowTitle(windowTitle() + QStringLiteral(" (Beta)"));
    });
    StartStep([this] { LoadConfig(); });
    StartStep([this] { WatchListAndPolls(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { ShowPolledDataIfInView(); });
}

void TMainForm::WatchListAndPolls() {
    if (!Cfg)
        return;
    // The command line changes the list and the timer's poll writes the registers' state files
    // while the window is open: both show without a restart. Files are replaced whole (a new file
    // renamed over the old one), so their folders are watched too.
    FWatcher = new QFileSystemWatcher(this);
    FWatchDelay = new QTimer(this);
    FWatchDelay->setSingleShot(true);
    FWatchDelay->setInterval(300);
    connect(FWatcher, &QFileSystemWatcher::fileChanged, FWatchDelay, qOverload<>(&QTimer::start));
    connect(FWatcher, &QFileSystemWatcher::directoryChanged, FWatchDelay, qOverload<>(&QTimer::start));
    connect(FWatchDelay, &QTimer::timeout, this, [this] { ListOrPollsChanged(); });
    WatchPaths();
}

void TMainForm::WatchPaths() {
    if (!FWatcher)
        return;
    const QFileInfo settings(Cfg->ProgCfgFileName);
    QStringList paths{settings.absolutePath(), QDir(DataDir()).filePath(QStringLiteral("Registers"))};
    if (settings.exists())
        paths << settings.absoluteFilePath();
    for (const QString& path : paths)
        if (QFileInfo::exists(path) && !FWatcher->files().contains(path) && !FWatcher->directories().contains(path))
            FWatcher->addPath(path);
}

void TMainForm::ListOrPollsChanged() {
    // An operation keeps its register: the list follows once it has ended.
    if (Runner->Busy()) {
        FListChangedWhileBusy = true;
        return;
    }
    FListChangedWhileBusy = false;
    WatchPaths();
    ShowRegisterList();
    ShowLastPollFailures();
    // A poll that stored something new shows on the pages that show stored sales and receipts.
    QDateTime lastPoll;
    for (const TRegisterEntry& e : FRegisterList)
        lastPoll = std::max(lastPoll, ReadRegisterState(DataDir(), e.Name).LastPoll);
    // What the poll stored shows the next time its page is turned to: the page in view is not
    // changed under the owner's eyes.
    if (lastPoll.isValid() && lastPoll != FLastPollSeen) {
        FLastPollSeen = lastPoll;
        FPolledDataStale = true;
    }
}

void TMainForm::ShowPolledDataIfInView() {
    QWidget* page = PageControl->currentWidget();
    if (FPolledDataStale && (page == TabSheet2 || page == TabSheet5) && !Runner->Busy())
        ShowPolledData();
}

void TMainForm::ShowPolledData() {
    FPolledDataStale = false;
    if (!FDatabase->IsOpen())
        return;
    FDatabase->RefreshJournal();
    TabSheet5->RefreshTable();
    // Every register whose polls stored something, put together, from the database.
    QStringList polled;
    for (const TRegisterEntry& e : FRegisterList)
        if (!ReadRegisterState(DataDir(), e.Name).Serial.isEmpty())
            polled << e.Name;
    TabSheet2->ShowStoredSales(polled);
}

void TMainForm::AttachPages() {
    TPageContext context;
    context.Service = [this] { return FEcr.get(); };
    context.Database = FDatabase->IsOpen() ? FDatabase.get() : nullptr;
    context.Dialogs = &FPageDialogs;
    context.Options = FOptions;
    context.AddToConsole = [this](const QString& S) { AddToConsole(S); };
    context.LastCashSerial = [this] { return LastCashSerial; };
    // The list as stored now: registers the command line added since are offered too.
    context.Registers = [this] {
        TMyConfigFile disk;
        return Cfg ? ReadRegisterList(disk.LoadConfig(Cfg->ProgCfgFileName) == 0 ? disk : *Cfg) : FRegisterList;
    };
    context.DataDir = DataDir();
    // A page that fails to take its context is shown as a start-up error; the others still take theirs.
    for (TPage* page : Pages())
        StartStep([&] { page->Attach(context); });
}

void TMainForm::SetStartParams() {
    ApplyFormatSettings();
    const TDBConnectionSettings settings = ReadDatabaseSettings();
    OpenDatabase(settings);
    // The service is made even without a database: the connection check does not need one.
    CreateService();
    if (FDevSwitch)
        StatusPanel0->setText(FDatabase->Choice().Path);
}

TDBConnectionSettings TMainForm::ReadDatabaseSettings() const {
    // The window's settings are loaded last at start-up; the database is needed before that.
    // An unreadable file is reported when the window's settings are loaded.
    TMyConfigFile cfg;
    if (Cfg)
        cfg.LoadConfig(Cfg->ProgCfgFileName);
    return ReadDBConnectionSettings(cfg);
}

void TMainForm::OpenDatabase(const TDBConnectionSettings& Settings) {
    QStringList log;
    const bool opened = FDatabase->Open(GetExeDir(), DataDir(), Settings, log);
    for (const QString& line : log)
        AddToConsole(line);
    if (!opened)
        TDialogs::Error(this, DatabaseStartupAdvice(FDatabase->Error(), FDatabase->Choice(),
                                                    Cfg ? Cfg->ProgCfgFileName : QString(), FDatabase->ErrorDetail()));
}

void TMainForm::CloseDatabase() {
    FDatabase->Close();
}

void TMainForm::CreateService() {
    FEcr = std::make_unique<TTvRROInit>(Notifier());
    FEcr->SetLogFile(LogFile.get());
    FEcr->SetDatabase(FDatabase->Address());
    ApplyBarAddress();
}

bool TMainForm::IsEmbedded() const {
    return FDatabase->Choice().IsEmbedded();
}

void TMainForm::UseDemoRegister(uint16_t Port, qint64 ProcessId) {
    FDemoRegister = true;
    FAddressChosen = true;
    IPEdit->setText(QStringLiteral("127.0.0.1"));
    PortEdit->setText(QString::number(Port));
    const QString note = QStringLiteral("Демонстрация: симулятор ЭККА на 127.0.0.1:%1").arg(Port);
    if (ProcessId != 0)
        AddToConsole(QStringLiteral("Симулятор ЭККА: процесс %1").arg(ProcessId));
    AddToConsole(note);
    if (!FDevSwitch)
        StatusPanel0->setText(note);
}

void TMainForm::CreateMemDS() {
    // The field definitions of the pages' memory tables are made here.
    TabSheet2->CreateMemDS();
}

void TMainForm::LoadConfig() {
    if (!Cfg)
        return;
    if (Cfg->LoadConfig() != 0) {
        // Told once, and kept in the log.
        if (const QString text = Cfg->ErrorToTell(); !text.isEmpty()) {
            AddToConsole(text);
            TDialogs::Error(this, text);
        }
    } else if (QString dropped; UpgradeRegisterList(*Cfg, DataDir(), dropped)) {
        // The command line and the list's dialog read the list from the file.
        if (!dropped.isEmpty())
            AddToConsole(dropped);
        if (Cfg->SaveConfig() != 0)
            TDialogs::Error(this, Cfg->ErrorText());
    }
    // Setting the texts runs IPEditChange and PortEditChange, so the service follows the stored
    // address. Without one, the default stays in the bar as a suggestion, never stored unless the
    // owner takes it.
    const TEcrAddress stored = ReadEcrAddress(*Cfg);
    FAddressChosen = !Cfg->ReadString(QString::fromLatin1(EcrAddressKey), QString()).trimmed().isEmpty();
    if (FAddressChosen) {
        IPEdit->setText(stored.IP);
        PortEdit->setText(stored.Port);
    }
    if (const QString repeated = RepeatedRegistersText(*Cfg); !repeated.isEmpty()) {
        AddToConsole(repeated);
        TDialogs::Warning(this, repeated);
    }
    ShowRegisterList();
    ShowLastPollFailures();
    // What the timer's polls stored shows when its page is first looked at.
    for (const TRegisterEntry& e : FRegisterList)
        FLastPollSeen = std::max(FLastPollSeen, ReadRegisterState(DataDir(), e.Name).LastPoll);
    FPolledDataStale = FLastPollSeen.isValid();
}

void TMainForm::ShowRegisterList() {
    // The register chosen stays chosen while it is in the list at the address in the bar.
    const int before = RegisterBox->currentIndex();
    const QString chosen = before >= 0 && before < FRegisterList.size() ? FRegisterList[before].Name : QString();
    TMyConfigFile disk;
    FRegisterList = ReadRegisterList(disk.LoadConfig(Cfg->ProgCfgFileName) == 0 ? disk : *Cfg);
    RegisterBox->clear();
    int selected = -1;
    const auto inTheBar = [this](const TRegisterEntry& e) {
        return !e.OnSerialLine() && e.IP == IPEdit->text().trimmed() && e.Port == PortEdit->text().trimmed();
    };
    for (const TRegisterEntry& e : FRegisterList) {
        RegisterBox->addItem(e.Name);
        if (selected < 0 && inTheBar(e))
            selected = RegisterBox->count() - 1;
    }
    if (const qsizetype kept = FindRegister(FRegisterList, chosen);
        !chosen.isEmpty() && kept >= 0 && (inTheBar(FRegisterList[kept]) || FRegisterList[kept].OnSerialLine()))
        selected = static_cast<int>(kept);
    // While the bar holds only the default address, the list's first register is the one worked on.
    const bool takeFirst = selected < 0 && !FAddressChosen && !FRegisterList.isEmpty();
    RegisterBox->setCurrentIndex(takeFirst ? 0 : selected);
    ShowRegisterSerial();
    // An empty list says so where the register is chosen, and the button that fills it stands out.
    RegisterBox->setPlaceholderText(FRegisterList.isEmpty() ? QStringLiteral("Список ЭККА пуст")
                                                            : QStringLiteral("адрес не из списка"));
    QFont font = RegistersButton->font();
    font.setBold(FRegisterList.isEmpty());
    RegistersButton->setFont(font);
    RegistersButton->setToolTip(FRegisterList.isEmpty() ? QStringLiteral("Добавьте ЭККА магазина в список")
                                                        : QString());
    if (takeFirst)
        RegisterBoxChange(0);
    else
        UseSelectedRegisterArticles();
}

void TMainForm::UseSelectedRegisterArticles() {
    if (!FEcr)
        return;
    const int index = RegisterBox->currentIndex();
    // The articles are kept per register by serial number with several registers in the list, for
    // an address typed in (its articles are those of the serial number it answers), and once the
    // table holds rows of several registers.
    bool several = FRegisterList.size() > 1 || (!FRegisterList.isEmpty() && index < 0);
    if (!several && FDatabase->IsOpen())
        RunGuarded(this, [&] { several = ArticlesOfSeveralRegisters(FDatabase->Address()); });
    FEcr->SetFilterDataBySerial(several);
    FEcr->SetArticleRegister(ArticleRegisterOf(DataDir(), FRegisterList, index));
    if (several && FDatabase->IsOpen())
        RunGuarded(this, [&] { AdoptSingleRegisterArticles(DataDir(), FRegisterList, *FEcr); });
    // The rows are read again only when they are another register's now.
    TabSheet1->FollowRegister();
}

void TMainForm::KeepArticleRegisterSerial() {
    if (FEcr && !StoreArticleRegisterSerial(DataDir(), *FEcr))
        AddToConsole(QStringLiteral("Серийный номер ЭККА \"%1\" не сохранён").arg(FEcr->ArticleRegister().Name));
}

void TMainForm::RegisterBoxChange(int Index) {
    if (Index < 0 || Index >= FRegisterList.size() || !FEcr)
        return;
    const TRegisterEntry& e = FRegisterList[Index];
    FAddressChosen = true;
    UseRegisterEntry(*FEcr, e);
    UseSelectedRegisterArticles();
    ShowRegisterSerial();
    if (e.OnSerialLine()) {
        StatusPanel0->setText(QStringLiteral("%1: %2").arg(e.Name, e.Where()));
        return;
    }
    FSelectingRegister = true;
    const TScopeGuard selected([this] { FSelectingRegister = false; });
    IPEdit->setText(e.IP);
    PortEdit->setText(e.Port);
}

void TMainForm::RegistersButtonClick() {
    TRegisterListDialog dialog(Cfg->ProgCfgFileName, this);
    dialog.exec();
    ShowRegisterList();
}

void TMainForm::PollAllButtonClick() {
    if (!FDatabase->IsOpen()) {
        TDialogs::Error(this, QStringLiteral("База данных не открыта: опрос некуда сохранить"));
        return;
    }
    ShowRegisterList();
    if (FRegisterList.isEmpty()) {
        TDialogs::Warning(this, QStringLiteral("Список ЭККА пуст: добавьте ЭККА кнопкой \"Список ЭККА...\""));
        return;
    }
    TPollDialog dialog(FRegisterList, FDatabase->Address(), DataDir(), this);
    dialog.show();
    AddToConsole(QStringLiteral("Опрос всех ЭККА"));
    dialog.Run();
    for (int i = 0; i < dialog.Lines->count(); ++i)
        AddToConsole(dialog.Lines->item(i)->text());
    dialog.exec();
    // What the poll stored shows at once.
    FLastPollSeen = CurrentDateTime();
    ShowPolledData();
}

void TMainForm::ShowLastPollFailures() {
    QStringList failed;
    for (const TRegisterEntry& e : FRegisterList) {
        const TRegisterState s = ReadRegisterState(DataDir(), e.Name);
        if (s.LastPoll.isValid() && !s.LastPollOk)
            failed << QStringLiteral("%1 (%2): %3")
                          .arg(e.Name, s.LastPoll.toString(QStringLiteral("dd.MM.yyyy HH:mm")), s.LastPollText);
    }
    if (failed.isEmpty())
        return;
    const QString text = QStringLiteral("Последний опрос не удался: ") + failed.join(QStringLiteral("; "));
    StatusPanel0->setText(text);
    AddToConsole(text);
}

void TMainForm::SaveConfig() {
    // The simulator's address of a demonstration is not the user's register: a demonstration leaves
    // the settings file as it found it (reading a missing key would otherwise write it back empty).
    if (FDemoRegister)
        return;
    // The list is the file's: the dialog and the command line write it there while the window is open.
    // A list is always written, an empty one too, so that the next start takes it as it stands.
    TMyConfigFile disk;
    const bool onDisk = disk.LoadConfig(Cfg->ProgCfgFileName) == 0 && RegisterListStored(disk);
    if (onDisk)
        WriteRegisterList(*Cfg, ReadRegisterList(disk), disk);
    else
        WriteRegisterList(*Cfg, FRegisterList);
    // The default address in the bar is stored only once the owner has taken it.
    if (FAddressChosen || IPEdit->text().trimmed() != QLatin1String(DefaultEcrAddress) ||
        PortEdit->text().trimmed() != QLatin1String(DefaultEcrPort))
        WriteEcrAddress(*Cfg, {IPEdit->text(), PortEdit->text()});
    if (Cfg->SaveConfig() != 0)
        TDialogs::Error(this, Cfg->ErrorText());
}

void TMainForm::UpdateStatusBar(const QString& SText, int Percent) {
    ++UpdateStatusCount;
    StatusPanel0->setText(SText);
    ProgressBar->setVisible(Percent != -1);
    // A loop whose items outrun its estimate (article codes denser than expected) can report more than 100.
    if (Percent != -1)
        ProgressBar->setValue(std::clamp(Percent, 0, 100));
    // The status bar shows each status at once; the rest of the window paints on its own, since
    // operations run off its thread.
    StatusBar->repaint();
}

void TMainForm::AddToConsole(const QString& S) {
    if (LogFile)
        LogFile->AddToConsole(S);
}

void TMainForm::StatusBarDrawPanel(int panel, const QRect& rect) {
    if (panel != 1 || ProgressBar->parentWidget() != StatusPanel1)
        return;
    ProgressBar->setGeometry(rect.left(), rect.top(), rect.width() - 15, rect.height());
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TMainForm::FormResize() {
    StatusPanels->SetPanel0Width(width() - 200);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    // The service and the database stay until the operation has stopped at a safe point.
    if (Runner->Busy()) {
        FCloseWhenIdle = true;
        Runner->RequestStop();
        CancelButton->setEnabled(false);
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
    if (FClosed)
        return;
    FClosed = true;
    FreeService();
    if (LogFile) {
        SetGuardLog({});
        LogFile->CloseLogFile();
        LogFile.reset();
    }
    if (Cfg)
        SaveConfig();
}

void TMainForm::FreeService() {
    // Freeing the service closes the register connection and ends the register's thread.
    FEcr.reset();
}

void TMainForm::IPEditChange() {
    ApplyBarAddress();
    LeaveRegisterForTypedAddress();
    if (TabSheet1)
        TabSheet1->ShowTableTitle();
}

void TMainForm::PortEditChange() {
    ApplyBarAddress();
    LeaveRegisterForTypedAddress();
    if (TabSheet1)
        TabSheet1->ShowTableTitle();
}

void TMainForm::ApplyBarAddress() {
    if (!FEcr)
        return;
    // The default address only fills the bar: until the owner types, checks or chooses an address,
    // the service has none, and nothing is sent to a device nobody named.
    const bool suggested = !FAddressChosen && IPEdit->text().trimmed() == QLatin1String(DefaultEcrAddress) &&
                           PortEdit->text().trimmed() == QLatin1String(DefaultEcrPort);
    FEcr->SetIPAdress(suggested ? QString() : IPEdit->text());
    FEcr->SetPort(PortEdit->text());
}

void TMainForm::LeaveRegisterForTypedAddress() {
    const int i = RegisterBox->currentIndex();
    if (FSelectingRegister || i < 0 || i >= FRegisterList.size())
        return;
    const TRegisterEntry& e = FRegisterList[i];
    if (!e.OnSerialLine() && e.IP == IPEdit->text().trimmed() && e.Port == PortEdit->text().trimmed())
        return;
    RegisterBox->setCurrentIndex(-1);
    if (FEcr)
        FEcr->SetSerialPort(QString());
    UseSelectedRegisterArticles();
    ShowRegisterSerial();
}

void TMainForm::Button8Click() {
    if (!FEcr)
        return;
    // Checking the address in the bar takes it, the default one too.
    FAddressChosen = true;
    ApplyBarAddress();
    // The serial of an earlier check does not hold while the register is asked again.
    ShowCheckedSerial(QString());
    bool ok = false;
    QString serial;
    TOperationRunner::TSteps steps;
    steps.Work = [&] {
        const TScopeGuard disconnect([&] { FEcr->Disconnect(); });
        // A serial number of the wrong form is shown as the error it is, never as the register's number.
        ok = FEcr->Connect() && FEcr->CheckSerialForm();
        // Copied before the disconnect, which empties the service's copy.
        if (ok)
            serial = FEcr->CashSerialText();
    };
    steps.Refresh = [&] {
        if (ok) {
            ShowCheckedSerial(serial);
            LastCashSerial = serial;
        } else {
            StatusPanel0->setText(QString::fromUtf8(NoConnectionText));
        }
    };
    FCheckingConnection = true;
    Runner->Run(Button8, *FEcr, steps);
    FCheckingConnection = false;
}

void TMainForm::ShowCheckedSerial(const QString& Serial) {
    Label6->setVisible(!Serial.isEmpty());
    Label7->setVisible(!Serial.isEmpty());
    Label7->setText(Serial);
    Label7->setStyleSheet(QStringLiteral("color: green;"));
}

void TMainForm::ShowRegisterSerial() {
    const int i = RegisterBox->currentIndex();
    if (i < 0 || i >= FRegisterList.size()) {
        // An address typed in has answered nothing yet.
        if (Label7->isVisible())
            ShowUncheckedSerial();
        return;
    }
    const QString serial = ReadRegisterState(DataDir(), FRegisterList[i].Name).Serial;
    if (serial.isEmpty())
        ShowUncheckedSerial();
    else
        ShowCheckedSerial(serial);
}

void TMainForm::ShowUncheckedSerial() {
    Label6->show();
    Label7->show();
    Label7->setText(QStringLiteral("не проверен"));
    Label7->setStyleSheet(QStringLiteral("color: gray;"));
}

void TMainForm::BeforeMessage() {
    // A message during the connection check reports its failure: the bar says so behind the box
    // instead of "connecting".
    if (FCheckingConnection) {
        StatusPanel0->setText(QString::fromUtf8(NoConnectionText));
        ProgressBar->hide();
        SetObjectNames({{StatusBar, "StatusBar"},
                        {StatusPanels, "StatusPanels"},
                        {StatusPanel0, "StatusPanel0"},
                        {StatusPanel1, "StatusPanel1"},
                        {ProgressBar, "ProgressBar"}});
    }
}

void TMainForm::ParamsButtonClick() {
    if (!FEcr)
        return;
    TRegisterParamsDialog dialog(*FEcr, this);
    dialog.ReadFromRegister();
    dialog.exec();
}
