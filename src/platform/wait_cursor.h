#pragma once
// The hourglass while an action runs; restore() gives the normal pointer back
// early, before a window is shown or a box asks.
#include <QCursor>
#include <QGuiApplication>

namespace platform {

class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
    void restore() {
        if (!on_) return;
        on_ = false;
        QGuiApplication::restoreOverrideCursor();
    }

private:
    bool on_ = true;
};

}  // namespace platform
