/*
 * Sends short notices to the owner after a poll. NotifyAfterPoll builds up to three texts in a
 * fixed order: the poll's failures and audit findings, the shifts whose void or return rows pass
 * the limits, and a daily takings summary. Each text goes through SendNotice, which posts it as
 * JSON to the configured address and/or writes it to the standard input of the configured command.
 * Two small files in the data folder's Registers directory keep the shifts already reported and
 * the day the summary was last sent, so neither is repeated on the next poll. Every failure comes
 * back as a line of text for the caller to show, not as an exception.
 */
#include "Notify.h"

#include "Clock.h"
#include "DataFolder.h"
#include "MyConfigFile.h"
#include "Notifier.h"
#include "ProgramSettings.h"
#include "SalesService.h"
#include "Till.h"
#include "TvRROInit.h"
#include "UserError.h"
#include "WebRequest.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

namespace {

// Blocks the calling thread in a local event loop until the reply finishes; the transfer timeout
// ends the request after TimeoutMs without data moving. A reply outside 2xx fails even when Qt
// reports no network error. The result rests on Error being empty on entry; SendNotice clears it
// between the two ways.
bool SendByPost(const QString& Url, const QString& Text, int TimeoutMs, QString& Error) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(Url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setTransferTimeout(TimeoutMs);
    QNetworkReply* reply = manager.post(request, "{\"text\":" + JsonString(Text) + "}");
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply can already be finished here, and its finished signal would then never reach the
    // loop; skipping exec keeps the call from hanging.
    if (!reply->isFinished())
        loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        Error = QStringLiteral("%1: %2").arg(Url, reply->errorString());
    reply->deleteLater();
    return Error.isEmpty();
}

// Splits Command with QProcess's quoting rules, with no shell involved; the first word is the
// program. The child's output goes to this program's own stdout and stderr. Starting and finishing
// each wait up to TimeoutMs, so the call can take twice that long.
bool SendToCommand(const QString& Command, const QString& Text, int TimeoutMs, QString& Error) {
    QStringList words = QProcess::splitCommand(Command);
    if (words.isEmpty()) {
        Error = QStringLiteral("пустая команда");
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(words.takeFirst(), words);
    if (!p.waitForStarted(TimeoutMs)) {
        Error = QStringLiteral("%1: %2").arg(Command, p.errorString());
        return false;
    }
    // The text ends with a newline and then end of input, so a command that reads until EOF
    // finishes.
    p.write(Text.toUtf8() + '\n');
    p.closeWriteChannel();
    if (!p.waitForFinished(TimeoutMs)) {
        p.kill(); // the command this program started and that did not end in time
        p.waitForFinished();
        // Whole seconds, truncated: 20000 ms shows 20, 1500 ms shows 1.
        Error = QStringLiteral("%1: не завершилась за %2 с").arg(Command).arg(TimeoutMs / 1000);
        return false;
    }
    // A crash or any nonzero exit code counts as a failure.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        Error = QStringLiteral("%1: код завершения %2").arg(Command).arg(p.exitCode());
    return Error.isEmpty();
}

QString SummaryFileName(const QString& DataDir) {
    return QDir(DataDir).filePath(QStringLiteral("Registers/summary-day"));
}

// Takings of one register (sales less returns); empty Serial: every register of the tables.
Currency Takings(const TSalesTables& Tables, const QString& Serial) {
    Currency sum;
    for (const TSalesRow& r : Tables.Rows())
        if (Serial.isEmpty() || r.Serial == Serial)
            sum += r.Sum - r.RetSum;
    return sum;
}

// Empty when the week-before value is zero, which avoids dividing by it. Example: Now 1100, Before
// 1000 gives (1.1 - 1) * 100 = 10, shown as ", +10%"; Now 900 gives ", -10%", where the minus sign
// comes from the number itself.
QString Change(Currency Now, Currency Before) {
    if (Before == Currency())
        return QString();
    const double percent = (Now.ToDouble() / Before.ToDouble() - 1.0) * 100.0;
    return QStringLiteral(", %1%2%").arg(percent >= 0 ? QStringLiteral("+") : QString()).arg(qRound(percent));
}

} // namespace

// Values are trimmed, and negative limits become 0, which turns that check off. The summary is on
// unless the file says otherwise.
TNotifySettings ReadNotifySettings(TMyConfigFile& Cfg) {
    TNotifySettings s;
    s.Url = Cfg.ReadString(QString::fromLatin1(NotifyUrlKey), QString()).trimmed();
    s.Command = Cfg.ReadString(QString::fromLatin1(NotifyCommandKey), QString()).trimmed();
    s.Summary = Cfg.ReadBool(QString::fromLatin1(NotifySummaryKey), true);
    s.Voids = std::max(0, Cfg.ReadInteger(QString::fromLatin1(NotifyVoidsKey), 0));
    s.Returns = std::max(0, Cfg.ReadInteger(QString::fromLatin1(NotifyReturnsKey), 0));
    return s;
}

// Only the address is checked; the command is not. An empty address is not a problem.
QString NotifySettingsProblem(const TNotifySettings& Settings) {
    if (Settings.Url.isEmpty())
        return QString();
    const QUrl url(Settings.Url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        return QStringLiteral("Адрес для уведомлений (%1) должен начинаться с http:// или https://: %2")
            .arg(QString::fromLatin1(NotifyUrlKey), Settings.Url);
    return QString();
}

// A bad address is reported and not tried, while the command is still tried, so one way can
// succeed when the other fails.
QStringList SendNotice(const TNotifySettings& Settings, const QString& Text, int TimeoutMs) {
    QStringList failed;
    QString error;
    if (const QString problem = NotifySettingsProblem(Settings); !problem.isEmpty())
        failed << problem;
    else if (!Settings.Url.isEmpty() && !SendByPost(Settings.Url, Text, TimeoutMs, error))
        failed << error;
    error.clear();
    if (!Settings.Command.isEmpty() && !SendToCommand(Settings.Command, Text, TimeoutMs, error))
        failed << error;
    return failed;
}

// A result is listed when it failed or when its audit ran and found something. The heading says
// the poll failed as soon as any result failed, even when other listed lines are audit findings.
QString PollNoticeText(const QList<TPollResult>& Results) {
    QStringList lines;
    bool failed = false;
    for (const TPollResult& r : Results) {
        failed = failed || !r.Ok;
        if (!r.Ok || (r.Audited && r.Audit.Total() > 0))
            lines << PollResultLine(r);
    }
    if (lines.isEmpty())
        return QString();
    return (failed ? QStringLiteral("Talvora Zevo: опрос не удался\n")
                   : QStringLiteral("Talvora Zevo: проверка журнала нашла замечания\n")) +
           lines.join(u'\n');
}

// Returns nothing when both limits are off, when there are no registers, or when the till
// computation fails. The lambda ignores every exception row passed to it.
QString ShiftLimitsText(TTvRROInit& Service, const QList<TSalesRegister>& Registers, const QDate& First,
                        const QDate& Last, const TNotifySettings& Settings, const QString& DataDir) {
    if ((Settings.Voids <= 0 && Settings.Returns <= 0) || Registers.isEmpty())
        return QString();
    const TTillResult till = Service.Till({First, Last, Registers}, [](const TTillException&) {});
    if (!till)
        return QString();
    // One key per line for shifts already reported; at most 1 MiB is read. A missing file means
    // nothing has been reported yet.
    const QString toldFile = QDir(DataDir).filePath(QStringLiteral("Registers/notify-told"));
    QStringList told;
    if (QFile f(toldFile); f.open(QIODevice::ReadOnly))
        told = QString::fromUtf8(f.read(1024 * 1024)).split(u'\n', Qt::SkipEmptyParts);
    QStringList lines;
    for (const TExceptionSumRow& r : till.Sums.Rows(TExceptionsBy::ebShift)) {
        const int limit = r.Kind == TExceptionKind::ekVoid     ? Settings.Voids
                          : r.Kind == TExceptionKind::ekReturn ? Settings.Returns
                                                               : 0;
        // The key joins serial, shift number and kind, for example serial A1, shift 15, a void
        // becomes "A1;15;" followed by the void kind's name. The comparison is strict: with a
        // limit of 5, six rows are reported and five are not. Kinds other than void and return
        // have limit 0 and are skipped.
        const QString key = QStringLiteral("%1;%2;%3").arg(r.Serial).arg(r.ZetNum).arg(ExceptionKindName(r.Kind));
        if (limit <= 0 || r.Rows <= limit || told.contains(key))
            continue;
        // The register's name replaces the serial when a register with that serial has a non-empty
        // name; if several match, the last one wins.
        QString name = r.Serial;
        for (const TSalesRegister& reg : Registers)
            if (reg.Serial == r.Serial && !reg.Name.isEmpty())
                name = reg.Name;
        lines << QStringLiteral("%1, смена %2: %3 - %4 (больше %5)")
                     .arg(name)
                     .arg(r.ZetNum)
                     .arg(ExceptionKindName(r.Kind))
                     .arg(r.Rows)
                     .arg(limit);
        // Adding the key here also stops the same shift from appearing twice in one text.
        told << key;
    }
    if (lines.isEmpty())
        return QString();
    // Written only when something new was found, keeping the last 1000 keys. If saving fails, the
    // text is still returned, so those shifts can be reported again after the next poll.
    MakePrivatePath(QFileInfo(toldFile).absolutePath());
    QSaveFile f(toldFile);
    if (f.open(QIODevice::WriteOnly) && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        f.write(told.mid(std::max<qsizetype>(0, told.size() - 1000)).join(u'\n').toUtf8() + '\n') > 0)
        f.commit();
    return QStringLiteral("Talvora Zevo: много сторно или возвратов в смене\n") + lines.join(u'\n');
}

// Compares Day with the same weekday seven days before. A total line, with an empty serial so that
// every row is summed, is added only when there is more than one register.
QString DailySummaryText(TTvRROInit& Service, const QList<TSalesRegister>& Registers, const QDate& Day) {
    const QDate before = Day.addDays(-7);
    const TSalesResult now = Service.ComputeSales({Day, Day, Registers});
    const TSalesResult then = Service.ComputeSales({before, before, Registers});
    // The weekday name is always in Russian, whatever the system locale.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    QString text = QStringLiteral("Talvora Zevo: итоги за %1, %2 (неделю назад - %3)")
                       .arg(russian.dayName(Day.dayOfWeek(), QLocale::LongFormat),
                            Day.toString(QStringLiteral("dd.MM.yyyy")), before.toString(QStringLiteral("dd.MM.yyyy")));
    const auto line = [&](const QString& Name, const QString& Serial) {
        const Currency a = Takings(now.Tables, Serial), b = Takings(then.Tables, Serial);
        text += QStringLiteral("\n%1: %2 (было %3%4)").arg(Name, a.ToFixed(2), b.ToFixed(2), Change(a, b));
    };
    for (const TSalesRegister& r : Registers)
        line(r.Name.isEmpty() ? r.Serial : r.Name, r.Serial);
    if (Registers.size() > 1)
        line(QStringLiteral("Всего"), QString());
    return text;
}

// Reads the first 20 bytes as an ISO date. A missing file gives a null date.
QDate LastSummaryDay(const QString& DataDir) {
    QFile f(SummaryFileName(DataDir));
    if (!f.open(QIODevice::ReadOnly))
        return QDate();
    return QDate::fromString(QString::fromLatin1(f.read(20).trimmed()), Qt::ISODate);
}

bool StoreSummaryDay(const QString& DataDir, const QDate& Day) {
    MakePrivatePath(QFileInfo(SummaryFileName(DataDir)).absolutePath());
    QSaveFile f(SummaryFileName(DataDir));
    return f.open(QIODevice::WriteOnly) && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
           f.write(Day.toString(Qt::ISODate).toLatin1()) > 0 && f.commit();
}

// The poll notice and the shift notice are sent after every poll that has something to report. The
// summary is sent at most once per calendar day.
QStringList NotifyAfterPoll(TTvRROInit& Service, const TNotifySettings& Settings,
                            const QList<TRegisterEntry>& Registers, const QList<TPollResult>& Results,
                            const QString& DataDir) {
    QStringList problems;
    if (!Settings.Configured())
        return problems;
    const auto send = [&](const QString& Text) {
        const QStringList failed = SendNotice(Settings, Text);
        for (const QString& f : failed)
            problems << QStringLiteral("Уведомление не отправлено: ") + f;
        return failed.isEmpty();
    };
    if (const QString text = PollNoticeText(Results); !text.isEmpty())
        send(text);
    // The shift check covers yesterday and today, so a shift that spans midnight is still seen.
    const QDate today = CurrentDateTime().date();
    const QList<TSalesRegister> registers = SalesRegisters(Registers, DataDir);
    if (const QString text = ShiftLimitsText(Service, registers, today.addDays(-1), today, Settings, DataDir);
        !text.isEmpty())
        send(text);
    // The stored day is the day the summary was sent; the summary itself covers the day before. A
    // null stored date (no file yet) compares earlier than today, so the first summary goes out.
    if (!Settings.Summary || registers.isEmpty() || LastSummaryDay(DataDir) >= today)
        return problems;
    // The day is stored only when every way succeeded, so a failed summary is tried again after
    // the next poll.
    if (send(DailySummaryText(Service, registers, today.addDays(-1))) && !StoreSummaryDay(DataDir, today))
        problems << QStringLiteral("Не удалось записать день последней сводки в папку \"%1\"")
                        .arg(QDir::toNativeSeparators(DataDir));
    return problems;
}

// When the settings file fails to load with nothing to tell, the result is empty. Only TUserError
// is turned into a line; any other exception passes through to the caller.
QStringList NotifyAfterPoll(const TDatabaseAddress& Database, const QList<TRegisterEntry>& Registers,
                            const QList<TPollResult>& Results, const QString& DataDir) {
    TMyConfigFile cfg;
    if (cfg.LoadConfig(ProgramSettingsFileIn(DataDir)) != 0)
        return cfg.ErrorToTell().isEmpty() ? QStringList() : QStringList{cfg.ErrorText()};
    const TNotifySettings settings = ReadNotifySettings(cfg);
    if (!settings.Configured())
        return {};
    TSilentNotifier notifier;
    TTvRROInit service(notifier);
    service.SetDatabase(Database);
    try {
        return NotifyAfterPoll(service, settings, Registers, Results, DataDir);
    } catch (const TUserError& e) {
        return {QStringLiteral("Уведомление не отправлено: ") + e.Text()};
    }
}
