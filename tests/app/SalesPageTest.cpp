// The "Продажи" page on a real embedded database and the register simulator's journal on loopback:
// reading a day or a range, autonomous mode, the developer switch, the per-shift panel, removing a
// shift, sorting, the report, the chart and the command line's sales.
#include "SalesPage.h"
#include "AppError.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "DataFolder.h"
#include "DevMode.h"
#include "Dialogs.h"
#include "EDatabaseError.h"
#include "ExpectedSales.h"
#include "FormatSettings.h"
#include "JournalDocument.h"
#include "JournalGenerator.h"
#include "LoopbackPort.h"
#include "MainForm.h"
#include "MyConfigFile.h"
#include "ReceiptsPage.h"
#include "RegisterList.h"
#include "RegisterSimulator.h"
#include "ReportPreview.h"
#include "ReportSamples.h"
#include "SalesChart.h"
#include "SalesModels.h"
#include "Screenshot.h"
#include "ServiceInsides.h"
#include "SimJournal.h"
#include "SlotGuard.h"
#include "TMyDB.h"
#include "TMyQuery.h"
#include "Talvora25Ecr.h"
#include "TestDirs.h"
#include "TvRROInit.h"
#include "Win1251.h"
#include "WindowFixture.h"

#include "SalesTables.h"
#include <QAbstractItemModelTester>
#include <QChartView>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const QString Done = QStringLiteral("Операция завершена.");
const QString NoSales = QStringLiteral("На данную дату нет продаж.");
const QString Mismatch = QStringLiteral("В некоторых чеках обнаружено несовпадение сумм. Обратитесь к разработчику.");
const QString RegisterSerial = QStringLiteral("ТВ00000077");
const QDate Day(2024, 3, 5);

jw::TJournalDocument Doc(uint32_t number, uint32_t zNum, char type = 'F', const QDate& day = Day) {
    return jw::TJournalDocument(number, QDateTime(day, QTime(10, 0, 0)), type, zNum);
}

// Shifts 7 and 9 of a day: bread in both, returned in 9; milk only returned; salt sold and voided.
QList<jw::TJournalDocument> TwoShiftDay() {
    using L = jw::TJournalDocument;
    L a = Doc(1, 7), b = Doc(2, 7, 'S'), c = Doc(3, 7), d = Doc(4, 9), e = Doc(5, 9, 'S');
    a.Sale(L::Line(12, 2000, 300, "Хліб")).Sale(L::Line(5, 3000, 333, "Цукор")).Close();
    b.Sale(L::Line(30, 1000, 2500, "Молоко")).Close();
    c.Sale(L::Line(40, 1000, 100, "Сіль"))
        .Void(L::Line(40, 1000, 100, "Сіль"))
        .Sale(L::Line(5, 1000, 1, "Цукор"))
        .Close();
    d.Sale(L::Line(12, 1000, 300, "Хліб")).Close();
    e.Sale(L::Line(12, 1000, 300, "Хліб")).Close();
    return {a, b, c, d, e};
}

class SalesPageTest : public TWindowFixture {
protected:
    void SetUp() override {
        TWindowFixture::SetUp();
        if (HasFatalFailure())
            return;
        Form = std::make_unique<TMainForm>(QStringList{QStringLiteral("talvora-zevo")});
        ASSERT_TRUE(Form->Db().Connection()) << Form->Db().Error().toStdString();
        FSim.SetSerial(RegisterSerial);
        regsim::InstallJournal(FSim, FJournal);
        ASSERT_TRUE(FSim.Start());
        Form->UseDemoRegister(FSim.Port());
        TServiceInsides::Ecr(*Form->Service()).SetWaitTimeout(2000);
        Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
        Child<QDateEdit>(Page(), "SalesDatePicker")->setDate(Day);
        Form->PageDialogs().Preview = [this](const TReport& r, QWidget*) { Previewed.push_back(r); };
        FTester = std::make_unique<QAbstractItemModelTester>(ViewModel<TSalesTableModel>(Page(), "SalesDBGrid"),
                                                             QAbstractItemModelTester::FailureReportingMode::Fatal);
        TakeShown();
    }
    void TearDown() override {
        FTester.reset();
        Form.reset();
        FSim.Stop();
        TWindowFixture::TearDown();
    }

    TSalesPage& Page() { return *Child<TSalesPage>(*Form, "TabSheet2"); }
    void PutInRegister(const QList<jw::TJournalDocument>& Docs) {
        for (const auto& d : Docs)
            FJournal->Add(d);
    }
    void StoreInDatabase(const QList<jw::TJournalDocument>& Docs, const QString& Serial) {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        TMyQuery q(db.get());
        for (const auto& d : Docs)
            for (const jw::TJournalRow& r : d.Rows(Serial))
                q.ExecuteSQL(QStringLiteral("INSERT INTO JOURNAL (SERIAL, SDATE, RECNUM, TRANSSTRING, TRANSSQ, DOCNUM) "
                                            "VALUES (?, ?, ?, ?, ?, ?)"),
                             {r.Serial, r.SDate, r.RecNum, r.TransString, r.TransSq, r.DocNum});
        q.Close();
    }
    void Exec(const QString& Sql) {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        TMyQuery q(db.get());
        q.ExecuteSQL(Sql);
        q.Close();
    }
    QStringList StoredDocuments() {
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        TMyQuery q(db.get());
        q.ExecuteSQL(QStringLiteral("SELECT DISTINCT DOCNUM FROM JOURNAL ORDER BY DOCNUM"));
        QStringList docs;
        for (TDataSetBase* d = q.QueryObject(); !d->Eof(); d->Next())
            docs << d->Fields(0).AsString();
        q.Close();
        return docs;
    }
    QStringList TakeShown() {
        QStringList shown = TDialogs::AnsweredTexts();
        TDialogs::ClearAnswered();
        return shown;
    }
    QStringList Column(const char* Field) {
        TSalesTableModel* m = ViewModel<TSalesTableModel>(Page(), "SalesDBGrid");
        int c = 0;
        while (m->Columns()[c].Field != QLatin1String(Field))
            ++c;
        QStringList texts;
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, c).data().toString();
        return texts;
    }
    QStringList Footer() { return ViewModel<TSalesFooterModel>(Page(), "SalesFooter")->Texts(); }
    QStringList Panel() {
        QStringList rows;
        for (int r = 0; r < ViewModel<TZSumModel>(Page(), "DBGridEh4")->rowCount(); ++r)
            rows << QStringLiteral("%1 %2 %3")
                        .arg(ViewModel<TZSumModel>(Page(), "DBGridEh4")->index(r, 0).data().toString(),
                             ViewModel<TZSumModel>(Page(), "DBGridEh4")->index(r, 1).data().toString(),
                             ViewModel<TZSumModel>(Page(), "DBGridEh4")->index(r, 2).data().toString());
        return rows;
    }
    void Read() { Child<QPushButton>(Page(), "Button4")->click(); }
    // No title or typical value of the grids is cut, and without the per-shift panel the grid
    // needs no scrolling; Wide: the window gives the name more than its set width.
    void CheckNothingIsCut(bool Wide);

    regsim::TRegisterSimulator FSim;
    std::shared_ptr<regsim::TSimJournal> FJournal = std::make_shared<regsim::TSimJournal>();
    std::unique_ptr<TMainForm> Form;
    std::unique_ptr<QAbstractItemModelTester> FTester;
    std::vector<TReport> Previewed;
};

} // namespace

