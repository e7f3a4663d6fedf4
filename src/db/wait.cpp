#include "db/wait.h"

#include <QThread>
#include <QtGlobal>
#include <exception>
#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#include "db/error.h"

namespace db {
namespace {
// The observer shows the wait in the windows, so it is told only of waits
// on the thread that set it; another thread's connection (a test's other
// station, a worker) waits untold. Each thread counts its own waits.
WaitObserver g_observer;
std::thread::id g_observerThread;
thread_local int g_depth = 0;
thread_local WaitKind g_kind = WaitKind::Answer;
thread_local QElapsedTimer g_since;
thread_local bool g_told = false;
thread_local bool g_observing = false;
thread_local qint64 g_lastTold = 0;
thread_local QDeadlineTimer g_within{QDeadlineTimer::Forever};
constexpr qint64 kQuiet = 1000;
constexpr qint64 kEvery = 100;
bool observed() { return g_observer && std::this_thread::get_id() == g_observerThread; }

// What the observer lets Qt run catches its own failures where Qt hands it
// an event (platform/application.h). Whatever still comes out of the
// observer must not end the statement that waits, nor unwind through the C
// library the wait is called from (SQLite's busy handler, libpq's poll
// loop), which would leave that library half-way through the statement: it
// is logged and dropped here, the one place that calls the observer.
void tell(const WaitObserver& observer, int elapsedMs) noexcept {
    try {
        observer(elapsedMs);
    } catch (const std::exception& e) {
        qWarning("The display of a database wait failed, and was left: %s", e.what());
    } catch (...) {
        qWarning("The display of a database wait failed, and was left.");
    }
}
}  // namespace

void setWaitObserver(WaitObserver observer) {
    g_observer = std::move(observer);
    g_observerThread = std::this_thread::get_id();
}

Wait::Wait(WaitKind kind) : outermost_(g_depth++ == 0) {
    if (!outermost_) return;
    g_kind = kind;
    g_since.start();
    g_told = false;
    g_lastTold = 0;
}

Wait::~Wait() {
    --g_depth;
    if (!outermost_ || !g_told) return;
    g_told = false;
    if (!observed()) return;
    // The observer's last look at the window system runs Qt's handlers while
    // the action that waited may still be inside its transaction: they are
    // refused the connection as during the wait.
    const bool outer = std::exchange(g_observing, true);
    tell(g_observer, -1);
    g_observing = outer;
}

void Wait::tick() noexcept {
    if (g_depth == 0 || !observed() || g_observing) return;
    const qint64 waited = g_since.elapsed();
    if (waited < kQuiet || (g_told && waited - g_lastTold < kEvery)) return;
    g_told = true;
    g_lastTold = waited;
    // The observer repaints the windows; a wait it met meanwhile must not
    // tell it again.
    const WaitObserver observer = g_observer;
    const bool outer = std::exchange(g_observing, true);
    struct Restore {
        bool was;
        ~Restore() { g_observing = was; }
    } restore{outer};
    tell(observer, int(std::min<qint64>(waited, std::numeric_limits<int>::max())));
}

bool Wait::active() { return g_depth > 0; }
WaitKind Wait::kind() { return g_kind; }
bool Wait::observing() { return g_observing; }

void Wait::sleep(int ms) {
    QElapsedTimer slept;
    slept.start();
    for (qint64 left = ms; left > 0; left = ms - slept.elapsed()) {
        QThread::msleep(ulong(std::min<qint64>(left, 50)));
        tick();
    }
}

long long Wait::within(long long ms) {
    if (g_within.isForever()) return ms;
    return std::clamp<long long>(g_within.remainingTime(), 0, ms);
}

bool refusedInsideWait(QSqlError* error, const QString& what, QSqlError::ErrorType type) {
    if (!g_observing) return false;
    *error = QSqlError(what, busyConnectionMessage(), type, refusedInWaitCode());
    return true;
}

WaitWithin::WaitWithin(QDeadlineTimer deadline) : deadline_(deadline), outer_(g_within) {
    // A bound inside another never outlasts it.
    if (!outer_.isForever() && outer_ < deadline_) deadline_ = outer_;
    g_within = deadline_;
}

WaitWithin::~WaitWithin() { g_within = outer_; }

}  // namespace db
