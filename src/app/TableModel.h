// What a data grid and its navigator ask of the rows they show, whoever holds them: a table view of
// the database edited a row at a time, a paged view that stores each cell at once, or rows held
// in memory that are only looked at. The grid and the navigator speak to this and nothing else.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <functional>

class TTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // How the rows are changed: not at all; a row at a time, kept in edit until it is posted or
    // cancelled; or each cell stored as soon as its editor closes.
    enum class TEditing { None, Rows, Cells };

    using QAbstractTableModel::QAbstractTableModel;

    // Whether there is anything to show (a table view attached, rows held).
    virtual bool Active() const = 0;
    virtual TEditing Editing() const = 0;
    // The row in edit or being inserted; -1 when none.
    virtual int EditRow() const { return -1; }

    // Each is false when the rows cannot be changed so or the database refused; the reason went
    // to the model's error handler.
    // Adds a row: the new row is in edit (TEditing::Rows) or written at once and shown last.
    virtual bool Insert() { return false; }
    virtual bool Delete(int row);
    // Starts editing a row; with TEditing::Cells, says whether the grid may open a cell editor.
    virtual bool Edit(int row);
    virtual bool Post() { return false; }
    virtual void Cancel() {}
    // Reads the rows again.
    virtual bool Refresh() = 0;
    // Makes every row known (a paged view counts them); the number of rows.
    virtual int Count() { return rowCount(); }
    // The number of the last row, known at once where the rows allow it (a paged view reads its last
    // rows first and counts the ones before them afterwards); -1 when there are none.
    virtual int LastRow() { return Count() - 1; }
    // The field a column shows; empty when none.
    virtual QString FieldOf(int column) const = 0;

    // Shows a database refusal or a value that cannot be stored (the page's error box).
    std::function<void(const QString&)> OnError;

signals:
    // A row went into or out of edit.
    void EditStateChanged();

protected:
    // Runs Step, work on the database, through the window's model guard (GuardModelStep); what it
    // raised goes to OnError. True when it ended normally.
    bool Guard(const std::function<void()>& Step) const;
    void ReportError(const QString& Text) const;
};
