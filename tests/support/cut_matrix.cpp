/*
 * Drives one window action again and again against fresh copies of one prepared database, losing
 * the connection at a different statement each time, and checks that what the action reports
 * agrees with what was saved. runCutMatrix first runs the action uncut; that run gives the number
 * of statements and COMMITs to cut and the text of a full save, against which the later runs are
 * judged. During a run a BoxLog answers and records the message boxes, and its static pointer lets
 * cutRunShownFailure read them from inside the action. Box handler, fault settings and shared
 * connection are global, so runs go strictly one after another.
 */
#include "support/cut_matrix.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>
#include <gtest/gtest.h>

#include "db/connection.h"
#include "db/pq_driver.h"
#include "db/query.h"
#include "support/db_fixture.h"
#include "support/wait_margin.h"

namespace testsupport {
namespace {

QStringList failureMarksOf(const CutAction& a) {
    QStringList marks = a.failures;
    // The words every lost-connection box of the program carries.
    marks << QStringLiteral("连接已中断") << QStringLiteral("连接在提交时中断");
    return marks;
}

// A mark counts wherever it stands inside a box's text, so marks can be short fragments, but an
// empty one would match every box.
bool anyFailure(const QStringList& boxes, const QStringList& marks) {
    for (const QString& b : boxes)
        for (const QString& m : marks)
            if (b.contains(m)) return true;
    return false;
}

// The boxes of one run, answered by the action's policy.
class BoxLog {
public:
    // The handler keeps references to this log and to the action, so the action must outlive the
    // log and the log must stay where it was built.
    explicit BoxLog(const CutAction& a) : marks(failureMarksOf(a)) {
        platform::setMsgBoxHandler([this, &a](const platform::MsgBoxRequest& r) {
            texts << r.text;
            return a.answer ? a.answer(r) : firstButton(r.buttons);
        });
        current = this;
    }
    // The handler holds `this`, so it has to be taken away before the log goes; a box shown later
    // would otherwise write into a dead object.
    ~BoxLog() {
        current = nullptr;
        platform::setMsgBoxHandler({});
    }
    QStringList texts;
    const QStringList marks;
    static inline BoxLog* current = nullptr;

private:
    static platform::Answer firstButton(platform::Buttons b) {
        switch (b) {
        case platform::Buttons::YesNo:
        case platform::Buttons::YesNoCancel: return platform::Answer::Yes;
        // Retry sends the action round again, so one that offers this box for as long as it fails
        // needs its own `answer` to come to an end.
        case platform::Buttons::RetryCancel: return platform::Answer::Retry;
        case platform::Buttons::AbortRetryIgnore: return platform::Answer::Abort;
        default: return platform::Answer::Ok;
        }
    }
};

// createDatabase wants a bare database name as its template on PostgreSQL and a file path on
// SQLite; this and fileOf take the right one out of the connection string.
QString catalogOf(const QString& connectionString) {
    return db::ConnectionString::parse(connectionString).value(QStringLiteral("Initial Catalog"));
}
QString fileOf(const QString& connectionString) {
    return db::ConnectionString::parse(connectionString).value(QStringLiteral("Data Source"));
}

}  // namespace

void terminateSharedSession() {
    // The session's own number, asked of libpq rather than of the server: a
    // statement could not go out while a batch is being sent.
    const auto* driver = dynamic_cast<const db::PqDriver*>(db::Connection::shared().database().driver());
    PGconn* pg = driver ? driver->connection() : nullptr;
    // On a back end other than PostgreSQL, or with a session already dead, there is nothing to end
    // and the call does nothing.
    if (!pg || PQstatus(pg) != CONNECTION_OK) return;
    const int backend = PQbackendPID(pg);
    db::Query kill(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), adminConnection());
    // The kill goes out on the admin connection, since the shared one may be in the middle of a
    // batch. The server only signals the session here and answers before it is gone, hence the
    // wait below.
    kill.bind(backend).exec();
    db::Query alive(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"),
                    adminConnection());
    alive.bind(backend);
    // Looks about once a millisecond until the session has left the server's list. When the margin
    // runs out the loop just ends, without failing the test.
    for (QDeadlineTimer patience(testsupport::kLoadMargin.count()); !patience.hasExpired(); QThread::msleep(1)) {
        alive.exec();
        if (db::scalar(alive).toInt() == 0) break;
    }
}

