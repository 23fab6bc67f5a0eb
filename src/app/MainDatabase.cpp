#include "MainDatabase.h"

#include "EDatabaseError.h"
#include "ReceiptSearch.h"
#include "TMyDB.h"
#include "TMyTable.h"
#include "TPagedTable.h"

TMainDatabase::TMainDatabase() = default;

TMainDatabase::~TMainDatabase() {
    Close();
}

bool TMainDatabase::Open(const QString& ExeDir, const QString& DataDir, const TDBConnectionSettings& Settings,
                         QStringList& Log) {
    Close();
    try {
        PrepareDatabase(ExeDir, DataDir, Settings, FChoice);
        FConnection = std::make_unique<TMyDB>(Settings.ServerName(), FChoice.Path, Settings.User, Settings.Password);
        OpenViews(Log);
        FError.clear();
        FErrorDetail.clear();
    } catch (const TUserError& e) {
        // The engine's words go to the log alone.
        FError = e.Text();
        FErrorDetail = e.Detail();
        if (!e.Detail().isEmpty())
            Log << QStringLiteral("Ошибка базы данных: ") + e.Detail();
    } catch (const std::exception& e) {
        FError = QString::fromUtf8(e.what());
    }
    Log << FChoice.Notes;
    if (FError.isEmpty()) {
        Log << QStringLiteral("База данных: ") + FChoice.Path;
        return true;
    }
    Close();
    Log << QStringLiteral("База данных не открыта: ") + FError;
    return false;
}

void TMainDatabase::OpenViews(QStringList& Log) {
    FArticles = std::make_unique<TMyTable>(FConnection.get(), QStringLiteral("ARTICLES"));
    FArticles->SetKeyFields(QStringLiteral("ID"));
    FArticles->SelectSQL() << QStringLiteral("SELECT * FROM ARTICLES ORDER BY CODE");
    // Column-wide updates can leave a posted row matching no row or several; the grid accepts that
    // and shows the table as read again.
    SetSpecificOption(*FArticles->TableObject(), QStringLiteral("StrictUpdate"), QStringLiteral("False"));
    FArticles->Open();
    const QString indexes = EnsureReceiptIndexes(*FConnection);
    if (!indexes.isEmpty())
        Log << QStringLiteral("Индексы таблицы чеков не созданы: ") + indexes;
    // The journal has no order of its own; its key keeps the rows in the order they were stored.
    FJournal =
        std::make_unique<TPagedTable>(FConnection.get(), QStringLiteral("JOURNAL"), QStringList{QStringLiteral("ID")});
    TPagedSelect journal;
    journal.From = QStringLiteral("JOURNAL");
    journal.Order = QStringList{QStringLiteral("ID")};
    FJournal->SetSelect(journal);
    FJournal->Open();
    // Its rows have no key of their own: the receipts are only looked at.
    FReceiptLines = std::make_unique<TPagedTable>(FConnection.get(), QStringLiteral("JOURNALTEXT"));
    FReceiptLines->SetSelect(ReceiptLinesSelect(TReceiptFilter()));
    FReceiptLines->Open();
}

void TMainDatabase::Close() {
    FReceiptLines.reset();
    FJournal.reset();
    FArticles.reset();
    FConnection.reset();
}

TDatabaseAddress TMainDatabase::Address() const {
    return FChoice.Address();
}

std::unique_ptr<TPagedTable> TMainDatabase::NewReceiptList() const {
    if (!FConnection)
        return nullptr;
    auto list = std::make_unique<TPagedTable>(FConnection.get(), QStringLiteral("JOURNALTEXT"));
    list->SetSelect(ReceiptListSelect(TReceiptFilter()));
    return list;
}

void TMainDatabase::RefreshJournal() {
    if (FJournal && FJournal->Active())
        FJournal->Refresh();
}

TDataSetBase::TSelect TMainDatabase::ArticlesSelect(const std::optional<TArticleRegister>& Shown,
                                                    const QString& Order) {
    TDataSetBase::TSelect select;
    QString where;
    if (Shown && !Shown->Serial.isEmpty()) {
        where = QStringLiteral(" WHERE SERIAL = ?");
        select.Values << Shown->Serial;
    } else if (Shown) {
        // A register not seen yet has no rows of its own; the first has those kept without a serial number.
        where = Shown->First ? QStringLiteral(" WHERE SERIAL IS NULL OR TRIM(SERIAL) = ''")
                             : QStringLiteral(" WHERE 1 = 0");
    }
    select.Text = QStringLiteral("SELECT * FROM ARTICLES") + where + QStringLiteral(" ORDER BY ") + Order;
    return select;
}

void TMainDatabase::SelectArticles(const std::optional<TArticleRegister>& Shown, const QString& Order) {
    if (!FArticles)
        return;
    const TDataSetBase::TSelect select = ArticlesSelect(Shown, Order);
    FArticles->SelectSQL() = QStringList{select.Text};
    FArticles->TableObject()->SetParams(select.Values);
}

TDataSetBase::TResult TMainDatabase::ReadRows(const TDatabaseAddress& Address, const TDataSetBase::TSelect& Select) {
    const std::unique_ptr<TMyDB> db = OpenConnection(Address);
    TDataSetBase view(db.get());
    view.SetSelect(Select);
    view.Open();
    return view.TakeResult();
}