TEST_F(SalesPageTest, OneShiftShowsNoPanelAndNoShiftHeaders) {
    using L = jw::TJournalDocument;
    L a = Doc(1, 3), b = Doc(2, 3);
    a.Sale(L::Line(5, 3000, 333, "Цукор")).Sale(L::Line(6, 1000, 150, "Сода")).Close();
    b.Sale(L::Line(5, 1000, 333, "Цукор")).Close();
    PutInRegister({a, b});
    Read();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_EQ(Column("Code"), (QStringList{"5", "6"}));
    EXPECT_EQ(Column("Count"), (QStringList{"4.000", "1.000"}));
    EXPECT_EQ(Column("Price"), (QStringList{"3.33", "1.50"}));
    EXPECT_EQ(Column("Sum"), (QStringList{"13.32 ", "1.50 "}));
    EXPECT_EQ(Column("Serial"), (QStringList{RegisterSerial, RegisterSerial}));
    // The register's name column stays hidden while the sales are one register's.
    EXPECT_EQ(Footer(), (QStringList{"Итого: ", "", "", "", "5.000", "", "14.82", "0.000", "0.00", ""}));
    EXPECT_FALSE(Child<QWidget>(Page(), "ZetDetPanel")->isVisibleTo(&Page()));
    // The navigator moves through the rows; the table is not edited.
    Child<TDBGrid>(Page(), "SalesDBGrid")->SetCurrentRow(0);
    EXPECT_TRUE(Child<TDBNavigator>(Page(), "SalesNavigator")->Button(TDBNavigator::nbNext)->isEnabled());
    EXPECT_FALSE(Child<TDBNavigator>(Page(), "SalesNavigator")->Button(TDBNavigator::nbInsert)->isEnabled());
    Child<TDBNavigator>(Page(), "SalesNavigator")->BtnClick(TDBNavigator::nbLast);
    EXPECT_EQ(Child<TDBGrid>(Page(), "SalesDBGrid")->CurrentRow(), 1);
    Child<QPushButton>(Page(), "Button7")->click();
    ASSERT_EQ(Previewed.size(), 1u);
    for (const TReportBand& band : Previewed[0].Bands())
        EXPECT_NE(band.Kind, TBandKind::bkGroupHeader);
}

TEST_F(SalesPageTest, TwoShiftsFillThePanelRemovingShiftsAndSortingFollowInTheReport) {
    PutInRegister(TwoShiftDay());
    Read();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_TRUE(Child<QWidget>(Page(), "ZetDetPanel")->isVisibleTo(&Page()));
    EXPECT_EQ(Panel(), (QStringList{"7 16.00 25.00", "8 0.00 0.00", "9 3.00 3.00"}));
    EXPECT_EQ(Column("ZetNum"), (QStringList{"7", "7", "7", "9"}));
    EXPECT_EQ(Column("Code"), (QStringList{"5", "12", "30", "12"}));
    EXPECT_EQ(Column("RetCount"), (QStringList{"0.000", "0.000", "1.000", "1.000"})); // 9's return on 9's bread
    EXPECT_EQ(Column("Count"), (QStringList{"4.000", "2.000", "0.000", "1.000"}));    // salt: sold and voided
    EXPECT_EQ(Child<TSalesChart>(Page(), "SalesChart")->ShiftLabels(), (QStringList{"7", "9"}));
    EXPECT_EQ(Child<TSalesChart>(Page(), "SalesChart")->ArticleLabels().first(), "Цукор");
    screenshots::Save(Form.get(), QStringLiteral("sales-page-two-shifts"), 1100, 640);

    // The first click on "Код" sorts descending; the report lists the rows in that order.
    Page().SalesDBGridTitleClick(2);
    EXPECT_EQ(Column("Code"), (QStringList{"30", "12", "12", "5"}));
    Child<QPushButton>(Page(), "Button7")->click();
    ASSERT_EQ(Previewed.size(), 1u);
    QStringList sections, codes;
    for (const TReportBand& b : Previewed[0].Bands()) {
        if (b.Kind == TBandKind::bkGroupHeader)
            sections << b.Cells[0].DisplayText();
        if (b.Kind == TBandKind::bkData)
            codes << b.Cells[0].DisplayText();
    }
    EXPECT_EQ(sections, (QStringList{"Номер смены: 7", "Номер смены: 8", "Номер смены: 9"}));
    EXPECT_EQ(codes, (QStringList{"30", "12", "5", "12"}));
    EXPECT_EQ(Column("Code"), (QStringList{"30", "12", "12", "5"})); // the grid as before the report

    // Removing the lowest shift through the context menu on its "Номер смены" cell.
    Child<TDBGrid>(Page(), "SalesDBGrid")
        ->setCurrentIndex(ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->index(Column("ZetNum").indexOf("7"), 1));
    Page().SalesPopupMenuPopup();
    EXPECT_TRUE(Child<QAction>(Page(), "N2")->isEnabled());
    Child<QAction>(Page(), "N2")->trigger();
    EXPECT_EQ(Column("ZetNum"), QStringList{"9"});
    EXPECT_EQ(Panel(), (QStringList{"8 0.00 0.00", "9 3.00 3.00"}));
    EXPECT_EQ(Footer()[6], "3.00");
    EXPECT_EQ(Child<TSalesChart>(Page(), "SalesChart")->ShiftLabels(), QStringList{"9"});
    Previewed.clear();
    Child<QPushButton>(Page(), "Button7")->click();
    ASSERT_EQ(Previewed.size(), 1u);
    EXPECT_EQ(Previewed[0].Bands()[1].Cells[0].DisplayText(), "Номер смены: 9"); // starts at the next shift

    // A new read brings it back; removing the middle shift leaves an empty section for it.
    Read();
    TakeShown();
    Page().DeleteZetNumFromSalesDS(8);
    Previewed.clear();
    Child<QPushButton>(Page(), "Button7")->click();
    ASSERT_EQ(Previewed.size(), 1u);
    sections.clear();
    for (const TReportBand& b : Previewed[0].Bands())
        if (b.Kind == TBandKind::bkGroupHeader)
            sections << b.Cells[0].DisplayText();
    EXPECT_EQ(sections, (QStringList{"Номер смены: 7", "Номер смены: 8", "Номер смены: 9"}));

    // The menu item is for the shift column only.
    Child<TDBGrid>(Page(), "SalesDBGrid")
        ->setCurrentIndex(ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->index(0, 3));
    Page().SalesPopupMenuPopup();
    EXPECT_FALSE(Child<QAction>(Page(), "N2")->isEnabled());
}

