// The bottom bar of the "Товары" page against the register simulator on loopback, and the
// article files through the file dialogs' seams.
#include "ArticlesFixture.h"

#include "ArtResultTable.h"
#include "ChangesPreviewDialog.h"
#include "DBGrid.h"
#include "DataSetModel.h"
#include "Dialogs.h"
#include "EcrErrors.h"
#include "LoopbackPort.h"
#include "OperationRunner.h"
#include "RegisterSimulator.h"
#include "ServiceInsides.h"
#include "SimPacket.h"
#include "TMyTable.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <functional>

namespace {

// The notice shown after a register operation or file exchange that ends without error.
const QString Done = QStringLiteral("Операция завершена.");

// Adds two helpers over the register simulator FSim and one over the fixture's data folder.
class ArticlesExchangeTest : public ArticlesWithRegisterTest {
protected:
    // Each code gets the simulator's sample article, placed into its state inside WithState.
    void PutInRegister(std::initializer_list<uint32_t> Codes) {
        FSim.WithState([&](regsim::TSimState& s) {
            for (uint32_t c : Codes)
                s.Articles.Articles.insert(c, regsim::TSimArticle::Sample(c));
        });
    }
    // The simulator's article codes, copied out inside WithState; tests compare them in ascending
    // order.
    QList<uint32_t> RegisterCodes() {
        QList<uint32_t> codes;
        FSim.WithState([&](regsim::TSimState& s) { codes = s.Articles.Articles.keys(); });
        return codes;
    }
    QString FilePath(const QString& Name) const { return FData.filePath(Name); }
};

} // namespace

TEST_F(ArticlesExchangeTest, ReadingWithTheButtonFillsTheGrid) {
    PutInRegister({3, 1, 250});
    QStringList behindTheBox;
    // The hook runs when a message box is answered, so the grid is read while the notice is up,
    // not after it closes.
    TDialogs::SetOnAnswered([&](const QString&) { behindTheBox = GridColumn("CODE"); });
    Child<QPushButton>(Page(), "Button2")->click();
    TDialogs::SetOnAnswered(nullptr);
    EXPECT_EQ(TakeShown(), QStringList{Done});
    // Filled already when the notice appears.
    EXPECT_EQ(behindTheBox, (QStringList{"1", "3", "250"}));
    EXPECT_EQ(GridColumn("CODE"), (QStringList{"1", "3", "250"}));
    EXPECT_EQ(GridColumn("NAME"), (QStringList{"Товар 1", "Товар 3", "Товар 250"}));
    EXPECT_EQ(GridColumn("BARCODE"), (QStringList{"4820000000001", "4820000000003", "4820000000250"}));
    // The read closes its connection to the register when it ends.
    EXPECT_FALSE(Form->Service()->Connected());
}

