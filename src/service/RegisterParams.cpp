// The register's named parameters through the exchange service: header and footer lines, modem
// and network settings, and the prefix that marks weight barcodes.
#include "RegisterParams.h"

#include "Helpers.h"
#include "Notifier.h"
#include "ServiceConnection.h"
#include "ServiceContext.h"
#include "Talvora25Ecr.h"
#include "UserText.h"
#include "Win1251.h"

namespace {

// The modem and network settings in the order they are read; "@" and a count mark a list.
const char* const ModemAndLANEntries[] = {
    "SimPin", "APN@2",       "APN_User@2",  "APN_Pass@2", "LanMAC",     "DHCPenable",
    "LAN_IP", "LAN_NetMask", "LAN_Gateway", "LAN_PriDNS", "LAN_SecDNS",
};

// Sets Key's "key=value" line of SL; an empty value removes the line instead. Keys compare
// without regard to letter case, as the register's names do.
void SetListValue(QStringList& SL, const QString& Key, const QString& Value) {
    // The "=" is part of the match, so key "APN" does not take an "APN_User0=..." line and "APN1"
    // does not take "APN10=...".
    const QString head = Key + QLatin1Char('=');
    qsizetype at = -1;
    // The search stops at the first matching line, so only that one is replaced or removed and any
    // later line with the same key stays.
    for (qsizetype i = 0; i < SL.size() && at < 0; ++i)
        if (SL[i].startsWith(head, Qt::CaseInsensitive))
            at = i;
    if (Value.isEmpty()) {
        if (at >= 0)
            SL.removeAt(at);
    } else if (at >= 0) {
        SL[at] = head + Value;
    } else {
        SL.append(head + Value);
    }
}

// Joins the captions of the lines already written, for the message of a failed write, e.g. "строка
// 1 заголовка, строка 1 окончания".
QString LinesText(const QList<THeaderHooterLine>& Lines) {
    QStringList names;
    for (const THeaderHooterLine& l : Lines)
        names << l.Caption();
    return names.join(QStringLiteral(", "));
}

} // namespace

QString THeaderHooterLine::Caption() const {
    // Index counts from zero and the caption from one: Footer with Index 0 reads "строка 1
    // окончания".
    return Footer ? QStringLiteral("строка %1 окончания").arg(Index + 1)
                  : QStringLiteral("строка %1 заголовка").arg(Index + 1);
}

QString THeaderHooterLine::Problem() const {
    // The range is checked before the text, so a line outside 0 to HeaderHooterLines - 1 reports
    // only its number.
    if (Index < 0 || Index >= HeaderHooterLines)
        return QStringLiteral("в ЭККА строки с номерами от 1 до %1").arg(HeaderHooterLines);
    return ParamValueProblem(Text, HeaderHooterLineLength);
}

// Every line is checked, not just up to the first bad one, so the message names all of them at
// once; an empty result means every line can be sent.
QString HeaderHooterProblems(const QList<THeaderHooterLine>& Lines) {
    QStringList problems;
    for (const THeaderHooterLine& l : Lines)
        if (const QString why = l.Problem(); !why.isEmpty())
            problems << l.Caption() + QStringLiteral(": ") + why;
    if (problems.isEmpty())
        return QString();
    return QStringLiteral("Строки не записаны в ЭККА:\n") + problems.join(QLatin1Char('\n'));
}

QString ParamValueProblem(const QString& Text, int MaxLength) {
    // Characters are checked in order and the first bad one decides the message; the length is
    // looked at only when every character passed.
    for (const QChar c : Text) {
        if (c.unicode() < 0x20)
            return QStringLiteral("табуляция и перевод строки недопустимы");
        // 0x7F has a byte in the code page but, like TAB and the line breaks, no meaning in a value.
        if (FindControlCharacter(QStringView(&c, 1)) >= 0)
            return QStringLiteral("управляющие символы недопустимы");
        if (!win1251::CanEncode(QStringView(&c, 1)))
            return QStringLiteral("символ «%1» не поддерживается ЭККА (кодировка Windows-1251)").arg(c);
    }
    // A MaxLength of zero or below turns the length check off.
    if (MaxLength > 0 && Text.size() > MaxLength)
        return QStringLiteral("%1 символов, а ЭККА принимает не более %2").arg(Text.size()).arg(MaxLength);
    return QString();
}

