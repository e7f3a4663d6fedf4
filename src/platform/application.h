#pragma once
// The program's application object (the program's own main and the test
// programs' alike), and the boundary between Qt and the program's handlers.
//
// notify() wraps Qt's own: an exception that a handler of the program lets
// go (an event handler, an event filter, a slot, a timer's or a deferred
// call) unwinds through the frames of Qt's delivery of that one event (the
// widget's event(), a signal's emission), which Qt leaves where it was (a
// signal's later receivers are not called), and is caught there. It never
// reaches the event loop below notify, nor the platform plugin's, xcb's or
// glib's C frames, nor those of a wait on the server: the C callbacks a
// wait runs through (SQLite's busy handler, db::Wait::tick) are noexcept
// and end what a handler throws themselves.
//
// A failure caught there is logged. Outside a wait on the server it is then
// told, once the event is done with, by the function tellFailuresWith
// names; a telling that fails itself is logged once and not told again.
// Inside such a wait (a handler of Qt's own layout, painting, resizing or
// moving, which the user did not start) it is only logged: the action that
// waits goes on.
#include <QApplication>
#include <exception>
#include <functional>

namespace platform {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    // How a failure is told to the user; without it a failure is only
    // logged.
    void tellFailuresWith(std::function<void(const std::exception&)> tell);
    bool notify(QObject* receiver, QEvent* event) override;

private:
    void failed(const char* what, std::exception_ptr failure);
    std::function<void(const std::exception&)> tell_;
};

}  // namespace platform
