// The fiscal printer's receipt, article and report commands, and the sale that checks or
// programs the article in the printer before registering it.
#include "TalvoraFP.h"

#include "Helpers.h"

#include <cmath>

namespace {

// The command bytes passed to SendCommand by the methods below.
enum : uint8_t {
    cmdOpenFiscalReceipt = 0x30,
    cmdRegistrAndDisplayItem = 0x34,
    cmdTotal = 0x35,
    cmdPrintFiscalText = 0x36,
    cmdCloseFiscalReceipt = 0x38,
    cmdCancelReceipt = 0x39,
    cmdRegistrItem = 0x3A,
    cmdReport = 0x45,
    cmdSound = 0x50,
    cmdPrintLine = 0x5D,
    cmdArticle = 0x6B,
    cmdLastReceiptNum = 0x71,
};

// Names longer than this are printed in pieces of NamePiece characters after the sale.
constexpr int LongName = 35;
// For example, a 40-character name is split into pieces of 28 and 12 characters.
constexpr int NamePiece = 28;
// A name of 29 to 35 characters is split by a tab in front of its 29th character.
constexpr int TabFrom = 29;
// Commas the printer would take as separators, within the part of the name it keeps.
constexpr int CommaZone = 34;

// One double formatted with a printf format into Latin-1 bytes: ("%.2f", 12.5) gives "12.50".
QByteArray Fixed(const char* Fmt, double Value) {
    return QString::asprintf(Fmt, Value).toLatin1();
}

QString SaleTrace(const QString& S) {
    return QStringLiteral("SALE: ") + S;
}

} // namespace

// Tax numbers 1 to 7 each pick one byte from the table; any other number gives '\0', which callers
// take to mean that no letter is sent or matched.
char TTalvoraFP::TaxLetter(int32_t iTax) {
    static const uint8_t letters[] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xCC, 0xCD}; // А Б В Г Д М Н
    return iTax >= 1 && iTax <= 7 ? static_cast<char>(letters[iTax - 1]) : '\0';
}

// Pay modes 1 to 8 pick the letter at that position; anything else gives '\0', and Total then
// sends no letter.
char TTalvoraFP::PayLetter(int32_t iPayMode) {
    static const char letters[] = "PNCDIJKL";
    return iPayMode >= 1 && iPayMode <= 8 ? letters[iPayMode - 1] : '\0';
}

// The sign comes from the quantity and the number after it is its magnitude; each discount is
// appended only when it is nonzero. Article 15, quantity 2, price 3.5 and 10 percent give
// "+15*2.000#3.50,10.00". Quantity 1 gives "+15#3.50". Quantity -1 is not 1, so it gives
// "-15*1.000#3.50".
QByteArray TTalvoraFP::ItemText(int32_t iArtNum, double dQnty, double dPrice, double dPercentDisc, double dSumDisc) {
    const char* sign = dQnty < 0 ? "-" : "+";
    QByteArray text = dQnty != 1
                          ? QString::asprintf("%s%d*%.3f#%.2f", sign, iArtNum, std::fabs(dQnty), dPrice).toLatin1()
                          : QString::asprintf("%s%d#%.2f", sign, iArtNum, dPrice).toLatin1();
    if (dPercentDisc != 0)
        text += Fixed(",%.2f", dPercentDisc);
    if (dSumDisc != 0)
        text += Fixed(";%.2f", dSumDisc);
    return text;
}

// Encodes the text as Windows-1251, sends it, and keeps the result in FLastError as well as
// returning it.
int32_t TTalvoraFP::Command(uint8_t Cmd, const QString& Data) {
    FLastError = SendCommand(Cmd, win1251::Encode(Data), true);
    return FLastError;
}

int32_t TTalvoraFP::OpenFiscalReceipt(int32_t iOperator, const QString& Password, int32_t iPlaceNumber) {
    // The data is "operator,password,place".
    return Command(cmdOpenFiscalReceipt, QStringLiteral("%1,%2,%3").arg(iOperator).arg(Password).arg(iPlaceNumber));
}

int32_t TTalvoraFP::RegistrAndDisplayItemEx(int32_t iArtNum, double dQnty, double dPrice, double dPercentDisc,
                                            double dSumDisc) {
    FLastError = SendCommand(cmdRegistrAndDisplayItem, ItemText(iArtNum, dQnty, dPrice, dPercentDisc, dSumDisc), true);
    return FLastError;
}

