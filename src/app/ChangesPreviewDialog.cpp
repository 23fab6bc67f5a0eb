/*
 * Feeds the shared preview dialog with the lines, title and heading of the unsent article changes,
 * the register's deletions marked in dark red.
 */
#include "ChangesPreviewDialog.h"

// The articles to be deleted in the register are red.
TChangesPreviewDialog::TChangesPreviewDialog(const TArticleChanges& Changes, QWidget* parent)
    : TPreviewDialog(QStringLiteral("Запись изменений в ЭККА"), Changes.Lines(ShownPerGroup),
                     QStringLiteral("ChangesPreviewLines"), QStringLiteral("Удаляются из ЭККА:"), QColor(176, 0, 0),
                     QStringLiteral("Записать изменения в ЭККА?"), QStringLiteral("Записать"), !Changes.Empty(),
                     parent) {
    SetHeading(Changes.Title);
}