TEST_F(ArticlesExchangeTest, NothingChangesWhenTheRegisterDoesNotAnswer) {
    AddArticle({5, QStringLiteral("Свой"), 5});
    Page().RefreshArtTable();
    // Nothing listens on this loopback port, so every connection attempt is refused at once
    // instead of waiting.
    const uint16_t closed = testports::ClosedLoopbackPort();
    Child<QLineEdit>(*Form, "PortEdit")->setText(QString::number(closed));
    // A refusal is told at once: with waits this long, a button that waited them out would
    // outlast the test's time limit.
    TServiceInsides::Ecr(*Form->Service()).SetWaitTimeout(60000);
    const QString refused =
        QStringLiteral("ЭККА не отвечает на 127.0.0.1:%1. Проверьте адрес, порт и что ЭККА включён.").arg(closed);
    // Starts true and is and-ed on every status callback, so a single callback without the busy
    // cursor leaves it false.
    std::atomic<bool> busy = true;
    Form->Service()->SetStatusProc([&](const QString&, int32_t) {
        // The window shows it is waiting for the register; the cursor is not changed while an
        // operation runs, so it can be looked at from the operation's thread.
        busy =
            busy && QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
    });
    const struct {
        QPushButton* button;
        QStringList shown;
    } cases[] = {
        {Child<QPushButton>(Page(), "Button2"), {refused}},
        {Child<QPushButton>(Page(), "Button1"), {refused}},
        {Child<QPushButton>(Page(), "Button3"),
         {QStringLiteral("Удалить все товары в ЭККА? Это действие нельзя отменить."), refused}},
        {Child<QPushButton>(*Form, "Button8"), {refused}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        // Answers yes to the delete question so that Button3 gets as far as connecting; the other
        // buttons ask nothing and leave this answer unused.
        TDialogs::SetNextAnswer(true);
        c.button->click();
        EXPECT_EQ(TakeShown(), c.shown);
        // Even a refused connection is reported with the timeout code.
        EXPECT_EQ(Form->Service()->LastError(), ecrerr::erConnectTimeout) << "the result code stays a timeout";
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy cursor goes with the wait";
    }
    EXPECT_TRUE(busy);
    // None of the failed operations touched the local table: code 5 is still its only row.
    EXPECT_EQ(GridColumn("CODE"), QStringList{"5"});
    EXPECT_TRUE(Child<QWidget>(Page(), "ArtErrPanel")->isHidden());
}

TEST_F(ArticlesExchangeTest, WriteListsTheRefusedArticlesInTheErrorPanel) {
    AddArticle({1, QStringLiteral("Хлеб"), 10});
    // The simulator refuses this code, which gives a write where some articles fail.
    AddArticle({200000, QStringLiteral("Слишком большой код"), 20});
    AddArticle({3, QStringLiteral("Соль"), 30});
    Page().RefreshArtTable();
    // What the list of refusals holds when the summary appears.
    qsizetype listedBehindTheBox = -1;
    // Records the error panel's row count when the summary box is answered: 0 while the panel is
    // hidden, otherwise the rows of its result table.
    TDialogs::SetOnAnswered([&](const QString&) {
        listedBehindTheBox = Child<QWidget>(Page(), "ArtErrPanel")->isHidden()
                                 ? 0
                                 : ViewModel<TArtResultTable>(Page(), "DBGridEh3")->Rows().size();
    });
    Child<QPushButton>(Page(), "Button1")->click();
    EXPECT_FALSE(Child<QWidget>(Page(), "ArtErrPanel")->isHidden());
    const QList<TArtResultRow>& rows = ViewModel<TArtResultTable>(Page(), "DBGridEh3")->Rows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Code, 200000);
    EXPECT_NE(rows[0].Result, 0);
    EXPECT_FALSE(rows[0].Errtext.isEmpty());
    // The refused code does not reach the register; codes 1 and 3 are written.
    EXPECT_EQ(RegisterCodes(), (QList<uint32_t>{1, 3}));
    EXPECT_EQ(listedBehindTheBox, 1);
    // A summary with refusals comes with a warning icon; the clean write below comes with the
    // information icon.
    EXPECT_EQ(TDialogs::AnsweredIcons(), QList<QMessageBox::Icon>{QMessageBox::Warning});
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Записано: 2, не принято: 1")});

    // A write where every article succeeds: the summary as a notice, and the panel goes.
    Exec(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 200000"));
    Child<QPushButton>(Page(), "Button1")->click();
    TDialogs::SetOnAnswered(nullptr);
    EXPECT_EQ(TDialogs::AnsweredIcons(), QList<QMessageBox::Icon>{QMessageBox::Information});
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Записано: 2, не принято: 0")});
    EXPECT_TRUE(Child<QWidget>(Page(), "ArtErrPanel")->isHidden());
}

TEST_F(ArticlesExchangeTest, WriteNamesTheRepeatedCodesAndWhichRowWasWritten) {
    // The table holds rows of two registers; code 1 appears in both.
    TTestArticle first{1, QStringLiteral("Хлеб"), 10};
    first.Serial = QStringLiteral("A");
    TTestArticle salt{3, QStringLiteral("Соль"), 30};
    salt.Serial = QStringLiteral("A");
    TTestArticle second{1, QStringLiteral("Хлеб ржаной"), 12};
    second.Serial = QStringLiteral("B");
    // Rows are added in this order, so code 1 is table rows 1 and 3, and the later one, row 3, is
    // the one written.
    for (const TTestArticle& a : {first, salt, second})
        AddArticle(a);
    Page().RefreshArtTable();
    Child<QPushButton>(Page(), "Button1")->click();
    EXPECT_EQ(TakeShown(), (QStringList{QStringLiteral("Коды, которые повторяются в таблице (в ЭККА записана одна "
                                                       "строка каждого):\nКод 1: строки 1, 3; записана строка 3 "
                                                       "(Хлеб ржаной)"),
                                        QStringLiteral("Записано: 2, не принято: 0")}));
    EXPECT_EQ(RegisterCodes(), (QList<uint32_t>{1, 3}));
    // The summary is also put in the status bar's first panel.
    EXPECT_EQ(Child<QLabel>(*Form, "StatusPanel0")->text(), QStringLiteral("Записано: 2, не принято: 0"));
}

TEST_F(ArticlesExchangeTest, AWriteToARegisterThatFallsSilentEndsWithOneMessage) {
    for (int code : {1, 2, 3})
        AddArticle({code, QStringLiteral("Товар"), 10});
    Page().RefreshArtTable();
    // A 300 ms wait keeps the silent answers from making the test slow.
    TServiceInsides::Ecr(*Form->Service()).SetWaitTimeout(300);
    // Both faults match article command 107 with the "P\t" argument: the first fault applies once,
    // then Silence applies to every later one (-1).
    FSim.AddFault(regsim::TSimFault().ForCommand(107, "P\t").Times(1));
    FSim.AddFault(regsim::TSimFault::Silence().ForCommand(107, "P\t").Times(-1));
    TDialogs::ClearAnswered();
    Child<QPushButton>(Page(), "Button1")->click();
    // Code 1 is written, code 2 fails with a read timeout, and the write stops there: 1 written, 0
    // refused, 2 of 3 not written or without answer, followed by the runner's repeat note, all in
    // one message.
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Ошибка записи кода 2: Таймаут при чтении блока ЭККА. Запись "
                                                      "артикулов остановлена: записано 1, не принято 0, не записано "
                                                      "или без ответа 2 из 3.\n\n") +
                                       TOperationRunner::RepeatNote});
    // The register refused nothing: the error panel stays for its refusals.
    EXPECT_TRUE(Child<QWidget>(Page(), "ArtErrPanel")->isHidden());
    EXPECT_EQ(RegisterCodes(), QList<uint32_t>{1});
}