int32_t TTalvoraFP::RegistrItemEx(int32_t iArtNum, double dQnty, double dPrice, double dPercentDisc, double dSumDisc) {
    FLastError = SendCommand(cmdRegistrItem, ItemText(iArtNum, dQnty, dPrice, dPercentDisc, dSumDisc), true);
    return FLastError;
}

int32_t TTalvoraFP::Total(const QString& Text, int32_t iPayMode, Currency dSum) {
    Trace(QStringLiteral("Total()"));
    // The text and a tab are always sent; the pay letter and the sum follow only for a valid mode
    // and a nonzero sum.
    QByteArray data = win1251::Encode(Text) + '\t';
    if (const char letter = PayLetter(iPayMode))
        data += letter;
    if (dSum != Currency())
        data += Fixed("%.2f", dSum.ToDouble());
    FLastError = SendCommand(cmdTotal, data, true);
    return FLastError;
}

int32_t TTalvoraFP::PrintFiscalText(const QString& Text) {
    return Command(cmdPrintFiscalText, Text);
}

int32_t TTalvoraFP::CloseFiscalReceipt() {
    return Command(cmdCloseFiscalReceipt, QString());
}

int32_t TTalvoraFP::CancelReceipt() {
    return Command(cmdCancelReceipt, QString());
}

int32_t TTalvoraFP::XReport() {
    return Command(cmdReport, QStringLiteral("0000,2"));
}

int32_t TTalvoraFP::ZReport() {
    return Command(cmdReport, QStringLiteral("0000,0"));
}

void TTalvoraFP::SysFPSound() {
    // The beep's answer is of no interest: the exchange counts as done whatever comes back.
    struct TRestore {
        TTalvoraFP& FP;
        // The destructor clears the flag even when SendCommand throws, so the flag holds for this
        // one exchange only.
        ~TRestore() { FP.FNotGetStatus = false; }
    } restore{*this};
    FNotGetStatus = true;
    // Neither the result nor FLastError is touched.
    SendCommand(cmdSound, QByteArray(), false);
}

int32_t TTalvoraFP::PrintLine(int32_t Type_) {
    return Command(cmdPrintLine, QString::number(Type_));
}

int32_t TTalvoraFP::GetArticle(int32_t iCode) {
    const int32_t r = Command(cmdArticle, QStringLiteral("R%1").arg(iCode));
    // Shifts fields 0 to 11 up one place, to 1 to 12. Field 1 then holds the reply's first
    // character and field 2 the rest of what was field 0. Field 11 is overwritten with the whole
    // raw reply, which Sale traces.
    for (int index = 12; index >= 1; --index)
        FRecvFields[index] = FRecvFields[index - 1];
    FRecvFields[1] = FRecvData.left(1);
    FRecvFields[2] = FRecvFields[2].mid(1);
    FRecvFields[11] = FRecvData;
    return r;
}

int32_t TTalvoraFP::SetArticle(int32_t iCode, int32_t iTax, int32_t iGrp, Currency dPrice, const QString& Pass,
                               const QString& Name) {
    // "P", then the tax letter when Tax is 1 to 7, then "code,group,price,password,name". Code 7,
    // group 2 and price 9.9 give "P<letter>7,2,9.90,pass,name".
    QByteArray data = "P";
    if (const char letter = TaxLetter(iTax))
        data += letter;
    data += QByteArray::number(iCode) + ',' + QByteArray::number(iGrp) + ',' + Fixed("%.2f", dPrice.ToDouble()) + ',' +
            win1251::Encode(Pass) + ',' + win1251::Encode(Name);
    FLastError = SendCommand(cmdArticle, data, true);
    return FLastError;
}

int32_t TTalvoraFP::GetLastReceiptNum() {
    return Command(cmdLastReceiptNum, QString());
}

