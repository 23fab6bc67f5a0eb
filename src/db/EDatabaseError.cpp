#include "EDatabaseError.h"

namespace {

// Where an engine message the user cannot act on is left, and what to do.
const QString LoggedHint = QStringLiteral("Подробности ошибки записаны в журнал программы (папка Logs); повторите "
                                          "операцию, а если ошибка повторится, передайте журнал тому, кто "
                                          "обслуживает программу.");

const QString KeptInGeneral = QStringLiteral("Что было записано до этого, осталось в базе данных.");

} // namespace

EDatabaseError::TKind EDatabaseError::KindOf(const QString& Detail) {
    // A statement cancelled while it waited for another program's lock is a stop, not a busy database.
    if (IsStatementCancelled(Detail))
        return TKind::Cancelled;
    if (IsLockWaitTimeout(Detail) || IsWriteConflict(Detail))
        return TKind::Busy;
    if (IsDiskFull(Detail))
        return TKind::DiskFull;
    return TKind::Other;
}

QString EDatabaseError::BusyText(const QString& Kept) {
    return QStringLiteral("База данных занята другой программой: эти же строки в это время изменяет другая программа "
                          "(окно Talvora Zevo или talvora-zevo-cli) или не отпускает их дольше %1 с. Операция "
                          "остановлена. %2 Повторите операцию, когда другая программа закончит работу.")
        .arg(LockWaitSeconds)
        .arg(Kept.isEmpty() ? KeptInGeneral : Kept);
}

QString EDatabaseError::DiskFullText(const QString& Kept) {
    return QStringLiteral("На диске с базой данных нет места: операция остановлена. %1 Освободите место на диске и "
                          "повторите операцию.")
        .arg(Kept.isEmpty() ? KeptInGeneral : Kept);
}

QString EDatabaseError::DiskFullText(qint64 StoredRows) {
    return QStringLiteral("на диске нет места: сохранено %1 строк, освободите место и повторите").arg(StoredRows);
}

QString EDatabaseError::UserText(const QString& Text, const QString& Detail) {
    switch (KindOf(Detail)) {
    case TKind::Busy:
        return BusyText();
    case TKind::DiskFull:
        return DiskFullText();
    case TKind::Cancelled:
        return QStringLiteral("Операция прервана. ") + KeptInGeneral;
    case TKind::Other:
        break;
    }
    // An error raised again with more words of the operation carries the hint once.
    if (Detail.isEmpty() || Text.contains(LoggedHint))
        return Text;
    QString text = Text.trimmed();
    while (text.endsWith(u'.') || text.endsWith(u':'))
        text.chop(1);
    return text + QStringLiteral(". ") + LoggedHint;
}
