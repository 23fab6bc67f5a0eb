// Messages to the owner when something needs attention: after a poll, a short text of what failed
// or what the checks found and, once a day, yesterday's takings per register against the same weekday a week before. A
// message goes as JSON ({"text": ...}) by HTTP POST to an address the owner sets, and/or to a
// command that reads it on its standard input (mail, sendmail). Nothing is sent unless one is set.
#pragma once

#include "RegisterPoll.h"
#include "SalesTables.h"

#include <QDate>
#include <QString>
#include <QStringList>

class TMyConfigFile;
class TTvRROInit;

inline constexpr char NotifyUrlKey[] = "NotifyUrl";
inline constexpr char NotifyCommandKey[] = "NotifyCommand";
inline constexpr char NotifySummaryKey[] = "NotifySummary";
inline constexpr char NotifyVoidsKey[] = "NotifyVoids";
inline constexpr char NotifyReturnsKey[] = "NotifyReturns";

struct TNotifySettings {
    QString Url;         // http:// or https://; empty: none
    QString Command;     // a program and its arguments; empty: none
    bool Summary = true; // the daily summary, when a way to send is set
    // A shift with more СТОРНО (or ВОЗВРАТ) rows than this is told of once; 0: never.
    int Voids = 0;
    int Returns = 0;
    bool Configured() const { return !Url.isEmpty() || !Command.isEmpty(); }
};

TNotifySettings ReadNotifySettings(TMyConfigFile& Cfg);
// Why the settings cannot be used (an address that is not http or https); empty when they can.
QString NotifySettingsProblem(const TNotifySettings& Settings);

// Sends Text every way the settings name; each way that failed is named in the result (empty when
// everything went). Waits at most TimeoutMs for each.
QStringList SendNotice(const TNotifySettings& Settings, const QString& Text, int TimeoutMs = 20000);

// The text of what a poll found that needs attention (registers that failed, what the checks of
// the journal found); empty when nothing does.
QString PollNoticeText(const QList<TPollResult>& Results);

// The shifts of the registers from First to Last whose СТОРНО or ВОЗВРАТ rows pass the settings'
// limits and were not told of before (those told of are kept in the data folder); empty when
// there are none.
QString ShiftLimitsText(TTvRROInit& Service, const QList<TSalesRegister>& Registers, const QDate& First,
                        const QDate& Last, const TNotifySettings& Settings, const QString& DataDir);

// "Talvora Zevo: итоги за вторник, 12.03.2024" and a line per register with its takings (sales
// less returns) of Day against the same weekday a week before, then the shop's. From the journal
// stored in the service's database.
QString DailySummaryText(TTvRROInit& Service, const QList<TSalesRegister>& Registers, const QDate& Day);

// After a poll of Registers, whoever ran it (the command line, the timer, the window): what failed
// and what the checks of the journal found, the shifts past the limits of voids and returns, and
// once a day yesterday's takings against a week before, each sent every way Settings names;
// nothing when none is named. Returns what could not be done, a line each, to be shown.
QStringList NotifyAfterPoll(TTvRROInit& Service, const TNotifySettings& Settings,
                            const QList<TRegisterEntry>& Registers, const QList<TPollResult>& Results,
                            const QString& DataDir);
// The same with the settings file of DataDir and a service of its own on Database, so that it
// can run on a thread of its own; errors of the database are among the lines returned.
QStringList NotifyAfterPoll(const TDatabaseAddress& Database, const QList<TRegisterEntry>& Registers,
                            const QList<TPollResult>& Results, const QString& DataDir);

// The daily summary is sent once a day: the last day summed is kept in the data folder.
QDate LastSummaryDay(const QString& DataDir);
bool StoreSummaryDay(const QString& DataDir, const QDate& Day);