TEST_F(ArticlesExchangeTest, DeletingInTheRegisterAsksFirstAndLeavesTheTableAlone) {
    const QString question = QStringLiteral("Удалить все товары в ЭККА? Это действие нельзя отменить.");
    PutInRegister({1, 2});
    AddArticle({1, QStringLiteral("Хлеб"), 10});
    Page().RefreshArtTable();
    // Unattended, the question is answered No, as its default button would be.
    Child<QPushButton>(Page(), "Button3")->click();
    // The question is shown but answered No: the register keeps both codes.
    EXPECT_EQ(TakeShown(), QStringList{question});
    EXPECT_EQ(RegisterCodes(), (QList<uint32_t>{1, 2}));

    TDialogs::SetNextAnswer(true);
    Child<QPushButton>(Page(), "Button3")->click();
    EXPECT_EQ(TakeShown(), (QStringList{question, Done}));
    EXPECT_TRUE(RegisterCodes().isEmpty());
    // The delete only empties the register; the local table keeps its row.
    EXPECT_EQ(GridColumn("CODE"), QStringList{"1"});
    EXPECT_FALSE(Form->Service()->Connected());
}

TEST_F(ArticlesExchangeTest, ClearingTheTableAsksFirst) {
    AddArticle({1, QStringLiteral("Хлеб"), 10});
    AddArticle({2, QStringLiteral("Соль"), 20, QStringLiteral("ДРУГОЙ0001")});
    Page().RefreshArtTable();
    // No keeps both the grid rows and the database rows.
    TDialogs::SetNextAnswer(false);
    Child<QPushButton>(Page(), "SpeedButton1")->click();
    EXPECT_EQ(TakeShown(), QStringList{"Очистить таблицу товаров в базе данных?"});
    EXPECT_EQ(GridColumn("CODE"), (QStringList{"1", "2"}));
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), QStringList{"2"});

    TDialogs::SetNextAnswer(true);
    Child<QPushButton>(Page(), "SpeedButton1")->click();
    EXPECT_EQ(TakeShown(), QStringList{"Очистить таблицу товаров в базе данных?"});
    // After Yes, both the model and the ARTICLES table are empty.
    EXPECT_EQ(ArtModel()->rowCount(), 0);
    EXPECT_EQ(Column(QStringLiteral("SELECT COUNT(*) FROM ARTICLES")), QStringList{"0"});
}

