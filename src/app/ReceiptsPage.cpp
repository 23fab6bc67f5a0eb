#include "ReceiptsPage.h"

TReceiptsPage::TReceiptsPage(QWidget* parent) : QWidget(parent) {}
