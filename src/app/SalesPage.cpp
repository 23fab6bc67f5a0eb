#include "SalesPage.h"

TSalesPage::TSalesPage(QWidget* parent) : QWidget(parent) {}
