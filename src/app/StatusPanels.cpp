#include "StatusPanels.h"

#include <QLabel>

namespace {
constexpr int PanelGap = 2;
}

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
    // Panel 0 keeps its width even when the bar is narrower, as a status bar's panels do.
    Panel0->setGeometry(0, 0, FPanel0Width, height());
    const int left = FPanel0Width + PanelGap;
    Panel1->setGeometry(left, 0, qMax(0, width() - left), height());
    if (OnDrawPanel)
        OnDrawPanel(1, Panel1->rect());
}
