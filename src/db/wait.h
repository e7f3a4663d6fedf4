#pragma once
// A wait on the server's answer, or on the embedded file's write lock, is
// told while it lasts, so that the window of the action that waits can show
// that it waits and repaint, rather than look hung. Nothing else may use a
// connection while a statement waits: the session is in the middle of it.
#include <QElapsedTimer>
#include <functional>

namespace db {

// Called while a wait lasts, with the milliseconds waited so far (about ten
// times a second once a second has passed), and once with -1 when a wait
// that was told ends. An empty function removes it.
using WaitObserver = std::function<void(int elapsedMs)>;
void setWaitObserver(WaitObserver observer);

// One statement's wait, from its start to its answer; the outermost of
// nested ones tells the observer.
class Wait {
public:
    Wait();
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    // Tells the observer how long the outermost wait has lasted, once it has
    // lasted a second.
    static void tick();
    // Whether a statement is waiting for its answer now.
    static bool active();
    // Whether the observer is being told, and so anything it lets run (a
    // repaint, a handler) runs in the middle of a waiting statement.
    static bool observing();
    // Sleeps `ms`, telling the wait meanwhile.
    static void sleep(int ms);

private:
    bool outermost_;
};

}  // namespace db