TEST_F(SalesPageTest, EmptyDaysFailuresAndMismatchesKeepThePreviousResult) {
    Child<QPushButton>(Page(), "Button7")->click();
    EXPECT_EQ(TakeShown(), QStringList{"Нет данных для формирования отчета!"});
    // The register holds nothing for the day: it says the stored copy was kept, then that there are no sales.
    Read();
    const QStringList empty = TakeShown();
    ASSERT_EQ(empty.size(), 2);
    EXPECT_TRUE(empty[0].startsWith(QStringLiteral("В ЭККА нет документов за "))) << empty[0].toStdString();
    EXPECT_TRUE(empty[0].endsWith(QStringLiteral("Сохраненные ранее данные оставлены без изменений.")));
    EXPECT_EQ(empty[1], NoSales);

    PutInRegister(TwoShiftDay());
    Read();
    TakeShown();
    ASSERT_EQ(Column("Code").size(), 4);

    // The register does not answer: the tables keep the last result.
    Child<QLineEdit>(*Form, "PortEdit")->setText(QString::number(testports::ClosedLoopbackPort()));
    Read();
    EXPECT_EQ(TakeShown().size(), 1);
    EXPECT_EQ(Column("Code").size(), 4);

    // A stored row that cannot be read: the error names it and the grid keeps what it showed.
    StoreInDatabase({Doc(90, 9)}, QStringLiteral("ТВ00000099"));
    Exec(QStringLiteral("UPDATE JOURNAL SET TRANSSTRING = 'XYZ' WHERE DOCNUM = 90"));
    Child<QCheckBox>(Page(), "AutonomCB")->setChecked(true);
    Form->SetCheckedSerial(QStringLiteral("ТВ00000099"));
    Read();
    const QStringList shown = TakeShown();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("ТВ00000099") && shown[0].contains("90")) << shown[0].toStdString();
    EXPECT_EQ(Column("Code").size(), 4);

    // A receipt a kopeck off: the result is shown, then the warning.
    Child<QCheckBox>(Page(), "AutonomCB")->setChecked(false);
    Child<QLineEdit>(*Form, "PortEdit")->setText(QString::number(FSim.Port()));
    using L = jw::TJournalDocument;
    L off = Doc(6, 9);
    off.Sale(L::Line(12, 1000, 300, "Хліб")).TotalCheck(301).Payment(301);
    PutInRegister({off});
    Read();
    // One warning: the page's text, then the receipt with the sum of its lines and its total.
    EXPECT_EQ(TakeShown(), (QStringList{Done, Mismatch + "\nЧек № 6: по строкам 3.00, итог чека 3.01"}));
    // A read that fails after it does not repeat the warning of the earlier result.
    Child<QLineEdit>(*Form, "PortEdit")->setText(QString::number(testports::ClosedLoopbackPort()));
    Read();
    EXPECT_EQ(TakeShown().size(), 1);
}

TEST_F(SalesPageTest, AutonomousModeTakesTheSerialOfTheCheckOrTheLastStored) {
    StoreInDatabase(TwoShiftDay(), QStringLiteral("ТВ00000001"));
    StoreInDatabase({Doc(1, 7)}, QStringLiteral("ТВ00000002")); // stored last: the database's last serial
    {
        using L = jw::TJournalDocument;
        L d = Doc(1, 7);
        d.Sale(L::Line(77, 1000, 100, "Вода")).Close();
        Exec(QStringLiteral("DELETE FROM JOURNAL WHERE SERIAL = 'ТВ00000002'"));
        StoreInDatabase({d}, QStringLiteral("ТВ00000002"));
    }
    Child<QCheckBox>(Page(), "AutonomCB")->setChecked(true);
    Read();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_EQ(Column("Code"), QStringList{"77"});

    // After a successful connection check, the register found.
    StoreInDatabase(TwoShiftDay(), RegisterSerial);
    Child<QPushButton>(*Form, "Button8")->click();
    TakeShown();
    ASSERT_EQ(Form->CheckedSerial(), RegisterSerial);
    Read();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_EQ(Column("Code"), (QStringList{"5", "12", "30", "12"}));
}

TEST_F(SalesPageTest, ReadingReplacesEachDocumentReadUnlessTheDeveloperSwitchIsOn) {
    using L = jw::TJournalDocument;
    L only = Doc(1, 7);
    only.Sale(L::Line(5, 1000, 100, "Цукор")).Close();
    PutInRegister({only});
    for (const bool dev : {true, false}) {
        SCOPED_TRACE(dev);
        Exec(QStringLiteral("DELETE FROM JOURNAL"));
        // Document 1 as an earlier download left it, with a record more than the register has now,
        // and document 500, which the register no longer holds.
        L earlier = Doc(1, 7);
        earlier.Sale(L::Line(5, 1000, 100, "Цукор")).Sale(L::Line(6, 1000, 100, "Сода")).Close();
        StoreInDatabase({earlier, Doc(500, 7)}, RegisterSerial);
        Form->Options().SetDevMode(dev);
        Read();
        TakeShown();
        // Nothing the register did not send is deleted.
        EXPECT_EQ(StoredDocuments(), (QStringList{"1", "500"}));
        // Without the switch the document read replaces its stored rows; with it rows are
        // updated in place, and the extra records stay.
        const std::unique_ptr<TMyDB> db = OpenWindowDatabase();
        TMyQuery q(db.get());
        q.ExecuteSQL(QStringLiteral("SELECT COUNT(*) FROM JOURNAL WHERE DOCNUM = 1"));
        const qint64 rows = q.QueryObject()->Fields(0).AsInt64();
        q.Close();
        EXPECT_EQ(rows, (dev ? earlier : only).Rows(RegisterSerial).size());
        if (!dev) {
            EXPECT_EQ(Column("Code"), QStringList{"5"});
        }
    }
}