bool TRegisterParams::ReadParamInto(const QString& ParamName, int32_t Index, QStringList& SL) {
    // Index -1 gives an empty index, so the key is ParamName alone; "APN" with Index 1 sends index
    // "1" and stores under "APN1".
    const QString indexText = Index == -1 ? QString() : QString::number(Index);
    QByteArray answer;
    C.LastError = C.Ecr->SendCommand255(win1251::Encode(ParamName), indexText.toLatin1(), QByteArray(), answer, true);
    if (C.LastError != 0)
        return false;
    // Reached only when the register accepted; an empty answer removes the key's line (see
    // SetListValue).
    SetListValue(SL, ParamName + indexText, win1251::Decode(answer));
    return true;
}

TParamLinesResult TRegisterParams::ReadParamToSL(const QString& ParamName, int32_t Index, const QStringList& SL) {
    TParamLinesResult R;
    R.Lines = SL;
    // The read works on a copy of SL, and a refusal returns before the copy changes, so a failed
    // result still holds SL as given.
    R.Ok = ReadParamInto(ParamName, Index, R.Lines);
    return R;
}

// With the list above this is 14 reads: each "@2" entry becomes two indexed reads. The first
// failure ends both loops, and result keeps the outcome of the last read made.
TParamLinesResult TRegisterParams::ReadModemAndLANParams() {
    TParamLinesResult R;
    QStringList& Data = R.Lines;
    bool result = false;
    for (const char* entry : ModemAndLANEntries) {
        const QString text = QString::fromLatin1(entry);
        C.UpdateStatus(QStringLiteral("Чтение ") + text, -1);
        bool failed = false;
        if (text.contains(QLatin1Char('@'))) {
            const TSepStr parts = SplitAtChar(text, QLatin1Char('@'));
            const int count = parts.Second.toInt();
            for (int i = 0; i < count && !failed; ++i) {
                result = ReadParamInto(parts.First, i, Data);
                // CheckLastError is where a register failure is reported; its false ends the
                // reading.
                failed = !FLink.CheckLastError();
            }
        } else {
            result = ReadParamInto(text, -1, Data);
            failed = !FLink.CheckLastError();
        }
        if (failed)
            break;
    }
    // Clears the status after a break as well as after the last entry.
    C.UpdateStatus(QString(), -1);
    R.Ok = result;
    return R;
}

THeaderHooterReadResult TRegisterParams::ReadHeaderHooter() {
    THeaderHooterReadResult R;
    // Each answer is appended, so the lists keep every line read before a failure.
    const auto readLine = [this](const QByteArray& Name, int Index, QStringList& List) {
        QByteArray answer;
        C.LastError = C.Ecr->SendCommand255(Name, QByteArray::number(Index), QByteArray(), answer, true);
        if (!FLink.CheckLastError())
            return false;
        List.append(win1251::Decode(answer));
        return true;
    };
    // Header i is read before Footer i, so a failure on a footer line leaves Header one line
    // longer than Footer.
    for (int i = 0; i < HeaderHooterLines; ++i)
        if (!readLine("Header", i, R.Header) || !readLine("Footer", i, R.Footer))
            return R;
    R.Ok = true;
    return R;
}

THeaderHooterWriteResult TRegisterParams::WriteHeaderHooter(const QStringList& H, const QStringList& F) {
    QList<THeaderHooterLine> lines;
    // Entries of H or F past HeaderHooterLines are not written; shorter lists just write fewer
    // lines, still interleaved as Header i, Footer i.
    for (int i = 0; i < HeaderHooterLines; ++i) {
        if (i < H.size())
            lines.append({false, i, H[i]});
        if (i < F.size())
            lines.append({true, i, F[i]});
    }
    return WriteHeaderHooterLines(lines);
}