TEST_F(ArticlesExchangeTest, FilesRoundTripAndAnImportIsOrderedByCode) {
    const struct {
        const char* kind;
        const char* save;
        const char* load;
        const char* filter;
    } kinds[] = {{"csv", "Button10", "Button11", "Файлы CSV (*.csv)"},
                 {"xml", "Button12", "Button14", "Файлы XML (*.xml)"}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        Exec(QStringLiteral("DELETE FROM ARTICLES"));
        // Codes are added out of order (4, 1, 3) with prices 10 − code, so code 4 is the cheapest
        // and sorting by price puts the rows out of code order.
        for (int code : {4, 1, 3})
            AddArticle({code,
                        QStringLiteral("Товар %1").arg(code),
                        10.0 - code,
                        QStringLiteral("ТЗ00000001"),
                        {QStringLiteral("48200000000%1").arg(code)}});
        Page().RefreshArtTable();
        const QString base = FilePath(QStringLiteral("articles"));
        const QString file = base + QLatin1Char('.') + QString::fromLatin1(k.kind);

        // Saved without an extension: the kind's own is added.
        TDialogs::SetNextFileName(base);
        Child<QPushButton>(Page(), k.save)->click();
        EXPECT_EQ(TakeShown(), QStringList{Done});
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(TDialogs::LastFileFilter(), QString::fromUtf8(k.filter));
        // The next dialog starts in the folder just used, proposing a dated name.
        TDialogs::SetNextFileName(QString());
        Child<QPushButton>(Page(), k.save)->click();
        // The proposed name is "Товары", today's ISO date and the kind's extension, in the folder
        // of the file saved just before.
        EXPECT_EQ(TDialogs::LastFileStartPath(),
                  QFileInfo(file).absoluteDir().filePath(
                      QStringLiteral("Товары %1.%2")
                          .arg(QDate::currentDate().toString(Qt::ISODate), QString::fromLatin1(k.kind))));
        // An empty name from the dialog stands for a cancel: nothing is written and nothing is
        // shown.
        EXPECT_TRUE(TakeShown().isEmpty());
        const qint64 size = QFileInfo(file).size();

        // Saving over it asks; No leaves the file as it was and shows nothing more.
        Exec(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 4"));
        TDialogs::SetNextFileName(file);
        TDialogs::SetNextAnswer(false);
        Child<QPushButton>(Page(), k.save)->click();
        const QStringList shown = TakeShown();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("Заменить"))) << shown[0].toStdString();
        EXPECT_EQ(QFileInfo(file).size(), size);

        // A cancelled dialog does nothing.
        Child<QPushButton>(Page(), k.load)->click();
        EXPECT_TRUE(TakeShown().isEmpty());

        // Sorted by price descending, then imported: the grid is ordered by code.
        Exec(QStringLiteral("DELETE FROM ARTICLES"));
        Page().RefreshArtTable();
        // Clicking the price header sorts the grid by price before the import; the import must put
        // it back in code order.
        emit ArtGrid()->horizontalHeader()->sectionClicked(ArtModel()->ColumnOfField("PRICE"));
        TDialogs::SetNextFileName(file);
        Child<QPushButton>(Page(), k.load)->click();
        EXPECT_EQ(TakeShown(), QStringList{Done});
        EXPECT_EQ(GridColumn("CODE"), (QStringList{"1", "3", "4"}));
        EXPECT_EQ(GridColumn("BARCODE"), (QStringList{"482000000001", "482000000003", "482000000004"}));
        // The import resets the table's query to plain code order, dropping the price sort.
        EXPECT_EQ(Form->Db().Articles()->SelectSQL().join(' '), QStringLiteral("SELECT * FROM ARTICLES ORDER BY CODE"));
    }
}

