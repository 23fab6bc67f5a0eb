// The guards of the window: every slot that runs an operation goes through RunGuarded (whatever the
// operation throws is shown to the user in an error box, and the window goes on); every step of a
// grid's model on the database goes through GuardModelStep (its error reaches the page as text).
#pragma once

#include <QString>
#include <functional>

class QWidget;

// Runs Work; an exception it raises is caught here, shown through the dialogs over Parent (a
// TUserError's message: the program's own checks, the database, outside text; or a plain
// description of anything else) and swallowed. True when Work ended normally.
bool RunGuarded(QWidget* Parent, const std::function<void()>& Work);

// Runs Step, a model's work on the database (reading its rows, posting, deleting); an exception
// it raises does not leave the model: its text, as RunGuarded would show it, is returned. Empty
// when Step ended normally.
QString GuardModelStep(const std::function<void()>& Step);

// Where the guards write what an error holds besides the user's text (the database engine's own
// words): the window's log. None until set; an empty Log unsets it.
void SetGuardLog(std::function<void(const QString&)> Log);
