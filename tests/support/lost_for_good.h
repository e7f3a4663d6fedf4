#pragma once
// A session lost for good: a statement meets a lost connection and every
// reconnect after it is refused (the server away for longer, the embedded
// file moved away), so that whatever the action reads over a new session
// fails as well. What the user is told then must still be the truth about
// what was saved.
#include <QString>
#include <QStringList>
#include <functional>

namespace testsupport {

// Cuts the Nth statement sent on the shared connection from now on; from
// that statement until this object goes, the database refuses every new
// session. Then it takes sessions again, and the next statement reconnects.
class LostForGood {
public:
    explicit LostForGood(int n);
    ~LostForGood();
    LostForGood(const LostForGood&) = delete;
    LostForGood& operator=(const LostForGood&) = delete;

private:
    void refuse();
    QString connString_;
    bool refused_ = false;
};

struct LostForGoodAction {
    // Puts back what `act` starts from, before each run.
    std::function<void()> reset;
    // Drives the window as a user would; the boxes are answered with their
    // first button (Yes, Ok).
    std::function<void()> act;
    // Whether the action's work is stored, read after the run.
    std::function<bool()> saved;
    // The first statement lost; those before it belong to what leads up to
    // the action, or have a test of their own.
    int first = 1;
};

// Runs the action once for each statement it sends, the session lost for
// good at that statement. Fails the running test for a run whose boxes say
// that nothing was saved while the work is stored, or do not say that it
// was saved; or, when nothing is stored, do not say so.
void expectTruthWhenLostForGood(const LostForGoodAction& action);

// For an action's `act`: whether the run in progress has shown a box that
// says something was not saved. A user who reads one stops there.
bool lostForGoodShownFailure();
// Whether it has shown the box of a read that failed after the action was
// saved: the window then shows what that failure leaves.
bool lostForGoodShownSavedUnread();

}  // namespace testsupport
