// The "Чеки" and "Журнал" pages on a real embedded database, with the register simulator's journal
// on loopback: downloading, searching, saving and emptying, and tables that are read a screen at a
// time however large they are.
#include "ReceiptsPage.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataFolder.h"
#include "Dialogs.h"
#include "FormatSettings.h"
#include "JournalDocument.h"
#include "JournalPage.h"
#include "MainForm.h"
#include "OperationRunner.h"
#include "PagedTableModel.h"
#include "RegisterSimulator.h"
#include "SalesPage.h"
#include "Screenshot.h"
#include "ServiceInsides.h"
#include "SimJournal.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "TPagedTable.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "Win1251.h"
#include "WindowFixture.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString Done = QStringLiteral("Операция завершена.");
const QString SerialA = QStringLiteral("ТЗ00000001");
const QString SerialB = QStringLiteral("ТЗ00000002");

struct TLine {
    QString Serial;
    QDate Date;
    int Doc = 0;
    int Str = 0;
    QVariant Text; // null for a receipt's header row
};

class ReceiptsTest : public TWindowFixture {
protected:
    void TearDown() override {
        FTesters.clear();
        Form.reset();
        FSim.Stop();
        TWindowFixture::TearDown();
    }
    void OpenForm(bool DevSwitch = true) {
        QStringList args{QStringLiteral("talvora-zevo")};
        if (DevSwitch)
            args << QStringLiteral("/qa42");
        Form = std::make_unique<TMainForm>(args);
        ASSERT_TRUE(Form->Db().Connection()) << Form->Db().Error().toStdString();
        ASSERT_EQ(TakeShown(), QStringList());
        for (QAbstractItemModel* m :
             {static_cast<QAbstractItemModel*>(ViewModel<TPagedTableModel>(Page(), "DBGridEh1")),
              static_cast<QAbstractItemModel*>(ViewModel<TPagedTableModel>(Page(), "ReceiptList")),
              static_cast<QAbstractItemModel*>(
                  ViewModel<TPagedTableModel>(Child<TJournalPage>(*Form, "JournalTabSheet"), "DBGridEh2"))})
            FTesters.push_back(
                std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    void StartRegister() {
        regsim::InstallJournal(FSim, FJournal);
        ASSERT_TRUE(FSim.Start());
        Form->UseDemoRegister(FSim.Port());
        TServiceInsides::Ecr(*Form->Service()).SetWaitTimeout(2000);
    }
    TReceiptsPage& Page() { return *Child<TReceiptsPage>(*Form, "TabSheet5"); }

    // Puts lines into JOURNALTEXT in one transaction, as a download would have stored them.
    void Store(const QList<TLine>& Lines) {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        QSqlDatabase c = db->DBObject();
        ASSERT_TRUE(c.transaction());
        QSqlQuery q(c);
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO JOURNALTEXT (SERIAL, SDATE, DOCNUM, STRNUM, TRANSSTRING,"
                                             " CHECKTYPE) VALUES (?, ?, ?, ?, ?, 0)")));
        for (const TLine& l : Lines) {
            q.addBindValue(l.Serial);
            q.addBindValue(l.Date);
            q.addBindValue(l.Doc);
            q.addBindValue(l.Str);
            q.addBindValue(l.Text.isNull() ? QVariant(QMetaType::fromType<QString>()) : l.Text);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
        q.finish();
        ASSERT_TRUE(c.commit());
    }
    // Rows of generated journal and text rows, stored quickly in one transaction each.
    void StoreMany(const QString& Table, int Rows) {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        QSqlDatabase c = db->DBObject();
        ASSERT_TRUE(c.transaction());
        QSqlQuery q(c);
        const bool text = Table == QStringLiteral("JOURNALTEXT");
        ASSERT_TRUE(q.prepare(text ? QStringLiteral("INSERT INTO JOURNALTEXT (SERIAL, SDATE, DOCNUM, STRNUM, "
                                                    "TRANSSTRING, CHECKTYPE) VALUES (?, ?, ?, ?, ?, 0)")
                                   : QStringLiteral("INSERT INTO JOURNAL (SERIAL, SDATE, DOCNUM, RECNUM, "
                                                    "TRANSSTRING, TRANSSQ) VALUES (?, ?, ?, ?, ?, 0)")));
        for (int i = 0; i < Rows; ++i) {
            q.addBindValue(SerialA);
            q.addBindValue(QDate(2024, 3, 1).addDays(i / 1000));
            q.addBindValue(i / 10);
            q.addBindValue(i % 10);
            q.addBindValue(QStringLiteral("строка %1").arg(i));
            ASSERT_TRUE(q.exec());
        }
        q.finish();
        ASSERT_TRUE(c.commit());
    }
    int Count(const QString& Table) {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        QSqlQuery q(db->DBObject());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + Table);
        return q.next() ? q.value(0).toInt() : -1;
    }
    // The grid's texts of a column, every row (read to the end).
    QStringList GridColumn(TPagedTableModel* m, int Column) {
        while (m->canFetchMore(QModelIndex()))
            m->fetchMore(QModelIndex());
        QStringList texts;
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, Column).data().toString();
        return texts;
    }
    // Each receipt of the list as "number date time serial total type".
    QStringList ListRows() {
        TPagedTableModel* m = ViewModel<TPagedTableModel>(Page(), "ReceiptList");
        while (m->canFetchMore(QModelIndex()))
            m->fetchMore(QModelIndex());
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < m->columnCount(); ++c)
                cells << m->index(r, c).data().toString();
            rows << cells.join(u' ');
        }
        return rows;
    }
    // The list's receipt numbers, in the order shown.
    QStringList ListNumbers() {
        QStringList numbers;
        for (const QString& row : ListRows())
            numbers << row.section(u' ', 0, 0);
        return numbers;
    }
    // The lines' grid, read when its tab is shown.
    TPagedTableModel* Lines() {
        Child<QTabWidget>(Page(), "Views")->setCurrentIndex(1);
        return ViewModel<TPagedTableModel>(Page(), "DBGridEh1");
    }
    QStringList TakeShown() {
        QStringList shown = TDialogs::AnsweredTexts();
        TDialogs::ClearAnswered();
        return shown;
    }
    QByteArray ReadFile(const QString& Path) {
        QFile f(Path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    // A receipt of the simulated journal with a sale of each name.
    jw::TJournalDocument Receipt(uint32_t Number, const QDateTime& When, const QStringList& Names) {
        jw::TJournalDocument d(Number, When);
        int code = 1;
        for (const QString& n : Names)
            d.Sale(code++, 1000, 1250, n);
        d.Close();
        return d;
    }

    std::unique_ptr<TMainForm> Form;
    regsim::TRegisterSimulator FSim;
    std::shared_ptr<regsim::TSimJournal> FJournal = std::make_shared<regsim::TSimJournal>();
    std::vector<std::unique_ptr<QAbstractItemModelTester>> FTesters;
};

// The stored lines of a day: a header row for each receipt, then its printed lines.
int LinesOf(const QList<jw::TJournalDocument>& Docs) {
    int n = 0;
    for (const jw::TJournalDocument& d : Docs)
        n += 1 + static_cast<int>(d.PrintedLines().size());
    return n;
}

} // namespace