TEST_F(ArticlesExchangeTest, ExportThatCannotBeWrittenShowsTheErrorAndLeavesNoFile) {
    AddArticle({1, QStringLiteral("Хлеб"), 10});
    Page().RefreshArtTable();
    // The folder does not exist, so the export cannot create the file.
    const QString target = FilePath(QStringLiteral("no-such-folder/articles.csv"));
    TDialogs::SetNextFileName(target);
    Child<QPushButton>(Page(), "Button10")->click();
    const QStringList shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_NE(shown[0], Done);
    // The error names the file it could not write.
    EXPECT_TRUE(shown[0].contains(QStringLiteral("articles.csv"))) << shown[0].toStdString();
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(ArticlesExchangeTest, ErrorsShowAnErrorIconAndNoticesTheInformationIcon) {
    const QString missing = FilePath(QStringLiteral("нет такого.csv"));
    const struct {
        const char* what;
        std::function<void()> act;
        QMessageBox::Icon icon;
    } cases[] = {
        {"reading done",
         [&] {
             PutInRegister({1});
             Child<QPushButton>(Page(), "Button2")->click();
         },
         QMessageBox::Information},
        {"nothing to print",
         [&] {
             // With the table empty, printing has nothing to print and warns.
             Exec(QStringLiteral("DELETE FROM ARTICLES"));
             Page().RefreshArtTable();
             Child<QPushButton>(Page(), "Button13")->click();
         },
         QMessageBox::Warning},
        {"missing file",
         [&] {
             // The file does not exist, so loading it fails with the error icon.
             TDialogs::SetNextFileName(missing);
             Child<QPushButton>(Page(), "Button11")->click();
         },
         QMessageBox::Critical},
        {"register not answering",
         [&] {
             Child<QLineEdit>(*Form, "PortEdit")->setText(QString::number(testports::ClosedLoopbackPort()));
             Child<QPushButton>(Page(), "Button2")->click();
         },
         QMessageBox::Critical},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDialogs::ClearAnswered();
        c.act();
        // Only the first icon is checked: the one from the case's own action.
        const QList<QMessageBox::Icon> icons = TDialogs::AnsweredIcons();
        ASSERT_FALSE(icons.isEmpty());
        EXPECT_EQ(icons.first(), c.icon) << TDialogs::AnsweredTexts().join(" | ").toStdString();
    }
}

TEST_F(ArticlesExchangeTest, EnterChecksTheAddressCountsEndTheExchangesAndTheFindBoxFinds) {
    // Enter in the address field runs the connection check.
    QTest::keyClick(Child<QLineEdit>(*Form, "IPEdit"), Qt::Key_Return);
    EXPECT_FALSE(Child<QLabel>(*Form, "Label7")->text().isEmpty());
    // Label7 shows the serial found by the check, the same value the form keeps as CheckedSerial.
    EXPECT_EQ(Form->CheckedSerial(), Child<QLabel>(*Form, "Label7")->text());

    PutInRegister({1, 2, 3});
    Child<QPushButton>(Page(), "Button2")->click();
    EXPECT_EQ(Child<QLabel>(*Form, "StatusPanel0")->text(), QStringLiteral("Прочитано: 3"));
    // Code 200000 is refused by the register, so the write's counts are 3 written and 1 refused.
    AddArticle({200000, QStringLiteral("Слишком большой код"), 20});
    Page().RefreshArtTable();
    Child<QPushButton>(Page(), "Button1")->click();
    EXPECT_EQ(Child<QLabel>(*Form, "StatusPanel0")->text(), QStringLiteral("Записано: 3, не принято: 1"));
    // Drops the messages of the exchanges above so the find check sees only its own.
    TakeShown();

    QLineEdit* find = Page().findChild<QLineEdit*>(QStringLiteral("FindEdit"));
    ASSERT_NE(find, nullptr);
    find->setText(QStringLiteral("большой"));
    QTest::keyClick(find, Qt::Key_Return);
    // The found row becomes the grid's current row; its first column holds code 200000.
    EXPECT_EQ(ArtModel()->index(ArtGrid()->CurrentRow(), 0).data().toString(), QStringLiteral("200000"));
    find->setText(QStringLiteral("нет такого"));
    QTest::keyClick(find, Qt::Key_Return);
    // Text matching no row gives a notice quoting the text searched for.
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Текст \"нет такого\" не найден.")});
}

