// The memory table of the last article write's results: one row per article the register
// answered with an error, with its code, result code and message, sorted by code.
#pragma once

#include "ArtResult.h"

#include <QAbstractTableModel>
#include <QList>

struct TArtResultRow {
    qint64 Code = 0;
    qint32 Result = 0;
    QString Errtext; // up to 200 characters
};

class TArtResultTable : public QAbstractTableModel {
    Q_OBJECT
public:
    // colField is shown only: the name of the field a refusal's text numbers.
    enum TColumn { colCode, colResult, colErrtext, colField, ColumnCount };
    static constexpr int ErrtextSize = 200;

    explicit TArtResultTable(QObject* parent = nullptr);

    // Empties the table.
    void Recreate();
    void Append(const TArtResultRow& row);
    // Stable: rows with the same code keep their order.
    void SortByCode();
    const QList<TArtResultRow>& Rows() const { return FRows; }
    // The article field a register's refusal names by number ("Неверное значение поля: 02" is
    // the tax); empty when the text names none.
    static QString FieldName(const QString& Errtext);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<TArtResultRow> FRows;
};
