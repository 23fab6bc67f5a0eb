// The stored printed lines of the receipts: read straight through in order, to a text file or to
// whoever asks, without holding the table in memory.
#include "ReceiptFile.h"

#include "AppError.h"
#include "EDatabaseError.h"
#include "FirebirdEnvironment.h"
#include "ReceiptSearch.h"
#include "SaveFile.h"
#include "ServiceContext.h"
#include "TMyDB.h"
#include "Win1251.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

// Lines between status updates of a long save.
constexpr int StatusEvery = 5000;

} // namespace

int TReceiptFile::ForEachReceiptLine(const TReceiptFilter& Filter,
                                     const std::function<void(const TReceiptLine&)>& Take) {
    TOperation op(C, false);
    TMyDB& db = op.OpenDB();
    const TPagedSelect select = ReceiptLinesSelect(Filter);
    // One read transaction for the whole pass, so the lines are those of one moment.
    QSqlDatabase conn = db.DBObject();
    conn.transaction();
    int count = 0;
    {
        QSqlQuery q(conn);
        q.setForwardOnly(true);
        bool ok = q.prepare(SelectText(select));
        if (ok) {
            for (int i = 0; i < select.Values.size(); ++i)
                q.bindValue(i, select.Values[i]);
            ok = q.exec();
        }
        if (!ok) {
            const QString detail = EngineMessage(q.lastError());
            q.finish();
            conn.rollback();
            throw EDatabaseError(QStringLiteral("Ошибка чтения строк чеков (база данных %1)").arg(db.Location()),
                                 detail);
        }
        TReceiptLine line;
        while (q.next()) {
            line.Serial = q.value(0).toString();
            line.Date = q.value(1).toDate();
            line.DocNum = q.value(2).toInt();
            line.StrNum = q.value(3).toInt();
            line.Text = q.value(4).isNull() ? QString() : q.value(4).toString();
            Take(line);
            ++count;
        }
        q.finish();
    }
    conn.commit();
    return count;
}

bool TReceiptFile::SaveReceiptsToFile(const QString& FileName, const TReceiptFilter& Filter) {
    // The lines go to a temporary file that takes the name only when complete, so a failed save
    // leaves no half-written file under that name.
    TSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        throw TAppError(QStringLiteral("Не удалось создать файл %1: %2").arg(FileName, file.errorString()));
    QByteArray chunk;
    int written = 0;
    auto flush = [&] {
        if (file.write(chunk) != chunk.size())
            throw TAppError(QStringLiteral("Не удалось записать файл %1: %2").arg(FileName, file.errorString()));
        chunk.clear();
    };
    try {
        ForEachReceiptLine(Filter, [&](const TReceiptLine& line) {
            chunk += win1251::Encode(line.Text);
            chunk += "\r\n";
            if (++written % StatusEvery == 0) {
                flush();
                C.UpdateStatus(QStringLiteral("Сохранение строк чеков: %1").arg(written), -1);
            }
        });
        flush();
    } catch (...) {
        file.cancelWriting();
        C.UpdateStatus(QString(), -1);
        throw;
    }
    C.UpdateStatus(QString(), -1);
    if (!file.commit())
        throw TAppError(QStringLiteral("Не удалось записать файл %1: %2").arg(FileName, file.errorString()));
    return true;
}