TEST_F(ArticlesExchangeTest, ChangedRowsAreMarkedAReadAsksFirstAndOnlyTheChangesAreWritten) {
    PutInRegister({1, 2, 3, 4});
    Child<QPushButton>(Page(), "Button2")->click();
    // Right after a read the table equals the register, so the read has no unsent changes to ask
    // about.
    EXPECT_EQ(TakeShown(), QStringList{Done}) << "nothing unsent: the read asks nothing";
    // One change of each kind: code 2 changed, code 3 deleted, code 9 new.
    Exec(QStringLiteral("UPDATE ARTICLES SET PRICE = 77 WHERE CODE = 2"));
    Exec(QStringLiteral("DELETE FROM ARTICLES WHERE CODE = 3"));
    AddArticle({9, QStringLiteral("Новый"), 5});
    Page().RefreshArtTable();
    // Lets queued events run so the comparison results reach the grid and the label.
    QCoreApplication::processEvents();

    // Each row's tint and tip from its state; the status bar counts them, the deleted one too.
    const QStringList codes = GridColumn("CODE");
    // Looks up a row by its code in the grid's code column and reads the given role of that row's
    // column 1.
    const auto role = [&](const char* Code, int Role) {
        return ArtModel()->index(static_cast<int>(codes.indexOf(QLatin1String(Code))), 1).data(Role);
    };
    EXPECT_FALSE(role("1", Qt::BackgroundRole).isValid());
    EXPECT_TRUE(role("2", Qt::BackgroundRole).isValid());
    EXPECT_EQ(role("2", Qt::ToolTipRole).toString(), QStringLiteral("Изменено: Цена"));
    EXPECT_TRUE(role("9", Qt::BackgroundRole).isValid());
    // New and changed rows get different tints.
    EXPECT_NE(role("2", Qt::BackgroundRole), role("9", Qt::BackgroundRole));
    EXPECT_FALSE(codes.contains(QStringLiteral("3"))) << "a deleted row leaves the grid";
    const QString counts = Child<QLabel>(*Form, "ArticleChangesLabel")->text();
    for (const char* part : {"новых 1", "изменённых 1", "удалённых 1"})
        EXPECT_TRUE(counts.contains(QString::fromUtf8(part))) << counts.toStdString();

    // A read over the changes asks first; "No" keeps them.
    TDialogs::SetNextAnswer(false);
    Child<QPushButton>(Page(), "Button2")->click();
    EXPECT_EQ(TakeShown(),
              QStringList{QStringLiteral("Есть 3 неотправленных изменения. Прочитать товары из ЭККА и заменить их?")});
    EXPECT_EQ(Column(QStringLiteral("SELECT PRICE FROM ARTICLES WHERE CODE = 2")), QStringList{"77"});
    // Nothing was read, and the status bar does not say "Прочитано: 0".
    EXPECT_FALSE(Child<QLabel>(*Form, "StatusPanel0")->text().startsWith(QStringLiteral("Прочитано")))
        << Child<QLabel>(*Form, "StatusPanel0")->text().toStdString();

    // The preview shows the counts; then the register gets the changes and nothing else.
    QString previewCounts;
    // Every page dialog is accepted; the preview's counts are kept for the check after the click.
    Form->PageDialogs().Run = [&](QDialog& Dialog) {
        if (qobject_cast<TChangesPreviewDialog*>(&Dialog))
            previewCounts = Child<QLabel>(Dialog, "PreviewCounts")->text();
        return true;
    };
    FSim.ClearLog();
    Child<QPushButton>(Page(), "WriteChangedButton")->click();
    EXPECT_TRUE(previewCounts.startsWith(QStringLiteral("Добавить: 1, изменить: 1, удалить в ЭККА: 1")))
        << previewCounts.toStdString();
    EXPECT_EQ(TakeShown(), QStringList{QStringLiteral("Записано: 2, удалено: 1, не принято: 0")});
    EXPECT_EQ(RegisterCodes(), (QList<uint32_t>{1, 2, 4, 9}));
    int articleCommands = 0;
    // Counts the requests that, after the simulator's header, start with article command 107:
    // three, one per change (add 9, change 2, delete 3), with the unchanged codes 1 and 4 not
    // sent.
    for (const QByteArray& raw : FSim.Requests())
        articleCommands += raw.mid(regsim::SimHeaderSize).startsWith("107\t") ? 1 : 0;
    EXPECT_EQ(articleCommands, 3);
    EXPECT_EQ(Child<QLabel>(*Form, "ArticleChangesLabel")->text(), QStringLiteral("Не отправлено в ЭККА: нет"));
    // After the write the table matches the register again, so row 2 loses its tint.
    EXPECT_FALSE(role("2", Qt::BackgroundRole).isValid());
}

