#include "PricePreviewDialog.h"

// Refused rows are red.
TPricePreviewDialog::TPricePreviewDialog(const TPricePreview& Preview, QWidget* parent)
    : TPreviewDialog(QStringLiteral("Изменения из прайс-листа"), Preview.Lines(ShownPerGroup),
                     QStringLiteral("PricePreviewLines"), QStringLiteral("Отклонённые строки:"), QColor(Qt::red),
                     QString(), QStringLiteral("Сохранить"), Preview.Stores(), parent) {}
