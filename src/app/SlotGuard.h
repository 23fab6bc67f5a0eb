// The one guard every window slot that runs an operation goes through: whatever the operation
// throws is shown to the user in an error box, and the window goes on.
#pragma once

#include <functional>

class QWidget;

// Runs Work; an exception it raises is caught here, shown through the dialogs over Parent (a
// TUserError's message: the program's own checks, the database, outside text; or a plain
// description of anything else) and swallowed. True when Work ended normally.
bool RunGuarded(QWidget* Parent, const std::function<void()>& Work);