TEST_F(SalesPageTest, ARangeOfDaysIsReadAndNamedInTheReport) {
    using L = jw::TJournalDocument;
    L a = Doc(1, 7, 'F', Day), b = Doc(2, 8, 'F', Day.addDays(1)), c = Doc(3, 9, 'F', Day.addDays(2));
    a.Sale(L::Line(5, 1000, 100)).Close();
    b.Sale(L::Line(5, 1000, 200)).Close();
    c.Sale(L::Line(5, 1000, 400)).Close();
    PutInRegister({a, b, c});
    Read();
    TakeShown();
    EXPECT_EQ(Column("ZetNum"), QStringList{"7"});
    Child<QCheckBox>(Page(), "EndDateCB")->setChecked(true);
    Child<QDateEdit>(Page(), "EndDatePicker")->setDate(Day.addDays(1));
    Read();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_EQ(Column("ZetNum"), (QStringList{"7", "8"}));
    Child<QPushButton>(Page(), "Button7")->click();
    ASSERT_EQ(Previewed.size(), 1u);
    // The report ends with the period's total: both days' sales.
    const TReportBand& last = Previewed[0].Bands().last();
    EXPECT_EQ(last.Kind, TBandKind::bkFooter);
    EXPECT_EQ(last.Cells[0].DisplayText(), QStringLiteral("Итого за период:"));
    EXPECT_EQ(last.Cells[1].DisplayText().trimmed(), QStringLiteral("3.00"));
    EXPECT_EQ(Previewed[0].Bands()[0].Cells[0].DisplayText(),
              QStringLiteral("Отчет по продажам за %1 - %2")
                  .arg(Day.toString(ShortDateDisplayFormat()), Day.addDays(1).toString(ShortDateDisplayFormat())));
    // Every page shows dates alike.
    for (QDateEdit* picker : {Child<QDateEdit>(Page(), "SalesDatePicker"), Child<QDateEdit>(Page(), "EndDatePicker"),
                              Child<QDateEdit>(Child<TReceiptsPage>(*Form, "TabSheet5"), "ChecksTimePicker"),
                              Child<QDateEdit>(Child<TReceiptsPage>(*Form, "TabSheet5"), "FindFromPicker"),
                              Child<QDateEdit>(Child<TReceiptsPage>(*Form, "TabSheet5"), "FindToPicker")})
        EXPECT_EQ(picker->displayFormat(), ShortDateDisplayFormat()) << picker->objectName().toStdString();
}

TEST_F(SalesPageTest, PreviewAndChartPictures) {
    PutInRegister(TwoShiftDay());
    Read();
    TakeShown();
    screenshots::Save(Form.get(), QStringLiteral("sales-page"), 1100, 640);
    Child<QCheckBox>(Page(), "ChartCB")->setChecked(false);
    EXPECT_FALSE(Child<TSalesChart>(Page(), "SalesChart")->isVisibleTo(&Page()));
    screenshots::Save(Form.get(), QStringLiteral("sales-page-no-chart"), 1100, 640);
    TReportPreview preview(Page().BuildReport());
    EXPECT_EQ(preview.PageCount(), 1);
    EXPECT_FALSE(screenshots::Save(&preview, QStringLiteral("sales-preview"), 900, 1000).isEmpty());
    // The outline lists the shifts; the last page ends with the period's total.
    EXPECT_EQ(preview.OutlineTexts(), (QStringList{"Номер смены: 7", "Номер смены: 8", "Номер смены: 9"}));
    preview.resize(1366, 768);
    preview.LastPage();
    preview.GoToSection(2);
    EXPECT_FALSE(screenshots::Save(&preview, QStringLiteral("sales-preview-outline-last"), 1366, 768).isEmpty());
}

// The command line on a generated day of the simulator: its totals match what the journal writer
// produced, to the hundredth.
TEST_F(SalesPageTest, CommandLineSalesMatchTheGeneratedJournal) {
    jw::TGeneratorOptions o;
    o.Seed = 77;
    o.Receipts = 120;
    o.ReceiptsPerShift = 60;
    o.ShiftsPerDay = 2;
    o.FirstDay = Day;
    o.Articles = 40;
    const std::vector<jw::TDocumentDescription> descriptions = FJournal->Generate(o);
    const QList<jw::TJournalDocument> written = FJournal->Documents();
    TExpectedSales expected;
    for (size_t i = 0; i < descriptions.size(); ++i)
        if (descriptions[i].When.date() == Day)
            expected.AddDocument(descriptions[i], written[static_cast<qsizetype>(i)]);
    ASSERT_FALSE(expected.Lines.empty());

    // The page first, then the command line on the same database and register.
    Read();
    TakeShown();
    const QString pageCsv = SalesCsvText(Page().SalesTables().Rows());
    ASSERT_FALSE(pageCsv.isEmpty());

    const QString csv = FData.filePath("day.csv");
    const QString db = Form->Db().Choice().Path;
    FTester.reset();
    Form.reset(); // the command line opens the database on its own
    // A copy of its own, so its logs and settings land in this test's folder.
    const QString program = FData.filePath(QStringLiteral("talvora-zevo-cli"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TZ_CLI_FILE), program));
    QProcess p;
    p.setProcessEnvironment(testdirs::ProgramEnvironment());
    p.start(program, QStringList{"--db", db, "--ip", "127.0.0.1", "--port", QString::number(FSim.Port()), "sales",
                                 "--date", Day.toString(Qt::ISODate), "--csv", csv});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = win1251::Decode(f.readAll());
    EXPECT_TRUE(text.endsWith("\r\n"));
    // The rows by shift and code: count and sum sold, count and sum returned.
    std::map<std::pair<int32_t, int32_t>, QStringList> rows;
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u';');
        ASSERT_EQ(fields.size(), 9) << line.toStdString();
        EXPECT_EQ(fields[0], RegisterSerial);
        rows[{fields[1].toInt(), fields[2].toInt()}] = QStringList{fields[4], fields[6], fields[7], fields[8]};
    }
    auto fixed = [](int64_t tenThousandths, int decimals) {
        return Currency::FromRaw(tenThousandths).ToFixed(decimals);
    };
    // Every article sold in a shift is a row with the writer's count and sum to the hundredth, and
    // every return is on its article's row of the shift it was made in.
    int sold = 0, returned = 0;
    for (const TExpectedSales::Total& l : expected.Lines) {
        if (l.Count == 0)
            continue;
        const bool ret = l.Code < 0;
        (ret ? returned : sold) += 1;
        const QStringList row = rows[{l.ZetNum, ret ? -l.Code : l.Code}];
        ASSERT_EQ(row.size(), 4) << l.ZetNum << " " << l.Code;
        EXPECT_EQ(row[ret ? 2 : 0], fixed(l.Count, 3)) << l.ZetNum << " " << l.Code;
        EXPECT_EQ(row[ret ? 3 : 1], fixed(l.Sum, 2)) << l.ZetNum << " " << l.Code;
    }
    EXPECT_GT(sold, 20);
    EXPECT_GT(returned, 0);
    // The warning, then every receipt that disagrees on a line of its own; still a success.
    EXPECT_EQ(err.count("Чек № "), expected.SumErrors) << err.toStdString();
    if (expected.SumErrors > 0) {
        EXPECT_TRUE(err.contains(Mismatch));
    }
    // The window's rows and totals, read from the same journal, are the command line's.
    EXPECT_EQ(text, pageCsv);

    // Autonomous, a day without sales: the message, exit 0, an empty CSV.
    p.start(program, QStringList{"--db", db, "sales", "--autonomous", "--date", "2020-01-01", "--csv", csv, "--pdf",
                                 FData.filePath("x.pdf")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(NoSales));
    EXPECT_EQ(QFileInfo(csv).size(), 0);
}

