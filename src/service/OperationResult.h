// What every operation of the service returns, whichever front end called it: whether it went
// through, whether the register answered, why it did not go through and the line that sums it up.
#pragma once

#include "Notifier.h"

#include <QString>

struct TOperationResult {
    // It went through.
    bool Ok = false;
    // The register answered the connect; an operation without the register leaves it true.
    bool Connected = true;
    // Why it did not go through: the last thing the service told the user while it ran, else the
    // text of the register's result code; empty when it went through.
    QString Reason;
    // The line that sums up what it did ("Записано: 3, не принято: 1"); empty when it has none.
    QString SummaryText;
    explicit operator bool() const { return Ok; }
};

// "Нет данных для формирования отчета!": a report of an empty table or period, in every front end.
inline QString NoReportDataText() {
    return QStringLiteral("Нет данных для формирования отчета!");
}

// The notifier the service talks through: everything goes on to the user's notifier, and the last
// message or error is kept as the reason of an operation that does not go through.
class TToldNotifier : public INotifier {
public:
    explicit TToldNotifier(INotifier& User) : FUser(User) {}
    void ShowMessage(const QString& text) override {
        FLastTold = text;
        FUser.ShowMessage(text);
    }
    void ShowError(const QString& text) override {
        FLastTold = text;
        FUser.ShowError(text);
    }
    bool Confirm(const QString& text) override { return FUser.Confirm(text); }
    void Status(const QString& text, int percent) override { FUser.Status(text, percent); }

    // An operation begins: nothing told before it is its reason.
    void Forget() { FLastTold.clear(); }
    const QString& LastTold() const { return FLastTold; }

private:
    INotifier& FUser;
    QString FLastTold;
};
