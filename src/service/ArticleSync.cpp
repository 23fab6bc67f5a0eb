// The register's article table and the local ARTICLES table: reading it all in, writing it all
// back with a result for every refused article, and clearing either side.
#include "TvRROInit.h"

#include "ArticleChanges.h"
#include "ArticleRanges.h"
#include "ArticleRowStream.h"
#include "ArticleStore.h"
#include "ArticleUpsert.h"
#include "CommitGroups.h"
#include "ConvertError.h"
#include "EDatabaseError.h"
#include "EcrErrors.h"
#include "Notifier.h"
#include "ScopeGuard.h"
#include "TMyDB.h"
#include "TMyDataSet.h"
#include "TMyField.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "TMyTransaction.h"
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
#include <utility>
#include <vector>

namespace {

// Articles read are committed every few seconds and whenever the reading ends (TCommitGroups,
// ArticleCommitMs): a group of a few hundred articles cost more in commits than in reading.
constexpr int ReadCommitGroup = 1000000;
constexpr qint64 ReadCommitMs = ArticleCommitMs;

// The progress of the reading loop: articles read over the span of codes; a register with a
// single code (or first and last the same) shows 100.
int32_t ReadPercent(int64_t Count, uint32_t FirstCode, uint32_t LastCode) {
    const uint32_t span = LastCode - FirstCode;
    if (span == 0)
        return 100;
    return static_cast<int32_t>(static_cast<double>(Count) / static_cast<double>(span) * 100.0);
}

// Why a stored row cannot be sent to the register, or empty when it can.
QString WriteRefusal(const TArticleValues& A) {
    QString refusal = ArticleIntegerRefusal(QStringLiteral("CODE"), A.Code);
    const std::pair<const char*, int64_t> bytes[] = {
        {"TAX", A.Tax}, {"NUMDEP", A.Dep}, {"AGROUP", A.Group}, {"FLAG", A.Flag}};
    for (const auto& [field, value] : bytes)
        if (refusal.isEmpty())
            refusal = ArticleIntegerRefusal(QLatin1String(field), value);
    const std::pair<const char*, double> amounts[] = {{"PRICE", A.Price}, {"AMOUNT", A.Amount}};
    for (const auto& [field, value] : amounts) {
        if (!refusal.isEmpty())
            break;
        try {
            Currency::FromDouble(value);
        } catch (const ERangeError&) {
            refusal = QStringLiteral("%1 = %2 вне допустимых пределов (от %3 до %4), артикул не отправлен")
                          .arg(QLatin1String(field), QString::number(value, 'g', 15), Currency::Min().ToString(),
                               Currency::Max().ToString());
        }
    }
    return refusal;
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

// An article the register accepted goes into its copy as it was sent.
void StoreSentArticle(const TArticleValues& A, TRegisterCopy& Copy, TCommitGroups& Commits) {
    TArticleValues sent = A;
    for (QString& b : sent.Barcodes)
        b = SentBarcode(b);
    Commits.Begin();
    Copy.Store(sent);
    Commits.Stored();
}

} // namespace

bool TTvRROInit::ReadArticles() {
    if (!SerialFilterUsable())
        return false;
    TOperation op(*this, true);
    TArticleStore writer(FDatabase, ArticleSerialFilter(), FFilterDataBySerial, CashSerialText());
    writer.Start();
    FLastArticleCount = 0;
    const auto store = [&] {
        writer.Put(FEcr->ArticleRec());
        ++FLastArticleCount;
    };
    // A read that ends part-way says how far it got: the articles read so far are stored, the
    // others keep their stored rows.
    const auto stopped = [&](const QString& Reason) {
        writer.Finish();
        Notifier().ShowError(QStringLiteral("Чтение артикулов остановлено: %1. Обновлено артикулов: %2; остальные "
                                            "артикулы в базе данных остались как были.")
                                 .arg(Reason)
                                 .arg(FLastArticleCount));
        return false;
    };
    // A register failure or a link failure both end the reading; neither is retried. Before any
    // article was read, a refusal (an empty table) is told as the register's own words.
    const auto failed = [&] {
        if (FLastArticleCount == 0 && !LinkFailed(FLastError))
            return CheckLastError();
        return stopped(ErrorMessage(FLastError));
    };
    // An answer whose fields cannot be an article is no answer to the read: the link is not sound.
    const auto read = [&](int32_t (TTalvora25Ecr::*Read)()) {
        try {
            FLastError = (FEcr.get()->*Read)();
        } catch (const EConvertError& e) {
            FLastError = ecrerr::erBadAnswer;
            return e.Message();
        }
        return QString();
    };
    const auto body = [&] {
        QString bad = read(&TTalvora25Ecr::ReadLastArticle);
        if (!bad.isEmpty())
            return stopped(bad);
        if (FLastError != ecrerr::erOK)
            return failed();
        const uint32_t lastCode = FEcr->ArticleRec().Code;
        bad = read(&TTalvora25Ecr::ReadFirstArticle);
        if (!bad.isEmpty())
            return stopped(bad);
        if (FLastError != ecrerr::erOK)
            return failed();
        const uint32_t firstCode = FEcr->ArticleRec().Code;
        store();

        int64_t n = 1;
        uint32_t previous = firstCode;
        while (FLastError != ecrerr::erFailureAnswer) {
            ++n;
            UpdateStatus(QStringLiteral("Чтение кода ") + QString::number(FEcr->ArticleRec().Code),
                         ReadPercent(n, firstCode, lastCode));
            bad = read(&TTalvora25Ecr::ReadNextArticle);
            if (!bad.isEmpty())
                return stopped(bad);
            if (FLastError == ecrerr::erOK) {
                // Each next article has a higher code; a register that answers the same or a
                // lower one would keep the reading going without end.
                const uint32_t code = FEcr->ArticleRec().Code;
                if (code <= previous)
                    return stopped(QStringLiteral("ЭККА вернул код %1 после кода %2").arg(code).arg(previous));
                previous = code;
                store();
            } else if (FLastError != ecrerr::erFailureAnswer) {
                // A lost connection or a silent register would never bring the end of the table.
                return failed();
            }
        }
        // The whole table was read: what the register no longer holds goes from its copy.
        writer.Finish(true);
        return true;
    };
    // However the reading ends, the articles read are stored before it returns.
    try {
        const bool ok = body();
        writer.Finish();
        return ok;
    } catch (...) {
        try {
            writer.Finish();
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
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

bool TTvRROInit::WriteArticles(bool BreakOnError) {
    return SendArticles(BreakOnError, nullptr);
}

bool TTvRROInit::SendArticles(bool BreakOnError, const std::vector<TArticleValues>* Given) {
    if (!SerialFilterUsable())
        return false;
    FArtResults.clear();
    FLastWrite = TArticleWriteSummary{};
    TOperation op(*this, true);
    op.OpenDB();
    const std::vector<TArticleValues> articles =
        Given ? *Given : StoredArticles(*op.NewQuery().Transaction(), ArticleSerialFilter());

    // The register keeps one article per code, the one sent last: each code is sent once, from
    // the last row that holds it, and the codes held by several rows are reported.
    QHash<int64_t, QList<int64_t>> rowsOfCode;
    QList<int64_t> codesInOrder;
    TArticleWriteSummary& w = FLastWrite;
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

    bool result = false;
    int64_t row = 0;
    int64_t attempted = 0;
    FLastArticleCount = 0;
    // Each article the register accepts is what it holds now.
    TMyQuery& copyQuery = op.NewQuery();
    TRegisterCopy copy(*copyQuery.Transaction(), CashSerialText());
    TCommitGroups copyCommits(copyQuery, ReadCommitGroup, ReadCommitMs);
    // The articles accepted are written into the copy a block at a time, all before the commit.
    const TScopeGuard keepCopy([&] {
        try {
            copy.Flush();
        } catch (...) {
            copyCommits.Finish();
            throw;
        }
        copyCommits.Finish();
    });
    for (const TArticleValues& a : articles) {
        ++row;
        const int64_t articleCode = a.Code;
        if (rowsOfCode[articleCode].last() != row)
            continue; // a later row holds this code
        if (const auto hit = repeatedIndex.constFind(articleCode); hit != repeatedIndex.constEnd())
            w.Repeated[hit.value()].WinningName = a.Name;
        ++attempted;
        UpdateStatus(QStringLiteral("Запись ") + a.CodeText + QStringLiteral(": ") + a.Name,
                     TOperation::Percent(attempted, w.Codes));
        const QString joined = SentBarcode(a.Barcodes[0]) + QLatin1Char('\t') + SentBarcode(a.Barcodes[1]) +
                               QLatin1Char('\t') + SentBarcode(a.Barcodes[2]) + QLatin1Char('\t') +
                               SentBarcode(a.Barcodes[3]);
        // A value the register cannot hold is never sent: it would arrive wrapped and overwrite
        // another article, or with a wrong price, and the register would report success.
        QString refusal = WriteRefusal(a);
        FLastError = ecrerr::erIntConversion;
        if (refusal.isEmpty()) {
            refusal = TextRefusal(a);
            FLastError = ecrerr::erControlCharacter;
        }
        if (!refusal.isEmpty()) {
            result = false;
            ++w.Refused;
            FLastArticleCount = w.Written + w.Refused;
            if (BreakOnError) {
                Notifier().ShowMessage(QStringLiteral("Ошибка записи кода %1: ").arg(articleCode) + refusal);
                break;
            }
            FArtResults.append({articleCode, FLastError, refusal});
            continue;
        }
        const auto send = [&] {
            return FEcr->WriteArticle(static_cast<uint32_t>(articleCode), static_cast<uint32_t>(a.Tax),
                                      static_cast<uint32_t>(a.Dep), static_cast<uint32_t>(a.Group),
                                      static_cast<uint32_t>(a.Flag), Currency::FromDouble(a.Price), false,
                                      Currency::FromDouble(a.Amount), joined, a.Name, 0);
        };
        FLastError = send();
        // One answer spoilt on the line is sent again: a write sets the whole article (the stock
        // too), so a second one changes nothing the first did not. A second spoilt answer ends
        // the write like a silent or lost line.
        if (FLastError == ecrerr::erBadAnswer && !FEcr->LinkLost())
            FLastError = send();
        // The one message of a write that cannot go on: where it stopped, why, how far it got.
        const auto stop = [&](const QString& Where, int32_t Reason) {
            result = false;
            w.Stopped = true;
            w.Unanswered = w.Codes - w.Written - w.Refused;
            FLastArticleCount = w.Written + w.Refused;
            FNotifier.ShowError(QStringLiteral("%1: %2. Запись артикулов остановлена: записано %3, не принято %4, "
                                               "не записано или без ответа %5 из %6.")
                                    .arg(Where)
                                    .arg(ErrorMessage(Reason))
                                    .arg(w.Written)
                                    .arg(w.Refused)
                                    .arg(w.Unanswered)
                                    .arg(w.Codes));
        };
        if (LinkFailed(FLastError)) {
            stop(QStringLiteral("Ошибка записи кода %1").arg(articleCode), FLastError);
            break;
        }
        // The article went through, but the set's close was left unanswered: the next article
        // would only wait out a further timeout. After the last one there is nothing left to lose.
        if (FLastError == ecrerr::erOK && attempted < w.Codes && LinkFailed(FEcr->LastCloseResult())) {
            ++w.Written;
            StoreSentArticle(a, copy, copyCommits);
            FLastError = FEcr->LastCloseResult();
            stop(QStringLiteral("После записи кода %1").arg(articleCode), FLastError);
            break;
        }
        result = CheckLastError(QStringLiteral("Ошибка записи кода %1: ").arg(articleCode), BreakOnError);
        if (result) {
            ++w.Written;
            StoreSentArticle(a, copy, copyCommits);
        } else
            ++w.Refused;
        FLastArticleCount = w.Written + w.Refused;
        if (result || BreakOnError) {
            if (!result)
                break;
            continue;
        }
        // The register's own reason, "E" code included, so that the list says why.
        FArtResults.append({articleCode, FLastError, ErrorMessage(FLastError)});
    }
    copy.Flush();
    return result;
}

bool TTvRROInit::ClearArticles() {
    const uint32_t timeout = FEcr->WaitTimeout();
    UpdateStatus(QStringLiteral("Удаление артикулов..."), -1);
    FEcr->SetWaitTimeout(60000);
    const TScopeGuard restore([&] {
        UpdateStatus(QString(), -1);
        FEcr->SetWaitTimeout(timeout);
    });
    FLastError = FEcr->ClearArticles();
    if (!CheckLastError())
        return false;
    // The register holds no article now, and its copy none either.
    TOperation op(*this, false);
    op.NewQuery().ExecuteSQL(QStringLiteral("DELETE FROM ARTICLES_REGISTER WHERE SERIAL = ?"),
                             {TRegisterCopy::KeyOf(CashSerialText())});
    return true;
}

bool TTvRROInit::ClearArticlesTable() {
    if (!SerialFilterUsable())
        return false;
    TOperation op(*this, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    if (const std::optional<QString> serial = ArticleSerialFilter())
        q.ExecuteSQL(QStringLiteral("DELETE FROM ARTICLES WHERE Serial = ?"), {*serial});
    else
        q.ExecuteSQL(QStringLiteral("DELETE FROM ARTICLES"));
    return true;
}
