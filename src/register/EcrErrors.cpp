// Message texts of every code the register class reports.
#include "EcrErrors.h"

#include "Win1251.h"

#include <QHash>

namespace ecrerr {

namespace {

// Texts of the header error byte. An unknown byte gives an empty text, which GetErrorMessage
// replaces with UnknownCashErrorText. The text for 13 is a marker that DecodeCashErrorCode
// replaces when no table entry or field rule applies.
QString HeaderErrorText(int32_t CashErr) {
    switch (CashErr) {
    case 0:
        return QStringLiteral("Нет ошибок");
    case 2:
        return QStringLiteral("ЭККА используется другим приложением");
    case 4:
        return QStringLiteral("ЭККА находится в состоянии SET");
    case 13:
        return QStringLiteral("E13E");
    case 14:
        return QStringLiteral("Некорректная команда ECR-сервера");
    case 255:
        return QStringLiteral("Неизвестная ошибка - тестовый код");
    default:
        return QString();
    }
}

// Texts of the "E" codes that come with header error 13, looked up by the whole code as the
// register sends it.
const QHash<QString, QString>& ECodeTexts() {
    static const QHash<QString, QString> texts{
        {QStringLiteral("E0001"), QStringLiteral("Некорректная команда")},
        {QStringLiteral("E0002"), QStringLiteral("Неверный номер таблицы")},
        {QStringLiteral("E0003"), QStringLiteral("Неверный номер записи")},
        {QStringLiteral("E0103"), QStringLiteral("Артикул не существует в базе")},
        {QStringLiteral("E0106"), QStringLiteral("Таблица артикулов переполнена")},
        {QStringLiteral("E0206"), QStringLiteral("Артикул уже есть в базе")},
        {QStringLiteral("E0306"), QStringLiteral("Артикул уже есть в базе")},
        {QStringLiteral("E0406"), QStringLiteral("Артикул не существует в базе")},
        {QStringLiteral("E0506"), QStringLiteral("Системная ошибка в базе артикулов")},
    };
    return texts;
}

// Longer plain texts are shown as bytes too: a code or a number is never this long.
constexpr int MaxPlainText = 32;

// Plain means one to 32 bytes, all printable ASCII from space to tilde; an empty text is therefore
// shown as hex, which is empty.
bool PlainCode(const QByteArray& Bytes) {
    if (Bytes.isEmpty() || Bytes.size() > MaxPlainText)
        return false;
    for (char c : Bytes) {
        if (static_cast<uint8_t>(c) < 0x20 || static_cast<uint8_t>(c) > 0x7E)
            return false;
    }
    return true;
}

// Code texts arrive as QString; they are encoded back to Windows-1251 so that the message shows
// the register's own bytes.
QString CodeText(const QString& Code) {
    return RegisterBytesText(win1251::Encode(Code));
}

} // namespace

QString LinkLostMessage() {
    return QStringLiteral("Связь с ЭККА потеряна");
}

QString RegisterBytesText(const QByteArray& Bytes) {
    if (PlainCode(Bytes))
        return QString::fromLatin1(Bytes);
    constexpr int Shown = 16;
    // For example, 20 bytes of binary show as 16 space-separated upper-case pairs followed by an
    // ellipsis.
    QString hex = QString::fromLatin1(Bytes.left(Shown).toHex(' ').toUpper());
    if (Bytes.size() > Shown)
        hex += QChar(0x2026);
    return hex;
}

QString UnknownCashErrorText(int32_t CashErr, const QString& CashErrCode) {
    // A negative header byte means none was reported; otherwise the number is named, and any code
    // text is added as the register's bytes.
    QString text = CashErr < 0 ? QStringLiteral("ЭККА сообщил об ошибке без описания")
                               : QStringLiteral("ЭККА сообщил об ошибке с кодом %1").arg(CashErr);
    if (!CashErrCode.isEmpty())
        text += QStringLiteral(" (ответ: %1)").arg(CodeText(CashErrCode));
    return text;
}

QString DecodeCashErrorCode(int32_t CashErr, const QString& CashErrCode) {
    QString text = HeaderErrorText(CashErr);
    // Only error 13 carries an "E" code; any other byte returns its header text as it stands,
    // which may be empty.
    if (CashErr != CommandExecutionError)
        return text;
    if (CashErrCode.isEmpty())
        return QStringLiteral("###");
    const auto hit = ECodeTexts().constFind(CashErrCode);
    if (hit != ECodeTexts().constEnd())
        text = hit.value();
    // The last two characters name the kind of error, characters 2 and 3 the field.
    const QString field = CashErrCode.mid(1, 2);
    // The field rules override the table: "E0304" becomes a format error of field 03 and "E1205" a
    // value error of field 12, whether or not the table knows the code.
    if (CashErrCode.endsWith(QLatin1String("04")))
        text = QStringLiteral("Неверный формат поля: %1").arg(field);
    else if (CashErrCode.endsWith(QLatin1String("05")))
        text = QStringLiteral("Неверное значение поля: %1").arg(field);
    // If the text is still the marker, neither the table nor the field rules matched, as for
    // "E0707", and the raw code is shown instead.
    if (text == QLatin1String("E13E"))
        text = QStringLiteral("ЭККА сообщает об ошибке выполнения команды: ") + CodeText(CashErrCode);
    return text;
}

QString DecodeCash25ErrorCode(int32_t CashErrCode) {
    switch (CashErrCode) {
    case -12001:
        return QStringLiteral("Ошибка в параметрах команды");
    case -5000:
        return QStringLiteral("КСЕФ отсутствует за данный период");
    case -3004:
        return QStringLiteral("Невозможно удалить артикулы. Возможно необходимо выполнить Z-отчет");
    case -3000:
        return QStringLiteral("База артикулов пустая");
    default:
        // An unlisted number is shown as "F" followed by it, so -42 gives "F-42".
        return QStringLiteral("F%1").arg(CashErrCode);
    }
}

QString DecodeCash25ErrorCode(const QString& CashErrCode) {
    bool ok = false;
    const int32_t number = CashErrCode.toInt(&ok, 10);
    // A code that is not a decimal number is shown as "F|" and its bytes instead of going through
    // the table.
    if (!ok)
        return QStringLiteral("F|") + CodeText(CashErrCode);
    return DecodeCash25ErrorCode(number);
}

// Builds the user's message from a result code; only codes 2, 6 and 12 use the header and failure
// details, and the rest ignore them.
QString GetErrorMessage(int32_t ErrCode, int32_t CashErr, const QString& CashErrCode, const QString& FailureCode) {
    switch (ErrCode) {
    case erOK:
        return QStringLiteral("Операция выполнена успешно");
    case erTimeout:
        return QStringLiteral("Таймаут при чтении блока ЭККА");
    case erCashError: {
        // An empty reason means no table knew the header byte, so the unknown-error text is used
        // and some reason is always given.
        const QString reason = DecodeCashErrorCode(CashErr, CashErrCode);
        return QStringLiteral("Ошибка ЭККА: ") +
               (reason.isEmpty() ? UnknownCashErrorText(CashErr, CashErrCode) : reason);
    }
    case erConnectTimeout:
        return QStringLiteral("Таймаут при подключении к ЭККА");
    case erNotConnected:
        return QStringLiteral("Сокет не подключен");
    case erFailureAnswer:
        // A failure answer without its code still says what it is.
        return QStringLiteral("Ошибка ЭККА: ") + (FailureCode.isEmpty() ? QStringLiteral("ЭККА отказал без кода ошибки")
                                                                        : DecodeCash25ErrorCode(FailureCode));
    // Decodes the same way as code 2, with a prefix naming the serial link.
    case erSerialCashError: {
        const QString reason = DecodeCashErrorCode(CashErr, CashErrCode);
        return QStringLiteral("RS-232: ошибка ЭККА: ") +
               (reason.isEmpty() ? UnknownCashErrorText(CashErr, CashErrCode) : reason);
    }
    case erNotSupported:
        return QStringLiteral("Команда не поддерживается протоколом");
    case erInternalException:
        return QStringLiteral("Внутреннее исключение");
    case erBadHostName:
        return QStringLiteral("Некорректное доменное имя");
    case erBadAnswer:
        return QStringLiteral("Ответ ЭККА не является ответом на команду");
    case erFieldCount:
        return QStringLiteral("Неверное количество принятых полей");
    case erIntConversion:
        return QStringLiteral("Ошибка конвертации целого числа");
    case erNoSdRecord:
        return QStringLiteral("Несуществующий номер записи на SD-карте");
    case erNoMoreArticles:
        return QStringLiteral("Артикулов больше нет в базе");
    case erNoSdMode:
        return QStringLiteral("Не используется режим SD-карты");
    case erSdMode:
        return QStringLiteral("Используется режим SD-карты");
    case erBadSdPath:
        return QStringLiteral("Неверный путь к SD-карте");
    case erNoSdJournal:
        return QStringLiteral("Электронный журнал не найден на SD-карте");
    case erNoSdJournalPart:
        return QStringLiteral("Не найдена одна из частей электронного журнала на SD-карте");
    case erDuplicateEcr:
        return QStringLiteral("Обнаружено дублирование номеров ЭККА в сети");
    case erControlCharacter:
        return QStringLiteral("Значение содержит управляющий символ (табуляцию, перевод строки или другой): "
                              "команда не отправлена в ЭККА");
    case erJournalEnd:
        return QStringLiteral("Обнаружен конец электронного журнала");
    case erSerialPortOpen:
        return QStringLiteral("RS-232: Ошибка открытия порта");
    // Codes without their own text, including any not in this switch, are reported with their
    // number.
    default:
        return QStringLiteral("Неизвестная ошибка %1").arg(ErrCode);
    }
}

} // namespace ecrerr
