// The register's article table and the local ARTICLES table: reading it all in, writing it all
// back with a result for every refused article, and clearing either side.
#include "ArticleSync.h"

#include "ArticleChanges.h"
#include "ArticleRanges.h"
#include "ArticleRowStream.h"
#include "ArticleStore.h"
#include "ArticleUpsert.h"
#include "ConvertError.h"
#include "Currency.h"
#include "EDatabaseError.h"
#include "EcrErrors.h"
#include "Notifier.h"
#include "ScopeGuard.h"
#include "ServiceConnection.h"
#include "ServiceContext.h"
#include "TDataSetBase.h"
#include "TMyDB.h"
#include "TMyField.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "TTransactionContext.h"
#include "Talvora25Ecr.h"
#include "UserText.h"
#include "Win1251.h"

#include <QHash>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// The register's code of the failure answer for an article table that holds nothing.
const QByteArray EmptyArticleBase = QByteArrayLiteral("-3000");

// The progress of the reading loop: articles read over the span of codes; a register with a
// single code (or first and last the same) shows 100.
int32_t ReadPercent(int64_t Count, uint32_t FirstCode, uint32_t LastCode) {
    const uint32_t span = LastCode - FirstCode;
    if (span == 0)
        return 100;
    return static_cast<int32_t>(static_cast<double>(Count) / static_cast<double>(span) * 100.0);
}

// The ranges of the integer columns the register takes, looked up once.
struct TWriteRanges {
    TIntegerRange Code, Tax, Dep, Group, Flag;
};

const TWriteRanges& WriteRanges() {
    static const TWriteRanges ranges{
        *ArticleIntegerRange(QStringLiteral("CODE")), *ArticleIntegerRange(QStringLiteral("TAX")),
        *ArticleIntegerRange(QStringLiteral("NUMDEP")), *ArticleIntegerRange(QStringLiteral("AGROUP")),
        *ArticleIntegerRange(QStringLiteral("FLAG"))};
    return ranges;
}

// Why a stored row's numbers cannot be sent to the register, or empty when they can; the price
// and the stock as they are sent go to Price and Amount.
QString WriteRefusal(const TArticleValues& A, Currency& Price, Currency& Amount) {
    const TWriteRanges& r = WriteRanges();
    const std::tuple<const char*, int64_t, const TIntegerRange&> integers[] = {{"CODE", A.Code, r.Code},
                                                                               {"TAX", A.Tax, r.Tax},
                                                                               {"NUMDEP", A.Dep, r.Dep},
                                                                               {"AGROUP", A.Group, r.Group},
                                                                               {"FLAG", A.Flag, r.Flag}};
    for (const auto& [field, value, range] : integers)
        if (!range.Contains(value))
            return ArticleIntegerRefusal(QLatin1String(field), value);
    const std::tuple<const char*, double, Currency&> amounts[] = {{"PRICE", A.Price, Price},
                                                                  {"AMOUNT", A.Amount, Amount}};
    for (const auto& [field, value, converted] : amounts) {
        try {
            converted = Currency::FromDouble(value);
        } catch (const ERangeError&) {
            return QStringLiteral("%1 = %2 вне допустимых пределов (от %3 до %4), артикул не отправлен")
                .arg(QLatin1String(field), QString::number(value, 'g', 15), Currency::Min().ToString(),
                     Currency::Max().ToString());
        }
    }
    return QString();
}

// A stored barcode as the register takes it: empty, null and "0" all mean none, and the register
// is sent an empty field for none, never a barcode "0".
QString SentBarcode(const QString& Barcode) {
    return BarcodeMeansNone(Barcode) ? QString() : Barcode;
}

// Why a stored text cannot go into the register's command data (a TAB would start a new field),
// or empty when every text can.
QString TextRefusal(const TArticleValues& A) {
    const std::pair<const char*, const QString*> texts[] = {{"NAME", &A.Name},
                                                            {"BARCODE", &A.Barcodes[0]},
                                                            {"BARCODE2", &A.Barcodes[1]},
                                                            {"BARCODE3", &A.Barcodes[2]},
                                                            {"BARCODE4", &A.Barcodes[3]}};
    for (const auto& [field, text] : texts) {
        const QString why = ControlCharacterRefusal(*text);
        if (!why.isEmpty())
            return QStringLiteral("%1: %2, артикул не отправлен").arg(QLatin1String(field), why);
    }
    return QString();
}

// The register holds an accepted article as it was sent.
void StoreSentArticle(const TArticleValues& A, TArticleStore& Copy) {
    TArticleValues sent = A;
    for (QString& b : sent.Barcodes)
        b = SentBarcode(b);
    Copy.Put(sent);
}

} // namespace

