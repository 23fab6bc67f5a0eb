// The register's article table and the local ARTICLES table: reading it all in, writing it all
// back with a result for every refused article, and clearing either side.
#include "TvRROInit.h"

#include "ArticleRanges.h"
#include "ArticleUpsert.h"
#include "CommitGroups.h"
#include "ConvertError.h"
#include "EcrErrors.h"
#include "Notifier.h"
#include "ScopeGuard.h"
#include "TMyDB.h"
#include "TMyDataSet.h"
#include "TMyQuery.h"
#include "TMyTable.h"
#include "Talvora25Ecr.h"
#include "UserText.h"
#include "Win1251.h"

#include <QHash>

namespace {

// Articles read are committed in groups of this many; see TCommitGroups.
constexpr int ReadCommitGroup = 500;

// Prices and stock are kept with two decimals, as the register's values were always stored.
double TwoDecimals(Currency Value) {
    return Value.Rounded(2).ToDouble();
}

// The progress of the reading loop: articles read over the span of codes; a register with a
// single code (or first and last the same) shows 100.
int32_t ReadPercent(int64_t Count, uint32_t FirstCode, uint32_t LastCode) {
    const uint32_t span = LastCode - FirstCode;
    if (span == 0)
        return 100;
    return static_cast<int32_t>(static_cast<double>(Count) / static_cast<double>(span) * 100.0);
}

// Why a stored row cannot be sent to the register, or empty when it can.
QString WriteRefusal(TMyField& Code, std::initializer_list<TMyField*> Bytes, TMyField& Price, TMyField& Amount) {
    QString refusal = ArticleIntegerRefusal(Code.FieldName(), Code.AsInt64());
    for (TMyField* f : Bytes)
        if (refusal.isEmpty())
            refusal = ArticleIntegerRefusal(f->FieldName(), f->AsInt64());
    for (TMyField* f : {&Price, &Amount}) {
        if (!refusal.isEmpty())
            break;
        try {
            Currency::FromDouble(f->AsFloat());
        } catch (const ERangeError&) {
            refusal = QStringLiteral("%1 = %2 вне допустимых пределов (от %3 до %4), артикул не отправлен")
                          .arg(f->FieldName(), QString::number(f->AsFloat(), 'g', 15), Currency::Min().ToString(),
                               Currency::Max().ToString());
        }
    }
    return refusal;
}

// A stored barcode as the register takes it: empty, null and "0" all mean none, and the register
// is sent an empty field for none, never a barcode "0".
QString SentBarcode(const TMyField& Barcode) {
    const QString text = Barcode.AsString();
    return BarcodeMeansNone(text) ? QString() : text;
}

// Why a stored text cannot go into the register's command data (a TAB would start a new field),
// or empty when every text can.
QString TextRefusal(std::initializer_list<TMyField*> Texts) {
    for (TMyField* f : Texts) {
        const QString why = ControlCharacterRefusal(f->AsString());
        if (!why.isEmpty())
            return QStringLiteral("%1: %2, артикул не отправлен").arg(f->FieldName(), why);
    }
    return QString();
}

} // namespace

void TTvRROInit::StoreReadArticle(TMyQuery& Q) {
    const TArticlesRec& a = FEcr->ArticleRec();
    QString name = a.Name;
    name.replace(QLatin1Char('\''), QLatin1Char('"'));
    QVariantList values;
    if (FFilterDataBySerial)
        values << StoredText(CashSerialText());
    // The register's code is unsigned 32-bit: stored as it was sent, never turned negative.
    values << static_cast<qint64>(a.Code) << StoredText(name) << TwoDecimals(a.Price) << TwoDecimals(a.StockQty)
           << static_cast<int>(a.Dep) << static_cast<int>(a.Group) << static_cast<int>(a.Tax)
           << static_cast<int>(a.PriceType) << StoredText(a.Barcodes[0]) << StoredText(a.Barcodes[1])
           << StoredText(a.Barcodes[2]) << StoredText(a.Barcodes[3]);
    Q.ExecuteSQL(ArticleUpsertStatement(FFilterDataBySerial), values);
}