int32_t TTalvoraFP::Sale(int32_t Code, const QString& AName, int32_t Tax, int32_t Grp, Currency Price, Currency Amount,
                         Currency PercentDisc, Currency SumDisc, bool Display, const QString& Pass) {
    Trace(QStringLiteral("*** Sale Begin ***"));
    FExtErrorInfo.clear();
    // A name of exactly 35 characters counts as long and also gets the tab. The tab makes it 36
    // characters, split into pieces of 28 and 8, and only the first piece becomes the printer's
    // name.
    const bool longName = AName.size() >= LongName;
    QString name = AName;
    // A 30-character name gets a tab before its 29th character and becomes 31 characters; it is
    // not long, so the whole name with the tab is compared and sent.
    if (name.size() >= TabFrom && name.size() <= LongName)
        name.insert(TabFrom - 1, QLatin1Char('\t'));
    const QStringList pieces = SplitByLength(name, NamePiece);
    Trace(SaleTrace(QStringLiteral("NSL = ") + pieces.join(QLatin1Char(','))));

    // The name as the printer holds it: commas it would split at become points.
    const QString shownName = longName ? pieces.value(0) : name;
    QString printerName = shownName;
    // Only the first 34 characters are changed, so "A,B" becomes "A.B", while a comma later in the
    // name stays.
    for (int i = 0; i < std::min<int>(CommaZone, printerName.size()); ++i) {
        if (printerName[i] == QLatin1Char(','))
            printerName[i] = QLatin1Char('.');
    }

    int32_t r = 0;
    // The article is read first. A status field of "F" programs it with the printer name.
    // Otherwise tax, name and group are compared in that order. The first mismatch fills
    // FExtErrorInfo and returns its own sale code.
    auto check = [&]() -> int32_t {
        if (GetArticle(Code) != 0)
            return fperr::fpSaleReadArticle;
        Trace(SaleTrace(QStringLiteral("GetArticle(%1): %2 [%3]")
                            .arg(Code)
                            .arg(win1251::Decode(GetRecvFields(1)), win1251::Decode(GetRecvFields(11)))));
        if (GetRecvFields(1) == "F") {
            Trace(SaleTrace(QString::asprintf("SetArticle(%d, %d, %d, %f, %s)", Code, Tax, Grp, Price.ToDouble(),
                                              printerName.toUtf8().constData())));
            return SetArticle(Code, Tax, Grp, Price, Pass, printerName) != 0 ? fperr::fpSaleSetArticle : 0;
        }
        const QByteArray tax = GetRecvFields(3);
        const char expected = TaxLetter(Tax);
        // An empty tax field fails, and so does any Tax outside 1 to 7, whose expected letter is
        // '\0'.
        if (tax.isEmpty() || tax[0] != expected) {
            FExtErrorInfo =
                QStringLiteral(" (%1 <> FP: %2)").arg(win1251::Decode(QByteArray(1, expected)), win1251::Decode(tax));
            Trace(SaleTrace(QStringLiteral("Tax error: ") + FExtErrorInfo));
            return fperr::fpSaleTax;
        }
        // The raw encoded bytes must match exactly, a tab included.
        if (GetRecvFields(10) != win1251::Encode(printerName)) {
            FExtErrorInfo =
                QStringLiteral(" (ПК: \"%1\" <> ФР: \"%2\")").arg(shownName, win1251::Decode(GetRecvFields(10)));
            Trace(SaleTrace(QStringLiteral("Name error: ") + FExtErrorInfo));
            return fperr::fpSaleName;
        }
        bool ok = false;
        // A group that cannot be parsed counts as a mismatch and is reported as 0.
        const int group = GetRecvFields(4).trimmed().toInt(&ok);
        if (!ok || group != Grp) {
            FExtErrorInfo = QStringLiteral(" (ПК: %1 <> ФР: %2)").arg(Grp).arg(group);
            Trace(SaleTrace(QStringLiteral("Grp error: ") + FExtErrorInfo));
            return fperr::fpSaleGroup;
        }
        return 0;
    };
    r = check();

    if (r == 0) {
        Trace(SaleTrace(QString::asprintf(longName ? "RegistrItemEx N >= %d" : "RegistrItemEx N < %d", LongName)));
        // The registration command's result becomes the sale's result; FLastError was already set
        // by the command.
        r = Display
                ? RegistrAndDisplayItemEx(Code, Amount.ToDouble(), Price.ToDouble(), PercentDisc.ToDouble(),
                                          SumDisc.ToDouble())
                : RegistrItemEx(Code, Amount.ToDouble(), Price.ToDouble(), PercentDisc.ToDouble(), SumDisc.ToDouble());
        // The rest of a long name is part of the sale: a line that fails to print fails the sale.
        if (r == 0 && longName) {
            // The pieces after the first are printed in order, stopping at the first failure.
            for (qsizetype i = 1; i < pieces.size() && r == 0; ++i)
                r = PrintFiscalText(pieces[i].trimmed());
            // A separator line is printed only when the name needed more than two pieces.
            if (r == 0 && pieces.size() > 2)
                r = PrintLine(1);
        }
    }
    // Only failures of the article check beep. FLastError is set after the beep, so it ends up
    // holding the sale's code.
    if (r >= fperr::fpSaleReadArticle && r <= fperr::fpSaleGroup) {
        SysFPSound();
        FLastError = r;
    }
    Trace(QStringLiteral("*** Sale End ***"));
    return r;
}
