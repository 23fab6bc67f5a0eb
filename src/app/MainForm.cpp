#include "MainForm.h"

#include "AboutPage.h"
#include "AppError.h"
#include "ArticlesPage.h"
#include "BusyCursor.h"
#include "Clock.h"
#include "ConnectionBar.h"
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
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QIcon>
#include <QLabel>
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
    for (QWidget* w : FConnectionBar->BusyWidgets() + QList<QWidget*>{TabSheet1, TabSheet2, JournalTabSheet, TabSheet5})
        Runner->AddBusyWidget(w);
    connect(Runner, &TOperationRunner::Started, this, [this] { OperationStarted(); });
    connect(Runner, &TOperationRunner::Finished, this, [this] { OperationFinished(); });
}

TConnectionBar* TMainForm::CreateConnectionBar() {
    FConnectionBar = new TConnectionBar(this);
    connect(FConnectionBar, &TConnectionBar::RegisterChosen, this, [this](int Index) { RegisterBoxChange(Index); });
    connect(FConnectionBar, &TConnectionBar::RegistersRequested, this, [this] { RegistersButtonClick(); });
    connect(FConnectionBar, &TConnectionBar::PollAllRequested, this, [this] { PollAllButtonClick(); });
    connect(FConnectionBar, &TConnectionBar::PhoneRequested, this, [this] {
        TPhoneLinkDialog dialog(
            *Cfg, [this] { SaveConfig(); }, this);
        dialog.exec();
    });
    connect(FConnectionBar, &TConnectionBar::IPChanged, this, [this] { IPEditChange(); });
    connect(FConnectionBar, &TConnectionBar::PortChanged, this, [this] { PortEditChange(); });
    // An address the owner types is his, the default one too.
    connect(FConnectionBar, &TConnectionBar::AddressTyped, this, [this] {
        FAddressChosen = true;
        ApplyBarAddress();
    });
    connect(FConnectionBar, &TConnectionBar::CheckRequested, this, [this] { Button8Click(); });
    connect(FConnectionBar, &TConnectionBar::ParamsRequested, this, [this] { ParamsButtonClick(); });
    return FConnectionBar;
}

void TMainForm::CreateStatusBar() {
    StatusBar = new QStatusBar(this);
    StatusBar->setFixedHeight(19);
    StatusBar->setSizeGripEnabled(false);
    auto* panels = new TStatusPanels(StatusBar);
    panels->SetOnDrawPanel([this](int panel, const QRect& rect) { StatusBarDrawPanel(panel, rect); });
    StatusPanels = panels;
    StatusPanel0 = panels->Panel0();
    StatusPanel1 = panels->Panel1();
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
    if (FConnectionBar->SelectedRegister() >= 0)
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
    FConnectionBar->SetAddress(QStringLiteral("127.0.0.1"), QString::number(Port));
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
    if (FAddressChosen)
        FConnectionBar->SetAddress(stored.IP, stored.Port);
    // The printer link's trace, for looking into a serial line that misbehaves.
    if (Cfg->ReadString(QString::fromLatin1(LinkTraceKey), QStringLiteral("0")) == QLatin1String("1"))
        if (const TLinkTraceResult trace = TTvRROInit::SetLinkTrace(true); !trace)
            AddToConsole(trace.Text);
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
    const int before = FConnectionBar->SelectedRegister();
    const QString chosen = before >= 0 && before < FRegisterList.size() ? FRegisterList[before].Name : QString();
    TMyConfigFile disk;
    FRegisterList = ReadRegisterList(disk.LoadConfig(Cfg->ProgCfgFileName) == 0 ? disk : *Cfg);
    QStringList names;
    int selected = -1;
    const auto inTheBar = [this](const TRegisterEntry& e) {
        return !e.OnSerialLine() && FConnectionBar->Shows(e.IP, e.Port);
    };
    for (const TRegisterEntry& e : FRegisterList) {
        names << e.Name;
        if (selected < 0 && inTheBar(e))
            selected = static_cast<int>(names.size()) - 1;
    }
    if (const qsizetype kept = FindRegister(FRegisterList, chosen);
        !chosen.isEmpty() && kept >= 0 && (inTheBar(FRegisterList[kept]) || FRegisterList[kept].OnSerialLine()))
        selected = static_cast<int>(kept);
    // While the bar holds only the default address, the list's first register is the one worked on.
    const bool takeFirst = selected < 0 && !FAddressChosen && !FRegisterList.isEmpty();
    FConnectionBar->ShowRegisters(names, takeFirst ? 0 : selected);
    ShowRegisterSerial();
    if (takeFirst)
        RegisterBoxChange(0);
    else
        UseSelectedRegisterArticles();
}

void TMainForm::UseSelectedRegisterArticles() {
    if (!FEcr)
        return;
    // The register chosen in the bar; none for an address typed in.
    RunGuarded(this, [&] {
        FEcr->UseListRegister({.List = FRegisterList,
                               .Named = FConnectionBar->SelectedRegister(),
                               .ReadTable = FDatabase->IsOpen(),
                               .DataDir = DataDir()});
    });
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
    FConnectionBar->SetAddress(e.IP, e.Port);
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
    for (const QString& line : dialog.Run().Lines)
        AddToConsole(line);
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
    if (FAddressChosen || !FConnectionBar->Shows(QLatin1String(DefaultEcrAddress), QLatin1String(DefaultEcrPort)))
        WriteEcrAddress(*Cfg, {FConnectionBar->IP(), FConnectionBar->Port()});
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
    const bool suggested =
        !FAddressChosen && FConnectionBar->Shows(QLatin1String(DefaultEcrAddress), QLatin1String(DefaultEcrPort));
    FEcr->SetIPAdress(suggested ? QString() : FConnectionBar->IP());
    FEcr->SetPort(FConnectionBar->Port());
}

void TMainForm::LeaveRegisterForTypedAddress() {
    const int i = FConnectionBar->SelectedRegister();
    if (FSelectingRegister || i < 0 || i >= FRegisterList.size())
        return;
    const TRegisterEntry& e = FRegisterList[i];
    if (!e.OnSerialLine() && FConnectionBar->Shows(e.IP, e.Port))
        return;
    FConnectionBar->SelectRegister(-1);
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
    FConnectionBar->ShowCheckedSerial(QString());
    TRegisterCheckResult checked;
    TOperationRunner::TSteps steps;
    steps.Work = [&] { checked = FEcr->CheckRegister(); };
    steps.Refresh = [&] {
        if (checked) {
            FConnectionBar->ShowCheckedSerial(checked.Serial);
            LastCashSerial = checked.Serial;
        } else {
            StatusPanel0->setText(QString::fromUtf8(NoConnectionText));
        }
    };
    FCheckingConnection = true;
    Runner->Run(FConnectionBar->CheckButton(), *FEcr, steps);
    FCheckingConnection = false;
}

void TMainForm::ShowRegisterSerial() {
    const int i = FConnectionBar->SelectedRegister();
    if (i < 0 || i >= FRegisterList.size()) {
        // An address typed in has answered nothing yet.
        if (FConnectionBar->SerialShown())
            FConnectionBar->ShowUncheckedSerial();
        return;
    }
    const QString serial = ReadRegisterState(DataDir(), FRegisterList[i].Name).Serial;
    if (serial.isEmpty())
        FConnectionBar->ShowUncheckedSerial();
    else
        FConnectionBar->ShowCheckedSerial(serial);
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