bool TTvRROInit::ReadArticles() {
    if (!SerialFilterUsable())
        return false;
    TOperation op(*this, true);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    TCommitGroups commits(q, ReadCommitGroup);
    FLastArticleCount = 0;
    const auto store = [&] {
        commits.Begin();
        StoreReadArticle(q);
        commits.Stored();
        ++FLastArticleCount;
    };
    // A read that ends part-way says how far it got: the articles read so far are stored, the
    // others keep their stored rows.
    const auto stopped = [&](const QString& Reason) {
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
    return commits.Run([&] {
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
        return true;
    });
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
    if (!SerialFilterUsable())
        return false;
    FArtResults.clear();
    FLastWrite = TArticleWriteSummary{};
    TOperation op(*this, true);
    TMyTable& t = op.OpenArticles();

    TMyField& code = t.FieldByName(QStringLiteral("CODE"));
    TMyField& name = t.FieldByName(QStringLiteral("NAME"));
    TMyField& price = t.FieldByName(QStringLiteral("PRICE"));
    TMyField& amount = t.FieldByName(QStringLiteral("AMOUNT"));
    TMyField& dep = t.FieldByName(QStringLiteral("NUMDEP"));
    TMyField& group = t.FieldByName(QStringLiteral("AGROUP"));
    TMyField& tax = t.FieldByName(QStringLiteral("TAX"));
    TMyField& flag = t.FieldByName(QStringLiteral("FLAG"));
    TMyField* barcodes[] = {&t.FieldByName(QStringLiteral("BARCODE")), &t.FieldByName(QStringLiteral("BARCODE2")),
                            &t.FieldByName(QStringLiteral("BARCODE3")), &t.FieldByName(QStringLiteral("BARCODE4"))};

    // The register keeps one article per code, the one sent last: each code is sent once, from
    // the last row that holds it, and the codes held by several rows are reported.
    QHash<int64_t, QList<int64_t>> rowsOfCode;
    QList<int64_t> codesInOrder;
    TArticleWriteSummary& w = FLastWrite;
    for (t.First(); !t.Eof(); t.Next()) {
        ++w.Rows;
        QList<int64_t>& rows = rowsOfCode[code.AsInt64()];
        if (rows.isEmpty())
            codesInOrder << code.AsInt64();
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
    for (t.First(); !t.Eof(); t.Next()) {
        ++row;
        const int64_t articleCode = code.AsInt64();
        if (rowsOfCode[articleCode].last() != row)
            continue; // a later row holds this code
        if (const auto hit = repeatedIndex.constFind(articleCode); hit != repeatedIndex.constEnd())
            w.Repeated[hit.value()].WinningName = name.AsString();
        ++attempted;
        UpdateStatus(QStringLiteral("Запись ") + code.AsString() + QStringLiteral(": ") + name.AsString(),
                     TOperation::Percent(attempted, w.Codes));
        const QString joined = SentBarcode(*barcodes[0]) + QLatin1Char('\t') + SentBarcode(*barcodes[1]) +
                               QLatin1Char('\t') + SentBarcode(*barcodes[2]) + QLatin1Char('\t') +
                               SentBarcode(*barcodes[3]);
        // A value the register cannot hold is never sent: it would arrive wrapped and overwrite
        // another article, or with a wrong price, and the register would report success.
        QString refusal = WriteRefusal(code, {&tax, &dep, &group, &flag}, price, amount);
        FLastError = ecrerr::erIntConversion;
        if (refusal.isEmpty()) {
            refusal = TextRefusal({&name, barcodes[0], barcodes[1], barcodes[2], barcodes[3]});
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
            return FEcr->WriteArticle(static_cast<uint32_t>(articleCode), static_cast<uint32_t>(tax.AsInteger()),
                                      static_cast<uint32_t>(dep.AsInteger()), static_cast<uint32_t>(group.AsInteger()),
                                      static_cast<uint32_t>(flag.AsInteger()), Currency::FromDouble(price.AsFloat()),
                                      false, Currency::FromDouble(amount.AsFloat()), joined, name.AsString(), 0);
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
            FLastError = FEcr->LastCloseResult();
            stop(QStringLiteral("После записи кода %1").arg(articleCode), FLastError);
            break;
        }
        result = CheckLastError(QStringLiteral("Ошибка записи кода %1: ").arg(articleCode), BreakOnError);
        if (result)
            ++w.Written;
        else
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
    return CheckLastError();
}

bool TTvRROInit::ClearArticlesTable() {
    if (!SerialFilterUsable())
        return false;
    TOperation op(*this, false);
    op.OpenDB();
    TMyQuery& q = op.NewQuery();
    if (FFilterDataBySerial)
        q.ExecuteSQL(QStringLiteral("DELETE FROM ARTICLES WHERE Serial = ?"), {StoredText(CashSerialText())});
    else
        q.ExecuteSQL(QStringLiteral("DELETE FROM ARTICLES"));
    return true;
}
