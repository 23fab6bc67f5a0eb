// One statement with its values bound by position, as the tables and data sets run them.
#pragma once

#include "CancelOnStop.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

// Prepares Text on Query (forward only), binds Values by position and runs it; false when a step
// fails (Query.lastError() says why). A stop may cancel it (TRunningStatement).
inline bool ExecBound(QSqlQuery& Query, const QString& Text, const QVariantList& Values) {
    Query.setForwardOnly(true);
    if (!Query.prepare(Text))
        return false;
    for (int i = 0; i < Values.size(); ++i)
        Query.bindValue(i, Values[i]);
    const TRunningStatement running;
    return Query.exec();
}