namespace {

// The raw outcome of one run, not yet judged. `commits` holds statement numbers, counted like
// `cutAt`, so an entry can be passed straight back as the place of the next cut.
struct Run {
    QStringList boxes;
    QString written;
    QString kept;
    int sent = 0;
    QList<int> commits;
    bool shown = false;  // the window shows the action done
};

}  // namespace

std::vector<CutRunResult> runCutMatrix(const CutAction& a, QList<int> realCuts) {
    const QString connString = db::Connection::shared().connectionString();
    a.prepare();
    // The state before the action is read while the prepared database is still open; a run that
    // reports failure must read back exactly this text.
    const QString before = a.written();
    const QString keptBefore = a.kept ? a.kept() : QString();
    db::Connection::shared().close();
    // The prepared database is the template of every run: on PostgreSQL a
    // template may have no session open while it is copied.
    const QString templ = usePostgres() ? catalogOf(connString) : fileOf(connString);

    // One run from copy to drop. A `cutAt` of 0 cuts nothing, which is how the uncut run is made.
    // With `real` the simulated cut stays off and the statement hook ends the server session just
    // before that statement instead.
    auto runOnce = [&](int cutAt, bool real, db::faults::Cut how = db::faults::Cut::BeforeStatement) {
        Run r;
        const QString runDb = createDatabase(templ);
        db::Connection::shared().open(runDb);
        {
            BoxLog boxes(a);
            // Armed only after the copy is open and the log stands, so that the first boxes are
            // caught.
            db::faults::cutAtStatement(real ? 0 : cutAt, how);
            if (real)
                db::faults::onStatement([cutAt](int n) {
                    if (n == cutAt) terminateSharedSession();
                });
            try {
                a.act();
            } catch (const std::exception& e) {
                // Recorded as a failure rather than passed on, so the hooks are still removed and
                // the copy is still dropped.
                ADD_FAILURE() << "the action let an error out: " << e.what();
            }
            // The counts are taken, and the cuts switched off, before `shows`, `after` and
            // `written` get their turn: statements those send must neither count as the action's
            // nor be cut.
            r.sent = db::faults::statementsSent();
            r.commits = db::faults::commitsSent();
            db::faults::onStatement({});
            db::faults::cutAtStatement(0);
            r.shown = a.shows && a.shows();
            if (a.after) a.after();
            r.boxes = boxes.texts;
        }
        r.written = a.written();
        if (a.kept) r.kept = a.kept();
        // `written` and `kept` need the open connection, so they are read first; closing then
        // leaves no session of this run on the database about to be dropped.
        db::Connection::shared().close();
        dropDatabase(runDb);
        return r;
    };

    const QStringList failureMarks = failureMarksOf(a);
    auto reportsFailure = [&](const QStringList& boxes) { return anyFailure(boxes, failureMarks); };

    std::vector<CutRunResult> out;
    // Everything below leans on this run: `sent` ends the loop over statements, `commits` lists
    // the COMMITs to lose, and `written` and `kept` are the model of a complete save.
    const Run whole = runOnce(0, false);
    auto reportsSuccess = [&](const Run& r) {
        // An empty `success` is skipped because every text contains the empty string, and each run
        // would then pass as a success. Such an action has to report through `shows`.
        return (!a.success.isEmpty() && r.boxes.join(u'\n').contains(a.success)) || r.shown;
    };
    const bool wholeSucceeded = reportsSuccess(whole);
    EXPECT_TRUE(wholeSucceeded) << "uncut, the action did not report success: "
                                << whole.boxes.join(QStringLiteral(" | ")).toStdString();
    EXPECT_NE(whole.written, before) << "uncut, the action saved nothing";
    out.push_back({0, false, whole.boxes, wholeSucceeded, reportsFailure(whole.boxes), whole.written});

    // A run cut where the server keeps nothing of the open transaction:
    // either the action says it failed and saved nothing, or (a void that
    // reconnects and tries again) it did the work whole and says that.
    auto checkCut = [&](int n, const Run& r, const std::string& trace) {
        CutRunResult result{n, false, r.boxes, reportsSuccess(r), reportsFailure(r.boxes), r.written};
        const bool succeeded = result.succeeded, failed = result.failed;
        // This and the next check together demand exactly one report. The comparisons after them
        // then apply to whichever one was made.
        EXPECT_FALSE(succeeded && failed) << "a failure and a success were both reported; " << trace;
        EXPECT_TRUE(succeeded || failed) << "neither success nor failure was reported; " << trace;
        if (succeeded) EXPECT_EQ(r.written, whole.written) << "a success without all of its rows; " << trace;
        if (failed) EXPECT_EQ(r.written, before) << "a failure was reported and something was saved; " << trace;
        if (succeeded) EXPECT_EQ(r.kept, whole.kept) << "a success without all of what it keeps; " << trace;
        if (failed)
            EXPECT_TRUE(r.kept == keptBefore || r.kept == whole.kept)
                << "a failure left half of what the action keeps; " << trace << "\n" << r.kept.toStdString();
        return result;
    };
    // Statement numbers start at 1, and 0 would mean no cut, so a smaller `firstCut` is raised.
    // With 5 statements sent and `firstCut` 3, the runs cut 3, 4 and 5.
    for (int n = std::max(1, a.firstCut); n <= whole.sent; ++n) {
        // SQLite has no server session to end, so there a number in `realCuts` is cut in the
        // simulated way like the others.
        const bool real = usePostgres() && realCuts.contains(n);
        const Run r = runOnce(n, real);
        out.push_back(checkCut(n, r,
                               QStringLiteral("statement %1 of %2 cut%3; boxes: %4")
                                   .arg(n)
                                   .arg(whole.sent)
                                   .arg(real ? QStringLiteral(" (server ended the session)") : QString())
                                   .arg(r.boxes.join(QStringLiteral(" | ")))
                                   .toStdString()));
    }

    // On a server a COMMIT can also be lost on its way, or its answer on
    // the way back; the server is asked which. A file of this computer
    // loses neither: its COMMIT "with the answer lost" is told as it is.
    for (int n : usePostgres() ? whole.commits : QList<int>{}) {
        // COMMITs carry statement numbers too, so those that belong to opening the window are
        // passed over by the same bound.
        if (n < a.firstCut) continue;
        const Run r = runOnce(n, false, db::faults::Cut::CommitNotTaken);
        CutRunResult result = checkCut(n, r,
                                       QStringLiteral("the COMMIT at statement %1 of %2 never taken; boxes: %3")
                                           .arg(n)
                                           .arg(whole.sent)
                                           .arg(r.boxes.join(QStringLiteral(" | ")))
                                           .toStdString());
        result.notTaken = true;
        out.push_back(result);
    }
    if (a.loseCommitAnswers) {
        for (int n : whole.commits) {
            if (n < a.firstCut) continue;
            // checkCut would not do here: it also accepts a reported failure with nothing saved,
            // while this COMMIT was carried out and only a success is right.
            const Run r = runOnce(n, false, db::faults::Cut::AnswerLost);
            const bool succeeded = reportsSuccess(r);
            const bool failed = reportsFailure(r.boxes);
            const std::string trace = QStringLiteral("the answer to the COMMIT at statement %1 of %2 lost; boxes: %3")
                                          .arg(n)
                                          .arg(whole.sent)
                                          .arg(r.boxes.join(QStringLiteral(" | ")))
                                          .toStdString();
            EXPECT_TRUE(succeeded && !failed) << "the server kept the work, so the action must say it was "
                                                 "saved, and only that; "
                                              << trace;
            EXPECT_EQ(r.written, whole.written) << trace;
            EXPECT_EQ(r.kept, whole.kept) << trace;
            out.push_back({n, true, r.boxes, succeeded, failed, r.written});
        }
    }

    // The fixture drops the database it made.
    db::Connection::shared().open(connString);
    return out;
}

// Outside a run no log stands and the answer is false.
bool cutRunShownFailure() { return BoxLog::current && anyFailure(BoxLog::current->texts, BoxLog::current->marks); }

}  // namespace testsupport
