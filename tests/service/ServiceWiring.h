// How the service tests point an exchange service at their register simulator on loopback, their
// database and their list of status calls.
#pragma once

#include "ServiceInsides.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

namespace servicetest {

// A status call: its text and percentage.
using TStatus = QPair<QString, int>;

// Points Service at the simulator listening on Port of 127.0.0.1 with waits of WaitMs, at the
// database file Database (left as it is when empty), and records its status calls in Statuses
// (when given).
inline void Wire(TTvRROInit& Service, uint16_t Port, int WaitMs, const QString& Database = QString(),
                 QList<TStatus>* Statuses = nullptr) {
    Service.SetIPAdress(QStringLiteral("127.0.0.1"));
    Service.SetPort(QString::number(Port));
    if (!Database.isEmpty())
        Service.SetDBName(Database);
    if (Statuses)
        Service.SetStatusProc([Statuses](const QString& Text, int Percent) { Statuses->append({Text, Percent}); });
    TServiceInsides::Ecr(Service).SetWaitTimeout(WaitMs);
}

} // namespace servicetest
