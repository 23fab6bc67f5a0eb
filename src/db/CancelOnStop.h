// A stop that does not wait for the database: the statements of a stopped operation are cancelled,
// a wait for another program's lock included, instead of running on until the wait runs out.
#pragma once

#include <QString>
#include <functional>
#include <memory>

struct TStopWatched;

// While it lives, the operation running on this thread may be stopped through Stopped, which is
// asked from another thread every few hundredths of a second. Once it says so, the statement
// running on any attachment this thread opened ends at once with the engine's "operation was
// cancelled" (EDatabaseError::TKind::Cancelled); only what that statement did is undone, and
// what was committed stays. While Stopped still says so, a statement started since is cancelled
// half a second after the one before. A commit or a rollback is never cut short.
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

// The database layer's registry of open attachments, for the cancel from the watching thread.
namespace attachments {

// Handle: the engine's handle of the attachment named ConnectionName, opened on the calling thread.
void Remember(const QString& ConnectionName, unsigned Handle);
// Called before the attachment is closed: nothing is cancelled on it afterwards.
void Forget(const QString& ConnectionName);

// While it lives, nothing running on the attachment is cancelled: a commit or a rollback ends whole.
class TUncancelled {
public:
    explicit TUncancelled(const QString& ConnectionName);
    ~TUncancelled();
    TUncancelled(const TUncancelled&) = delete;
    TUncancelled& operator=(const TUncancelled&) = delete;

private:
    QString FName;
};

} // namespace attachments
