// The preview window of a report: pages with zoom, navigation, find and an outline of its sections;
// print, page set-up, saving the report to open it again, and export to PDF and XLSX.
#pragma once

#include "Report.h"
#include "ReportLayout.h"

#include <QDialog>
#include <QPrinter>
#include <memory>

class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QTreeWidget;
class TReportPageView;

class TReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TReportPreview(const TReport& report, QWidget* parent = nullptr);
    ~TReportPreview() override;

    // Shows the report modally until the user closes the preview.
    static void Run(const TReport& report, QWidget* parent = nullptr);

    const TReportLayout& Layout() const { return *FLayout; }
    TReportPageView* PageView() const { return FView; }
    // The printer the preview prints on: the default printer, as the page set-up leaves it.
    QPrinter& Printer() { return FPrinter; }

    int PageCount() const { return FLayout->PageCount(); }
    int CurrentPage() const; // 0-based

public slots:
    void GoToPage(int page); // 0-based
    void FirstPage() { GoToPage(0); }
    void PriorPage() { GoToPage(CurrentPage() - 1); }
    void NextPage() { GoToPage(CurrentPage() + 1); }
    void LastPage() { GoToPage(PageCount() - 1); }
    void ZoomIn();
    void ZoomOut();
    void FitWidth();
    void WholePage();
    // Finds the next cell with this text, highlights every match and shows its page; false when none.
    bool Find(const QString& text);
    bool Print();
    // The page set-up dialog on the preview's printer; the pages are laid out again when accepted.
    bool PageSetup();
    void SetPageLayout(const QPageLayout& layout);
    bool ExportPdf();
    bool ExportXlsx();
    // The report as it is into a file the preview opens again (reportfile), under a suggested name.
    bool SaveReport();
    // Replaces the report shown by one saved earlier; false when the file is not one.
    bool OpenReport(const QString& path);
    // The outline's entries: the headings of the report's sections, in order.
    QStringList OutlineTexts() const;
    // Shows the page where a section of the outline starts, its heading at the top.
    void GoToSection(int index);
    QTreeWidget* OutlineTree() const { return FOutline; }

private:
    void BuildToolBar();
    void Relayout();
    void SetZoom(double zoom);
    void ShowPageNumber();
    void FillOutline();

    TReport FReport;
    std::unique_ptr<TReportLayout> FLayout;
    QPrinter FPrinter;
    TReportPageView* FView = nullptr;
    QScrollArea* FScroll = nullptr;
    QSpinBox* FPageBox = nullptr;
    QLabel* FPageTotal = nullptr;
    QLineEdit* FFindEdit = nullptr;
    QString FFindText;
    QList<TFindHit> FHits;
    QTreeWidget* FOutline = nullptr;
    QList<TOutlineEntry> FOutlineEntries;
    int FHit = -1;
};
