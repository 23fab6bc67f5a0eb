// The main window: the connection bar, the pages, the status bar with its progress bar, and the
// start-up and shutdown of the log, the settings and the exchange service.
#pragma once

#include "Currency.h"
#include "DatabaseStartup.h"
#include "MainDatabase.h"
#include "PageContext.h"
#include "ProgramSettings.h"
#include "RegisterList.h"

#include <QDateTime>
#include <QMainWindow>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class INotifier;
class QFileSystemWatcher;
class QTimer;
class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class TAboutPage;
class TArticlesPage;
class TConnectionBar;
class TJournalPage;
class TMyConfigFile;
class TOperationRunner;
class TReceiptsPage;
class TSalesPage;
class TTillPage;
class TStatusPanels;
class TTvRROInit;
class TVekLogFile;
class TWindowNotifier;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // arguments: the command line, program name first (the "qa42" switch is looked for in it).
    explicit TMainForm(const QStringList& arguments, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The service's status callback: text in the status bar, the progress bar shown for any
    // percentage but -1; the status bar is repainted at once.
    void UpdateStatusBar(const QString& SText, int Percent);
    // Writes S to the window's log.
    void AddToConsole(const QString& S);
    // Message boxes and the status bar, for the layers below the window.
    INotifier& Notifier();
    // True when no database server is configured: the embedded engine opens the file itself.
    bool IsEmbedded() const;
    // Points the connection bar at a register simulator on 127.0.0.1 for a demonstration; the
    // stored address is then left as it was at close. ProcessId (0: none) goes into the log.
    void UseDemoRegister(uint16_t Port, qint64 ProcessId = 0);
    // Called before a message box appears: during the connection check the status bar then tells
    // that the register was not reached.
    void BeforeMessage();
    // The status bar's text after a connection check that failed.
    static constexpr char NoConnectionText[] = "Нет связи с ЭККА";

    // The exchange service (FEcr); null before start-up has made it and after close has freed it.
    TTvRROInit* Service() const { return FEcr.get(); }
    // The window's log (LogFile); null when it could not be opened and after close.
    const TVekLogFile* Log() const { return LogFile.get(); }
    // Status callbacks received (UpdateStatusCount).
    uint32_t StatusUpdates() const { return UpdateStatusCount; }
    // The serial number the last successful connection check found (LastCashSerial); the sales
    // page's autonomous mode works on it. Setting it stands for such a check.
    const QString& CheckedSerial() const { return LastCashSerial; }
    void SetCheckedSerial(const QString& Serial) { LastCashSerial = Serial; }
    // The database: its file and settings, the window's connection and its table views, open for
    // the life of the window; when it could not be opened, the start-up error.
    TMainDatabase& Db() const { return *FDatabase; }
    // The switches the pages share ("Автономный режим", the developer switch).
    TPageOptions& Options() const { return *FOptions; }
    // The pages' dialogs besides the message boxes.
    TPageDialogs& PageDialogs() { return FPageDialogs; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The register chosen, its address, the connection check and the serial number it found.
    TConnectionBar* FConnectionBar = nullptr;
    // Pages.
    QTabWidget* PageControl;
    TArticlesPage* TabSheet1 = nullptr;
    TSalesPage* TabSheet2;
    TTillPage* TillTabSheet;
    TJournalPage* JournalTabSheet;
    TReceiptsPage* TabSheet5;
    TAboutPage* TabSheet4;
    // Status bar: panel 0 the status text, panel 1 hosts the progress bar.
    QStatusBar* StatusBar;
    TStatusPanels* StatusPanels;
    QLabel* StatusPanel0;
    QWidget* StatusPanel1;
    QProgressBar* ProgressBar;
    // "Отмена", beside the progress bar while an operation runs: stops it at its next safe point.
    QPushButton* CancelButton;
    // Runs the pages' long operations off the window's thread, one at a time.
    TOperationRunner* Runner;
    // Status callbacks received; wraps around.
    uint32_t UpdateStatusCount = 0;
    std::unique_ptr<TVekLogFile> LogFile;
    std::unique_ptr<TMyConfigFile> Cfg;
    // Serial number of the register found by the last successful connection check.
    QString LastCashSerial;
    // The exchange service; created at start-up, freed at close.
    std::unique_ptr<TTvRROInit> FEcr;

    void CreateComponents();
    TConnectionBar* CreateConnectionBar();
    void CreateStatusBar();
    void FormCreate();
    // Runs one start-up step; its error is shown and start-up goes on with the next step.
    void StartStep(const std::function<void()>& step);
    void SetStartParams();
    // The settings the database is reached with, read before the window's own settings are loaded.
    TDBConnectionSettings ReadDatabaseSettings() const;
    void OpenDatabase(const TDBConnectionSettings& Settings);
    void CloseDatabase();
    void CreateService();
    // Every page, in the order of the tabs.
    QList<TPage*> Pages() const;
    // Every page gets the same context.
    void AttachPages();
    void CreateMemDS();
    void LoadConfig();
    void SaveConfig();
    void StatusBarDrawPanel(int panel, const QRect& rect);
    void FormResize();
    void FormClose();
    void FreeService();
    void IPEditChange();
    void PortEditChange();
    // The bar's address into the service, unless it is the default one nobody has taken yet.
    void ApplyBarAddress();
    void Button8Click();
    // The chosen register's own serial number as its state file knows it, or "не проверен".
    void ShowRegisterSerial();
    // The settings file and the registers' state files are watched: a list changed by the command
    // line or a poll by the timer shows at once.
    void WatchListAndPolls();
    void WatchPaths();
    void ListOrPollsChanged();
    // After a poll: the sales and receipts pages show what is stored for the period they show;
    // a poll the window did not run shows once one of them is turned to.
    void ShowPolledData();
    void ShowPolledDataIfInView();
    void ParamsButtonClick();
    // The list from the settings file into the register box; the entry with the address shown
    // is selected (none when the address was typed in).
    void ShowRegisterList();
    void RegisterBoxChange(int Index);
    // The articles page works on the register of the connection bar; with several registers in the
    // list, the articles are kept per register by its serial number.
    void UseSelectedRegisterArticles();
    // A serial number the service learnt from the selected register is kept in its state file.
    void KeepArticleRegisterSerial();
    // An address typed in that is not the selected register's leaves the register of the list.
    void LeaveRegisterForTypedAddress();
    void RegistersButtonClick();
    void PollAllButtonClick();
    // A poll of the list that failed (by the timer or the command line) is told in the status bar.
    void ShowLastPollFailures();
    QList<TRegisterEntry> FRegisterList;
    QFileSystemWatcher* FWatcher = nullptr;
    QTimer* FWatchDelay = nullptr;
    bool FListChangedWhileBusy = false;
    // The time of the latest poll of the list the window has shown.
    QDateTime FLastPollSeen;
    bool FPolledDataStale = false;
    void OperationStarted();
    void OperationFinished();

    bool FDevSwitch;
    bool FClosed = false;
    bool FDemoRegister = false;
    bool FCheckingConnection = false;
    bool FSelectingRegister = false; // the register's address is being put into the connection bar
    // The bar's address was stored, checked or taken from the list: it is stored at close, as is
    // any other than the default.
    bool FAddressChosen = false;
    // The window was asked to close while an operation ran: it closes when the operation has stopped.
    bool FCloseWhenIdle = false;
    std::unique_ptr<TWindowNotifier> FNotifier;
    std::unique_ptr<TMainDatabase> FDatabase;
    TPageOptions* FOptions;
    TPageDialogs FPageDialogs;
};
