#pragma once
// A wait on the server's answer, on a session being opened, or on the
// embedded file's write lock, is told while it lasts, so that the window of
// the action that waits can show that it waits and repaint, rather than look
// hung.
//
// What runs meanwhile: the observer lets Qt deliver the window system's
// events and its own posted work, so Qt lays out and paints the widgets, and
// their resize, move and paint handlers run, in the middle of the waiting
// statement (inside SQLite's busy handler, or libpq's poll loop), and once
// more as the wait ends, while the action may still be inside its
// transaction; timers and the program's own deferred calls wait for the end,
// and what the user gives meanwhile is dropped. None of those may reach the
// database: the session is in the middle of the statement. Whatever is tried on a connection from there (a statement, a
// transaction begun at any depth, a close, a reopen or an open) is refused
// with busyConnectionMessage() and leaves the waiting action as it was; an
// exception a handler lets go ends where Qt handed it the event, logged
// (platform/application.h), and never reaches the waiting statement.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSqlError>
#include <functional>

namespace db {

// What the outermost wait waits for: the server's answer, a session being
// opened, or another program's lock on a file the action works on (a wait
// shown like the others, though no statement waits).
enum class WaitKind { Answer, Connect, FileLock };

// Called while a wait lasts, with the milliseconds waited so far (about ten
// times a second once a second has passed), and once with -1 when a wait
// that was told ends. An empty function removes it.
using WaitObserver = std::function<void(int elapsedMs)>;
void setWaitObserver(WaitObserver observer);

// One statement's (or one opening's) wait, from its start to its answer;
// the outermost of nested ones tells the observer, and its kind is the one
// told.
class Wait {
public:
    explicit Wait(WaitKind kind = WaitKind::Answer);
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;
    // Tells the observer how long the outermost wait has lasted, once it has
    // lasted a second. Called from inside the C libraries' waits, so it
    // never throws: what the observer throws is logged and dropped.
    static void tick() noexcept;
    // Whether a statement is waiting for its answer now.
    static bool active();
    // What the outermost wait under way waits for.
    static WaitKind kind();
    // Whether the observer is being told, and so anything it lets run (a
    // repaint, a resize handler) runs in the middle of a waiting statement;
    // the connection refuses all use then.
    static bool observing();
    // Sleeps `ms`, telling the wait meanwhile.
    static void sleep(int ms);
    // `ms` cut down to what is left of the innermost WaitWithin under way
    // (never below zero); `ms` itself outside one.
    static long long within(long long ms);

private:
    bool outermost_;
};

// For the drivers, below db::Connection's own refusal, since a handler may
// hold the connection's QSqlDatabase and call Qt SQL directly: whether a
// step (`what`, as the driver names it) is refused now, because a wait is
// told (Wait::observing()); `error` is then the refusal, in
// busyConnectionMessage()'s words under refusedInWaitCode().
bool refusedInsideWait(QSqlError* error, const QString& what, QSqlError::ErrorType type);

// Every wait on this thread while it lasts (statements' answers, sessions
// opened) ends by `deadline`: an action that must end within its own bound
// (the settling of a lost COMMIT, its reconnects included) gives each of its
// waits only what is left of it.
class WaitWithin {
public:
    explicit WaitWithin(QDeadlineTimer deadline);
    ~WaitWithin();
    WaitWithin(const WaitWithin&) = delete;
    WaitWithin& operator=(const WaitWithin&) = delete;
    bool hasExpired() const { return deadline_.hasExpired(); }

private:
    QDeadlineTimer deadline_;
    QDeadlineTimer outer_;
};

}  // namespace db
