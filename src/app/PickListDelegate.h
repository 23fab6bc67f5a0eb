// Edits a column with a pick list in a drop-down of its texts; the model stores the number behind
// the chosen text.
#pragma once

#include "GridColumn.h"

#include <QStyledItemDelegate>

class TPickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TPickListDelegate(const TGridColumn& column, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList FTexts;
};
