// The error every database operation raises: a Russian text for the user that names the file
// or server, what failed and what to do; the database engine's own words are its detail, for the
// log only.
#pragma once

#include "FirebirdEnvironment.h"
#include "UserError.h"

#include <QString>

class EDatabaseError : public TUserError {
public:
    // What the engine's words say of the failure, where the user can act on it.
    enum class TKind {
        Other,
        Busy,     // another program changed the rows the operation needed, or held them longer than LockWaitSeconds
        DiskFull, // the disk with the database file is full
        // the statement was cancelled: the operation was stopped (TCancelOnStop), or another
        // program ended the statement
        Cancelled
    };

    // Text: what the program was doing, in Russian; Detail: the engine's message (may be empty).
    // A busy database (two programs meeting on the same rows), a full disk and a cancelled
    // statement are told in Russian words of their own; any other engine message is only pointed to in the log. The
    // engine's words of a meeting on rows say nothing more and are dropped.
    explicit EDatabaseError(const QString& Text, const QString& Detail = QString())
        : TUserError(UserText(Text, Detail), IsWriteConflict(Detail) ? QString() : Detail), FKind(KindOf(Detail)) {}

    // Text already tells the user what Kind of failure it is: it stands as it is.
    EDatabaseError(TKind Kind, const QString& Text, const QString& Detail) : TUserError(Text, Detail), FKind(Kind) {}

    TKind Kind() const { return FKind; }
    static TKind KindOf(const QString& Detail);

    // The user's text of a busy database and of a full disk. Kept: what of the operation's work
    // stays stored (a sentence), or empty to say so in general words.
    static QString BusyText(const QString& Kept = QString());
    static QString DiskFullText(const QString& Kept = QString());
    // A full disk where the operation counts the rows it stored.
    static QString DiskFullText(qint64 StoredRows);

private:
    static QString UserText(const QString& Text, const QString& Detail);

    TKind FKind;
};
