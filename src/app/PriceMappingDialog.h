// Which column of a supplier's price list holds which article value: the first rows of the file
// with a choice per value, guessed from the title words, or the mapping used last for a file of
// the same layout.
#pragma once

#include "PriceList.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QSpinBox;
class QTableWidget;

class TPriceMappingDialog : public QDialog {
    Q_OBJECT
public:
    // Remembered: a settings file (INI) holding the mappings by layout; empty remembers nothing.
    TPriceMappingDialog(QString FileName, QString Remembered, QWidget* parent = nullptr);

    TPriceMapping Mapping() const;
    // Keeps the chosen mapping for the file's layout.
    void Remember() const;

private:
    // Named "PriceRows", "SheetBox", "HeaderBox", "Map" and the column ("MapCODE", ...), and
    // "MappingProblem".
    QTableWidget* Rows;
    QSpinBox* SheetBox;
    QSpinBox* HeaderBox;
    QList<QComboBox*> ColumnBoxes; // one per PriceListColumns entry
    QLabel* Problem;

    // Reads the first rows of the chosen sheet and sets the choices from them.
    void LoadRows();
    void Show(const TPriceMapping& M);
    void Check();

    QString FFileName;
    QString FRemembered;
    QStringList FTitles;
};
