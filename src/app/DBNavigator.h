// The navigator bar of a data grid: first, prior, next, last, insert, delete, edit, post, cancel
// and refresh, each with its hint, enabled as the grid's cursor and edit state allow.
#pragma once

#include <QWidget>

class QToolButton;
class TDBGrid;

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
    static constexpr int ButtonCount = nbRefresh + 1;

    explicit TDBNavigator(QWidget* parent = nullptr);

    void SetGrid(TDBGrid* grid);
    QToolButton* Button(TNavigateBtn which) const { return FButtons[which]; }
    // Runs a button's operation, as a click does.
    void BtnClick(TNavigateBtn which);
    void UpdateButtons();

private:
    TDBGrid* FGrid = nullptr;
    QToolButton* FButtons[ButtonCount] = {};
};