// A cell edited in the grid is compared alone, from the comparison before it: the tints, tips and
// counts are those a comparison of the whole table gives.
TEST_F(ArticlesExchangeTest, AnEditedCellIsComparedAloneWithTheStatesOfTheWholeTable) {
    PutInRegister({1, 2, 3, 4});
    Child<QPushButton>(Page(), "Button2")->click();
    TakeShown();
    QCoreApplication::processEvents();
    // The comparison basis from the read; later checks require this same object, which shows that
    // the edits are compared without a new comparison of the whole table.
    const TComparisonBasis* basis = Page().Changes().Basis.get();
    ASSERT_NE(basis, nullptr);
    TDataSetModel* m = ArtModel();
    // The row of code 2, which each edit below changes in turn.
    const int row = static_cast<int>(GridColumn(QStringLiteral("CODE")).indexOf(QStringLiteral("2")));
    ASSERT_GE(row, 0);
    const struct {
        const char* field;
        const char* typed;
        const char* tip; // of the edited row
        const char* counts;
    } edits[] = {
        {"PRICE", "77", "Изменено: Цена", "новых 0 изменённых 1 удалённых 0"},
        {"NAME", "Сыр", "Изменено: Наименование, Цена", "новых 0 изменённых 1 удалённых 0"},
        {"CODE", "90", "Новый: в ЭККА ещё нет", "новых 1 изменённых 0 удалённых 1"},
    };
    for (const auto& e : edits) {
        SCOPED_TRACE(e.field);
        const int column = m->ColumnOfField(QString::fromLatin1(e.field));
        // The value is typed into the model's cell and Post saves it; each edit must be accepted.
        ASSERT_TRUE(m->setData(m->index(row, column), QString::fromUtf8(e.typed)));
        ASSERT_TRUE(m->Post());
        QCoreApplication::processEvents();
        EXPECT_EQ(Page().Changes().Basis.get(), basis) << "compared alone";
        EXPECT_EQ(m->index(row, 1).data(Qt::ToolTipRole).toString(), QString::fromUtf8(e.tip));
        EXPECT_TRUE(m->index(row, 1).data(Qt::BackgroundRole).isValid());
        QString counts = Child<QLabel>(*Form, "ArticleChangesLabel")->text();
        // Removes HTML tags and &nbsp; from the label, leaving plain text whose ending is compared
        // with the expected counts.
        counts.remove(QRegularExpression(QStringLiteral("<[^>]*>"))).replace(QStringLiteral("&nbsp;"), QString());
        EXPECT_TRUE(counts.simplified().endsWith(QString::fromUtf8(e.counts))) << counts.toStdString();
        // ArticleChanges compares the whole table anew; the states, field lists and counts kept
        // after one edited cell must equal it.
        const TArticleChanges whole = Form->Service()->ArticleChanges();
        EXPECT_EQ(Page().Changes().RowStates, whole.RowStates);
        EXPECT_EQ(Page().Changes().RowFields, whole.RowFields);
        EXPECT_EQ(Page().Changes().Count(), whole.Count());
        EXPECT_TRUE(Page().Changes().SameAs(whole));
    }
}
