// The wait cursor while the window waits for the register; message boxes shown meanwhile get the
// normal arrow back for as long as they are open.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class TBusyCursor {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// The arrow over a dialog shown while a wait cursor is up; nothing when no cursor is overridden.
class TNormalCursor {
public:
    TNormalCursor() : FActive(QGuiApplication::overrideCursor() != nullptr) {
        if (FActive)
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    }
    ~TNormalCursor() {
        if (FActive)
            QGuiApplication::restoreOverrideCursor();
    }
    TNormalCursor(const TNormalCursor&) = delete;
    TNormalCursor& operator=(const TNormalCursor&) = delete;

private:
    bool FActive;
};