TEST_F(SalesPageTest, ShiftNumbersFarApartListOnlyTheShiftsThereAre) {
    // One shift number is corrupt, near the top of its range: no section for every number between.
    using L = jw::TJournalDocument;
    L a = Doc(1, 5), b = Doc(2, 2147483647u);
    a.Sale(L::Line(5, 1000, 100, "Цукор")).Close();
    b.Sale(L::Line(6, 1000, 200, "Сода")).Close();
    PutInRegister({a, b});
    Read();
    EXPECT_EQ(TakeShown(), QStringList{Done});
    EXPECT_EQ(Panel(), (QStringList{"5 1.00 0.00", "2147483647 2.00 0.00"}));
    EXPECT_TRUE(Child<QWidget>(Page(), "ZetDetPanel")->isVisibleTo(&Page()));
    Child<QPushButton>(Page(), "Button7")->click();
    ASSERT_EQ(Previewed.size(), 1u);
    QStringList sections;
    for (const TReportBand& band : Previewed[0].Bands())
        if (band.Kind == TBandKind::bkGroupHeader)
            sections << band.Cells[0].DisplayText();
    EXPECT_EQ(sections, (QStringList{"Номер смены: 5", "Номер смены: 2147483647"}));
}

TEST_F(SalesPageTest, NoErrorLeavesASlotTheWindowShowsItAndGoesOn) {
    const struct {
        const char* name;
        std::function<void()> work;
        QString shown;
    } cases[] = {
        {"database", [] { throw EDatabaseError(QStringLiteral("Ошибка базы"), QStringLiteral("детали")); },
         EDatabaseError(QStringLiteral("Ошибка базы"), QStringLiteral("детали")).Text()},
        {"program", [] { throw TAppError(QStringLiteral("Файл не прочитан")); }, QStringLiteral("Файл не прочитан")},
        {"memory", [] { throw std::bad_alloc(); }, QStringLiteral("Недостаточно памяти для выполнения операции.")},
        {"library", [] { throw std::out_of_range("index 7"); }, QStringLiteral("index 7")},
        {"anything else", [] { throw 42; }, QStringLiteral("Операция прервана непредвиденной ошибкой.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(RunGuarded(&Page(), c.work));
        EXPECT_EQ(TakeShown(), QStringList{c.shown});
    }
    bool ran = false;
    EXPECT_TRUE(RunGuarded(&Page(), [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(TakeShown().isEmpty());
    // The page still reads.
    Read();
    EXPECT_EQ(TakeShown().size(), 2); // nothing held for the day, no sales
}

TEST_F(SalesPageTest, ARegisterSerialOfTheWrongFormIsShownAsAnErrorAndFilesNothing) {
    PutInRegister(TwoShiftDay());
    FSim.SetSerial(QStringLiteral("AB123"));
    const QString wrong = WrongSerialMessage(QStringLiteral("AB123"));
    // The connection check shows the error, not the register object's mark.
    Child<QPushButton>(*Form, "Button8")->click();
    EXPECT_EQ(TakeShown(), QStringList{wrong});
    EXPECT_FALSE(Child<QLabel>(*Form, "Label7")->isVisibleTo(Form.get()));
    EXPECT_TRUE(Form->CheckedSerial().isEmpty());
    // Reading sales stores nothing under it.
    Read();
    EXPECT_EQ(TakeShown(), QStringList{wrong});
    EXPECT_TRUE(StoredDocuments().isEmpty());
    EXPECT_TRUE(Column("Code").isEmpty());
    // Nor does the autonomous mode select by it.
    StoreInDatabase(TwoShiftDay(), QStringLiteral("#ERROR#"));
    Child<QCheckBox>(Page(), "AutonomCB")->setChecked(true);
    Form->SetCheckedSerial(QStringLiteral("#ERROR#"));
    Read();
    EXPECT_EQ(TakeShown(), QStringList{WrongSerialMessage(QStringLiteral("#ERROR#"))});
    EXPECT_TRUE(Column("Code").isEmpty());
}

// Every title of the grid and of the per-shift panel sorts by a click on it: the first click
// descending, the next ascending, with the arrow on that title.
TEST_F(SalesPageTest, EveryTitleSortsByClickWithAnArrow) {
    PutInRegister(TwoShiftDay());
    Read();
    TakeShown();
    Form->resize(1366, 768);
    Form->show();
    auto click = [](TDBGrid* grid, int column) {
        QHeaderView* header = grid->horizontalHeader();
        grid->scrollTo(grid->model()->index(0, column));
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    };
    // The values of a column as numbers (or names), in the grid's order.
    auto values = [](TDBGrid* grid, int column) {
        QStringList v;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            v << grid->model()->index(r, column).data().toString().trimmed();
        return v;
    };
    auto sorted = [](QStringList v, bool desc, bool numeric) {
        std::stable_sort(v.begin(), v.end(), [&](const QString& a, const QString& b) {
            const bool less = numeric ? a.toDouble() < b.toDouble() : QString::localeAwareCompare(a, b) < 0;
            const bool more = numeric ? b.toDouble() < a.toDouble() : QString::localeAwareCompare(b, a) < 0;
            return desc ? more : less;
        });
        return v;
    };
    struct TCase {
        const char* grid;
        TDBGrid* Grid;
        int columns;
    };
    const TCase cases[] = {
        {"sales", Child<TDBGrid>(Page(), "SalesDBGrid"),
         ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->columnCount()},
        {"shifts", Child<TDBGrid>(Page(), "DBGridEh4"), ViewModel<TZSumModel>(Page(), "DBGridEh4")->columnCount()}};
    for (const TCase& c : cases) {
        for (int column = 0; column < c.columns; ++column) {
            if (c.Grid->isColumnHidden(column))
                continue; // the register's name, shown only for several registers
            SCOPED_TRACE(std::string(c.grid) + " " + std::to_string(column));
            const bool numeric = !(c.Grid == Child<TDBGrid>(Page(), "SalesDBGrid") && (column == 0 || column == 3));
            for (const bool desc : {true, false}) {
                click(c.Grid, column);
                EXPECT_EQ(values(c.Grid, column), sorted(values(c.Grid, column), desc, numeric));
                QHeaderView* header = c.Grid->horizontalHeader();
                EXPECT_TRUE(header->isSortIndicatorShown());
                EXPECT_EQ(header->sortIndicatorSection(), column);
                EXPECT_EQ(header->sortIndicatorOrder(), desc ? Qt::DescendingOrder : Qt::AscendingOrder);
            }
        }
    }
    // The best seller first after one click on "Сумма"; the footer is the same whatever the order.
    const QStringList footer = Footer();
    click(Child<TDBGrid>(Page(), "SalesDBGrid"), 6);
    EXPECT_EQ(Column("Code").first(), "5");
    EXPECT_EQ(Footer(), footer);
    // A new read starts over in the default order, without an arrow.
    Read();
    TakeShown();
    EXPECT_EQ(Column("Code"), (QStringList{"5", "12", "30", "12"}));
    EXPECT_FALSE(Child<TDBGrid>(Page(), "SalesDBGrid")->horizontalHeader()->isSortIndicatorShown());
}

// At 1366x768 and at the window's default (and smallest) size the grid's and the panel's titles
// and typical values show whole, and the name takes the room left.
TEST_F(SalesPageTest, NoTitleOrValueIsCutAtTheDefaultSize) {
    PutInRegister(TwoShiftDay());
    Read();
    TakeShown();
    Form->show();
    const struct {
        int width, height;
        const char* picture;
    } sizes[] = {{1366, 768, "sales-page-1366"}, {1102, 687, "sales-page-1102"}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.width);
        Form->resize(size.width, size.height);
        Child<QWidget>(Page(), "ZetDetPanel")->show();
        QCoreApplication::processEvents();
        CheckNothingIsCut(size.width > 1200);
        screenshots::Save(Form.get(), QString::fromLatin1(size.picture), size.width, size.height);
    }
}

void SalesPageTest::CheckNothingIsCut(bool Wide) {
    const QHash<QString, QString> samples = TSalesPage::SampleValues();
    struct TCase {
        const char* grid;
        TDBGrid* Grid;
        QList<TGridColumn> Columns;
    };
    const TCase cases[] = {
        {"sales", Child<TDBGrid>(Page(), "SalesDBGrid"), ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->Columns()},
        {"shifts", Child<TDBGrid>(Page(), "DBGridEh4"), TSalesPage::ShiftColumns()}};
    for (const TCase& c : cases) {
        const QFontMetrics title(c.Grid->horizontalHeader()->font());
        const QFontMetrics body(c.Grid->font());
        for (int column = 0; column < c.Columns.size(); ++column) {
            if (c.Grid->isColumnHidden(column))
                continue; // the register's name, shown only for several registers
            SCOPED_TRACE(std::string(c.grid) + " " + c.Columns[column].Title.toStdString());
            const int width = c.Grid->columnWidth(column);
            // The title with the sort arrow beside it.
            EXPECT_GE(width, title.horizontalAdvance(c.Columns[column].Title) + 18 + 6);
            if (samples.contains(c.Columns[column].Field)) {
                EXPECT_GE(width, body.horizontalAdvance(samples[c.Columns[column].Field]) + 6);
            }
        }
    }
    // Without the per-shift panel (a day of one shift) every column lies inside the grid: no
    // horizontal scrolling. With the panel the grid scrolls rather than cutting a title.
    Child<QWidget>(Page(), "ZetDetPanel")->hide();
    QCoreApplication::processEvents();
    int total = 0;
    TDBGrid* grid = Child<TDBGrid>(Page(), "SalesDBGrid");
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        if (!grid->isColumnHidden(column))
            total += grid->columnWidth(column);
    EXPECT_LE(total, grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
    // The name column takes what the others leave.
    if (Wide) {
        EXPECT_GT(grid->columnWidth(3), 187);
    }
}

// The chart: names readable, a chosen shift standing out in the grid and the chart, and an empty
// result said in words instead of axes without data.
TEST_F(SalesPageTest, ChartNamesAChosenShiftAndNothingToShow) {
    const struct {
        const char* name;
        int32_t code;
        const char* label;
    } labels[] = {
        {"Цукор", 5, "Цукор"},
        {"Молоко пастеризоване 2,5% 900 г", 30, "Молоко пастеризов… 30"},
        {"", 77, "77"},
        {"   ", 78, "78"},
    };
    for (const auto& l : labels)
        EXPECT_EQ(TSalesChart::ArticleLabel(QString::fromUtf8(l.name), l.code), QString::fromUtf8(l.label)) << l.name;

    Form->resize(1366, 768);
    Form->show();
    EXPECT_TRUE(Child<TSalesChart>(Page(), "SalesChart")->ShowsNothing());
    PutInRegister(TwoShiftDay());
    Read();
    TakeShown();
    EXPECT_FALSE(Child<TSalesChart>(Page(), "SalesChart")->ShowsNothing());
    EXPECT_EQ(Child<TSalesChart>(Page(), "SalesChart")->HighlightedBar(), -1);

    // A click on shift 9 in the panel.
    TDBGrid* panel = Child<TDBGrid>(Page(), "DBGridEh4");
    const int row = Panel().indexOf(QStringLiteral("9 3.00 3.00"));
    ASSERT_GE(row, 0);
    QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->visualRect(panel->model()->index(row, 0)).center());
    QStringList marked;
    for (int r = 0; r < ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->rowCount(); ++r)
        marked << (ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->index(r, 0).data(Qt::BackgroundRole) ==
                           QVariant(TSalesTableModel::HighlightColor)
                       ? ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->index(r, 1).data().toString()
                       : QString());
    EXPECT_EQ(marked, (QStringList{"", "", "", "9"}));
    EXPECT_EQ(Child<TSalesChart>(Page(), "SalesChart")->HighlightedBar(),
              Child<TSalesChart>(Page(), "SalesChart")->ShiftLabels().indexOf("9"));
    // Sorting keeps the mark on the shift's rows.
    Page().SalesDBGridTitleClick(1);
    EXPECT_EQ(ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->index(0, 1).data().toString(), "9");
    EXPECT_EQ(ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->index(0, 0).data(Qt::BackgroundRole),
              QVariant(TSalesTableModel::HighlightColor));
    screenshots::Save(Form.get(), QStringLiteral("sales-page-shift-chosen"), 1366, 768);
    // A new read starts without a mark; a day without sales says so on the chart.
    Child<QDateEdit>(Page(), "SalesDatePicker")->setDate(Day.addDays(-100));
    Read();
    TakeShown();
    EXPECT_TRUE(Child<TSalesChart>(Page(), "SalesChart")->ShowsNothing());
    EXPECT_FALSE(ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->HighlightedShift().has_value());
}

namespace {

// The texts a chart shows (title, axis labels, legend) where they lie in its scene.
QList<QRectF> ChartTexts(QChartView* View) {
    QList<QRectF> texts;
    for (QGraphicsItem* item : View->scene()->items()) {
        if (!item->isVisible())
            continue;
        // Blank labels (zero-width spaces) take no room.
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t && !t->toPlainText().remove(QChar(0x200B)).isEmpty())
            texts << t->sceneBoundingRect();
        else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item); s && !s->text().isEmpty())
            texts << s->sceneBoundingRect();
    }
    return texts;
}

} // namespace

// Right after a read, when its message appears over the window, the charts are laid out as they
// stay: no label of the axes they replaced is left over, and no two texts overlap, at the
// default size and at 1366x768, for two shifts and for forty.
TEST_F(SalesPageTest, TheChartIsLegibleWhenTheReadsMessageAppears) {
    using L = jw::TJournalDocument;
    PutInRegister(TwoShiftDay());
    for (uint32_t z = 1; z <= 40; ++z) {
        L d = Doc(100 + z, 1000 + z, 'F', Day.addDays(1));
        d.Sale(L::Line(12, 1000, 300, "Хліб")).Close();
        PutInRegister({d});
    }
    const struct {
        const char* name;
        int width, height;
        QDate day;
    } cases[] = {
        {"two shifts, default size", 1102, 687, Day},
        {"two shifts, 1366x768", 1366, 768, Day},
        {"forty shifts, default size", 1102, 687, Day.addDays(1)},
    };
    Form->show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Form->resize(c.width, c.height);
        QCoreApplication::processEvents();
        Child<QDateEdit>(Page(), "SalesDatePicker")->setDate(c.day);
        Read();
        ASSERT_EQ(TakeShown(), QStringList{Done});
        // As the box's own event loop would show them: nothing else has run since the read.
        QList<QRectF> shown[2];
        int n = 0;
        for (QChartView* view : {Child<TSalesChart>(Page(), "SalesChart")->ShiftView,
                                 Child<TSalesChart>(Page(), "SalesChart")->ArticleView}) {
            shown[n] = ChartTexts(view);
            for (int a = 0; a < shown[n].size(); ++a)
                for (int b = a + 1; b < shown[n].size(); ++b)
                    EXPECT_FALSE(shown[n][a].intersects(shown[n][b]))
                        << view->chart()->title().toStdString() << ": " << a << " and " << b;
            ++n;
        }
        // Every shift keeps its bar; with forty the axis names only some of them.
        if (Child<TSalesChart>(Page(), "SalesChart")->ShiftLabels().size() == 40) {
            EXPECT_LT(shown[0].size(), 40);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(ChartTexts(Child<TSalesChart>(Page(), "SalesChart")->ShiftView).size(), shown[0].size());
        EXPECT_EQ(ChartTexts(Child<TSalesChart>(Page(), "SalesChart")->ArticleView).size(), shown[1].size());
    }
    screenshots::Save(Form.get(), QStringLiteral("sales-chart-forty-shifts"), 1102, 687);
}

// The register menu of the page: the connected register, one register of the list, several, all.
// Registers chosen put together what their polls stored, the register column beside the serial
// when there are several, and the mismatch warning names each receipt's register then. The
// button's text keeps clear of its arrow at the default size and at 1366x768.
TEST_F(SalesPageTest, TheRegisterMenuChoosesOneSeveralOrAllRegisters) {
    using L = jw::TJournalDocument;
    const QStringList names{"Касса 1", "Касса 2", "Касса 3"};
    const QStringList serials{"ТВ00000001", "ТВ00000002", "ТВ00000003"};
    QList<TRegisterEntry> list;
    for (int i = 0; i < 3; ++i) {
        list << TRegisterEntry{names[i], QStringLiteral("127.0.0.1"), QString::number(6000 + i), QString(), 0};
        ASSERT_TRUE(WriteRegisterState(DataDir(), names[i], {serials[i], QDateTime::currentDateTime(), true, "1"}));
        // Register i sells article 10 + i; the second one's receipt is a kopeck off.
        L d = Doc(static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i + 1));
        if (i == 1)
            d.Sale(L::Line(11, 1000, 300, "Хліб")).TotalCheck(301).Payment(301);
        else
            d.Sale(L::Line(10 + i, 1000, 300, "Хліб")).Close();
        StoreInDatabase({d}, serials[i]);
    }
    {
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(), 0);
        WriteRegisterList(cfg, list);
        ASSERT_EQ(cfg.SaveConfig(), 0);
    }
    QToolButton* button = Child<QToolButton>(Page(), "RegistersButton");
    ASSERT_TRUE(button);
    QMenu* menu = button->menu();
    ASSERT_TRUE(menu);
    auto choose = [&](const QString& text) {
        emit menu->aboutToShow();
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                a->trigger();
                return;
            }
        ADD_FAILURE() << "no " << text.toStdString();
    };
    auto ticked = [&] {
        emit menu->aboutToShow();
        QStringList t;
        for (QAction* a : menu->actions())
            if (a->isChecked())
                t << a->text();
        return t;
    };
    const QString mismatch2 = QStringLiteral("Чек № 2: по строкам 3.00, итог чека 3.01");
    const QString named2 = QStringLiteral("ЭККА \"Касса 2\", чек № 2: по строкам 3.00, итог чека 3.01");
    const struct {
        const char* click;
        QString button;
        QStringList ticked;
        QStringList serials;   // of the grid's rows
        QStringList registers; // the register column, empty when hidden
        QStringList shown;
    } steps[] = {
        {"Касса 2", "ЭККА: Касса 2", {"Касса 2"}, {serials[1]}, {}, {Done, Mismatch + "\n" + mismatch2}},
        {"Касса 3",
         "ЭККА: Касса 2, Касса 3",
         {"Касса 2", "Касса 3"},
         {serials[1], serials[2]},
         {"Касса 2", "Касса 3"},
         {Done, Mismatch + "\n" + named2}},
        {"Касса 2", "ЭККА: Касса 3", {"Касса 3"}, {serials[2]}, {}, {Done}},
        {"Все ЭККА",
         "ЭККА: все (3)",
         {"Все ЭККА", "Касса 1", "Касса 2", "Касса 3"},
         serials,
         names,
         {Done, Mismatch + "\n" + named2}},
        {"Подключенный ЭККА", "ЭККА: подключенный", {"Подключенный ЭККА"}, {}, {}, {}},
    };
    Form->show();
    const QSize sizes[] = {{1102, 687}, {1366, 768}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.click);
        choose(QString::fromUtf8(s.click));
        EXPECT_EQ(button->text(), s.button);
        EXPECT_EQ(ticked(), s.ticked);
        for (const QSize& size : sizes) {
            Form->resize(size);
            QCoreApplication::processEvents();
            // The text is drawn centred, the arrow in the button's corner.
            QStyleOptionToolButton option;
            option.initFrom(button);
            const int arrow = button->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, button);
            const int text = button->fontMetrics().horizontalAdvance(button->text());
            EXPECT_GE((button->width() - text) / 2, arrow + 2) << size.width();
            EXPECT_FALSE(button->geometry().intersects(Child<QPushButton>(Page(), "Button7")->geometry()))
                << size.width();
            EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry())) << size.width();
        }
        if (s.serials.isEmpty())
            continue;
        Read();
        EXPECT_EQ(TakeShown(), s.shown);
        QStringList rowSerials = Column("Serial");
        rowSerials.removeDuplicates();
        EXPECT_EQ(rowSerials, s.serials);
        const int registerColumn = ViewModel<TSalesTableModel>(Page(), "SalesDBGrid")->columnCount() - 1;
        EXPECT_EQ(Child<TDBGrid>(Page(), "SalesDBGrid")->isColumnHidden(registerColumn), s.registers.isEmpty());
        if (!s.registers.isEmpty()) {
            EXPECT_EQ(Column("Register"), s.registers);
        }
        // The footer's cells stay under the grid's columns, the register's too.
        QCoreApplication::processEvents();
        for (int c = 0; c <= registerColumn; ++c) {
            EXPECT_EQ(Child<QTableView>(Page(), "SalesFooter")->isColumnHidden(c),
                      Child<TDBGrid>(Page(), "SalesDBGrid")->isColumnHidden(c))
                << c;
            if (!Child<TDBGrid>(Page(), "SalesDBGrid")->isColumnHidden(c)) {
                EXPECT_EQ(Child<QTableView>(Page(), "SalesFooter")->columnViewportPosition(c),
                          Child<TDBGrid>(Page(), "SalesDBGrid")->columnViewportPosition(c))
                    << c;
            }
        }
        // The same bread of several registers, each a bar of its own.
        if (s.serials.size() == 3) {
            EXPECT_EQ(Child<TSalesChart>(Page(), "SalesChart")->ArticleLabels(),
                      (QStringList{"Хліб 10", "Хліб 11", "Хліб 12"}));
        }
    }
    screenshots::Save(Form.get(), QStringLiteral("sales-page-registers"), 1366, 768);
}

