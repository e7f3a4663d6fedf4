#pragma once
// The program's application object (the program's own main and the test
// programs' alike). Qt's event delivery carries no exception: one that a
// handler of the program lets go (an event handler, an event filter, a
// slot, a timer's call) is caught where Qt hands the event to the program,
// so that it never unwinds through Qt's, xcb's or glib's frames, which
// would leave their state half-changed or end the program. It is logged;
// a failure outside a wait on the server is then told in a box once the
// event is done with, and one inside such a wait (a handler of Qt's own
// layout, painting, resizing or moving, which the user did not start) is
// dropped there: the action that waits goes on.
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
