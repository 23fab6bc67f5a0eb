#include "ArticlesPage.h"

TArticlesPage::TArticlesPage(QWidget* parent) : QWidget(parent) {}
