#include "platform/application.h"

#include <utility>

#include "db/wait.h"
#include "platform/deferred.h"

namespace platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::tellFailuresWith(std::function<void(const std::exception&)> tell) { tell_ = std::move(tell); }

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        failed(e.what(), std::current_exception());
    } catch (...) {
        failed("an exception of no known kind", nullptr);
    }
    return true;
}

void Application::failed(const char* what, std::exception_ptr failure) {
    // What Qt runs inside a wait on the server is its own work; the user
    // did not start it, and what the wait refuses it (the connection) is no
    // failure of the action that waits.
    if (db::Wait::active() || db::Wait::observing()) {
        qWarning("A handler run during a database wait failed, and was left: %s", what);
        return;
    }
    qWarning("A handler failed: %s", what);
    if (!tell_ || !failure) return;
    // Told once the event is done with (a box opened inside a paint or
    // resize handler would run the program's code in the middle of Qt's),
    // and after any wait the program is in by then.
    // A telling that fails itself (a box that cannot be shown) is logged
    // and left: told as a failure of its own it would fail again, each time
    // putting off the next.
    later(this, [tell = tell_, failure] {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            try {
                tell(e);
            } catch (const std::exception& untold) {
                qWarning("A failure could not be told, and is not told again: %s", untold.what());
            } catch (...) {
                qWarning("A failure could not be told, and is not told again: an exception of no known kind");
            }
        }
    });
}

}  // namespace platform
