/*
 * Shows a report in a modal dialog: a TReportLayout built from the report feeds the page view in a
 * scroll area, the section outline at its left and the search. The tool bar prints, sets up the
 * page, saves, exports, zooms and moves between pages. Relayout rebuilds the layout from FReport
 * after the report or its page layout changes and clears what belonged to the old layout. The
 * current page is derived from the scroll position, and the page box and the scrolling update each
 * other through GoToPage and ShowPageNumber.
 */
#include "ReportPreview.h"

#include "Dialogs.h"
#include "ReportExport.h"
#include "ReportFile.h"
#include "ReportPageView.h"
#include "ReportPrint.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString Tr(const char* text) {
    return QCoreApplication::translate("Report", text);
}
} // namespace

TReportPreview::TReportPreview(const TReport& report, QWidget* parent)
    : QDialog(parent), FReport(report), FPrinter(QPrinter::HighResolution) {
    setWindowTitle(FReport.Title.isEmpty() ? Tr("Просмотр") : FReport.Title);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    FPrinter.setPageLayout(FReport.PageLayout());

    FView = new TReportPageView;
    FScroll = new QScrollArea;
    FScroll->setWidget(FView);
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);

    // The layout must exist before BuildToolBar, which adds the bar to it, putting it above the
    // splitter.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    BuildToolBar();
    // The outline of the sections at the left of the pages; a click shows where a section starts.
    FOutline = new QTreeWidget;
    FOutline->setObjectName("outline");
    FOutline->setHeaderHidden(true);
    FOutline->setColumnCount(1);
    // Items are all top-level, so an item's index is its position in FOutlineEntries.
    connect(FOutline, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { GoToSection(FOutline->indexOfTopLevelItem(item)); });
    auto* split = new QSplitter(Qt::Horizontal);
    split->addWidget(FOutline);
    split->addWidget(FScroll);
    split->setStretchFactor(1, 1);
    split->setSizes({180, 820});
    box->addWidget(split, 1);
    // Scrolling by any means keeps the page number box up to date.
    connect(FScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TReportPreview::ShowPageNumber);

    // As large as it was made, but never beyond the screen's free area (a 768-pixel screen
    // would hide the bottom and a whole page could not show).
    // Wide enough for the outline beside a page and the whole tool bar.
    QSize size(1200, 1000);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // Room for the window's frame and title bar, which the size does not include.
        size = size.boundedTo(free.size() - QSize(16, 40));
        // Centred horizontally at the top of the free area.
        move(free.left() + (free.width() - size.width()) / 2, free.top());
    }
    resize(size);
    // Relayout runs last because it uses the page box, the label and the outline made above.
    Relayout();
}

TReportPreview::~TReportPreview() = default;

void TReportPreview::Run(const TReport& report, QWidget* parent) {
    // exec blocks until the dialog closes; the preview lives only for this call.
    TReportPreview preview(report, parent);
    preview.exec();
}

