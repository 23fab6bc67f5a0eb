/*
 * Rebuilds a period's sales from stored journal records for one register or several.
 * SalesRegisters takes each listed register's serial number from its state file. TSales::Read
 * either connects and downloads one register's journal, or uses the registers given or the last
 * one stored. Compute then rebuilds each register through TSalesRebuild, merging lists,
 * per-receipt sums and mismatches, before filling the tables and totals. The days that were not
 * read whole come from the audit last; the salesmessages functions word the warnings and periods.
 */
#include "SalesService.h"

#include "FormatSettings.h"
#include "JournalAudit.h"
#include "JournalDays.h"
#include "SalesList.h"
#include "SalesRebuild.h"
#include "ScopeGuard.h"
#include "ServiceConnection.h"
#include "ServiceContext.h"

namespace salesmessages {

QString MismatchLine(const TReceiptMismatch& M, const QList<TSalesRegister>& Registers) {
    const QString sums = QStringLiteral("№ %1: по строкам %2, итог чека %3")
                             .arg(M.DocNumber)
                             .arg(M.Rebuilt.ToFixed(2), M.Recorded.ToFixed(2));
    // With fewer than two registers the line does not name a register.
    if (Registers.size() < 2)
        return QStringLiteral("Чек ") + sums;
    // The register by the name the owner gave it; one without a name by its serial number.
    QString name = M.Serial;
    // The loop does not stop at the first match, so when several entries share the serial number
    // the last one with a name wins.
    for (const TSalesRegister& r : Registers)
        if (r.Serial == M.Serial && !r.Name.isEmpty())
            name = QLatin1Char('"') + r.Name + QLatin1Char('"');
    return QStringLiteral("ЭККА %1, чек ").arg(name) + sums;
}

QString SumMismatchText(const std::vector<TReceiptMismatch>& Mismatches, int Listed,
                        const QList<TSalesRegister>& Registers) {
    QString text = SumMismatch;
    // A negative Listed counts as zero; with 13 mismatches and Listed 10, ten lines are written
    // and then "и ещё 3".
    const size_t shown = std::min(Mismatches.size(), static_cast<size_t>(std::max(Listed, 0)));
    for (size_t i = 0; i < shown; ++i)
        text += u'\n' + MismatchLine(Mismatches[i], Registers);
    if (shown < Mismatches.size())
        text += QStringLiteral("\nи ещё %1").arg(Mismatches.size() - shown);
    return text;
}

QString PeriodText(const QDate& First, const QDate& Last) {
    const QString first = FormatShortDate(First);
    // A one-day period shows a single date, not "d - d".
    return Last == First ? first : first + QStringLiteral(" - ") + FormatShortDate(Last);
}

} // namespace salesmessages

namespace {

// Lines of another register's list after those of Into; both in group mode.
void Append(TSalesList& Into, const TSalesList& From) {
    // Into ends in group mode whatever mode it was in before.
    Into.SetGroupMode(false);
    for (int i = 0; i < From.GetCount(); ++i) {
        const TSaleItemRec& line = From.Item(i);
        Into.SetItems(Into.AddSale(line.Code, line.ZetNum, line.Count, line.Sum, line.Price, line.Name, line.Serial),
                      line);
    }
    Into.SetGroupMode(true);
}

// The lines of Tables of register Serial (of all when empty) added up.
TSalesTotal Total(const TSalesTables& Tables, const TSalesRegister& Register) {
    // Sums start at zero; an empty Register serial makes every row count, which is how the total
    // of all registers is built.
    TSalesTotal total{Register, {}, {}, {}, {}};
    for (const TSalesRow& r : Tables.Rows())
        if (Register.Serial.isEmpty() || r.Serial == Register.Serial) {
            total.Count += r.Count;
            total.Sum += r.Sum;
            total.RetCount += r.RetCount;
            total.RetSum += r.RetSum;
        }
    return total;
}

} // namespace

QList<TSalesRegister> SalesRegisters(const QList<TRegisterEntry>& List, const QString& DataDir, QStringList* Unknown) {
    QList<TSalesRegister> registers;
    for (const TRegisterEntry& e : List) {
        // A register whose poll never stored a serial number is left out of the result, not given
        // an empty one.
        const QString serial = ReadRegisterState(DataDir, e.Name).Serial;
        if (!serial.isEmpty())
            registers.append({e.Name, serial});
        else if (Unknown)
            Unknown->append(e.Name);
    }
    return registers;
}