THeaderHooterWriteResult TRegisterParams::WriteHeaderHooterLines(const QList<THeaderHooterLine>& Lines) {
    THeaderHooterWriteResult R;
    // Every line is checked before the first one is sent, so a bad line leaves the register
    // unchanged.
    if (const QString problems = HeaderHooterProblems(Lines); !problems.isEmpty()) {
        C.Notifier.ShowMessage(problems);
        return R;
    }
    for (const THeaderHooterLine& l : Lines) {
        // The register takes an empty value for a read and would keep the old line: an emptied
        // line goes as one blank, which it prints as an empty line and reads back as empty.
        const QByteArray value = l.Text.isEmpty() ? QByteArrayLiteral(" ") : win1251::Encode(l.Text);
        QByteArray answer;
        C.LastError = C.Ecr->SendCommand255(l.ParamName(), QByteArray::number(l.Index), value, answer, true);
        // The message is built before the send, from the lines already accepted, so a failure says
        // exactly which lines the register now holds.
        const QString written = R.Written.isEmpty() ? QStringLiteral("Ни одна строка не записана.")
                                                    : QStringLiteral("Записаны: %1.").arg(LinesText(R.Written));
        if (!FLink.CheckLastError(QStringLiteral("Не записана %1. %2\n").arg(l.Caption(), written)))
            return R;
        // A line is counted as written only after the register accepted it.
        R.Written.append(l);
    }
    R.Ok = true;
    return R;
}

TWBarcodePrefixResult TRegisterParams::ReadWBarcodePrefix() {
    TWBarcodePrefixResult R;
    QByteArray prefix;
    C.LastError = C.Ecr->ReadWBarcodePrefix(prefix);
    // A refusal's answer is the register's error, not a prefix.
    if (C.LastError == 0)
        R.Prefix = win1251::Decode(prefix);
    // CheckLastError reports a failed read; Prefix then stays empty.
    R.Ok = FLink.CheckLastError();
    return R;
}

TRegisterParamsResult TRegisterParams::ReadRegisterParams() {
    TRegisterParamsResult R;
    R.Lines = ReadHeaderHooter();
    // Each part is read only when the one before it was Ok; a part not reached stays an empty
    // optional.
    if (R.Lines)
        R.Network = ReadModemAndLANParams();
    if (R.Network && *R.Network)
        R.Prefix = ReadWBarcodePrefix();
    // An Ok prefix read means both earlier reads were Ok, so this one test covers all three.
    R.Ok = R.Prefix && *R.Prefix;
    return R;
}

QString WBarcodePrefixProblem(const QString& Prefix) {
    // The checks run in this order: empty, non-digit, then length. "7a" gets the non-digit
    // message, not the length one.
    if (Prefix.isEmpty())
        return QStringLiteral("префикс не может быть пустым");
    for (const QChar c : Prefix)
        if (c < u'0' || c > u'9')
            return QStringLiteral("допустимы только цифры, а в префиксе «%1» есть «%2»").arg(Prefix, c);
    if (Prefix.size() != WBarcodePrefixLength)
        return QStringLiteral("нужно ровно %1 цифры, а в префиксе «%2» их %3")
            .arg(WBarcodePrefixLength)
            .arg(Prefix)
            .arg(Prefix.size());
    return QString();
}

QString WBarcodePrefixRefusal(const QString& Prefix) {
    const QString why = WBarcodePrefixProblem(Prefix);
    // Turns a problem into the whole sentence shown to the user; empty when the prefix can be
    // written.
    return why.isEmpty() ? QString()
                         : QStringLiteral("Префикс весовых штрихкодов не записан: ") + why + QLatin1Char('.');
}

TOperationResult TRegisterParams::WriteWBarcodePrefix(const QString& PrefixStr) {
    TOperationResult R;
    // An empty value would be taken as a read: the old prefix would stay and look written.
    if (const QString refusal = WBarcodePrefixRefusal(PrefixStr); !refusal.isEmpty()) {
        C.Notifier.ShowMessage(refusal);
        return R;
    }
    C.LastError = C.Ecr->WriteWBarcodePrefix(win1251::Encode(PrefixStr));
    // CheckLastError reports a refusal, and its result is the result of the write.
    R.Ok = FLink.CheckLastError();
    return R;
}
