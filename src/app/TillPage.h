// The "Касса" page: what happened at the till over a range of days, from the journal the polls and
// downloads stored: the money of every shift by payment form; every void, return, discount, markup
// and total that does not add up, filtered by register, shift, kind, hour and article, with the
// totals of each kind per shift above the list and the receipt of the selected row as it was
// printed beside it; and the journal checked for what is missing. Days a download did not read
// whole are named above the grid.
#pragma once

#include "JournalAudit.h"
#include "PageContext.h"
#include "Till.h"

#include <QList>
#include <QStringList>
#include <functional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class TDBGrid;
class TTvRROInit;
class TTillRowsModel;

class TTillPage : public TPage {
    Q_OBJECT
public:
    explicit TTillPage(QWidget* parent = nullptr);
    ~TTillPage() override;

    // The views of the page, in the order of its view box.
    enum TView { tvPayments, tvExceptions, tvAudit };
    TView View() const;
    void SetView(TView View);
    void SetPeriod(const QDate& First, const QDate& Last);

    // Handlers.
    void ShowButtonClick();   // "Показать": payments and exceptions of the period
    void AuditButtonClick();  // "Проверить журнал"
    void ReportButtonClick(); // "Сформировать отчет": the view shown, as filtered
    // The filters of the exceptions list changed: the list and the totals follow.
    void ApplyFilters();
    // Shows the receipt of a row of the exceptions list as printed; nothing for a row that is not there.
    void ShowReceipt(int Row);

    // What is shown: the payments, the exception rows the filters let through, the findings.
    const std::vector<TPaymentRow>& Payments() const { return FResult.Payments; }
    const std::vector<TTillException>& ShownExceptions() const { return FShown; }
    const std::vector<TAuditFinding>& Findings() const { return FAudit.Findings; }
    const QList<TSalesRegister>& Registers() const { return FRegisters; }

private:
    void Attached() override;

    QWidget* CreateTopBar();
    QWidget* CreateBottomBar();
    QWidget* CreateExceptionsView();
    void FillPayments();
    void FillFilters();
    void FillTotals();
    void FillAudit();
    void ShowIncomplete(const std::vector<TJournalDay>& Days);
    // Runs Work off the window's thread over the registers the database holds a journal of for the
    // period of the pickers, then Show on the window's thread; false when it did not go through.
    bool RunOnStored(const QString& Status, const std::function<void(TTvRROInit&, const TTillQuery&)>& Work,
                     const std::function<void()>& Show);
    // The registers of the database for the period, with the names of the shop's list.
    QList<TSalesRegister> Known() const;
    QString PeriodText() const;

    // Top bar.
    QComboBox* ViewBox;
    QComboBox* RegisterFilter;
    QComboBox* ShiftFilter;
    QComboBox* KindFilter;
    QComboBox* HourFilter;
    QLineEdit* ArticleFilter;
    QWidget* Filters;
    QPushButton* AuditButton;
    QPushButton* ReportButton;
    // Above the grids.
    QLabel* IncompleteLabel;
    QLabel* NoteLabel;
    QStackedWidget* Views;
    TDBGrid* PaymentsGrid;
    TTillRowsModel* PaymentsModel;
    TDBGrid* TotalsGrid;
    TTillRowsModel* TotalsModel;
    TDBGrid* ExceptionsGrid;
    TTillRowsModel* ExceptionsModel;
    QPlainTextEdit* ReceiptText;
    TDBGrid* AuditGrid;
    TTillRowsModel* AuditModel;
    // Bottom bar.
    QDateEdit* FromPicker;
    QDateEdit* ToPicker;
    QPushButton* ShowButton;

    TTillResult FResult;
    TAuditResult FAudit;
    QList<TSalesRegister> FRegisters;
    std::vector<TTillException> FShown;
    QDate FShownFirst, FShownLast;
};
