#include "platform/deferred.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <deque>
#include <utility>

#include "db/wait.h"

namespace platform {
namespace {

struct Call {
    QPointer<QObject> context;
    std::function<void()> run;
};

const QEvent::Type kCallEvent = QEvent::Type(QEvent::registerEventType());

class CallEvent : public QEvent {
public:
    explicit CallEvent(Call c) : QEvent(kCallEvent), call(std::move(c)) {}
    Call call;
};

// Each call is an event of its own, so that it keeps its place among what
// Qt queues meanwhile; one reaching its turn inside a wait is kept aside.
class Runner : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kCallEvent) return QObject::event(e);
        Call& call = static_cast<CallEvent*>(e)->call;
        if (db::Wait::active() || db::Wait::observing()) {
            held.push_back(std::move(call));
            return true;
        }
        // Held calls go first, should a wait have ended without giving them
        // back.
        if (!held.empty()) {
            held.push_back(std::move(call));
            releaseHeldCalls();
            return true;
        }
        if (call.context) call.run();
        return true;
    }
    std::deque<Call> held;
};

Runner& runner() {
    // It lives on the thread of the windows, whichever thread puts off the
    // first call.
    static Runner* r = [] {
        auto* made = new Runner;
        if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
        return made;
    }();
    return *r;
}

}  // namespace

void later(QObject* context, std::function<void()> call) {
    QCoreApplication::postEvent(&runner(), new CallEvent({context, std::move(call)}));
}

void releaseHeldCalls() {
    Runner& r = runner();
    std::deque<Call> held = std::exchange(r.held, {});
    for (Call& call : held) QCoreApplication::postEvent(&r, new CallEvent(std::move(call)));
}

}  // namespace platform
