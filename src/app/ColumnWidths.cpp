/*
 * Sizes grid columns for the font in use. A width set for the reference font is scaled by how much
 * wider the body font sets ten digits, then raised to fit the title and arrow, any pick-list text
 * and a sample value. TGrowingColumn keeps one column filling what the viewport leaves after the
 * other visible columns, refitting on each viewport resize.
 */
#include "ColumnWidths.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableView>
#include <algorithm>
#include <cmath>

namespace {

// Ten digits in Tahoma 8 pt at 96 dpi.
constexpr double ReferenceDigitsWidth = 60.0;
// Padding of a cell and of a title, and the room of the sort arrow beside a title.
constexpr int CellPadding = 12;
constexpr int ArrowRoom = 18;

} // namespace

double FontWidthScale(const QFontMetrics& Metrics) {
    // Example: digits measuring 75 px give 1.25, so a 100 px column becomes 125. A font narrower
    // than the reference gives 1, so widths never shrink.
    return std::max(1.0, Metrics.horizontalAdvance(QStringLiteral("0123456789")) / ReferenceDigitsWidth);
}

int TitleWidth(const TGridColumn& Column, const QFontMetrics& Title) {
    return Title.horizontalAdvance(Column.Title) + CellPadding + (Column.TitleButton ? ArrowRoom : 0);
}

void FitColumnWidths(QList<TGridColumn>& Columns, const QFontMetrics& Body, const QFontMetrics& Title,
                     const QHash<QString, QString>& Samples) {
    const double scale = FontWidthScale(Body);
    for (TGridColumn& c : Columns) {
        // Columns with zero or negative widths are left untouched.
        if (c.Width <= 0)
            continue;
        int width = static_cast<int>(std::lround(c.Width * scale));
        width = std::max(width, TitleWidth(c, Title));
        for (const TPickItem& item : c.PickList)
            width = std::max(width, Body.horizontalAdvance(item.Text) + CellPadding);
        const auto sample = Samples.constFind(c.Field);
        if (sample != Samples.constEnd())
            width = std::max(width, Body.horizontalAdvance(*sample) + CellPadding);
        c.Width = width;
    }
}

TGrowingColumn::TGrowingColumn(QTableView* Grid, int Column, int MinWidth)
    : QObject(Grid), FGrid(Grid), FViewport(Grid->viewport()), FColumn(Column), FMinWidth(MinWidth) {
    FViewport->installEventFilter(this);
}

void TGrowingColumn::SetMinWidth(int Width) {
    FMinWidth = Width;
    Fit();
}

void TGrowingColumn::Fit() {
    const QHeaderView* header = FGrid->horizontalHeader();
    int others = 0;
    for (int c = 0; c < header->count(); ++c)
        if (c != FColumn && !FGrid->isColumnHidden(c))
            others += FGrid->columnWidth(c);
    // Example: a viewport of 800, other visible columns of 650 and a minimum of 120 give 150; with
    // others of 750 it gets 120.
    FGrid->setColumnWidth(FColumn, std::max(FMinWidth, FGrid->viewport()->width() - others));
}

bool TGrowingColumn::eventFilter(QObject* Watched, QEvent* Event) {
    // Only the viewport is watched; while the grid is being destroyed it is not asked anything.
    if (Event->type() == QEvent::Resize && Watched == FViewport)
        Fit();
    return QObject::eventFilter(Watched, Event);
}
