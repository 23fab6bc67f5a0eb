#include "RegisterPoll.h"

#include "ArticleChanges.h"
#include "CancelFlag.h"
#include "Clock.h"
#include "EDatabaseError.h"
#include "Notifier.h"
#include "ServiceContext.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TvRROInit.h"
#include "UserError.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Where nothing is stored yet for a register, its journal is searched from this day on.
const QDate kEarliestDay(2000, 1, 1);

// Collects what the service of one register has to say; nobody is asked anything. The progress
// is told in the owner's words: the step ("журнал") and how far it is ("документ 27 из 120"),
// never the exchange's own status texts.
class TPollNotifier : public INotifier {
public:
    TPollNotifier(qsizetype Index, const TPollProgress& Progress) : FIndex(Index), FProgress(Progress) {}
    void ShowMessage(const QString& Text) override { FMessages << Text.simplified(); }
    bool Confirm(const QString& Text) override {
        FMessages << Text.simplified();
        return false;
    }
    void Status(const QString&, int) override {}
    QString Last() const { return FMessages.isEmpty() ? QString() : FMessages.last(); }

    // A step begins: Step names it, Item the things it counts ("документ"), with the total when
    // the step knows it.
    void Begin(const QString& Step, const QString& Item) {
        FStep = Step;
        FItem = Item;
        Tell(FStep);
    }
    void Items(int64_t Done, int64_t Total) {
        // A hundred thousand articles are not told one by one.
        if (Total <= 0 && Done % 100 != 0)
            return;
        Tell(Total > 0 ? QStringLiteral("%1, %2 %3 из %4").arg(FStep, FItem).arg(Done).arg(Total)
                       : QStringLiteral("%1, %2 %3").arg(FStep, FItem).arg(Done));
    }

private:
    void Tell(const QString& Text) {
        if (FProgress)
            FProgress(FIndex, Text);
    }

    qsizetype FIndex;
    const TPollProgress& FProgress;
    QStringList FMessages;
    QString FStep;
    QString FItem;
};

// The last day stored for the register in Table; invalid when none is.
QDate LastStoredDay(const TDatabaseAddress& Database, const QString& Table, const QString& Serial) {
    const std::unique_ptr<TMyDB> db = OpenConnection(Database);
    TMyQuery q(db.get());
    q.ExecuteSQL(QStringLiteral("select max(SDATE) as D from %1 where SERIAL = ?").arg(Table), {Serial});
    return q.Eof() ? QDate() : q.FieldByName(QStringLiteral("D")).AsDate();
}

// The stop flags of the services polling now: a stop of the whole poll reaches each of them.
class TStopFlags {
public:
    void Add(TCancelFlag* Flag) {
        QMutexLocker lock(&FLock);
        FFlags.push_back(Flag);
        if (FStopped)
            Flag->Request();
    }
    void Remove(TCancelFlag* Flag) {
        QMutexLocker lock(&FLock);
        FFlags.erase(std::remove(FFlags.begin(), FFlags.end(), Flag), FFlags.end());
    }
    void StopAll() {
        QMutexLocker lock(&FLock);
        FStopped = true;
        for (TCancelFlag* f : FFlags)
            f->Request();
    }

private:
    QMutex FLock;
    std::vector<TCancelFlag*> FFlags;
    bool FStopped = false;
};

// What a poll stopped on request kept: the steps done whole with their counts, and the step it
// stopped in, whose documents or articles read before the stop are stored.
QString StoppedPollText(const TPollResult& R, const QString& Step) {
    QString text = QStringLiteral("опрос прерван (Ctrl+C)");
    QStringList kept;
    if (R.Documents > 0 || R.Rows > 0 || Step == QStringLiteral("тексты чеков") || Step == QStringLiteral("товары"))
        kept << QStringLiteral("журнал: документов %1, записей %2").arg(R.Documents).arg(R.Rows);
    if (Step == QStringLiteral("товары"))
        kept << QStringLiteral("тексты чеков: документов %1, строк %2").arg(R.TextDocuments).arg(R.TextRows);
    if (Step == QStringLiteral("журнал"))
        kept << QStringLiteral("записи журнала, прочитанные до остановки");
    else if (Step == QStringLiteral("тексты чеков"))
        kept << QStringLiteral("тексты чеков, прочитанные до остановки");
    else if (Step == QStringLiteral("товары"))
        kept << QStringLiteral("артикулы, прочитанные до остановки");
    if (kept.isEmpty())
        return text + QStringLiteral(" до загрузки: в базе данных ничего не изменено");
    return text +
           QStringLiteral(" на шаге \"%1\"; в базе данных сохранено: %2").arg(Step, kept.join(QStringLiteral("; ")));
}

