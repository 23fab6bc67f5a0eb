#include "PricePreviewDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rows per group shown; the counts above say how many there are in all.
constexpr int ShownPerGroup = 500;

} // namespace

TPricePreviewDialog::TPricePreviewDialog(const TPricePreview& Preview, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Изменения из прайс-листа"));
    auto* layout = new QVBoxLayout(this);
    const QStringList lines = Preview.Lines(ShownPerGroup);
    Counts = new QLabel(lines.first(), this);
    QFont bold = Counts->font();
    bold.setBold(true);
    Counts->setFont(bold);
    layout->addWidget(Counts);
    Lines = new QListWidget(this);
    Lines->setObjectName(QStringLiteral("PricePreviewLines"));
    Lines->setMinimumSize(720, 320);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines[i], Lines);
        // Group titles stand out; refused rows are red.
        if (!lines[i].startsWith(u' ')) {
            item->setFont(bold);
        } else if (Preview.Refused.size() > 0 &&
                   i > lines.size() - 1 - std::min<qsizetype>(Preview.Refused.size(), ShownPerGroup + 1)) {
            item->setForeground(Qt::red);
        }
    }
    layout->addWidget(Lines, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    SaveButton = buttons->button(QDialogButtonBox::Ok);
    SaveButton->setText(QStringLiteral("Сохранить"));
    SaveButton->setEnabled(!Preview.Added.isEmpty() || !Preview.Changed.isEmpty());
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
