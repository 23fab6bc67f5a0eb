// Long runs of single-row statements committed in groups instead of one by one: a commit costs
// the engine a write to disk, a row does not. Whatever way the run ends, Finish commits what was
// stored, so the user finds every row before a failing one stored, as if each had been committed.
#pragma once

#include "TMyQuery.h"
#include "TMyTransaction.h"

class TCommitGroups {
public:
    TCommitGroups(TMyQuery& Q, int Group) : FTransaction(Q.Transaction()), FGroup(Group) {}

    // Before each statement: opens the group's transaction when none is open.
    void Begin() {
        if (!FTransaction->Active())
            FTransaction->StartTransaction();
    }
    // After each statement that succeeded: commits once the group is full.
    void Stored() {
        if (++FPending >= FGroup) {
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
    TMyTransaction* FTransaction;
    int FGroup;
    int FPending = 0;
};
