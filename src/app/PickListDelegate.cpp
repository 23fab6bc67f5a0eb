/*
 * Drop-down editor for a pick-list column. The column's texts are copied once, the cell's edit
 * value selects the matching entry, and only an entry actually chosen is written back as its text.
 */
#include "PickListDelegate.h"

#include <QComboBox>

TPickListDelegate::TPickListDelegate(const TGridColumn& column, QObject* parent) : QStyledItemDelegate(parent) {
    for (const TPickItem& item : column.PickList)
        FTexts << item.Text;
}

QWidget* TPickListDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->addItems(FTexts);
    return box;
}

void TPickListDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // A value not among the texts gives index -1 and an empty box; setModelData then writes
    // nothing, so the cell keeps its value.
    box->setCurrentIndex(box->findText(index.data(Qt::EditRole).toString()));
}

void TPickListDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    const auto* box = static_cast<QComboBox*>(editor);
    if (box->currentIndex() >= 0)
        model->setData(index, box->currentText(), Qt::EditRole);
}
