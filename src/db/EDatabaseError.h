// The error every database operation raises: a Russian text for the user that names the file
// or server and what failed, followed by the database engine's own words.
#pragma once

#include "UserError.h"

#include <QString>

class EDatabaseError : public TUserError {
public:
    // Text: what the program was doing, in Russian; Detail: the engine's message (may be empty).
    explicit EDatabaseError(const QString& Text, const QString& Detail = QString()) : TUserError(Text, Detail) {}
};