// What the timer's poll stored shows on the page when it is turned to, rebuilt from the database
// without a connection (the registers of the list answer nowhere): at start, and after a poll
// while the window is open.
TEST_F(SalesPageTest, WhatAPollStoredShowsWhenThePageIsTurnedTo) {
    using L = jw::TJournalDocument;
    const QStringList names{"Касса 1", "Касса 2"};
    const QStringList serials{"ТВ00000001", "ТВ00000002"};
    const QString nowhere = QString::number(testports::ClosedLoopbackPort());
    QList<TRegisterEntry> list;
    for (int i = 0; i < 2; ++i) {
        list << TRegisterEntry{names[i], QStringLiteral("127.0.0.1"), nowhere, QString(), 0};
        ASSERT_TRUE(WriteRegisterState(DataDir(), names[i], {serials[i], QDateTime(Day, QTime(11, 0)), true, "1"}));
        L d = Doc(1, 1);
        d.Sale(L::Line(20 + i, 1000, 300, "Хліб")).Close();
        StoreInDatabase({d}, serials[i]);
    }
    {
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(), 0);
        WriteRegisterList(cfg, list);
        ASSERT_EQ(cfg.SaveConfig(), 0);
    }
    FTester.reset();
    Form = std::make_unique<TMainForm>(QStringList{QStringLiteral("talvora-zevo")});
    Child<QDateEdit>(Page(), "SalesDatePicker")->setDate(Day);
    Form->show();
    EXPECT_TRUE(Column("Code").isEmpty());
    Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
    EXPECT_EQ(Column("Code"), (QStringList{"20", "21"}));
    EXPECT_EQ(Child<QToolButton>(Page(), "RegistersButton")->text(), QStringLiteral("ЭККА: все (2)"));
    EXPECT_TRUE(TakeShown().isEmpty()) << "nothing is asked or announced";

    // The timer polls again while the window is open: the page follows when it is turned to.
    L d = Doc(2, 1);
    d.Sale(L::Line(30, 1000, 500, "Сир")).Close();
    StoreInDatabase({d}, serials[1]);
    ASSERT_TRUE(WriteRegisterState(DataDir(), names[1], {serials[1], QDateTime(Day, QTime(11, 30)), true, "2"}));
    for (int i = 0; i < 40; ++i)
        QTest::qWait(50);
    EXPECT_EQ(Column("Code"), (QStringList{"20", "21"})) << "the page in view is not changed under the owner's eyes";
    Child<QTabWidget>(*Form, "PageControl")->setCurrentIndex(0);
    Child<QTabWidget>(*Form, "PageControl")->setCurrentWidget(&Page());
    EXPECT_EQ(Column("Code"), (QStringList{"20", "21", "30"}));
    EXPECT_TRUE(TakeShown().isEmpty());
}

