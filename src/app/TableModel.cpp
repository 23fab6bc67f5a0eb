/*
 * Gives the base grid model its refusing Delete and Edit, and runs database steps through
 * GuardModelStep, passing any error text to OnError.
 */
#include "TableModel.h"

#include "SlotGuard.h"

bool TTableModel::Delete(int) {
    return false;
}

bool TTableModel::Edit(int) {
    return false;
}

bool TTableModel::Guard(const std::function<void()>& Step) const {
    const QString error = GuardModelStep(Step);
    if (error.isEmpty())
        return true;
    ReportError(error);
    return false;
}

void TTableModel::ReportError(const QString& Text) const {
    if (OnError)
        OnError(Text);
}
