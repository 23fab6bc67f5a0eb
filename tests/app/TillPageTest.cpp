// The "Касса" page on a real embedded database holding what the simulated register's journal gave:
// payments by form, the exceptions list and its filters, the totals per kind and shift, the receipt
// of a row as printed, the journal's audit, days a download did not read whole, and the reports.
#include "TillPage.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "JournalDocument.h"
#include "MainDatabase.h"
#include "MainForm.h"
#include "RegisterSimulator.h"
#include "Report.h"
#include "Screenshot.h"
#include "ServiceInsides.h"
#include "SimJournal.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "TvRROInit.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace {

// Lets googletest print QString values as readable text in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << S.toStdString();
}

// The serial given to the simulator, and below it the one day that every document and the page's
// period use.
const QString Serial = QStringLiteral("ТВ00000038");
const QDate Day(2024, 3, 5);

// A document of the day at 11:Minute, of type 'F' unless given; type 'S' is used below for the one
// that shows as a return.
jw::TJournalDocument Doc(uint32_t Number, int Minute, char Type = 'F') {
    return jw::TJournalDocument(Number, QDateTime(Day, QTime(11, Minute)), Type, 4);
}

class TillPageTest : public TWindowFixture {
protected:
    // The order matters: the base fixture sets the data folder before the form opens its database
    // there, the simulator gets its serial and journal before it starts, the form is then pointed
    // at its port, and previews are collected in Previewed instead of shown.
    void SetUp() override {
        TWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        Form = std::make_unique<TMainForm>(QStringList{QStringLiteral("talvora-zevo")});
        ASSERT_TRUE(Form->Db().Connection()) << Form->Db().Error().toStdString();
        FSim.SetSerial(Serial);
        regsim::InstallJournal(FSim, FJournal);
        ASSERT_TRUE(FSim.Start());
        Form->UseDemoRegister(FSim.Port());
        TServiceInsides::Ecr(*Form->Service()).SetWaitTimeout(2000);
        Form->PageDialogs().Preview = [this](const TReport& r, QWidget*) { Previewed.push_back(r); };
        Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
        Page().SetPeriod(Day, Day);
    }
    // The form goes before the simulator it was connected to; the base fixture then restores the
    // data folder and the dialogs.
    void TearDown() override {
        Form.reset();
        FSim.Stop();
        TWindowFixture::TearDown();
    }
    TTillPage& Page() { return *Child<TTillPage>(*Form, "TillTabSheet"); }
    // The register's journal of the day, downloaded with its printed lines, document 3 missing.
    void Download() {
        using L = jw::TJournalDocument;
        // Document 3 is left out so that the audit finds a gap. Cash totals 3.00 from document 1
        // (2 × 1.50, the salt voided) plus 25.00 of document 2's 45.00 (50.00 less 10%), less 1.50
        // returned in document 4, giving 26.50, with 20.00 on card.
        L a = Doc(1, 0), b = Doc(2, 5), d = Doc(4, 15, 'S'), e = Doc(5, 20);
        a.Sale(L::Line(12, 2000, 150, "Хліб")).Sale(L::Line(13, 1000, 90, "Сіль"));
        a.Void(L::Line(13, 1000, 90, "Сіль")).Close();
        b.Sale(L::Line(20, 1000, 5000, "Кава")).Adjust({jw::akPercentDiscount, 1000}).TotalCheck();
        b.Payment(2000, 2, 0, jw::CardForm).Payment(2500, 1, 3000);
        d.Sale(L::Line(12, 1000, 150, "Хліб")).Close();
        e.Sale(L::Line(30, 1000, 700, "Чай")).Void(L::Line(30, 1000, 700, "Чай")).Close();
        for (const L& doc : {a, b, d, e})
            FJournal->Add(doc);
        FDocs = {a, b, d, e};
        TTvRROInit& service = *Form->Service();
        ASSERT_TRUE(service.Connect());
        ASSERT_TRUE(service.ReadJournalToDB(Day, Day, true));
        ASSERT_TRUE(service.ReadTextJournalToDB(Day, Day, true));
        service.Disconnect();
        // Clears the dialog texts the download produced, so that each test sees only its own.
        TDialogs::ClearAnswered();
    }
    // Reads one column of a named grid on the page as display text, from top to bottom.
    QStringList Rows(const char* Grid, int Column) {
        QAbstractItemModel* m = Child<QAbstractItemView>(Page(), Grid)->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, Column).data().toString();
        return out;
    }

    regsim::TRegisterSimulator FSim;
    std::shared_ptr<regsim::TSimJournal> FJournal = std::make_shared<regsim::TSimJournal>();
    std::unique_ptr<TMainForm> Form;
    QList<jw::TJournalDocument> FDocs;
    std::vector<TReport> Previewed;
};

} // namespace

