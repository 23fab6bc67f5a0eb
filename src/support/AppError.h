// The error raised by the program's own checks (a log that cannot be opened, a bad argument);
// its text is meant for the user and is shown as it stands.
#pragma once

#include "UserError.h"

class TAppError : public TUserError {
public:
    explicit TAppError(const QString& text) : TUserError(text) {}
};