void PollSteps(const TPollRequest& Request, const TDatabaseAddress& Database, qsizetype Index,
               const TPollProgress& Progress, const TCancelFlag* Stop, TStopFlags& Flags, TPollResult& R,
               QString& Step) {
    const TRegisterEntry& entry = Request.Registers[Index];
    R.Name = entry.Name;
    TPollNotifier notifier(Index, Progress);
    TTvRROInit service(notifier);
    Flags.Add(&service.StopFlag());
    struct TRemove {
        TStopFlags& Flags;
        TCancelFlag* Flag;
        ~TRemove() { Flags.Remove(Flag); }
    } remove{Flags, &service.StopFlag()};
    service.SetDatabase(Database);
    service.SetFilterDataBySerial(Request.ArticlesBySerial);
    // Its serial number comes with the connection; the first register takes the rows kept without one.
    service.SetArticleRegister(
        {entry.Name, QString(), entry.Name.compare(Request.FirstRegister, Qt::CaseInsensitive) == 0});
    UseRegisterEntry(service, entry);
    const auto fail = [&](const QString& Fallback) {
        // An operation that ended on the stop without raising it was stopped all the same.
        if (service.StopFlag().Requested())
            throw ECancelled(Step, -1);
        R.Ok = false;
        R.Text = notifier.Last().isEmpty() ? Fallback : notifier.Last();
    };
    if (Stop && Stop->Requested())
        throw ECancelled(QString(), -1);
    service.SetItemProgress([&](int64_t Done, int64_t Total) { notifier.Items(Done, Total); });
    notifier.Begin(QStringLiteral("подключение"), QString());
    if (!service.Connect())
        return fail(QStringLiteral("нет связи с ЭККА (%1)").arg(entry.Where()));
    R.Serial = service.CashSerialText();
    if (!service.CheckSerialForm())
        return fail(WrongSerialMessage(R.Serial));
    const QDate today = CurrentDateTime().date();
    const auto range = [&](bool Text) {
        if (Request.From.isValid())
            return std::pair{Request.From, Request.To.isValid() ? Request.To : Request.From};
        // The last stored day is read again: it may have ended after the previous poll; and so is
        // every day since the earliest one a download left incomplete.
        const QDate last =
            LastStoredDay(Database, Text ? QStringLiteral("JOURNALTEXT") : QStringLiteral("JOURNAL"), R.Serial);
        QDate from = last.isValid() ? std::min(last, today) : kEarliestDay;
        if (const std::optional<QDate> incomplete = service.EarliestIncompleteDay(R.Serial, Text))
            from = std::min(from, *incomplete);
        return std::pair{from, today};
    };
    QDate checkedFrom, checkedTo; // the days the downloads went over
    // Each table from its own last stored day on; what was stored goes into the result.
    const auto download = [&](bool Text, int& Documents, qint64& Rows) {
        Step = Text ? QStringLiteral("тексты чеков") : QStringLiteral("журнал");
        notifier.Begin(Step, QStringLiteral("документ"));
        const auto [from, to] = range(Text);
        checkedFrom = checkedFrom.isValid() ? std::min(checkedFrom, from) : from;
        checkedTo = checkedTo.isValid() ? std::max(checkedTo, to) : to;
        const TJournalDownloadResult stored =
            Text ? service.ReadTextJournalToDB(from, to, true) : service.ReadJournalToDB(from, to, true);
        Documents = stored.Documents;
        Rows = stored.Rows;
        return stored.Ok;
    };
    try {
        if (!download(false, R.Documents, R.Rows))
            return fail(QStringLiteral("журнал не загружен"));
        if (!download(true, R.TextDocuments, R.TextRows))
            return fail(QStringLiteral("тексты чеков не загружены"));
        // A read would overwrite what the owner changed and has not sent yet: those articles wait.
        if (Request.Articles)
            R.UnsentChanges = service.UnsentChangeCount();
        if (Request.Articles && R.UnsentChanges == 0) {
            Step = QStringLiteral("товары");
            notifier.Begin(Step, QStringLiteral("прочитано"));
            const TArticleReadResult read = service.ReadArticles();
            if (!read)
                return fail(QStringLiteral("артикулы не прочитаны"));
            R.Articles = read.Count;
        }
    } catch (const EDatabaseError& e) {
        return fail(e.Text());
    }
    Step.clear();
    service.Disconnect();
    R.Ok = true;
    R.Text = QStringLiteral("документов %1, записей %2; тексты чеков: документов %3, строк %4")
                 .arg(R.Documents)
                 .arg(R.Rows)
                 .arg(R.TextDocuments)
                 .arg(R.TextRows);
    // What was stored is checked; a check that cannot run does not undo the poll.
    try {
        const TAuditResult audit = service.AuditJournal({checkedFrom, checkedTo, {{entry.Name, R.Serial}}});
        R.Audited = bool(audit);
        R.Audit = audit.Summary;
        R.Findings = audit.Findings;
        R.AuditError = audit.Error;
    } catch (const TUserError& e) {
        R.AuditError = e.Text();
    } catch (const ECancelled&) {
        // The downloads are whole; only their check was stopped.
        R.Stopped = true;
        R.AuditError = QStringLiteral("остановлена (Ctrl+C)");
    }
    R.Text += R.Audited ? QStringLiteral("; проверка журнала: ") + R.Audit.Text()
                        : QStringLiteral("; проверка журнала не выполнена: ") + R.AuditError;
    if (R.Articles >= 0)
        R.Text += QStringLiteral("; артикулов %1").arg(R.Articles);
    if (R.UnsentChanges > 0)
        R.Text += QStringLiteral("; артикулы не прочитаны: есть %1").arg(UnsentChangesText(R.UnsentChanges));
}

