/*
 * Builds a preview window from one list of strings. Its first entry goes into the bold counts
 * label, and the rest become rows of the list. A line without a leading space is a bold group
 * title, and indented lines are tinted only under the title that equals TintedGroup. The enlarged
 * heading stays hidden until SetHeading gives it text.
 */
#include "PreviewDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TPreviewDialog::TPreviewDialog(const QString& Title, const QStringList& Shown, const QString& ListName,
                               const QString& TintedGroup, const QColor& Tint, const QString& Question,
                               const QString& GoText, bool CanGo, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(Title);
    auto* layout = new QVBoxLayout(this);
    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("PreviewHeading"));
    QFont larger = Heading->font();
    larger.setBold(true);
    // The heading is one fifth larger than the label's default size.
    larger.setPointSizeF(larger.pointSizeF() * 1.2);
    Heading->setFont(larger);
    Heading->hide();
    layout->addWidget(Heading);
    // Shown needs at least one entry, since its first entry is the counts.
    Counts = new QLabel(Shown.first(), this);
    Counts->setObjectName(QStringLiteral("PreviewCounts"));
    QFont bold = Counts->font();
    bold.setBold(true);
    Counts->setFont(bold);
    layout->addWidget(Counts);
    Lines = new QListWidget(this);
    Lines->setObjectName(ListName);
    Lines->setMinimumSize(720, 320);
    bool tinted = false;
    for (qsizetype i = 1; i < Shown.size(); ++i) {
        auto* item = new QListWidgetItem(Shown[i], Lines);
        // Each title decides the tint of the indented lines after it. For example, after a title
        // equal to TintedGroup every indented line is coloured until the next title turns tinting
        // off again.
        if (!Shown[i].startsWith(u' ')) {
            item->setFont(bold);
            tinted = Shown[i] == TintedGroup;
        } else if (tinted) {
            item->setForeground(Tint);
        }
    }
    layout->addWidget(Lines, 1);
    if (!Question.isEmpty())
        layout->addWidget(new QLabel(Question, this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    GoButton = buttons->button(QDialogButtonBox::Ok);
    GoButton->setObjectName(QStringLiteral("PreviewGo"));
    GoButton->setText(GoText);
    // With CanGo false only "Отмена" can close the dialog.
    GoButton->setEnabled(CanGo);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void TPreviewDialog::SetHeading(const QString& Text) {
    Heading->setText(Text);
    Heading->setVisible(!Text.isEmpty());
}
