// Grid column widths that keep their proportions with the fonts the system has: widths drawn for
// Tahoma 8 pt grow with the font in use, and never leave a title or a typical value cut.
#pragma once

#include "GridColumn.h"

#include <QFontMetrics>
#include <QHash>
#include <QObject>

class QTableView;

// How much wider the font of Metrics sets digits than Tahoma 8 pt at 96 dpi; at least 1.
double FontWidthScale(const QFontMetrics& Metrics);

// The width that shows a column's bold title whole, with room for the sort arrow of a title button.
int TitleWidth(const TGridColumn& Column, const QFontMetrics& Title);

// Scales every set width by FontWidthScale(Body), then widens a column whose bold title (with
// room for the sort arrow), whose longest pick-list text or whose sample value in Samples (by
// field) would not show whole.
void FitColumnWidths(QList<TGridColumn>& Columns, const QFontMetrics& Body, const QFontMetrics& Title,
                     const QHash<QString, QString>& Samples);

// Gives one column of a grid the room the others leave, never less than MinWidth: a wider window
// shows more of it, a narrower one less, so that the other columns stay in view while they fit.
class TGrowingColumn : public QObject {
public:
    TGrowingColumn(QTableView* Grid, int Column, int MinWidth);
    void SetMinWidth(int Width);
    void Fit();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QTableView* FGrid;
    QObject* FViewport;
    int FColumn;
    int FMinWidth;
};