TArticleReadResult TArticleSync::ReadArticles() {
    TArticleReadResult R;
    if (!C.SerialFilterUsable())
        return R;
    TOperation op(C, true);
    TArticleStore writer(
        C.Database, C.ArticleSerialFilter(), C.FilterDataBySerial, C.CashSerialText(), TArticleStore::TKind::Read,
        [this] { C.CheckStop(); }, [this] { return C.StopFlag.Requested(); });
    writer.Start();
    const auto store = [&] {
        writer.Put(C.Ecr->ArticleRec());
        ++R.Count;
        C.ReportItems(R.Count, 0);
    };
    // A read that ends part-way says how far it got: the articles read so far are stored, the
    // others keep their stored rows.
    const auto stopped = [&](const QString& Reason) {
        writer.Finish();
        C.Notifier.ShowError(QStringLiteral("Чтение артикулов остановлено: %1. Обновлено артикулов: %2; остальные "
                                            "артикулы в базе данных остались как были.")
                                 .arg(Reason)
                                 .arg(R.Count));
        return false;
    };
    // A register failure or a link failure both end the reading; neither is retried. Before any
    // article was read, a refusal (an empty table) is told as the register's own words.
    const auto failed = [&] {
        if (R.Count == 0 && !FLink.LinkFailed(C.LastError)) {
            // A register without articles: its table is known now, and holds none.
            if (C.LastError == ecrerr::erFailureAnswer && C.Ecr->LastCashErrorCode().trimmed() == EmptyArticleBase)
                writer.Finish(true);
            return FLink.CheckLastError();
        }
        return stopped(FLink.ErrorMessage(C.LastError));
    };
    // An answer whose fields cannot be an article is no answer to the read: the link is not sound.
    const auto read = [&](int32_t (TTalvora25Ecr::*Read)()) {
        try {
            C.LastError = (C.Ecr.get()->*Read)();
        } catch (const EConvertError& e) {
            C.LastError = ecrerr::erBadAnswer;
            return e.Message();
        }
        return QString();
    };
    const auto body = [&] {
        QString bad = read(&TTalvora25Ecr::ReadLastArticle);
        if (!bad.isEmpty())
            return stopped(bad);
        if (C.LastError != ecrerr::erOK)
            return failed();
        const uint32_t lastCode = C.Ecr->ArticleRec().Code;
        bad = read(&TTalvora25Ecr::ReadFirstArticle);
        if (!bad.isEmpty())
            return stopped(bad);
        if (C.LastError != ecrerr::erOK)
            return failed();
        const uint32_t firstCode = C.Ecr->ArticleRec().Code;
        store();

        int64_t n = 1;
        uint32_t previous = firstCode;
        while (C.LastError != ecrerr::erFailureAnswer) {
            ++n;
            C.UpdateStatus(QStringLiteral("Чтение кода ") + QString::number(C.Ecr->ArticleRec().Code),
                           ReadPercent(n, firstCode, lastCode));
            bad = read(&TTalvora25Ecr::ReadNextArticle);
            if (!bad.isEmpty())
                return stopped(bad);
            if (C.LastError == ecrerr::erOK) {
                // Each next article has a higher code; a register that answers the same or a
                // lower one would keep the reading going without end.
                const uint32_t code = C.Ecr->ArticleRec().Code;
                if (code <= previous)
                    return stopped(QStringLiteral("ЭККА вернул код %1 после кода %2").arg(code).arg(previous));
                previous = code;
                store();
            } else if (C.LastError != ecrerr::erFailureAnswer) {
                // A lost connection or a silent register would never bring the end of the table.
                return failed();
            }
        }
        // The whole table was read: what the register no longer holds goes from its copy.
        writer.Finish(true);
        return true;
    };
    // However the reading ends, the articles read are stored before it returns.
    R.Ok = FinishAfter(body, [&] { writer.Finish(); });
    return R;
}

QStringList RepeatedCodesLines(const TRepeatedCodes& Repeated, int MaxLines) {
    QStringList lines;
    for (const TRepeatedCode& r : Repeated) {
        if (lines.size() == MaxLines) {
            lines << QStringLiteral("… и ещё повторяющихся кодов: %1").arg(Repeated.size() - MaxLines);
            break;
        }
        QStringList rows;
        for (int64_t row : r.Rows)
            rows << QString::number(row);
        lines << QStringLiteral("Код %1: строки %2; записана строка %3 (%4)")
                     .arg(r.Code)
                     .arg(rows.join(QStringLiteral(", ")))
                     .arg(r.WinningRow)
                     .arg(r.WinningName);
    }
    return lines;
}

