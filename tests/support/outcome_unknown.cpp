/*
 * Finds out where an action's COMMITs fall by running it on a throwaway copy of the database, then
 * runs it on the real one with a fault at the chosen COMMIT and returns the boxes shown. The two
 * runs must send the same statements, because the COMMIT is known only by its place in the count.
 * So `act` has to be repeatable, and `after` can put back whatever the first run left outside the
 * database.
 */
#include "support/outcome_unknown.h"

#include <algorithm>

#include "db/connection.h"
#include "platform/msgbox.h"
#include "support/db_fixture.h"
#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Gives the statement numbers of the COMMITs sent by `act`, in order. The shared connection is
// pointed at the copy meanwhile and returns to its own database at the end.
QList<int> commitsOf(const std::function<void()>& act, const std::function<void()>& after) {
    db::Connection& c = db::Connection::shared();
    const QString own = c.connectionString();
    const auto cs = db::ConnectionString::parse(own);
    // A copy is made from a database nobody has open.
    const QString templ = cs.value(usePostgres() ? QStringLiteral("Initial Catalog") : QStringLiteral("Data Source"));
    c.close();
    const QString copy = createDatabase(templ);
    c.open(copy);
    db::faults::cutAtStatement(0);
    act();
    // Read before `after` runs, whose own statements are not part of the action.
    const QList<int> commits = db::faults::commitsSent();
    if (after) after();
    // The copy can be dropped only when this session on it has ended.
    c.close();
    dropDatabase(copy);
    c.open(own);
    return commits;
}

}  // namespace

int lastCommitOf(const std::function<void()>& act, const std::function<void()>& after) {
    const QList<int> commits = commitsOf(act, after);
    // 0 stands for no COMMIT at all, as statements are counted from 1: with COMMITs at 4 and 9 the
    // answer is 9.
    return commits.isEmpty() ? 0 : commits.last();
}

UnknownOutcomeAt::UnknownOutcomeAt(int commit) {
    db::faults::cutAtStatement(commit, db::faults::Cut::AnswerLostUnasked);
}

// Takes the cut away even when the action throws, so that later statements are not hit.
UnknownOutcomeAt::~UnknownOutcomeAt() { db::faults::cutAtStatement(0); }

QStringList boxesWhenTheOutcomeIsUnknown(const std::function<void()>& act, const std::function<void()>& after) {
    QStringList boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r.text;
        return platform::Answer::Ok;
    });
    const int commit = lastCommitOf(act, after);
    // Drops the boxes of the run on the copy; only those of the cut run are returned.
    boxes.clear();
    if (commit > 0) {
        UnknownOutcomeAt cut(commit);
        act();
    } else {
        ADD_FAILURE() << "the action sent no COMMIT";
    }
    platform::setMsgBoxHandler({});
    return boxes;
}

// `pressed` is a reference because `act` may set it while it runs: it is read only after the run
// on the copy, to tell the COMMITs before the press from those after it.
QStringList boxesWhenACommitIsNotTaken(const std::function<void()>& act, const int& pressed,
                                       const std::function<void(db::Connection& other)>& anotherStation,
                                       const std::function<void()>& after,
                                       const std::function<platform::Answer(const platform::MsgBoxRequest&)>& answer) {
    QStringList boxes;
    platform::setMsgBoxHandler([&](const platform::MsgBoxRequest& r) {
        boxes << r.text;
        return answer ? answer(r) : platform::Answer::Ok;
    });
    const QList<int> commits = commitsOf(act, after);
    // Strictly after the press: with COMMITs at 4 and 9, a `pressed` of 4 or 5 picks 9, and one of
    // 9 finds none.
    const auto commit = std::find_if(commits.begin(), commits.end(), [&](int n) { return n > pressed; });
    boxes.clear();
    if (commit == commits.end()) {
        ADD_FAILURE() << "the press sent no COMMIT";
    } else {
        const int n = *commit;
        const QString database = db::Connection::shared().connectionString();
        bool came = false;
        db::faults::cutAtStatement(n, db::faults::Cut::CommitNotTaken);
        db::faults::onStatement([&](int k) {
            // Acts once, at the statement following the cut COMMIT: for a COMMIT at 9 the other
            // station's work is committed when statement 10 is reported.
            if (k != n + 1) return;
            // What fails here is the test's own, not the program's to show.
            try {
                db::Connection other;
                other.open(database);
                db::Transaction tx(other);
                anotherStation(other);
                tx.commit();
                came = true;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the other station failed: " << e.what();
            }
        });
        act();
        // The callback refers to locals of this block, so it has to go before they do.
        db::faults::onStatement({});
        db::faults::cutAtStatement(0);
        // Stays false when the action sent nothing after the COMMIT, and also when the other
        // station's own work failed.
        EXPECT_TRUE(came) << "no question followed the cut COMMIT";
    }
    platform::setMsgBoxHandler({});
    return boxes;
}

}  // namespace testsupport