TEST_F(ReceiptsTest, ReadingADayTwiceKeepsOneCopyOfItsLines) {
    OpenForm();
    StartRegister();
    const QDate day(2024, 3, 5);
    const QList<jw::TJournalDocument> docs = {
        Receipt(41, QDateTime(day, QTime(9, 0)), {QStringLiteral("Хлеб")}),
        Receipt(42, QDateTime(day, QTime(9, 30)), {QStringLiteral("Молоко"), QStringLiteral("Сыр")}),
    };
    for (const auto& d : docs)
        FJournal->Add(d);
    FJournal->Add(Receipt(43, QDateTime(day.addDays(1), QTime(9, 0)), {QStringLiteral("Чай")}));
    Child<QDateEdit>(Page(), "ChecksTimePicker")->setDate(day);
    FSim.SetSerial(QStringLiteral("TZ00000042"));

    for (int pass = 0; pass < 2; ++pass) {
        // The list is filled already when the notice appears.
        int rowsBehindTheBox = -1;
        TDialogs::SetOnAnswered(
            [&](const QString&) { rowsBehindTheBox = ViewModel<TPagedTableModel>(Page(), "ReceiptList")->rowCount(); });
        Child<QPushButton>(Page(), "Button15")->click();
        TDialogs::SetOnAnswered(nullptr);
        EXPECT_EQ(rowsBehindTheBox, docs.size()) << pass;
        EXPECT_EQ(TakeShown(), QStringList{Done}) << pass;
        EXPECT_EQ(Count(QStringLiteral("JOURNALTEXT")), LinesOf(docs)) << pass;
    }
    // One row a receipt, and the first one shown as printed, its blanks kept.
    const QString date = day.toString(ShortDateDisplayFormat());
    const QString serial = QStringLiteral("TZ00000042");
    EXPECT_EQ(ListRows(), (QStringList{QStringLiteral("41 %1 09:00:00 %2 12.50 Продажа").arg(date, serial),
                                       QStringLiteral("42 %1 09:30:00 %2 25.00 Продажа").arg(date, serial)}));
    EXPECT_EQ(Child<QPlainTextEdit>(Page(), "ReceiptText")->toPlainText(), docs[0].PrintedLines().join(u'\n'));
    EXPECT_TRUE(
        Child<QPlainTextEdit>(Page(), "ReceiptText")->toPlainText().contains(QStringLiteral("\n    = 12.50\n")));
    Child<TDBGrid>(Page(), "ReceiptList")->SetCurrentRow(1);
    EXPECT_EQ(Child<QPlainTextEdit>(Page(), "ReceiptText")->toPlainText(), docs[1].PrintedLines().join(u'\n'));
    // The developer's grid shows the lines in the register's order, each receipt after its header
    // row, as printed.
    EXPECT_EQ(Lines()->rowCount(), LinesOf(docs));
    const QStringList texts = GridColumn(ViewModel<TPagedTableModel>(Page(), "DBGridEh1"), 4);
    QStringList expected;
    for (const auto& d : docs)
        expected << QString() << d.PrintedLines();
    EXPECT_EQ(texts, expected);
    Child<QTabWidget>(Page(), "Views")->setCurrentIndex(0);
    EXPECT_FALSE(Form->Service()->Connected());
    Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
    screenshots::Save(Form.get(), QStringLiteral("receipts-page"), 1102, 687);
}