QString UnknownSerialText(const QString& Name) {
    return QStringLiteral("ЭККА \"%1\" еще не опрашивался: его серийный номер неизвестен, продаж по нему нет.")
        .arg(Name);
}

TSalesResult TSales::Compute(const TSalesQuery& Query) {
    TSalesResult result;
    result.List = std::make_unique<TSalesList>();
    result.List->SetGroupMode(true);
    for (const TSalesRegister& reg : Query.Registers) {
        const QString& serial = reg.Serial;
        TSalesSums& sums = result.Sums;
        // The lambda holds references to sums and serial; both outlive the GenerateSales call made
        // in the same iteration.
        const TReceiptProc eachReceipt = [&sums, &serial](const TCheckHeaderRec& Header, const TSalesList& Lines) {
            sums.AddReceipt(serial, Header, Lines);
        };
        TSalesRebuildResult rebuilt = FRebuild.GenerateSales(Query.First, Query.Last, serial, eachReceipt);
        std::unique_ptr<TSalesList>& list = rebuilt.List;
        // Mismatches are taken before the refusal check; a refusal then discards them with the
        // rest.
        result.Mismatches.insert(result.Mismatches.end(), rebuilt.Mismatches.begin(), rebuilt.Mismatches.end());
        // One refused register throws away everything gathered from the registers before it,
        // leaving an empty group-mode list, no mismatches, no sums and scRefused.
        if (!list) {
            result.Code = TSalesCode::scRefused;
            result.List = std::make_unique<TSalesList>();
            result.List->SetGroupMode(true);
            result.Mismatches.clear();
            result.Sums.Clear();
            return result;
        }
        // A single register's rebuilt list is taken over whole; with several, each list's lines
        // are appended to the merged one in query order.
        if (Query.Registers.size() == 1)
            result.List = std::move(list);
        else
            Append(*result.List, *list);
    }
    // The tables are filled only once, from the merged list, after every register was rebuilt.
    result.Tables.SetRegisters(Query.Registers);
    result.Tables.FillMemDSFFromSalesList(*result.List);
    result.Code = result.List->GetCount() > 0 ? TSalesCode::scSales : TSalesCode::scNoSales;
    // Per-register totals exist only when the tables hold several registers; the overall total is
    // always set.
    if (result.Tables.SeveralRegisters())
        for (const TSalesRegister& reg : result.Tables.Registers())
            result.RegisterTotals.push_back(Total(result.Tables, reg));
    result.Total = Total(result.Tables, {});
    return result;
}

TSalesReadResult TSales::Read(const TSalesReadRequest& Request) {
    TSalesReadResult result;
    result.Registers = Request.Registers;
    if (result.Registers.isEmpty()) {
        QString serial = Request.Serial;
        if (Request.Download) {
            // The guard disconnects on every way out of this block, including a raised stop, and
            // only after the download.
            const TScopeGuard disconnect([this] { FLink.Disconnect(); });
            if (!FLink.Connect()) {
                result.Failure = TSalesReadFailure::sfNoConnection;
                return result;
            }
            result.Downloaded = FJournal.ReadJournalToDB(Request.First, Request.Last, Request.ReplaceStored);
            if (!result.Downloaded) {
                result.Failure = TSalesReadFailure::sfDownload;
                return result;
            }
            // After a download the sales are those of the serial number the connected register
            // reported, not Request.Serial.
            serial = C.CashSerialText();
        } else if (serial.isEmpty()) {
            // Neither download nor serial number: the register whose journal row was stored last.
            serial = FLink.GetLastDBCashSerial();
        }
        result.Registers = TSalesQuery::Single(serial);
    }
    // The rebuild reports no progress of its own; the status says what the service is busy with.
    C.UpdateStatus(QStringLiteral("Формирование продаж..."), -1);
    result.Sales = Compute({Request.First, Request.Last, result.Registers});
    C.UpdateStatus(QString(), -1);
    if (result.Sales.Code == TSalesCode::scRefused) {
        result.Failure = TSalesReadFailure::sfRefused;
        return result;
    }
    // The audit runs only when the sales were not refused, over the same period and resolved
    // registers.
    for (const TJournalDay& d : FAudit.IncompleteDays({Request.First, Request.Last, result.Registers}))
        result.IncompleteDays << IncompleteDayText(RegisterOf(result.Registers, d.Serial), d);
    return result;
}
