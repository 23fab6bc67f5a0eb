#include "ChangesPreviewDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Rows per group shown; the counts above say how many there are in all.
constexpr int ShownPerGroup = 500;

} // namespace

TChangesPreviewDialog::TChangesPreviewDialog(const TArticleChanges& Changes, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Запись изменений в ЭККА"));
    auto* layout = new QVBoxLayout(this);
    const QStringList lines = Changes.Lines(ShownPerGroup);
    Counts = new QLabel(lines.first(), this);
    QFont bold = Counts->font();
    bold.setBold(true);
    Counts->setFont(bold);
    layout->addWidget(Counts);
    Lines = new QListWidget(this);
    Lines->setObjectName(QStringLiteral("ChangesPreviewLines"));
    Lines->setMinimumSize(720, 320);
    // Group titles stand out; the articles to be deleted in the register are red.
    bool removing = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        auto* item = new QListWidgetItem(lines[i], Lines);
        if (!lines[i].startsWith(u' ')) {
            item->setFont(bold);
            removing = lines[i] == QStringLiteral("Удаляются из ЭККА:");
        } else if (removing) {
            item->setForeground(QColor(176, 0, 0));
        }
    }
    layout->addWidget(Lines, 1);
    layout->addWidget(new QLabel(QStringLiteral("Записать изменения в ЭККА?"), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    WriteButton = buttons->button(QDialogButtonBox::Ok);
    WriteButton->setText(QStringLiteral("Записать"));
    WriteButton->setEnabled(!Changes.Empty());
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