// "Очистить таблицу" deletes the stored lines only once the question is answered Yes, and the
// list shows what is left.
TEST_F(ReceiptsTest, ClearingTheTableAsksFirst) {
    OpenForm();
    StartRegister();
    const QDate day(2024, 3, 5);
    FJournal->Add(Receipt(41, QDateTime(day, QTime(9, 0)), {QStringLiteral("Хлеб")}));
    Child<QDateEdit>(Page(), "ChecksTimePicker")->setDate(day);
    Child<QPushButton>(Page(), "Button15")->click();
    TakeShown();
    const int stored = Count(QStringLiteral("JOURNALTEXT"));
    ASSERT_GT(stored, 0);
    for (const bool yes : {false, true}) {
        TDialogs::SetNextAnswer(yes);
        Child<QPushButton>(Page(), "SpeedButton8")->click();
        EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Продолжить?")}) << yes;
        EXPECT_EQ(Count(QStringLiteral("JOURNALTEXT")), yes ? 0 : stored);
        EXPECT_EQ(ViewModel<TPagedTableModel>(Page(), "ReceiptList")->rowCount(), yes ? 0 : 1);
    }
}

TEST_F(ReceiptsTest, InAutonomousModeReadingSaysNothingIsRead) {
    OpenForm();
    StartRegister();
    FJournal->Add(Receipt(1, QDateTime(QDate::currentDate(), QTime(9, 0)), {QStringLiteral("Хлеб")}));
    // One switch shown on both pages it governs, whichever page it is set on (none: set by the window).
    QCheckBox* onSales = Child<QCheckBox>(Child<TSalesPage>(*Form, "TabSheet2"), "AutonomCB");
    QCheckBox* onReceipts = Child<QCheckBox>(Page(), "AutonomCB");
    const struct {
        QCheckBox* Set;
        bool On;
    } steps[] = {{onSales, true}, {onReceipts, false}, {onReceipts, true}, {nullptr, false}, {nullptr, true}};
    for (const auto& s : steps) {
        if (s.Set)
            s.Set->setChecked(s.On);
        else
            Form->Options().SetAutonomous(s.On);
        EXPECT_EQ(onSales->isChecked(), s.On);
        EXPECT_EQ(onReceipts->isChecked(), s.On);
        EXPECT_EQ(Form->Options().Autonomous(), s.On);
    }
    Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
    Form->show();
    EXPECT_TRUE(onReceipts->isVisible());
    Child<QPushButton>(Page(), "Button15")->click();
    EXPECT_EQ(TDialogs::AnsweredIcons(), QList<QMessageBox::Icon>{QMessageBox::Warning});
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Автономный режим: чеки из ЭККА не читаются")});
    EXPECT_TRUE(FSim.Requests().isEmpty());
    EXPECT_EQ(Count(QStringLiteral("JOURNALTEXT")), 0);
    screenshots::Save(Form.get(), QStringLiteral("receipts-autonomous"), 1366, 768);
}

TEST_F(ReceiptsTest, SavesEveryStoredLineInTheTableOrderWhateverIsShown) {
    OpenForm();
    const QDate d1(2024, 3, 4), d2(2024, 3, 5);
    // Stored out of order: two days of two registers.
    Store({{SerialB, d1, 7, 0, {}},
           {SerialB, d1, 7, 1, QStringLiteral("Касса Б")},
           {SerialA, d2, 3, 0, {}},
           {SerialA, d2, 3, 2, QStringLiteral("СУМА 12.50")},
           {SerialA, d2, 3, 1, QStringLiteral("Молоко 1 x 12.50")},
           {SerialA, d1, 9, 0, {}},
           {SerialA, d1, 9, 1, QStringLiteral("")},
           {SerialA, d1, 9, 2, QStringLiteral("Хлеб \"Бородинский\"")},
           {SerialA, d1, 2, 0, {}},
           {SerialA, d1, 2, 1, QStringLiteral("Чай")}});
    Page().RefreshTable();
    const QByteArray all = win1251::Encode(QStringLiteral("\r\nЧай\r\n"                            // A, d1, 2
                                                          "\r\n\r\nХлеб \"Бородинский\"\r\n"       // A, d1, 9
                                                          "\r\nМолоко 1 x 12.50\r\nСУМА 12.50\r\n" // A, d2, 3
                                                          "\r\nКасса Б\r\n"));                     // B, d1, 7
    const QString path = FData.filePath(QStringLiteral("receipts.txt"));

    TDialogs::SetNextFileName(path);
    Child<QPushButton>(Page(), "Button16")->click();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_EQ(ReadFile(path), all);
    EXPECT_EQ(Child<TDBGrid>(Page(), "DBGridEh1")->CurrentRow(), 9); // left on the last row

    // With a search shown, "Сохранить в файл" still writes what is stored; the second button
    // writes the receipts shown, over the file (the overwrite question answered Yes).
    Child<QLineEdit>(Page(), "FindEdit")->setText(QStringLiteral("молоко"));
    Child<QPushButton>(Page(), "FindButton")->click();
    ASSERT_EQ(ViewModel<TPagedTableModel>(Page(), "ReceiptList")->rowCount(), 1);
    TDialogs::SetNextAnswer(true);
    TDialogs::SetNextFileName(path);
    Child<QPushButton>(Page(), "Button16")->click();
    EXPECT_EQ(ReadFile(path), all);
    TakeShown();
    TDialogs::SetNextAnswer(true);
    TDialogs::SetNextFileName(path);
    Child<QPushButton>(Page(), "Button17")->click();
    EXPECT_EQ(ReadFile(path), win1251::Encode(QStringLiteral("\r\nМолоко 1 x 12.50\r\nСУМА 12.50\r\n")));
}

