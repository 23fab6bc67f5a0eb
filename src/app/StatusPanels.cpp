#include "StatusPanels.h"

#include <QLabel>
#include <algorithm>
#include <utility>

namespace {
constexpr int PanelGap = 2;
constexpr int MinPanel1Width = 200;
} // namespace

TStatusPanels::TStatusPanels(QWidget* parent) : QWidget(parent) {
    FPanel0 = new QLabel(this);
    FPanel1 = new QWidget(this);
    setMinimumWidth(50);
}

void TStatusPanels::SetOnDrawPanel(std::function<void(int panel, const QRect& rect)> Handler) {
    FOnDrawPanel = std::move(Handler);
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
    FPanel0->setGeometry(0, 0, panel0, height());
    const int left = panel0 + PanelGap;
    FPanel1->setGeometry(left, 0, qMax(0, width() - left), height());
    if (FOnDrawPanel)
        FOnDrawPanel(1, FPanel1->rect());
}
