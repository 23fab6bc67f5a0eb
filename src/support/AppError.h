// The error raised by the program's own checks (a log that cannot be opened, a bad argument);
// its text is meant for the user and is shown as it stands.
#pragma once

#include <QString>
#include <stdexcept>

class TAppError : public std::runtime_error {
public:
    explicit TAppError(const QString& text) : std::runtime_error(text.toStdString()), FText(text) {}
    const QString& Text() const { return FText; }

private:
    QString FText;
};
