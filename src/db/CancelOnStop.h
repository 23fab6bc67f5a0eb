// A stop that does not wait for the database: a statement of a stopped operation that goes on
// running (a wait for another program's lock) is cancelled instead of running until the wait ends.
#pragma once

#include <QString>
#include <functional>
#include <memory>

struct TStopWatched;

// While it lives, the operation running on this thread may be stopped through Stopped, which is
// asked from another thread every few hundredths of a second. Once it says so, a statement of
// this thread (TRunningStatement) still running half a second later, a wait for another
// program's lock included, is cancelled on every attachment the thread opened: it ends with the
// engine's "operation was cancelled" (EDatabaseError::TKind::Cancelled), only what it did is
// undone, and what was committed stays. A statement that ends by itself within the half second,
// a commit and a rollback are never cut short.
class TCancelOnStop {
public:
    explicit TCancelOnStop(std::function<bool()> Stopped);
    ~TCancelOnStop();
    TCancelOnStop(const TCancelOnStop&) = delete;
    TCancelOnStop& operator=(const TCancelOnStop&) = delete;

    // The stop of the innermost TCancelOnStop living on the calling thread; empty when none does.
    // A thread working for the operation (storing what it reads) takes it on with a scope of its own.
    static std::function<bool()> Current();

private:
    std::unique_ptr<TStopWatched> FStop;
};

// Marks, while it lives, the statement the calling thread runs: the one a stop may cancel. The
// layer's statements (and every statement that writes) run under one.
class TRunningStatement {
public:
    TRunningStatement();
    ~TRunningStatement();
    TRunningStatement(const TRunningStatement&) = delete;
    TRunningStatement& operator=(const TRunningStatement&) = delete;
};

// The database layer's registry of open attachments, for the cancel from the watching thread.
namespace attachments {

// Handle: the engine's handle of the attachment named ConnectionName, opened on the calling thread.
void Remember(const QString& ConnectionName, unsigned Handle);
// Called before the attachment is closed: nothing is cancelled on it afterwards.
void Forget(const QString& ConnectionName);

} // namespace attachments