void TReportPreview::BuildToolBar() {
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->addWidget(bar);
    // Each action gets an object name so it can be found later, as FillOutline finds actOutline;
    // an empty key sequence leaves it without a shortcut.
    auto add = [&](const QString& name, const QString& text, const QKeySequence& key, auto slot) {
        QAction* a = bar->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    add("actPrint", Tr("Печать"), QKeySequence::Print, [this] { Print(); });
    add("actPageSetup", Tr("Страница..."), {}, [this] { PageSetup(); });
    add("actSave", Tr("Сохранить"), QKeySequence::Save, [this] { SaveReport(); });
    add("actExportPdf", Tr("PDF"), {}, [this] { ExportPdf(); });
    add("actExportXlsx", Tr("XLSX"), {}, [this] { ExportXlsx(); });
    bar->addSeparator();
    add("actZoomIn", Tr("+"), QKeySequence::ZoomIn, [this] { ZoomIn(); });
    add("actZoomOut", Tr("−"), QKeySequence::ZoomOut, [this] { ZoomOut(); });
    add("actFitWidth", Tr("По ширине"), {}, [this] { FitWidth(); });
    add("actWholePage", Tr("Целиком"), {}, [this] { WholePage(); });
    bar->addSeparator();
    add("actFirst", Tr("|<"), QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { FirstPage(); });
    add("actPrior", Tr("<"), QKeySequence(Qt::Key_PageUp), [this] { PriorPage(); });
    FPageBox = new QSpinBox;
    FPageBox->setObjectName("pageNumber");
    // With keyboard tracking off the box reports a number only when it is committed, not at each
    // typed digit.
    FPageBox->setKeyboardTracking(false);
    bar->addWidget(FPageBox);
    FPageTotal = new QLabel;
    bar->addWidget(FPageTotal);
    connect(FPageBox, &QSpinBox::valueChanged, this, [this](int n) {
        // Box numbers start at 1; jumping only when the number differs from the current page
        // leaves the view where it is otherwise.
        if (n - 1 != CurrentPage())
            GoToPage(n - 1);
    });
    add("actNext", Tr(">"), QKeySequence(Qt::Key_PageDown), [this] { NextPage(); });
    add("actLast", Tr(">|"), QKeySequence(Qt::CTRL | Qt::Key_End), [this] { LastPage(); });
    bar->addSeparator();
    FFindEdit = new QLineEdit;
    FFindEdit->setObjectName("findText");
    FFindEdit->setPlaceholderText(Tr("Найти"));
    FFindEdit->setFixedWidth(150);
    bar->addWidget(FFindEdit);
    auto findNext = [this] { Find(FFindEdit->text()); };
    connect(FFindEdit, &QLineEdit::returnPressed, this, findNext);
    add("actFind", Tr("Найти"), QKeySequence::FindNext, findNext);
    // The standard Find shortcut moves focus to the search field, while FindNext and Enter in the
    // field search.
    auto* focusFind = new QAction(this);
    focusFind->setShortcut(QKeySequence::Find);
    connect(focusFind, &QAction::triggered, FFindEdit, [this] { FFindEdit->setFocus(); });
    addAction(focusFind);
    bar->addSeparator();
    // The toggle's checked state shows or hides the outline; FillOutline sets both for each
    // layout.
    QAction* outline = add("actOutline", Tr("Разделы"), {}, [this](bool on) { FOutline->setVisible(on); });
    outline->setCheckable(true);
    bar->addSeparator();
    add("actClose", Tr("Закрыть"), {}, [this] { close(); });
}

void TReportPreview::Relayout() {
    // The page shown is kept across a rebuild; on the first call there is no layout yet, and page
    // 0 is used.
    const int page = FLayout ? CurrentPage() : 0;
    FLayout = std::make_unique<TReportLayout>(FReport);
    FView->SetReportLayout(FLayout.get());
    // Hits and the hit index refer to the old layout, so the next Find searches afresh.
    FHits.clear();
    FHit = -1;
    FFindText.clear();
    // The range stays at least 1 to 1 even for a report with no pages.
    FPageBox->setRange(1, std::max(1, PageCount()));
    FPageTotal->setText(Tr(" из %1 ").arg(PageCount()));
    FillOutline();
    GoToPage(page);
}

void TReportPreview::FillOutline() {
    FOutlineEntries = FLayout->Outline();
    FOutline->clear();
    for (const TOutlineEntry& e : FOutlineEntries) {
        auto* item = new QTreeWidgetItem(FOutline, QStringList{e.Text});
        // The tooltip gives the section's page counted from 1.
        item->setToolTip(0, Tr("Страница %1").arg(e.Page + 1));
    }
    // A report without sections has nothing to outline.
    const bool any = !FOutlineEntries.isEmpty();
    FOutline->setVisible(any);
    if (QAction* toggle = findChild<QAction*>("actOutline")) {
        toggle->setEnabled(any);
        toggle->setChecked(any);
    }
}

QStringList TReportPreview::OutlineTexts() const {
    QStringList texts;
    for (const TOutlineEntry& e : FOutlineEntries)
        texts << e.Text;
    return texts;
}

void TReportPreview::GoToSection(int index) {
    if (index < 0 || index >= FOutlineEntries.size())
        return;
    const TOutlineEntry& e = FOutlineEntries[index];
    const QRectF r = FView->UnitsToView(e.Page, QRectF(0, e.Top, 1, 1));
    // Puts the section's top Gap pixels below the top of the viewport; only the top of the unit
    // rect is used.
    FScroll->verticalScrollBar()->setValue(qRound(r.top()) - TReportPageView::Gap);
    ShowPageNumber();
}

bool TReportPreview::SaveReport() {
    // "Отчет по продажам за 05/03/2024": a name without the characters a path cannot hold.
    QString suggested = FReport.Title.isEmpty() ? Tr("Отчет") : FReport.Title;
    suggested.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("."));
    const QString name = TDialogs::SaveFileAs(this, reportfile::Filter, reportfile::Suffix, suggested);
    if (name.isEmpty())
        return false;
    QString error;
    if (!reportfile::Save(FReport, name, &error)) {
        TDialogs::Message(this, error);
        return false;
    }
    return true;
}

bool TReportPreview::OpenReport(const QString& path) {
    QString error;
    std::optional<TReport> report = reportfile::Open(path, &error);
    // On failure the report shown so far stays as it is.
    if (!report) {
        TDialogs::Message(this, error);
        return false;
    }
    FReport = std::move(*report);
    FPrinter.setPageLayout(FReport.PageLayout());
    setWindowTitle(FReport.Title.isEmpty() ? Tr("Просмотр") : FReport.Title);
    Relayout();
    return true;
}

int TReportPreview::CurrentPage() const {
    // A page counts as current once it reaches a third of the way down the viewport: with a
    // viewport 900 pixels high, the point looked at is 300 pixels below the scroll value.
    const QScrollBar* bar = FScroll->verticalScrollBar();
    // The page that fills the upper part of the window.
    return FView->PageAt(bar->value() + FScroll->viewport()->height() / 3.0);
}

