#include "ChecksCreate.h"

#include "EcrDateTime.h"
#include "JournalErrors.h"
#include "JournalRowsQuery.h"
#include "TMyDB.h"
#include "TransString.h"

#include <QLocale>
#include <limits>
#include <optional>
#include <unordered_map>

namespace {

// The largest amount a record may hold, in hundredths: far above anything a register sells, and
// low enough that the sums of a whole period cannot overflow once scaled to ten-thousandths.
constexpr int64_t MaxJournalAmount = 10'000'000'000'000;

// One kopeck in ten-thousandths: totals closer than this agree.
constexpr int64_t KopeckRaw = Currency::Scale / 100;

// Decoded article names kept for sharing; more than a register can hold are forgotten.
constexpr std::size_t MaxKnownNames = 1 << 16;

using TNameBytes = decltype(tagRCMDsell::name);
using TPayNameBytes = decltype(tagRCMDpay::pay_name);
struct TNameBytesHash {
    template <std::size_t N> std::size_t operator()(const std::array<uint8_t, N>& bytes) const noexcept {
        uint64_t h = 14695981039346656037ull;
        for (const uint8_t b : bytes) {
            if (b == 0)
                break;
            h = (h ^ b) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

} // namespace

// One run over the rows: the open document, its working list and the merged result.
class TChecksCreate::TPass {
public:
    TPass(TChecksCreate& owner, IJournalRowSource& rows, const QString& serial)
        : FOwner(owner), FRows(rows), FSerial(serial), FTill(owner.TillEvents) {
        FWork.SetGroupMode(false);
        FAll = std::make_unique<TSalesList>();
    }

    std::unique_ptr<TSalesList> Run() {
        std::optional<TJournalRowData> row = Fetch();
        while (row) {
            std::optional<TJournalRowData> next = Fetch();
            if (ProcessRow(*row, next))
                next = Fetch(); // the look-ahead took the next row
            row = std::move(next);
        }
        if (FTill)
            FlushEvents();
        return std::move(FAll);
    }

private:
    std::optional<TJournalRowData> Fetch() {
        TJournalRowData r;
        if (!FRows.Next(r))
            return std::nullopt;
        return r;
    }

    [[noreturn]] void Fail(const TJournalRowData& row, const QString& reason) const {
        throw EJournalRowError(FSerial, row.DocNum, row.RecNum, reason);
    }

    // Decodes the row's record; its type must have all its bytes. Returns the record type.
    uint8_t Decode(const TJournalRowData& row, TRecordBuffer& buffer) const {
        int count = 0;
        try {
            count = HexStringToBytes(row.TransString, buffer);
        } catch (const EConvertError& e) {
            Fail(row, e.Message());
        }
        // Row 0 of a document is its header whatever its first byte; other rows are read by type.
        const uint8_t type = row.RecNum == 0 ? static_cast<uint8_t>(rtHeader) : buffer[0];
        int needed = 0;
        if (row.RecNum == 0) {
            needed = TCheckHeaderRec::Size;
        } else {
            switch (type) {
            case rtSell:
            case rtVoidSell:
            case rtPerc:
            case rtPercRaise:
            case rtAllVoid:
            case rtTotalCheck:
                needed = RecordSize(type);
                break;
            case rtPay:
                needed = FTill ? RecordSize(type) : 0; // read only for the payments
                break;
            default:
                break; // not interpreted: any length will do
            }
        }
        if (count < needed)
            Fail(row, QStringLiteral("запись типа %1 короче %2 байт: %3").arg(type).arg(needed).arg(count));
        return type;
    }

    Currency Amount(const TJournalRowData& row, int64_t value, int decimals) const {
        if (value > MaxJournalAmount || value < -MaxJournalAmount)
            Fail(row, QStringLiteral("сумма вне допустимых значений: %1").arg(value));
        return Currency::FromScaled(value, decimals);
    }

    // Returns true when the look-ahead of a void consumed next.
    bool ProcessRow(const TJournalRowData& row, const std::optional<TJournalRowData>& next) {
        const uint8_t type = Decode(row, FBuffer);
        if (FTill && type != rtHeader && row.DocNum != FEventRow)
            OpenHeaderless(row);
        if (type == rtHeader) {
            OpenDocument(row);
        } else if (type == rtTotalCheck) {
            CheckTotal(row);
        } else if (type == rtAllVoid) {
            if (FTill)
                AddEvent(TExceptionKind::ekWholeVoid, 0, QString(), Currency(), FWork.GetTotalSum(-1, false));
            FWork.Clear();
        }

        // The last row of a document closes it before its own record is applied.
        const bool lastOfDocument = !next || next->DocNum != row.DocNum;
        if (lastOfDocument && FDocNum != 0) {
            if (FOwner.ReceiptProc)
                FOwner.ReceiptProc(FHeader, FWork);
            for (int i = 0; i < FWork.Count(); ++i) {
                const TSaleItemRec& line = FWork.Item(i);
                FAll->AddSale(line.Code, line.ZetNum, line.Count, line.Sum, line.Price, line.Name, line.Serial);
            }
            if (FTill && FReturnDue) {
                FReturnLines = FWork.Count();
                FReturnSum = FWork.GetTotalSum(-1, false);
            }
            FDocNum = 0;
        }

        bool consumed = false;
        switch (type) {
        case rtSell: {
            const tagRCMDsell sale = tagRCMDsell::Read(FBuffer);
            const int line = FWork.AddSale(Code(sale), ZetNum(), Amount(row, sale.qty, 3), Amount(row, sale.suma, 2),
                                           Amount(row, sale.prc, 2), NameOf(sale), FSerial);
            FWork.SetDepartment(line, sale.dep);
            break;
        }
        case rtVoidSell:
            consumed = VoidSale(row, next);
            break;
        case rtPerc:
        case rtPercRaise:
            ApplyAdjustment(row, tagRCMDperc120::Read(FBuffer));
            break;
        case rtPay:
            if (FTill)
                Pay(row);
            break;
        default:
            break;
        }
        if (FTill && lastOfDocument)
            FlushEvents();
        return consumed;
    }

    void OpenDocument(const TJournalRowData& row) {
        FHeader = TCheckHeaderRec::Read(FBuffer);
        FDocNum = FHeader.DocNumber;
        FWork.Clear();
        FSign = FHeader.IsReturn() ? -1 : 1;
        if (FTill) {
            FlushEvents();
            const SCDATE_TIME& d = FHeader.Date;
            FEvent = {FSerial,
                      FHeader.DocNumber,
                      ZetNum(),
                      QDate(2000 + d.Year, d.Month, d.Day),
                      QTime(d.Hour, d.Minute, d.Second),
                      FHeader.IsReturn()};
            FEventRow = row.DocNum;
            FReturnDue = FHeader.IsReturn();
            FReturnLines = 0;
            FReturnSum = Currency();
        }
        if (FDocNum % 10 == 0 && FOwner.StatusUpdateFunc) {
            // The program's own date form, whatever the user's locale.
            QDateTime when;
            try {
                when = DecodeScDateTime(FHeader.Date);
            } catch (const EConvertError& e) {
                Fail(row, e.Message());
            }
            FOwner.StatusUpdateFunc(QStringLiteral("Формирование чеков: № %1 (%2)")
                                        .arg(FDocNum)
                                        .arg(when.date().toString(QStringLiteral("dd/MM/yyyy"))));
        }
    }

    int32_t Code(const tagRCMDsell& sale) const {
        // Sign x code in 32 bits, as the register's codes are.
        const uint32_t code = static_cast<uint32_t>(sale.ArticleCode());
        return static_cast<int32_t>(FSign < 0 ? 0u - code : code);
    }
    int32_t ZetNum() const { return static_cast<int32_t>(FHeader.ZNum); }

    // The name of a sale's article as the lines keep it. A shop sells the same articles over and
    // over: each name is decoded once and its text shared by every line that shows it.
    const QString& NameOf(const tagRCMDsell& sale) {
        auto known = FNames.find(sale.name);
        if (known != FNames.end())
            return known->second;
        if (FNames.size() >= MaxKnownNames)
            FNames.clear();
        return FNames.emplace(sale.name, sale.Name().left(TSaleItemRec::NameLength)).first->second;
    }

    void CheckTotal(const TJournalRowData& row) {
        const Currency expected = Amount(row, TCheckTotalRec::Read(FBuffer).Total, 2);
        const Currency actual = FWork.GetTotalSum(-1, false);
        // Spreading a subtotal discount rounds each line's share to ten-thousandths, so a correct
        // receipt can be off by a few of them; the register's unit is one kopeck.
        const int64_t difference = (actual - expected).Raw();
        if (difference > -KopeckRaw && difference < KopeckRaw)
            return;
        const QString point = QLocale().decimalPoint();
        auto shown = [&](Currency c) { return c.ToFixed(2).replace(u'.', point); };
        FOwner.AddToConsole(QStringLiteral("Несовпадение суммы в чеке %1: %2 <> %3")
                                .arg(FHeader.DocNumber)
                                .arg(shown(actual), shown(expected)));
        ++FOwner.FSumErrors;
        FOwner.FMismatches.push_back({FSerial, FHeader.DocNumber, actual, expected});
        if (FTill)
            AddEvent(TExceptionKind::ekMismatch, 0, QString(), Currency(), expected - actual);
    }

    bool VoidSale(const TJournalRowData& row, const std::optional<TJournalRowData>& next) {
        const tagRCMDsell voided = tagRCMDsell::Read(FBuffer);
        if (FTill)
            AddEvent(TExceptionKind::ekVoid, voided.ArticleCode(), voided.Name(), Amount(row, voided.qty, 3),
                     Amount(row, voided.suma, 2));
        bool consumed = false;
        // A discount or markup of the voided line follows the void; it is undone on the last line.
        if (next) {
            TRecordBuffer ahead = FBuffer;
            const uint8_t type = Decode(*next, ahead);
            if (type == rtPerc || type == rtPercRaise) {
                const tagRCMDperc120 perc = tagRCMDperc120::Read(ahead);
                if (perc.flagSTL == 0 && perc.percIncDec != 0) {
                    const Currency p = Currency::FromScaled(perc.percIncDec, 2);
                    const TAdjusted adjusted = Adjusted(false);
                    FWork.MakeLastPercentDiscount(type == rtPercRaise ? -p : p);
                    if (FTill)
                        AddAdjustment(adjusted);
                    consumed = true;
                }
            }
        }
        const int before = FWork.Count();
        FWork.DeleteSale(Code(voided), ZetNum(), Amount(row, voided.qty, 3), Amount(row, voided.suma, 2),
                         Amount(row, voided.prc, 2));
        // A void without its sale stands as a negative line of the voided article's department.
        if (FWork.Count() > before)
            FWork.SetDepartment(FWork.Count() - 1, voided.dep);
        return consumed;
    }

    void ApplyAdjustment(const TJournalRowData& row, const tagRCMDperc120& perc) {
        const TAdjusted adjusted = Adjusted(perc.flagSTL == 1);
        ChangeSums(row, perc);
        if (FTill)
            AddAdjustment(adjusted);
    }

    void ChangeSums(const TJournalRowData& row, const tagRCMDperc120& perc) {
        int s = 1;
        if (perc.RType == rtPercRaise || perc.subtype == 1 || perc.subtype == 3)
            s = -1;
        const Currency value = Currency::FromScaled(perc.percIncDec, 2);
        switch (perc.subtype) {
        case 1:
        case 2:
            if (perc.flagSTL == 1) {
                if (perc.sSuma == std::numeric_limits<int64_t>::min())
                    Fail(row, QStringLiteral("сумма вне допустимых значений"));
                const int64_t suma = perc.sSuma < 0 ? -perc.sSuma : perc.sSuma;
                FWork.MakeTotalSumDiscount(Amount(row, suma, 2) * s);
            } else {
                FWork.MakeLastPercentDiscount(value * s);
            }
            break;
        case 3:
        case 4:
            if (perc.flagSTL == 1)
                FWork.MakeTotalSumDiscount(value * s);
            else
                FWork.MakeLastSumDiscount(value * s);
            break;
        default:
            break;
        }
    }

    // --- The payments and exceptions, when they are asked for ---

    // The line a discount or markup applies to, and the receipt's total before it.
    struct TAdjusted {
        int32_t Code = 0;
        QString Name;
        Currency Before;
    };
    TAdjusted Adjusted(bool onSubtotal) const {
        TAdjusted a;
        if (!FTill)
            return a;
        a.Before = FWork.GetTotalSum(-1, false);
        if (!onSubtotal && FWork.Count() > 0) {
            const TSaleItemRec& last = FWork.Item(FWork.Count() - 1);
            // The article's own code, without the return sign.
            a.Code = FSign < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(last.Code)) : last.Code;
            a.Name = last.Name;
        }
        return a;
    }
    // By how much the receipt's total changed since Adjusted: a raise is a markup, anything else
    // (nothing changed included) a discount.
    void AddAdjustment(const TAdjusted& a) {
        const Currency change = FWork.GetTotalSum(-1, false) - a.Before;
        if (change > Currency())
            AddEvent(TExceptionKind::ekMarkup, a.Code, a.Name, Currency(), change);
        else
            AddEvent(TExceptionKind::ekDiscount, a.Code, a.Name, Currency(), -change);
    }

    void AddEvent(TExceptionKind kind, int32_t code, const QString& name, Currency count, Currency sum) {
        FEvents.push_back({FEvent, kind, code, name, count, sum});
    }

    // Rows of a document whose header row is missing: their shift and time are not known.
    void OpenHeaderless(const TJournalRowData& row) {
        FlushEvents();
        FEvent = {FSerial, static_cast<uint32_t>(row.DocNum), 0, QDate(), QTime(), false};
        FEventRow = row.DocNum;
    }

    // Hands the document's rows over: a return document's own row first, with the lines and the
    // total it was merged with (none when it never was).
    void FlushEvents() {
        if (FReturnDue) {
            FReturnDue = false;
            FTill->Exception(
                {FEvent, TExceptionKind::ekReturn, 0, QString(), Currency::FromInt(FReturnLines), FReturnSum});
        }
        for (const TTillException& e : FEvents)
            FTill->Exception(e);
        FEvents.clear();
    }

    void Pay(const TJournalRowData& row) {
        const tagRCMDpay pay = tagRCMDpay::Read(FBuffer);
        const int64_t sign = FEvent.Return ? -1 : 1;
        FTill->Payment(FEvent, PayNameOf(pay), Amount(row, pay.sInput, 2) * sign, Amount(row, pay.sResto, 2) * sign);
    }

    // The payment form's name: decoded once per form, trailing blanks removed.
    const QString& PayNameOf(const tagRCMDpay& pay) {
        auto known = FPayNames.find(pay.pay_name);
        if (known != FPayNames.end())
            return known->second;
        if (FPayNames.size() >= MaxKnownNames)
            FPayNames.clear();
        QString name = RecordText(pay.pay_name);
        while (name.endsWith(u' '))
            name.chop(1);
        return FPayNames.emplace(pay.pay_name, name).first->second;
    }

    TChecksCreate& FOwner;
    IJournalRowSource& FRows;
    const QString FSerial;
    ITillEvents* const FTill;
    TTillDocument FEvent;  // the document the events now met belong to
    qint64 FEventRow = -1; // its stored document number
    std::vector<TTillException> FEvents;
    bool FReturnDue = false; // a return document whose own row is still to come
    int FReturnLines = 0;
    Currency FReturnSum;
    std::unordered_map<TPayNameBytes, QString, TNameBytesHash> FPayNames;
    TCheckHeaderRec FHeader;
    uint32_t FDocNum = 0;
    int FSign = 1;
    TSalesList FWork;
    TRecordBuffer FBuffer{};
    std::unique_ptr<TSalesList> FAll;
    std::unordered_map<TNameBytes, QString, TNameBytesHash> FNames;
};

int TChecksCreate::CreateChecks(TMyDB& DB, const QString& CashSerial, const QDate& ADate1, const QDate& ADate2,
                                std::unique_ptr<TSalesList>& AllSales) {
    AllSales.reset();
    FSumErrors = 0;
    FMismatches.clear();
    // Read on this thread: a reading thread of its own cost more in handing the rows over than
    // it gained by reading ahead.
    TJournalRowsQuery rows(DB, CashSerial, ADate1, ADate2);
    std::unique_ptr<TSalesList> sales = Rebuild(rows, CashSerial);
    rows.Close();
    AllSales = std::move(sales);
    return 0;
}

std::unique_ptr<TSalesList> TChecksCreate::Rebuild(IJournalRowSource& rows, const QString& CashSerial) {
    FSumErrors = 0;
    FMismatches.clear();
    TPass pass(*this, rows, CashSerial);
    return pass.Run();
}

void TChecksCreate::AddToConsole(const QString& S) const {
    if (AddConsoleProc)
        AddConsoleProc(S);
}
