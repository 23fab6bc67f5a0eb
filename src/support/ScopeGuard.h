// Runs a function when the scope ends, however it ends (return or exception), so a restore path is
// written once. Dismiss keeps it from running, for clean-ups needed only when something failed.
// A clean-up that throws is stopped here: leaving a scope never ends the program.
#pragma once

#include <utility>

template <typename TFunction> class TScopeGuard {
public:
    explicit TScopeGuard(TFunction Function) : FFunction(std::move(Function)) {}
    ~TScopeGuard() {
        if (!FActive)
            return;
        try {
            FFunction();
        } catch (...) {
        }
    }
    TScopeGuard(const TScopeGuard&) = delete;
    TScopeGuard& operator=(const TScopeGuard&) = delete;

    void Dismiss() { FActive = false; }

private:
    TFunction FFunction;
    bool FActive = true;
};
