#pragma once
// An action that writes money or numbers, run once for every statement it
// sends with that statement cut as a lost connection: after each run either
// the action said it succeeded and all of it is saved, or it said it failed
// and nothing of it is saved. Never a failure box followed by a save, never a
// success without the rows.
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/msgbox.h"

namespace testsupport {

struct CutAction {
    // Fills the database the runs start from (once, on the shared
    // connection): the contract, plan rows, bills the action needs.
    std::function<void()> prepare;
    // Drives the window from its opening to the press that saves, as a user
    // would; the boxes go to `answer`. It should leave no window behind
    // (`after` runs after every run, also a failed one).
    std::function<void()> act;
    std::function<void()> after;
    // Answers each box the action shows; by default the first button (Yes,
    // Ok, Retry).
    std::function<platform::Answer(const platform::MsgBoxRequest&)> answer;
    // What the action writes, read back as one text: only columns that come
    // out the same on every successful run (no times, no identities).
    std::function<QString()> written;
    // What the action commits before a step that may still fail, and keeps
    // when it does (a bill issued and printed before its receipt records
    // are written), read back as one text like `written`: a failed run
    // leaves it as it was before or whole as the uncut run left it, never
    // half; a successful run leaves it whole.
    std::function<QString()> kept;
    // A part of the box that reports success.
    QString success;
    // For an action that tells its success on screen rather than in a box
    // (the list entry of a voided bill rewritten): whether the window shows
    // the action done, read after `act` and before `after`. Counts as the
    // report of success, as the box does.
    std::function<bool()> shows;
    // Parts of the boxes that report the failure, besides the connection's
    // own texts (a window that words the cut in its own terms).
    QStringList failures;
    // The statements sent at the run's start that belong to opening the
    // window rather than to the action; cutting them must keep the window
    // shut or the action unsent, which the same check covers, so by default
    // every statement is cut.
    int firstCut = 1;
    // Also runs the action once for each COMMIT of the uncut run with that
    // COMMIT carried out and its answer lost (db::faults::Cut::AnswerLost).
    // The server, asked, says the work was kept (a file of this computer
    // never loses the answer), so the action must report success, as the
    // uncut run did: a "may have been saved" or a "not saved" box fails the
    // run.
    bool loseCommitAnswers = false;
};

// The outcome of one cut run, for a test that checks more than the runner.
struct CutRunResult {
    int cutAt = 0;
    bool answerLost = false;  // the COMMIT at cutAt was carried out, its answer lost
    QStringList boxes;
    bool succeeded = false;
    bool failed = false;
    QString written;
    bool notTaken = false;  // the COMMIT at cutAt went out and the server never took it
};

// Runs the action once uncut (it must report success and change `written`),
// then once for each statement it sent with that statement cut (and, on
// PostgreSQL, once for each COMMIT that the server never took, which must
// report failure, and with `loseCommitAnswers` once for each COMMIT with its
// answer lost), each run
// on a fresh copy of the prepared database. Each cut run must report exactly
// one of success (and have saved what the uncut run saved) or failure (and
// have saved nothing). Cuts the session for real
// (pg_terminate_backend) instead at each statement in `realCuts` on
// PostgreSQL. Fails the running test for a run that breaks the rule; returns
// every run's outcome.
std::vector<CutRunResult> runCutMatrix(const CutAction& action, QList<int> realCuts = {});

// Ends the shared session from the server's side (PostgreSQL) and waits
// until the server has let it go, so the statement about to go out meets a
// dead session. Callable from db::faults::onStatement, also inside a batch.
void terminateSharedSession();

// For an action's `act`: whether the run in progress has shown a box that
// reports a failure. A user who reads one stops there: the steps that lead
// up to the press that saves (a list loaded by a click) end the run when
// they fail, as the press itself does.
bool cutRunShownFailure();

}  // namespace testsupport
