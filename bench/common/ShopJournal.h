// The journals of a shop of many registers over many days, generated and stored in one database:
// the data the consolidated sales and the web view are measured on.
#pragma once

#include <QDate>
#include <QString>

class TMyDB;

namespace benchshop {
// The serial number of register Register (from 0): "ТЗ00000001" ...
QString SerialOf(int Register);
// Stores every register's journal of Days days from First, PerDay receipts a day (a shift a day);
// a commit per register. Returns the rows stored.
qint64 StoreJournals(TMyDB& Db, int Registers, int Days, int PerDay, const QDate& First);
} // namespace benchshop