TEST_F(ReceiptsTest, SavingSaysWhenThereIsNothingToSaveAndProposesTheRegisterAndDay) {
    OpenForm();
    const QString path = FData.filePath(QStringLiteral("out/receipts.txt"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    // Nothing stored: both buttons say so, without a file dialog.
    const struct {
        QPushButton* Button;
        QString Search;
        QString Said;
    } empty[] = {
        {Child<QPushButton>(Page(), "Button16"), QString(), QStringLiteral("Таблица чеков пуста: сохранять нечего.")},
        {Child<QPushButton>(Page(), "Button17"), QStringLiteral("молоко"),
         QStringLiteral("Найденных чеков нет: сохранять нечего.")},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.Said.toStdString());
        Child<QLineEdit>(Page(), "FindEdit")->setText(c.Search);
        Child<QPushButton>(Page(), "FindButton")->click();
        TakeShown();
        c.Button->click();
        EXPECT_EQ(TDialogs::AnsweredIcons(), QList<QMessageBox::Icon>{QMessageBox::Warning});
        EXPECT_EQ(TakeShown(), QStringList{c.Said});
        EXPECT_FALSE(QFile::exists(path));
    }

    Store({{SerialA, QDate(2024, 3, 4), 1, 0, {}}, {SerialA, QDate(2024, 3, 4), 1, 1, QStringLiteral("Чай")}});
    {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        QSqlQuery q(db->DBObject());
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO JOURNAL (SERIAL, SDATE, DOCNUM, RECNUM, TRANSSTRING, TRANSSQ) "
                                          "VALUES ('%1', '2024-03-04', 1, 1, '', 0)")
                               .arg(SerialA)));
    }
    // A search that finds nothing: the shown receipts cannot be saved, every stored line can.
    Child<QLineEdit>(Page(), "FindEdit")->setText(QStringLiteral("молоко"));
    Child<QPushButton>(Page(), "FindButton")->click();
    ASSERT_EQ(ViewModel<TPagedTableModel>(Page(), "ReceiptList")->rowCount(), 0);
    TakeShown();
    Child<QPushButton>(Page(), "Button17")->click();
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Найденных чеков нет: сохранять нечего.")});
    TDialogs::SetNextFileName(path);
    Child<QPushButton>(Page(), "Button16")->click();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_EQ(ReadFile(path), win1251::Encode(QStringLiteral("\r\nЧай\r\n")));
    EXPECT_EQ(TDialogs::LastFileFilter(), QStringLiteral("Текстовые файлы (*.txt)"));
    // The next save starts in that folder with the register's serial and today's date.
    TDialogs::SetNextFileName(QString());
    Child<QPushButton>(Page(), "Button16")->click();
    EXPECT_EQ(TDialogs::LastFileStartPath(),
              QFileInfo(path).absoluteDir().filePath(
                  QStringLiteral("Чеки %1 %2.txt").arg(SerialA, QDate::currentDate().toString(Qt::ISODate))));
}

TEST_F(ReceiptsTest, AFailedSaveShowsTheErrorAndLeavesNoFileUnderTheName) {
    OpenForm();
    Store({{SerialA, QDate(2024, 3, 4), 1, 0, {}}, {SerialA, QDate(2024, 3, 4), 1, 1, QStringLiteral("Чай")}});
    Page().RefreshTable();
    // A folder in the way where a folder is needed, and a folder holding the file's name.
    QFile blocker(FData.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QDir(FData.path()).mkpath(QStringLiteral("taken.txt")));
    const QString cases[] = {FData.filePath(QStringLiteral("not-a-folder/receipts.txt")),
                             FData.filePath(QStringLiteral("taken.txt"))};
    for (const QString& target : cases) {
        TDialogs::SetNextAnswer(true); // replacing what is there
        TDialogs::SetNextFileName(target);
        Child<QPushButton>(Page(), "Button16")->click();
        const QStringList shown = TakeShown();
        EXPECT_FALSE(shown.contains(Done)) << target.toStdString();
        EXPECT_TRUE(!shown.isEmpty() && shown.last().contains(QStringLiteral("Не удалось"))) << target.toStdString();
        EXPECT_FALSE(QFileInfo(target).isFile()) << target.toStdString();
        // The grid still shows the table.
        EXPECT_EQ(ViewModel<TPagedTableModel>(Page(), "DBGridEh1")->Table(), Form->Db().ReceiptLines());
        EXPECT_EQ(ViewModel<TPagedTableModel>(Page(), "ReceiptList")->rowCount(), 1);
    }
    // Nothing else was left in the folder either.
    EXPECT_EQ(QDir(FData.path()).entryList({QStringLiteral("*.txt*")}, QDir::Files), QStringList());
    // An empty table saves nothing, asks for no file and says why.
    Child<QPushButton>(Page(), "SpeedButton8")->click(); // answered No
    TDialogs::SetNextAnswer(true);
    Child<QPushButton>(Page(), "SpeedButton8")->click();
    TakeShown();
    Child<QPushButton>(Page(), "Button16")->click();
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Таблица чеков пуста: сохранять нечего.")});
}