TArticleWriteResult TArticleSync::WriteArticles(bool BreakOnError, TArticleWriteResult* SoFar) {
    TArticleWriteResult written;
    TArticleWriteResult& R = SoFar ? *SoFar : written;
    R = TArticleWriteResult{};
    SendArticles(BreakOnError, nullptr, R);
    return R;
}

void TArticleSync::SendArticles(bool BreakOnError, const std::vector<TArticleValues>* Given, TArticleWriteResult& R) {
    R.Ok = false;
    if (!C.SerialFilterUsable())
        return;
    TOperation op(C, true);
    op.OpenDB();
    const std::vector<TArticleValues> articles =
        Given ? *Given : StoredArticles(*op.NewQuery().Transaction(), C.ArticleSerialFilter());

    // The register keeps one article per code, the one sent last: each code is sent once, from
    // the last row that holds it, and the codes held by several rows are reported.
    QHash<int64_t, QList<int64_t>> rowsOfCode;
    QList<int64_t> codesInOrder;
    TArticleWriteSummary& w = R.Summary;
    for (const TArticleValues& a : articles) {
        ++w.Rows;
        QList<int64_t>& rows = rowsOfCode[a.Code];
        if (rows.isEmpty())
            codesInOrder << a.Code;
        rows << w.Rows;
    }
    w.Codes = codesInOrder.size();
    QHash<int64_t, qsizetype> repeatedIndex;
    for (int64_t c : codesInOrder) {
        const QList<int64_t>& rows = rowsOfCode[c];
        if (rows.size() > 1) {
            repeatedIndex.insert(c, w.Repeated.size());
            w.Repeated.append({c, rows, rows.last(), QString()});
        }
    }

    bool& result = R.Ok; // false until an article is accepted
    int64_t row = 0;
    int64_t attempted = 0;
    // Each article the register accepts is what it holds now: the copy is written on a thread
    // of its own while the next articles are sent, and whatever way the write ends, every
    // accepted article is in it before the write returns.
    TArticleStore copy(
        C.Database, C.ArticleSerialFilter(), C.FilterDataBySerial, C.CashSerialText(), TArticleStore::TKind::Written,
        [this] { C.CheckStop(); }, [this] { return C.StopFlag.Requested(); });
    copy.Start();
    for (const TArticleValues& a : articles) {
        ++row;
        const int64_t articleCode = a.Code;
        if (rowsOfCode[articleCode].last() != row)
            continue; // a later row holds this code
        if (const auto hit = repeatedIndex.constFind(articleCode); hit != repeatedIndex.constEnd())
            w.Repeated[hit.value()].WinningName = a.Name;
        ++attempted;
        C.UpdateStatus(QStringLiteral("Запись ") + a.CodeText + QStringLiteral(": ") + a.Name,
                       TOperation::Percent(attempted, w.Codes));
        const QString joined = SentBarcode(a.Barcodes[0]) + QLatin1Char('\t') + SentBarcode(a.Barcodes[1]) +
                               QLatin1Char('\t') + SentBarcode(a.Barcodes[2]) + QLatin1Char('\t') +
                               SentBarcode(a.Barcodes[3]);
        // A value the register cannot hold is never sent: it would arrive wrapped and overwrite
        // another article, or with a wrong price, and the register would report success.
        Currency price, amount;
        QString refusal = WriteRefusal(a, price, amount);
        C.LastError = ecrerr::erIntConversion;
        if (refusal.isEmpty()) {
            refusal = TextRefusal(a);
            C.LastError = ecrerr::erControlCharacter;
        }
        if (!refusal.isEmpty()) {
            result = false;
            ++w.Refused;
            R.Count = w.Written + w.Refused;
            if (BreakOnError) {
                C.Notifier.ShowMessage(QStringLiteral("Ошибка записи кода %1: ").arg(articleCode) + refusal);
                break;
            }
            R.Refusals.append({articleCode, C.LastError, refusal});
            continue;
        }
        const auto send = [&] {
            return C.Ecr->WriteArticle(static_cast<uint32_t>(articleCode), static_cast<uint32_t>(a.Tax),
                                       static_cast<uint32_t>(a.Dep), static_cast<uint32_t>(a.Group),
                                       static_cast<uint32_t>(a.Flag), price, false, amount, joined, a.Name, 0);
        };
        C.LastError = send();
        // One answer spoilt on the line is sent again: a write sets the whole article (the stock
        // too), so a second one changes nothing the first did not. A second spoilt answer ends
        // the write like a silent or lost line.
        if (C.LastError == ecrerr::erBadAnswer && !C.Ecr->LinkLost())
            C.LastError = send();
        // The one message of a write that cannot go on: where it stopped, why, how far it got.
        const auto stop = [&](const QString& Where, int32_t Reason) {
            result = false;
            w.Stopped = true;
            w.Unanswered = w.Codes - w.Written - w.Refused;
            R.Count = w.Written + w.Refused;
            C.Notifier.ShowError(QStringLiteral("%1: %2. Запись артикулов остановлена: записано %3, не принято %4, "
                                                "не записано или без ответа %5 из %6.")
                                     .arg(Where)
                                     .arg(FLink.ErrorMessage(Reason))
                                     .arg(w.Written)
                                     .arg(w.Refused)
                                     .arg(w.Unanswered)
                                     .arg(w.Codes));
        };
        if (FLink.LinkFailed(C.LastError)) {
            stop(QStringLiteral("Ошибка записи кода %1").arg(articleCode), C.LastError);
            break;
        }
        // The article went through, but the set's close was left unanswered: the next article
        // would only wait out a further timeout. After the last one there is nothing left to lose.
        if (C.LastError == ecrerr::erOK && attempted < w.Codes && FLink.LinkFailed(C.Ecr->LastCloseResult())) {
            ++w.Written;
            StoreSentArticle(a, copy);
            C.LastError = C.Ecr->LastCloseResult();
            stop(QStringLiteral("После записи кода %1").arg(articleCode), C.LastError);
            break;
        }
        result = FLink.CheckLastError(QStringLiteral("Ошибка записи кода %1: ").arg(articleCode), BreakOnError);
        if (result) {
            ++w.Written;
            StoreSentArticle(a, copy);
        } else
            ++w.Refused;
        R.Count = w.Written + w.Refused;
        if (result || BreakOnError) {
            if (!result)
                break;
            continue;
        }
        // The register's own reason, "E" code included, so that the list says why.
        R.Refusals.append({articleCode, C.LastError, FLink.ErrorMessage(C.LastError)});
    }
    copy.Finish();
}