// The ten best articles over several registers: an article (code and name) once, summed over the
// registers, each register's share in its tooltip; a label never repeats the code its name holds.
TEST_F(SalesPageTest, TheBestArticlesOfSeveralRegistersAreSummedOnce) {
    using L = jw::TJournalDocument;
    const QStringList names{"Касса 1", "Касса 2", "Касса 3"};
    const QStringList serials{"ТВ00000001", "ТВ00000002", "ТВ00000003"};
    QList<TRegisterEntry> list;
    for (int i = 0; i < 3; ++i) {
        list << TRegisterEntry{names[i], QStringLiteral("127.0.0.1"), QString::number(6000 + i), QString(), 0};
        ASSERT_TRUE(WriteRegisterState(DataDir(), names[i], {serials[i], QDateTime(Day, QTime(9, 0)), true, "1"}));
        // Every register sells article 18, for 1.00, 2.00 and 3.00; two of them bread of their own code.
        L d = Doc(1, 1);
        d.Sale(L::Line(18, 1000, 100 * (i + 1), "Товар №18"));
        if (i < 2)
            d.Sale(L::Line(10 + i, 1000, 50, "Хліб"));
        d.Close();
        StoreInDatabase({d}, serials[i]);
    }
    {
        TMyConfigFile cfg;
        ASSERT_EQ(cfg.LoadConfig(), 0);
        WriteRegisterList(cfg, list);
        ASSERT_EQ(cfg.SaveConfig(), 0);
    }
    Page().ChooseRegisters(names);
    Read();
    TakeShown();
    const TSalesChart* chart = Child<TSalesChart>(Page(), "SalesChart");
    EXPECT_EQ(chart->ArticleLabels(), (QStringList{"Товар №18", "Хліб 10", "Хліб 11"}));
    ASSERT_EQ(chart->ArticleTips().size(), 3);
    EXPECT_EQ(chart->ArticleTips()[0],
              QStringLiteral("Товар №18 (код 18): 6.00\nКасса 1: 1.00\nКасса 2: 2.00\nКасса 3: 3.00"));
    EXPECT_EQ(chart->ArticleTips()[1], QStringLiteral("Хліб (код 10): 0.50\nКасса 1: 0.50"));
    screenshots::Save(Form.get(), QStringLiteral("sales-chart-registers"), 1366, 768);
}