TEST_F(ReceiptsTest, ClearingAsksFirstAndNoChangesNothing) {
    OpenForm();
    Store({{SerialA, QDate(2024, 3, 4), 1, 0, {}}, {SerialA, QDate(2024, 3, 4), 1, 1, QStringLiteral("Чай")}});
    StoreMany(QStringLiteral("JOURNAL"), 3);
    const struct {
        const char* table;
        QWidget* page;
        std::function<void()> click;
        std::function<int()> shown;
    } pages[] = {
        {"JOURNALTEXT", &Page(), [&] { Child<QPushButton>(Page(), "SpeedButton8")->click(); },
         [&] { return ViewModel<TPagedTableModel>(Page(), "ReceiptList")->rowCount(); }},
        {"JOURNAL", Child<TJournalPage>(*Form, "JournalTabSheet"),
         [&] { Child<QPushButton>(Child<TJournalPage>(*Form, "JournalTabSheet"), "SpeedButton5")->click(); },
         [&] {
             return ViewModel<TPagedTableModel>(Child<TJournalPage>(*Form, "JournalTabSheet"), "DBGridEh2")->rowCount();
         }},
    };
    // A large table takes a while to clear: it is cleared as every long operation runs, with the
    // page disabled and "Отмена" shown meanwhile.
    QStringList started;
    const char* clearing = nullptr;
    QWidget* clearingPage = nullptr;
    const QMetaObject::Connection watch =
        QObject::connect(&TOperationRunner::Of(Form.get()), &TOperationRunner::Started, [&] {
            if (clearingPage && !clearingPage->isEnabled() && !Child<QPushButton>(*Form, "CancelButton")->isHidden())
                started << QString::fromLatin1(clearing);
        });
    for (const auto& p : pages) {
        clearing = p.table;
        clearingPage = p.page;
        const QString table = QString::fromLatin1(p.table);
        Page().RefreshTable();
        Child<TJournalPage>(*Form, "JournalTabSheet")->RefreshTable();
        const int before = Count(table);
        ASSERT_GT(before, 0);
        p.click(); // answered No
        EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Продолжить?")}) << p.table;
        EXPECT_EQ(Count(table), before) << p.table;
        EXPECT_TRUE(started.isEmpty()) << p.table;
        TDialogs::SetNextAnswer(true);
        p.click();
        TakeShown();
        EXPECT_EQ(started, QStringList{table}) << p.table;
        started.clear();
        EXPECT_EQ(Count(table), 0) << p.table;
        EXPECT_EQ(p.shown(), 0) << p.table;
        EXPECT_TRUE(p.page->isEnabled()) << p.table;
    }
    QObject::disconnect(watch);
}

TEST_F(ReceiptsTest, TheJournalTabAndTheStoredLinesOnlyWithTheDeveloperSwitch) {
    // Started with the switch or without it, then switched the other way while the window is open.
    for (bool dev : {false, true}) {
        SCOPED_TRACE(dev ? "started with the switch" : "started without it");
        OpenForm(dev);
        QTabWidget* views = Child<QTabWidget>(Page(), "Views");
        for (bool on : {dev, !dev}) {
            Form->Options().SetDevMode(on);
            EXPECT_EQ(Child<QTabWidget>(*Form, "PageControl")
                          ->isTabVisible(Child<QTabWidget>(*Form, "PageControl")
                                             ->indexOf(Child<TJournalPage>(*Form, "JournalTabSheet"))),
                      on);
            EXPECT_EQ(views->isTabVisible(1), on);
        }
        FTesters.clear();
        Form.reset();
    }
}