void TReportPreview::GoToPage(int page) {
    page = std::clamp(page, 0, std::max(0, PageCount() - 1));
    // Scrolling to the page top minus Gap keeps the gap above the page in view, so page 0 is at
    // scroll value 0.
    FScroll->verticalScrollBar()->setValue(qRound(FView->PageRect(page).top()) - TReportPageView::Gap);
    ShowPageNumber();
}

void TReportPreview::ShowPageNumber() {
    // Blocking the box's signals keeps this update from reaching its valueChanged handler and
    // jumping back.
    const QSignalBlocker block(FPageBox);
    FPageBox->setValue(CurrentPage() + 1);
}

void TReportPreview::SetZoom(double zoom) {
    // The page is read before zooming, because the same scroll value points elsewhere once the
    // pages change size.
    const int page = CurrentPage();
    FView->SetZoom(zoom);
    GoToPage(page);
}

void TReportPreview::ZoomIn() {
    // Each step is 25%; the view clamps the zoom to 0.1 to 8.
    SetZoom(FView->Zoom() * 1.25);
}

void TReportPreview::ZoomOut() {
    SetZoom(FView->Zoom() / 1.25);
}

void TReportPreview::FitWidth() {
    // The vertical scroll bar's width is kept free, so the fitted page still fits while that bar
    // shows.
    const int scrollBar = FScroll->verticalScrollBar()->sizeHint().width();
    SetZoom(FView->ZoomToFit(FScroll->viewport()->size() - QSize(scrollBar, 0), false));
}

void TReportPreview::WholePage() {
    SetZoom(FView->ZoomToFit(FScroll->viewport()->size(), true));
}

bool TReportPreview::Find(const QString& text) {
    if (text.isEmpty())
        return false;
    // A new text searches the layout anew and restarts before the first hit; the same text again
    // steps to the next hit.
    if (text != FFindText) {
        FFindText = text;
        FHits = FLayout->Find(text);
        FHit = -1;
        FView->SetHits(FHits);
    }
    if (FHits.isEmpty()) {
        TDialogs::Message(this, Tr("Текст \"%1\" не найден.").arg(text));
        return false;
    }
    // Hits cycle: with 3 hits the index goes 0, 1, 2, then back to 0.
    FHit = (FHit + 1) % FHits.size();
    const TFindHit& hit = FHits[FHit];
    GoToPage(hit.Page);
    const QRectF r = FView->UnitsToView(hit.Page, hit.Rect);
    // Scrolls so the hit's centre shows with half its size plus 10 pixels of room around it.
    FScroll->ensureVisible(qRound(r.center().x()), qRound(r.center().y()), qRound(r.width() / 2) + 10,
                           qRound(r.height() / 2) + 10);
    ShowPageNumber();
    return true;
}

bool TReportPreview::Print() {
    // Without a printer (Qt then falls back to a PDF file nobody named) the print dialog could
    // only fail; say so before trying.
    if (FPrinter.outputFileName().isEmpty() && QPrinterInfo::availablePrinters().isEmpty()) {
        TDialogs::Message(this, Tr("Принтер не найден."));
        return false;
    }
    // The dialog opens on the default printer, with copies and pages to choose.
    if (!TDialogs::PrintSetup(FPrinter, this))
        return false;
    QString error;
    // Prints the layout already built, which reflects any page set-up made before.
    if (!TReportPrint::Print(FPrinter, *FLayout, &error)) {
        TDialogs::Message(this, error);
        return false;
    }
    return true;
}

bool TReportPreview::PageSetup() {
    if (!TDialogs::PageSetup(FPrinter, this))
        return false;
    // The layout chosen goes through SetPageLayout, so the report itself changes and is laid out
    // again.
    SetPageLayout(FPrinter.pageLayout());
    return true;
}

void TReportPreview::SetPageLayout(const QPageLayout& layout) {
    // Report and printer get the same layout; Relayout rebuilds the pages and keeps the current
    // page.
    FReport.SetPageLayout(layout);
    FPrinter.setPageLayout(layout);
    Relayout();
}

bool TReportPreview::ExportPdf() {
    const QString name = TDialogs::SaveFileAs(this, Tr("Документ PDF (*.pdf)"), QStringLiteral("pdf"));
    if (name.isEmpty())
        return false;
    QString error;
    // Exports the layout already built, the same pages the preview shows.
    if (!TReportExport::ToPdf(*FLayout, name, &error)) {
        TDialogs::Message(this, error);
        return false;
    }
    return true;
}

bool TReportPreview::ExportXlsx() {
    const QString name = TDialogs::SaveFileAs(this, Tr("Книга Excel (*.xlsx)"), QStringLiteral("xlsx"));
    if (name.isEmpty())
        return false;
    QString error;
    // The XLSX export also works from the current layout.
    if (!TReportExport::ToXlsx(*FLayout, name, &error)) {
        TDialogs::Message(this, error);
        return false;
    }
    return true;
}