bool TArticleSync::ClearArticles() {
    const uint32_t timeout = C.Ecr->WaitTimeout();
    C.UpdateStatus(QStringLiteral("Удаление артикулов..."), -1);
    C.Ecr->SetWaitTimeout(60000);
    const TScopeGuard restore([&] {
        C.UpdateStatus(QString(), -1);
        C.Ecr->SetWaitTimeout(timeout);
    });
    C.LastError = C.Ecr->ClearArticles();
    if (!FLink.CheckLastError())
        return false;
    // The register holds no article now, and its copy none either.
    TOperation op(C, false);
    TMyDB& db = op.OpenDB();
    db.SetAutoCommit(false);
    TMyQuery& q = op.NewQuery();
    TTransactionContext& t = *q.Transaction();
    t.StartTransaction();
    TPreparedStatement(t, QStringLiteral("DELETE FROM ARTICLES_REGISTER WHERE SERIAL = ?"))
        .Execute({TRegisterCopy::KeyOf(C.CashSerialText())});
    TRegisterCopy copy(t, C.CashSerialText());
    copy.MarkKnown();
    TRegisterCopy::ForgetDeletions(t, C.ArticleSerialFilter());
    t.Commit();
    return true;
}

bool TArticleSync::ClearArticlesTable() {
    if (!C.SerialFilterUsable())
        return false;
    TOperation op(C, false);
    TMyDB& db = op.OpenDB();
    db.SetAutoCommit(false);
    TMyQuery& q = op.NewQuery();
    TTransactionContext& t = *q.Transaction();
    t.StartTransaction();
    // The rows go without being noted as deletions for the register, in one transaction.
    TPreparedStatement(t, QStringLiteral("EXECUTE BLOCK AS DECLARE V INTEGER; BEGIN V = RDB$SET_CONTEXT("
                                         "'USER_TRANSACTION', 'TZ_CLEARING_ARTICLES', '1'); END"))
        .Execute({});
    const std::optional<QString> serial = C.ArticleSerialFilter();
    if (serial)
        TPreparedStatement(t, QStringLiteral("DELETE FROM ARTICLES WHERE Serial = ?")).Execute({*serial});
    else
        TPreparedStatement(t, QStringLiteral("DELETE FROM ARTICLES")).Execute({});
    TRegisterCopy::ForgetDeletions(t, serial);
    t.Commit();
    return true;
}