TEST_F(ReceiptsTest, SearchFindsWholeReceiptsByWordsNumberAndDates) {
    OpenForm();
    const QDate d1(2024, 3, 4), d2(2024, 3, 5);
    Store({{SerialA, d1, 5, 0, {}},
           {SerialA, d1, 5, 1, QStringLiteral("МОЛОКО 2.5% 1 x 30.00")},
           {SerialA, d1, 5, 2, QStringLiteral("Хлеб 1 x 12.00")},
           {SerialA, d1, 17, 0, {}},
           {SerialA, d1, 17, 1, QStringLiteral("Чай 1 x 40.00")},
           {SerialB, d2, 6, 0, {}},
           {SerialB, d2, 6, 1, QStringLiteral("Молоко 1 x 31.00")},
           {SerialB, d2, 6, 2, QStringLiteral("Сыр 1 x 90.00")}});
    Page().RefreshTable();
    struct TCase {
        const char* text;
        bool period;
        QDate from, to;
        QStringList docs;  // DOCNUM of each receipt listed
        QStringList lines; // DOCNUM of each line in the developer's grid
    };
    const TCase cases[] = {
        {"молоко", false, {}, {}, {"5", "6"}, {"5", "5", "5", "6", "6", "6"}}, // a word of one line, any letter case
        {"молоко хлеб", false, {}, {}, {"5"}, {"5", "5", "5"}},                // every word, in different lines
        {"17", false, {}, {}, {"17"}, {"17", "17"}},                           // the receipt's number
        {"молоко", true, d2, d2, {"6"}, {"6", "6", "6"}},                      // narrowed by the dates
        {"", true, d1, d1, {"5", "17"}, {"5", "5", "5", "17", "17"}},          // dates alone
        {"кефир", false, {}, {}, {}, {}},                                      // nothing found
    };
    for (const TCase& c : cases) {
        Child<QTabWidget>(Page(), "Views")->setCurrentIndex(0);
        Child<QLineEdit>(Page(), "FindEdit")->setText(QString::fromUtf8(c.text));
        if (c.period) {
            Child<QDateEdit>(Page(), "FindFromPicker")->setDate(c.from);
            Child<QDateEdit>(Page(), "FindToPicker")->setDate(c.to);
        }
        Child<QCheckBox>(Page(), "PeriodCB")->setChecked(c.period);
        Child<QPushButton>(Page(), "FindButton")->click();
        EXPECT_EQ(ListNumbers(), c.docs) << c.text;
        EXPECT_TRUE(Child<QLabel>(Page(), "FoundLabel")
                        ->text()
                        .startsWith(QStringLiteral("Найдено чеков: %1").arg(c.docs.size())))
            << c.text << " " << Child<QLabel>(Page(), "FoundLabel")->text().toStdString();
        EXPECT_EQ(GridColumn(Lines(), 2), c.lines) << c.text;
    }
    Child<QTabWidget>(Page(), "Views")->setCurrentIndex(0);
    EXPECT_EQ(TakeShown(), QStringList());
    // A word longer than any printed line is refused with a message; what is shown stays.
    Child<QCheckBox>(Page(), "PeriodCB")->setChecked(false);
    const QStringList before = ListNumbers();
    Child<QLineEdit>(Page(), "FindEdit")->setText(QStringLiteral("молоко ") + QString(256, u'я'));
    Child<QPushButton>(Page(), "FindButton")->click();
    const QStringList refused = TakeShown();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("Слово для поиска длиннее строки чека (256 символов")))
        << refused[0].toStdString();
    EXPECT_EQ(ListNumbers(), before);
    Child<QLineEdit>(Page(), "FindEdit")->setText(QString(255, u'я'));
    Child<QPushButton>(Page(), "FindButton")->click();
    EXPECT_EQ(TakeShown(), QStringList());
    EXPECT_EQ(ViewModel<TPagedTableModel>(Page(), "ReceiptList")->rowCount(), 0);
    EXPECT_EQ(Child<QPlainTextEdit>(Page(), "ReceiptText")->toPlainText(), QString());
    Child<QPushButton>(Page(), "ClearFindButton")->click();
    EXPECT_EQ(ListNumbers(), (QStringList{"5", "17", "6"}));
    EXPECT_EQ(Child<QLabel>(Page(), "FoundLabel")->text(), QString());
    EXPECT_EQ(Lines()->rowCount(), 8);

    // "Дата" sorts by date first; "Зав. номер" returns to the table's order; in the list and in the
    // lines alike.
    Store({{SerialB, d1, 1, 0, {}}, {SerialA, d2, 20, 0, {}}});
    const QStringList byDate = {"5", "5", "5", "17", "17", "1", "20", "6", "6", "6"};
    const QStringList bySerial = {"5", "5", "5", "17", "17", "20", "1", "6", "6", "6"};
    Page().DBGridEh1TitleClick(1);
    EXPECT_EQ(GridColumn(Lines(), 2), byDate);
    EXPECT_EQ(ListNumbers(), (QStringList{"5", "17", "1", "20", "6"}));
    Page().DBGridEh1TitleClick(0);
    EXPECT_EQ(GridColumn(Lines(), 2), bySerial);
    EXPECT_EQ(ListNumbers(), (QStringList{"5", "17", "20", "1", "6"}));
    Child<QTabWidget>(Page(), "Views")->setCurrentIndex(0);
    Child<QLineEdit>(Page(), "FindEdit")->setText(QStringLiteral("молоко"));
    Child<QPushButton>(Page(), "FindButton")->click();
    Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
    screenshots::Save(Form.get(), QStringLiteral("receipts-search"), 1102, 687);
}