TEST_F(TillPageTest, PaymentsExceptionsAndTheReceiptOfARow) {
    Download();
    Child<QPushButton>(Page(), "ShowButton")->click();
    EXPECT_EQ(TDialogs::AnsweredTexts(), QStringList());
    // Payments: a row per form of the shift, then the totals of each form.
    EXPECT_EQ(Rows("PaymentsGrid", 3), (QStringList{"ГОТІВКА", "КАРТКА", "ГОТІВКА", "КАРТКА", "ГОТІВКА", "КАРТКА"}));
    EXPECT_EQ(Rows("PaymentsGrid", 7), (QStringList{"26.50", "20.00", "26.50", "20.00", "26.50", "20.00"}));
    EXPECT_EQ(Rows("PaymentsGrid", 0).last(), "Итого:");

    Page().SetView(TTillPage::tvExceptions);
    // Voids come from documents 1 and 5, the discount from document 2, and the return from
    // document 4 of type 'S'.
    EXPECT_EQ(Rows("ExceptionsGrid", 4), (QStringList{"СТОРНО", "СКИДКА", "ВОЗВРАТ", "СТОРНО"}));
    EXPECT_EQ(Rows("ExceptionsGrid", 2), (QStringList{"1", "2", "4", "5"}));
    // The totals of each kind per shift, and of all the rows shown.
    EXPECT_EQ(Rows("TotalsGrid", 2), (QStringList{"2: 7.90", "2: 7.90"}));
    EXPECT_EQ(Rows("TotalsGrid", 4), (QStringList{"1: 1.50", "1: 1.50"}));

    // Each row opens its receipt as it was printed.
    TDBGrid* list = Child<TDBGrid>(Page(), "ExceptionsGrid");
    // Selecting a row must show exactly the printed lines of the document with that number, joined
    // by newlines.
    for (int row = 0; row < 4; ++row) {
        list->SetCurrentRow(row);
        const uint32_t doc = Rows("ExceptionsGrid", 2)[row].toUInt();
        const auto printed = std::find_if(FDocs.begin(), FDocs.end(),
                                          [&](const jw::TJournalDocument& d) { return d.Header().DocNumber == doc; });
        ASSERT_NE(printed, FDocs.end());
        EXPECT_EQ(Child<QPlainTextEdit>(Page(), "ReceiptText")->toPlainText(), printed->PrintedLines().join(u'\n'))
            << "row " << row;
    }

    // Filters: a kind, then an article by code and by name.
    QComboBox* kind = Child<QComboBox>(Page(), "KindFilter");
    kind->setCurrentIndex(kind->findText(QStringLiteral("СТОРНО")));
    EXPECT_EQ(Rows("ExceptionsGrid", 2), (QStringList{"1", "5"}));
    // Filtering by kind keeps the void totals and leaves column 5 empty.
    EXPECT_EQ(Rows("TotalsGrid", 2), (QStringList{"2: 7.90", "2: 7.90"}));
    EXPECT_EQ(Rows("TotalsGrid", 5), (QStringList{"", ""}));
    // The article filter matches the code 30, and matches the name regardless of case: "сіль"
    // finds "Сіль".
    Child<QLineEdit>(Page(), "ArticleFilter")->setText(QStringLiteral("30"));
    EXPECT_EQ(Rows("ExceptionsGrid", 6), QStringList{"Чай"});
    Child<QLineEdit>(Page(), "ArticleFilter")->setText(QStringLiteral("сіль"));
    EXPECT_EQ(Rows("ExceptionsGrid", 6), QStringList{"Сіль"});
    kind->setCurrentIndex(0);
    Child<QLineEdit>(Page(), "ArticleFilter")->clear();
    // With the kind back on its first entry and the article filter empty, all four exceptions show
    // again.
    EXPECT_EQ(Page().ShownExceptions().size(), 4u);
    screenshots::Save(Form.get(), QStringLiteral("till-exceptions"), 1366, 768);

    // The report of the rows shown.
    Child<QPushButton>(Page(), "ReportButton")->click();
    // Each report click adds one captured preview, whose title follows the current view.
    ASSERT_EQ(Previewed.size(), 1u);
    EXPECT_TRUE(Previewed[0].Title.startsWith(QStringLiteral("Исключения за "))) << Previewed[0].Title.toStdString();
    Page().SetView(TTillPage::tvPayments);
    Child<QPushButton>(Page(), "ReportButton")->click();
    ASSERT_EQ(Previewed.size(), 2u);
    EXPECT_TRUE(Previewed[1].Title.startsWith(QStringLiteral("Оплаты по формам за ")));
}

TEST_F(TillPageTest, TheAuditAndADayNotReadWhole) {
    Download();
    {
        TMyQuery q(Form->Db().Connection());
        // Marks as incomplete the day rows whose TEXTS is 0, so showing the period must warn about
        // that register and day.
        q.ExecuteSQL(QStringLiteral("UPDATE JOURNAL_DAYS SET COMPLETE = 0 WHERE TEXTS = 0"));
        q.Close();
    }
    Child<QPushButton>(Page(), "ShowButton")->click();
    QLabel* warning = Child<QLabel>(Page(), "IncompleteLabel");
    EXPECT_TRUE(warning->isVisibleTo(&Page()));
    EXPECT_TRUE(warning->text().startsWith(QStringLiteral("ЭККА ")));
    EXPECT_TRUE(warning->text().endsWith(QStringLiteral(", 05.03.2024: день загружен не полностью (до документа 5)")))
        << warning->text().toStdString();

    Child<QPushButton>(Page(), "AuditButton")->click();
    EXPECT_EQ(Page().View(), TTillPage::tvAudit);
    // The audit lists the gap where document 3 is missing and the incomplete day ending at
    // document 5, and sums both up in one dialog.
    EXPECT_EQ(Rows("AuditGrid", 1), (QStringList{"ПРОПУСК", "НЕПОЛНЫЙ ДЕНЬ"}));
    EXPECT_EQ(Rows("AuditGrid", 2), (QStringList{"3", "5"}));
    const QStringList shown = TDialogs::AnsweredTexts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Проверка журнала за "))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral("пропусков 1 (документов 1), неполных дней 1")))
        << shown[0].toStdString();
    screenshots::Save(Form.get(), QStringLiteral("till-audit"), 1366, 768);
}
