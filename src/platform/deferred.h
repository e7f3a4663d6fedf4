#pragma once
// The program's own work put off until the event loop next runs (what a
// zero-delay timer or a queued call would do) goes through here, so that a
// wait on the server can hold it: while a statement or an opening waits,
// the windows are kept drawn by letting the window system's events through,
// and nothing of the program's may run inside that. What was held runs once,
// in the order it was put off, when the wait has ended.
#include <QObject>
#include <functional>

namespace platform {

// Runs `call` when the event loop next runs, after what is already queued,
// as long as `context` still exists then; held to the end of a wait under
// way when its turn comes.
void later(QObject* context, std::function<void()> call);

// Called when a wait that let the window system's events through has ended:
// what it held is queued again, in its order.
void releaseHeldCalls();

}  // namespace platform