TEST_F(ReceiptsTest, ANumberFindsItsReceiptFirstAndTheTextMatchesAfterIt) {
    OpenForm();
    const QDate day(2024, 3, 4);
    // Receipt 84 as a download stores it now, the others as stored before lines kept their blanks.
    const QList<QPair<int, QStringList>> receipts = {
        {3,
         {QStringLiteral("ЧЕК № 3"), QStringLiteral("04-03-24 08:15:00"), QStringLiteral("Сок 1 x 21.84"),
          QStringLiteral("СУМА 21.84")}},
        {7, {QStringLiteral("ЧЕК № 7"), QStringLiteral("Вода 1 x 5.00"), QStringLiteral("СУМА 5.00")}},
        {84,
         {QStringLiteral("          ЧЕК № 84"), QStringLiteral("     04-03-24 10:05:09"),
          QStringLiteral("Хлеб 1 x 21.00"), QStringLiteral("    = 21.00"), QStringLiteral("СУМА          21.00  ")}},
        {90, {QStringLiteral("ЧЕК № 90"), QStringLiteral("Чай 2 x 10.92"), QStringLiteral("СУМА 21.84")}},
    };
    QList<TLine> lines;
    for (const auto& [doc, text] : receipts) {
        lines << TLine{SerialA, day, doc, 0, {}};
        for (int i = 0; i < text.size(); ++i)
            lines << TLine{SerialA, day, doc, i + 1, text[i]};
    }
    Store(lines);
    Page().RefreshTable();
    const QString date = day.toString(ShortDateDisplayFormat());
    EXPECT_EQ(ListRows(), (QStringList{QStringLiteral("3 %1 08:15:00 %2 21.84 Продажа").arg(date, SerialA),
                                       QStringLiteral("7 %1  %2 5.00 Продажа").arg(date, SerialA),
                                       QStringLiteral("84 %1 10:05:09 %2 21.00 Продажа").arg(date, SerialA),
                                       QStringLiteral("90 %1  %2 21.84 Продажа").arg(date, SerialA)}));

    const struct {
        const char* text;
        QStringList docs;
        const char* found;
    } cases[] = {
        {"84", {"84", "3", "90"}, "Найдено чеков: 3 — с номером 84: 1; текст «84» есть ещё в 2"},
        {"21", {"3", "84", "90"}, "Найдено чеков: 3 — чека с номером 21 нет; текст «21» есть в 3"},
        {"7", {"7"}, "Найдено чеков: 1 — с номером 7: 1"},
        {"90", {"90"}, "Найдено чеков: 1 — с номером 90: 1"},
        {"сок", {"3"}, "Найдено чеков: 1"},
    };
    for (const auto& c : cases) {
        Child<QLineEdit>(Page(), "FindEdit")->setText(QString::fromUtf8(c.text));
        Child<QPushButton>(Page(), "FindButton")->click();
        EXPECT_EQ(ListNumbers(), c.docs) << c.text;
        EXPECT_EQ(Child<QLabel>(Page(), "FoundLabel")->text(), QString::fromUtf8(c.found)) << c.text;
        EXPECT_EQ(Page().FoundReceipts(), c.docs.size()) << c.text;
        // The receipt with the number stands out; the first receipt is shown as it is stored.
        const bool byNumber = c.docs.first() == QString::fromUtf8(c.text);
        EXPECT_EQ(
            ViewModel<TPagedTableModel>(Page(), "ReceiptList")->index(0, 0).data(Qt::FontRole).value<QFont>().bold(),
            byNumber)
            << c.text;
        for (const auto& [doc, text] : receipts) {
            if (QString::number(doc) == c.docs.first()) {
                EXPECT_EQ(Child<QPlainTextEdit>(Page(), "ReceiptText")->toPlainText(), text.join(u'\n')) << c.text;
            }
        }
    }
    EXPECT_EQ(TakeShown(), QStringList());
    // The printed receipt keeps its blanks: the centred title and the amount's column.
    Child<QLineEdit>(Page(), "FindEdit")->setText(QStringLiteral("84"));
    Child<QPushButton>(Page(), "FindButton")->click();
    const QPlainTextEdit* shown = Child<QPlainTextEdit>(Page(), "ReceiptText");
    EXPECT_EQ(shown->document()->firstBlock().text(), QStringLiteral("          ЧЕК № 84"));
    // Every character the register prints takes one width, whatever the font is named or flagged:
    // fontconfig leaves some truly fixed fonts (Noto Sans Mono) without the fixed-pitch mark.
    const QFontMetrics metrics(shown->font());
    const int blank = metrics.horizontalAdvance(u' ');
    for (const QChar c : QStringLiteral("0iWmШы.*")) {
        EXPECT_EQ(metrics.horizontalAdvance(c), blank) << QString(c).toStdString();
    }
    Form->resize(1366, 768);
    Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
    screenshots::Save(Form.get(), QStringLiteral("receipts-number-search"), 1366, 768);
}

