// Long runs of single-row statements committed in groups instead of one by one: a commit costs
// the engine a write to disk, a row does not. Whatever way the run ends, Finish commits what was
// stored, so the user finds every row before a failing one stored, as if each had been committed.
#pragma once

#include "TMyQuery.h"
#include "TTransactionContext.h"

#include <QElapsedTimer>

class TCommitGroups {
public:
    // A group ends after Group statements or, with MaxOpenMs, once its transaction has been open
    // that long: fast rows then cost few commits, and a slow run still commits as it goes.
    TCommitGroups(TMyQuery& Q, int Group, qint64 MaxOpenMs = 0)
        : FTransaction(Q.Transaction()), FGroup(Group), FMaxOpenMs(MaxOpenMs) {}

    // Before each statement: opens the group's transaction when none is open.
    void Begin() {
        if (!FTransaction->Active()) {
            FTransaction->StartTransaction();
            FOpened.start();
        }
    }
    // After each statement that succeeded: commits once the group is full.
    void Stored() {
        if (++FPending >= FGroup || (FMaxOpenMs > 0 && FOpened.isValid() && FOpened.elapsed() >= FMaxOpenMs)) {
            FTransaction->Commit();
            FPending = 0;
        }
    }
    // Commits what the open group holds. A statement that failed has been undone on its own.
    void Finish() {
        if (FTransaction->Active())
            FTransaction->Commit();
        FPending = 0;
    }
    // Runs Body and, however it ends (an exception included), commits what it stored.
    template <typename F> auto Run(F&& Body) {
        try {
            auto result = Body();
            Finish();
            return result;
        } catch (...) {
            Finish();
            throw;
        }
    }

private:
    TTransactionContext* FTransaction;
    int FGroup;
    qint64 FMaxOpenMs;
    QElapsedTimer FOpened;
    int FPending = 0;
};
