#include "JournalPage.h"

TJournalPage::TJournalPage(QWidget* parent) : QWidget(parent) {}
