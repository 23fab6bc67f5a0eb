#include "StatusPanels.h"

#include <QLabel>
#include <algorithm>

namespace {
constexpr int PanelGap = 2;
constexpr int MinPanel1Width = 200;
} // namespace

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
    Panel0 = new QLabel(this);
    Panel1 = new QWidget(this);
    setMinimumWidth(50);
}

void TStatusPanels::SetPanel0Width(int width) {
    FPanel0Width = qMax(0, width);
    Arrange();
}

void TStatusPanels::resizeEvent(QResizeEvent*) {
    Arrange();
}

void TStatusPanels::Arrange() {
    // Panel 1 keeps room for a progress bar when the status bar's other widgets (the count of
    // unsent articles, "Отмена") take their share; otherwise panel 0 keeps its width.
    const int panel0 = std::max(0, std::min(FPanel0Width, width() - PanelGap - MinPanel1Width));
    Panel0->setGeometry(0, 0, panel0, height());
    const int left = panel0 + PanelGap;
    Panel1->setGeometry(left, 0, qMax(0, width() - left), height());
    if (OnDrawPanel)
        OnDrawPanel(1, Panel1->rect());
}