TEST_F(ReceiptsTest, LargeTablesOpenWithoutBeingReadWhole) {
    constexpr int Rows = 5000;
    {
        // The database is made by the first start.
        OpenForm();
        FTesters.clear();
        Form.reset();
    }
    StoreMany(QStringLiteral("JOURNAL"), Rows);
    StoreMany(QStringLiteral("JOURNALTEXT"), Rows);
    OpenForm();
    const struct {
        TPagedTable* table;
        TDBGrid* grid;
        TDBNavigator* navigator;
    } views[] = {
        {Form->Db().Journal(), Child<TDBGrid>(Child<TJournalPage>(*Form, "JournalTabSheet"), "DBGridEh2"),
         Child<TDBNavigator>(Child<TJournalPage>(*Form, "JournalTabSheet"), "JournalNavigator")},
        {Form->Db().ReceiptLines(), Child<TDBGrid>(Page(), "DBGridEh1"),
         Child<TDBNavigator>(Page(), "TextJournalNavigator")},
    };
    // The stored lines' own tab, where the navigator moves through them.
    Child<QTabWidget>(Page(), "Views")->setCurrentIndex(1);
    for (const auto& v : views) {
        const std::string name = v.table->TableName().toStdString();
        // Start-up read the first blocks of each table, what the grid asked for to fill itself.
        EXPECT_LE(v.table->RowsRead(), 3 * v.table->BlockSize()) << name;
        EXPECT_EQ(v.grid->model()->rowCount(), v.table->RowsRead()) << name;
        // The last row is the table's last, not the last one read.
        v.grid->SetCurrentRow(0);
        ASSERT_TRUE(v.navigator->Button(TDBNavigator::nbLast)->isEnabled()) << name;
        v.navigator->BtnClick(TDBNavigator::nbLast);
        // The last rows show at once, read by the order turned round; the rows before them are
        // counted at the event loop's next turn and put in between.
        const int text = v.table->FieldIndex(QStringLiteral("TRANSSTRING"));
        auto* paged = qobject_cast<TPagedTableModel*>(v.grid->model());
        ASSERT_NE(paged, nullptr);
        EXPECT_TRUE(paged->CountPending()) << name;
        EXPECT_EQ(v.grid->model()->index(v.grid->CurrentRow(), text).data().toString(),
                  QStringLiteral("строка %1").arg(Rows - 1))
            << name;
        EXPECT_LE(v.table->RowsRead(), 4 * v.table->BlockSize()) << name;
        QCoreApplication::processEvents();
        EXPECT_FALSE(paged->CountPending()) << name;
        EXPECT_EQ(v.grid->CurrentRow(), Rows - 1) << name;
        EXPECT_EQ(
            v.grid->model()->index(Rows - 1, v.table->FieldIndex(QStringLiteral("TRANSSTRING"))).data().toString(),
            QStringLiteral("строка %1").arg(Rows - 1))
            << name;
        EXPECT_FALSE(v.navigator->Button(TDBNavigator::nbLast)->isEnabled()) << name;
        // Going through every row keeps only the blocks read last in memory.
        v.table->SetMaxBlocks(4);
        for (int r = 0; r < Rows; r += 97)
            EXPECT_FALSE(v.grid->model()->index(r, 0).data().toString().isEmpty()) << name << " row " << r;
        EXPECT_LE(v.table->RowsInMemory(), 4 * v.table->BlockSize()) << name;
        // Read again by someone else (the sales page refreshes the journal), the grid follows. (Qt's
        // model tester fetches more rows from its reset handler before it marks the reset done,
        // which it then reports as a fault of the model; it is left out here.)
        FTesters.clear();
        v.table->Refresh();
        EXPECT_EQ(v.grid->model()->rowCount(), v.table->KnownRows()) << name;
        EXPECT_LT(v.grid->model()->rowCount(), Rows) << name;
    }
}

TEST_F(ReceiptsTest, TheLastRowsShowFirstAndTakeTheirPlacesOnceCounted) {
    OpenForm();
    StoreMany(QStringLiteral("JOURNAL"), 1000);
    const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
    // Rows of the select, rows the grid had read before going to the last one.
    const struct {
        int rows;
        int readBefore;
    } cases[] = {
        {40, 0},     // fewer than a block: all known at once
        {100, 100},  // the first block is all of them
        {150, 100},  // the last rows read again overlap the first block
        {250, 200},  // they follow the rows read
        {1000, 100}, // far apart
        {1000, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.readBefore << " read");
        TPagedTable view(db.get(), QStringLiteral("JOURNAL"), {QStringLiteral("ID")});
        TPagedSelect select;
        select.From = QStringLiteral("JOURNAL");
        select.Where = QStringLiteral("ID <= ?");
        select.Values = {c.rows};
        select.Order = {QStringLiteral("ID")};
        view.SetSelect(select);
        view.Open();
        TPagedTableModel model;
        model.SetTable(&view);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        while (model.rowCount() < c.readBefore && model.canFetchMore(QModelIndex()))
            model.fetchMore(QModelIndex());
        const int text = view.FieldIndex(QStringLiteral("TRANSSTRING"));
        const bool allRead = view.AtEnd();
        const int last = model.GoLast();
        EXPECT_EQ(model.index(last, text).data().toString(), QStringLiteral("строка %1").arg(c.rows - 1));
        EXPECT_EQ(model.CountPending(), !allRead);
        QCoreApplication::processEvents();
        EXPECT_FALSE(model.CountPending());
        ASSERT_EQ(model.rowCount(), c.rows);
        EXPECT_FALSE(model.canFetchMore(QModelIndex()));
        for (int r = 0; r < c.rows; ++r)
            ASSERT_EQ(model.index(r, text).data().toString(), QStringLiteral("строка %1").arg(r)) << r;
    }
}

TEST_F(ReceiptsTest, JournalCellsAreStoredWhenEdited) {
    OpenForm();
    StoreMany(QStringLiteral("JOURNAL"), 3);
    Child<TJournalPage>(*Form, "JournalTabSheet")->RefreshTable();
    TPagedTableModel* m = ViewModel<TPagedTableModel>(Child<TJournalPage>(*Form, "JournalTabSheet"), "DBGridEh2");
    const int column = Form->Db().Journal()->FieldIndex(QStringLiteral("TRANSSTRING"));
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(column, Qt::Horizontal).toString(), QStringLiteral("TRANSSTRING"));
    ASSERT_TRUE(m->setData(m->index(1, column), QStringLiteral("0A0B")));
    const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
    QSqlQuery q(db->DBObject());
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT TRANSSTRING FROM JOURNAL ORDER BY ID")));
    QStringList stored;
    while (q.next())
        stored << q.value(0).toString();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("строка 0"), QStringLiteral("0A0B"), QStringLiteral("строка 2")}));
    EXPECT_EQ(m->index(1, column).data().toString(), QStringLiteral("0A0B"));
}
