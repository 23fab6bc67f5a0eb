// What the window hands every page: the exchange service, the database, the page's own dialogs and
// the switches the pages share. A new page derives from TPage and takes what it needs in Attached().
#pragma once

#include "RegisterList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>

class QDialog;
class TMainDatabase;
class TReport;
class TTvRROInit;

// The switches the window shares with its pages. A change is signalled, so that every page showing
// or using a switch follows it.
class TPageOptions : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "Автономный режим": sales and receipts are taken from what earlier exchanges stored, and
    // nothing is read from the register.
    bool Autonomous() const { return FAutonomous; }
    void SetAutonomous(bool On);
    // The developer switch: the journal page and the stored receipt lines are shown, and a journal
    // read updates the stored documents in place instead of replacing them.
    bool DevMode() const { return FDevMode; }
    void SetDevMode(bool On);

signals:
    void AutonomousChanged(bool On);
    void DevModeChanged(bool On);

private:
    bool FAutonomous = false;
    bool FDevMode = false;
};

// The pages' modal windows besides the message boxes (those go through TDialogs). Made with the
// real ones; a test puts its own in to look at a dialog or a report instead of showing it.
struct TPageDialogs {
    TPageDialogs();
    // Runs a modal dialog; true when it was accepted.
    std::function<bool(QDialog&)> Run;
    // Shows a built report in the preview window.
    std::function<void(const TReport&, QWidget*)> Preview;
};

struct TPageContext {
    // The exchange service, asked for each time: the window frees it at close.
    std::function<TTvRROInit*()> Service;
    // The window's connection and table views; null when the database is not open.
    TMainDatabase* Database = nullptr;
    TPageDialogs* Dialogs = nullptr;
    TPageOptions* Options = nullptr;
    // Writes a line to the window's log.
    std::function<void(const QString&)> AddToConsole;
    // The serial number of the last successful connection check.
    std::function<QString()> LastCashSerial;
    // The shop's register list as stored now.
    std::function<QList<TRegisterEntry>()> Registers;
    // Where the polls keep what they learnt.
    QString DataDir;
};

class TPage : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Takes the window's context; the page follows its switches from then on.
    void Attach(const TPageContext& Context);
    // Lets go of the service, the database and the switches, a row left in edit written first.
    void Detach() { Attach(TPageContext()); }

protected:
    // The context has just changed (emptied on Detach); the page takes what it needs of it.
    virtual void Attached() {}

    const TPageContext& Context() const { return FContext; }
    TTvRROInit* Service() const { return FContext.Service ? FContext.Service() : nullptr; }
    TMainDatabase* Database() const { return FContext.Database; }
    bool Autonomous() const { return FContext.Options && FContext.Options->Autonomous(); }
    bool DevMode() const { return FContext.Options && FContext.Options->DevMode(); }
    void SetAutonomous(bool On) const;
    void Console(const QString& S) const;
    // The page's dialogs: unattached, the real ones.
    bool RunDialog(QDialog& Dialog) const;
    void PreviewReport(const TReport& Report) const;
    // "Очистить таблицу": after "Продолжить?" is confirmed, Clear runs on the service off the
    // window's thread (a large table takes a while to delete) and Refresh shows what is left;
    // without a service only Refresh.
    void ClearTableConfirmed(const std::function<void(TTvRROInit&)>& Clear, const std::function<void()>& Refresh);

private:
    TPageContext FContext;
};
