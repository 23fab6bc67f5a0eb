// The error every database operation raises: a Russian text for the user that names the file
// or server and what failed, followed by the database engine's own words.
#pragma once

#include <QString>
#include <stdexcept>

class EDatabaseError : public std::runtime_error {
public:
    // Text: what the program was doing, in Russian; Detail: the engine's message (may be empty).
    explicit EDatabaseError(const QString& Text, const QString& Detail = QString());

    const QString& Text() const { return FText; }
    const QString& Detail() const { return FDetail; }
    // Text and detail as one line, as shown to the user.
    QString Message() const;

private:
    QString FText;
    QString FDetail;
};