void PollOne(const TPollRequest& Request, const TDatabaseAddress& Database, qsizetype Index,
             const TPollProgress& Progress, const TCancelFlag* Stop, TStopFlags& Flags, TPollResult& R) {
    QString step;
    try {
        PollSteps(Request, Database, Index, Progress, Stop, Flags, R, step);
    } catch (const ECancelled&) {
        R.Ok = false;
        R.Stopped = true;
        R.Text = StoppedPollText(R, step);
    }
}

} // namespace

void UseRegisterEntry(TTvRROInit& Service, const TRegisterEntry& Entry) {
    if (Entry.OnSerialLine()) {
        Service.SetSerialPort(Entry.Device);
        if (Entry.Baud > 0)
            Service.SetSerialSpeed(Entry.Baud);
    } else {
        Service.SetSerialPort(QString());
        Service.SetIPAdress(Entry.IP);
        Service.SetPort(Entry.Port);
    }
}

QList<TPollResult> TRegisterPoll::Poll(const TPollRequest& Request, const TPollProgress& Progress) {
    const TCancelFlag* Stop = &C.StopFlag;
    const TDatabaseAddress database = C.Database;
    QList<TPollResult> results(Request.Registers.size());
    TStopFlags flags;
    std::vector<std::unique_ptr<QThread>> threads;
    for (qsizetype i = 0; i < Request.Registers.size(); ++i) {
        threads.emplace_back(QThread::create([&, i] {
            TPollResult& r = results[i];
            try {
                PollOne(Request, database, i, Progress, Stop, flags, r);
            } catch (const TUserError& e) {
                r.Ok = false;
                r.Text = e.Text();
            } catch (const std::exception& e) {
                r.Ok = false;
                r.Text = QString::fromUtf8(e.what());
            }
            r.Name = Request.Registers[i].Name;
            if (Progress)
                Progress(i, PollResultLine(r));
        }));
        threads.back()->start();
    }
    for (const auto& t : threads)
        while (!t->wait(QDeadlineTimer(100)))
            if (Stop && Stop->Requested())
                flags.StopAll();
    return results;
}

QString PollResultLine(const TPollResult& Result) {
    const QString who =
        Result.Serial.isEmpty() ? Result.Name : QStringLiteral("%1 (%2)").arg(Result.Name, Result.Serial);
    return QStringLiteral("%1: %2%3").arg(who, Result.Ok ? QString() : QStringLiteral("ошибка: "), Result.Text);
}

bool StorePollResults(const QString& DataDir, const QList<TPollResult>& Results, const QDateTime& When) {
    bool stored = true;
    for (const TPollResult& r : Results) {
        TRegisterState state = ReadRegisterState(DataDir, r.Name);
        if (!r.Serial.isEmpty())
            state.Serial = r.Serial;
        state.LastPoll = When;
        state.LastPollOk = r.Ok;
        state.LastPollText = r.Text;
        stored = WriteRegisterState(DataDir, r.Name, state) && stored;
    }
    return stored;
}

TArticleRegister ArticleRegisterOf(const QString& DataDir, const QList<TRegisterEntry>& List, qsizetype Index) {
    if (Index < 0 || Index >= List.size())
        return {};
    return {List[Index].Name, ReadRegisterState(DataDir, List[Index].Name).Serial, Index == 0};
}

void AdoptSingleRegisterArticles(const QString& DataDir, const QList<TRegisterEntry>& List, TTvRROInit& Service) {
    if (!Service.FilterDataBySerial())
        return;
    TArticleRegister r = Service.ArticleRegister();
    const QString owner = AdoptUnkeyedArticles(Service.Database(), r.First ? r.Serial : QString());
    if (owner.isEmpty() || List.isEmpty())
        return;
    for (const TRegisterEntry& e : List)
        if (ReadRegisterState(DataDir, e.Name).Serial == owner)
            return;
    TRegisterState first = ReadRegisterState(DataDir, List.first().Name);
    if (!first.Serial.isEmpty())
        return;
    first.Serial = owner;
    WriteRegisterState(DataDir, List.first().Name, first);
    if (r.First && r.Serial.isEmpty()) {
        r.Serial = owner;
        Service.SetArticleRegister(r);
    }
}

bool StoreArticleRegisterSerial(const QString& DataDir, const TTvRROInit& Service) {
    const TArticleRegister& r = Service.ArticleRegister();
    if (r.Name.isEmpty() || r.Serial.isEmpty())
        return true;
    TRegisterState state = ReadRegisterState(DataDir, r.Name);
    if (state.Serial == r.Serial)
        return true;
    state.Serial = r.Serial;
    return WriteRegisterState(DataDir, r.Name, state);
}
