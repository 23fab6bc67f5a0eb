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
#include "Win1251.h"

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
    return commits.Run([&] {
        FLastError = FEcr->ReadLastArticle();
        if (!CheckLastError())
            return false;
        const uint32_t lastCode = FEcr->ArticleRec().Code;
        FLastError = FEcr->ReadFirstArticle();
        if (!CheckLastError())
            return false;
        const uint32_t firstCode = FEcr->ArticleRec().Code;
        store();

        int64_t n = 1;
        uint32_t previous = firstCode;
        while (FLastError != ecrerr::erFailureAnswer) {
            ++n;
            UpdateStatus(QStringLiteral("Чтение кода ") + QString::number(FEcr->ArticleRec().Code),
                         ReadPercent(n, firstCode, lastCode));
            FLastError = FEcr->ReadNextArticle();
            if (FLastError == ecrerr::erOK) {
                // Each next article has a higher code; a register that answers the same or a
                // lower one would keep the reading going without end.
                const uint32_t code = FEcr->ArticleRec().Code;
                if (code <= previous) {
                    Notifier().ShowMessage(
                        QStringLiteral("ЭККА вернул код %1 после кода %2: чтение артикулов остановлено. "
                                       "Прочитанные артикулы сохранены.")
                            .arg(code)
                            .arg(previous));
                    return false;
                }
                previous = code;
                store();
            } else if (FLastError != ecrerr::erFailureAnswer) {
                // A lost connection or a silent register would never bring the end of the table.
                CheckLastError();
                return false;
            }
        }
        return true;
    });
}

bool TTvRROInit::WriteArticles(bool BreakOnError) {
    if (!SerialFilterUsable())
        return false;
    FArtResults.clear();
    TOperation op(*this, true);
    TMyTable& t = op.OpenArticles();
    const int64_t total = t.RecordCount();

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

    bool result = false;
    int64_t count = 0;
    FLastArticleCount = 0;
    for (t.First(); !t.Eof(); t.Next()) {
        ++count;
        FLastArticleCount = count;
        UpdateStatus(QStringLiteral("Запись ") + code.AsString() + QStringLiteral(": ") + name.AsString(),
                     TOperation::Percent(count, total));
        const QString joined = barcodes[0]->AsString() + QLatin1Char('\t') + barcodes[1]->AsString() +
                               QLatin1Char('\t') + barcodes[2]->AsString() + QLatin1Char('\t') +
                               barcodes[3]->AsString();
        const int64_t articleCode = code.AsInt64();
        // A value the register cannot hold is never sent: it would arrive wrapped and overwrite
        // another article, or with a wrong price, and the register would report success.
        const QString refusal = WriteRefusal(code, {&tax, &dep, &group, &flag}, price, amount);
        if (!refusal.isEmpty()) {
            result = false;
            FLastError = ecrerr::erIntConversion;
            if (BreakOnError) {
                Notifier().ShowMessage(QStringLiteral("Ошибка записи кода %1: ").arg(articleCode) + refusal);
                break;
            }
            FArtResults.append({articleCode, FLastError, refusal});
            continue;
        }
        FLastError =
            FEcr->WriteArticle(static_cast<uint32_t>(articleCode), static_cast<uint32_t>(tax.AsInteger()),
                               static_cast<uint32_t>(dep.AsInteger()), static_cast<uint32_t>(group.AsInteger()),
                               static_cast<uint32_t>(flag.AsInteger()), Currency::FromDouble(price.AsFloat()), false,
                               Currency::FromDouble(amount.AsFloat()), joined, name.AsString(), 0);
        result = CheckLastError(QStringLiteral("Ошибка записи кода %1: ").arg(articleCode), BreakOnError);
        if (result)
            continue;
        if (BreakOnError)
            break;
        // The register's own reason, "E" code included, so that the list says why.
        FArtResults.append({articleCode, FLastError, FEcr->GetLastErrorMessage(FLastError)});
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
