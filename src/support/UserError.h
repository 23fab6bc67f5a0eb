// The base of every error the program shows: Text() is the user's text and is shown as it stands;
// Detail() is what a log needs besides it (the database engine's words, a record's bytes) and may
// be empty. One catch of TUserError reaches the program's own checks, the database errors and
// the errors in outside text alike.
#pragma once

#include <QString>
#include <stdexcept>

class TUserError : public std::runtime_error {
public:
    explicit TUserError(const QString& Text, const QString& Detail = QString())
        : std::runtime_error(Join(Text, Detail).toStdString()), FText(Text), FDetail(Detail) {}

    const QString& Text() const { return FText; }
    const QString& Detail() const { return FDetail; }
    // Text and detail as one line, as shown in an error box and written to the log.
    QString Message() const { return Join(FText, FDetail); }

private:
    static QString Join(const QString& Text, const QString& Detail) {
        return Detail.isEmpty() ? Text : Text + QStringLiteral(": ") + Detail;
    }

    QString FText;
    QString FDetail;
};
