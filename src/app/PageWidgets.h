// The small pieces every page builds its bars and grids from, so that the pages look and behave
// alike: a bar that lets the window narrow, the flat bold buttons of the bars, the date pickers,
// and the context menu that works on the cell it was opened on.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <utility>

class QAbstractItemView;
class QDateEdit;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QObject;
class QPushButton;
class QToolButton;
class QWidget;

// A bar whose buttons may be covered when the window is narrow, as anchored buttons are: it does
// not hold the window wide.
void LetShrink(QWidget* Bar);
// A flat button with a bold caption, as the pages' bars have.
QPushButton* FlatBoldButton(const QString& Text, QWidget* Parent);
// A button that opens Menu on a click, with room for its arrow beside the text at any width of
// the text: the style draws the arrow in the button's corner and the text across the whole button.
QToolButton* MenuButton(QMenu* Menu, QWidget* Parent);
// A date field with a calendar pop-up in the short date format, set to Date.
QDateEdit* DatePicker(const QDate& Date, QWidget* Parent);
// Opens Menu on a right click in Grid, after making the cell under the pointer the current one;
// BeforePopup (when given) runs between the two, to enable the menu's actions for that cell.
void AttachCellMenu(QAbstractItemView* Grid, QMenu* Menu, const std::function<void()>& BeforePopup = {});
// A receipt as the register printed it, read-only, in a fixed-pitch font that keeps the register's
// columns in place, at least as wide as a printed line; named "ReceiptText".
QPlainTextEdit* PrintedReceiptView(QWidget* Parent);
// A line of warning above a page's grid (bold, dark red, wrapped), hidden while it has no text:
// SetWarning shows the lines given, or hides it for none.
QLabel* WarningLabel(QWidget* Parent);
void SetWarning(QLabel* Label, const QStringList& Lines);
// Gives each object its name, by which the window's tests and its style find it.
void SetObjectNames(std::initializer_list<std::pair<QObject*, const char*>> Named);
