// The tests' way of cutting the session at the Nth statement an action sends:
// it must behave as a real cut does (nothing of the open transaction kept,
// the lost-connection error, the next action reconnects), or a test built on
// it proves nothing.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QThread>

#include "db/query.h"
#include "db/schema.h"
#include "platform/msgbox.h"
#include "support/cut_matrix.h"
#include "support/db_fixture.h"
#include "support/poll_until.h"

using db::Query;

namespace {
class CutStatement : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db::Table t(QStringLiteral("记录表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {t});
    }
    void TearDown() override {
        db::faults::cutAtStatement(0);
        DbTest::TearDown();
    }
    // BEGIN, two INSERTs, COMMIT: four statements.
    void insertTwo() {
        db::Transaction tx;
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')")).exec();
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('乙')")).exec();
        tx.commit();
    }
    int rows() {
        Query q(QStringLiteral("SELECT COUNT(*) FROM 记录表"));
        q.exec();
        return db::scalar(q).toInt();
    }
};
}  // namespace

TEST_F(CutStatement, EachStatementOfATransactionCutLeavesNothingAndTheNextActionReconnects) {
    db::faults::cutAtStatement(0);
    insertTwo();
    EXPECT_EQ(db::faults::statementsSent(), 4);
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        db::faults::cutAtStatement(n);
        try {
            insertTwo();
            ADD_FAILURE() << "the cut statement reported success";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.description(), db::connectionLostMessage());
        }
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_TRUE(conn().lost());
        db::faults::cutAtStatement(0);
        EXPECT_EQ(rows(), 2) << "nothing of the cut transaction kept";
        EXPECT_FALSE(conn().lost()) << "the next statement reconnected";
    }
}

namespace {
// An action as the windows write it: one transaction, its error shown in a
// box, success told only after the commit.
void saveTwo(bool saveAgainAfterError) {
    auto save = [] {
        db::Transaction tx;
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')")).exec();
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('乙')")).exec();
        tx.commit();
    };
    try {
        save();
    } catch (const db::Error& e) {
        platform::msgBox(e.description());
        if (!saveAgainAfterError) return;
        save();
    }
    platform::msgBox(QStringLiteral("保存完成！"));
}

testsupport::CutAction twoRows(bool saveAgainAfterError) {
    testsupport::CutAction a;
    a.prepare = [] {};
    a.act = [saveAgainAfterError] { saveTwo(saveAgainAfterError); };
    a.written = [] {
        Query q(QStringLiteral("SELECT 名称 FROM 记录表 ORDER BY 名称"));
        QStringList names;
        for (const QString& n : q.rows([](const Query& r) { return r.text(0); })) names << n;
        return names.join(u',');
    };
    a.success = QStringLiteral("保存完成");
    return a;
}
}  // namespace

TEST_F(CutStatement, TheMatrixPassesAnActionThatEndsAtItsErrorAndCatchesOneThatSavesAfterIt) {
    const auto runs = testsupport::runCutMatrix(twoRows(false), {2, 4});
    // Uncut, four cuts, and on the server the COMMIT never taken.
    ASSERT_EQ(runs.size(), testsupport::usePostgres() ? 6u : 5u);
    for (const auto& r : runs) EXPECT_EQ(r.succeeded, r.cutAt == 0) << r.cutAt;
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        testsupport::runCutMatrix(twoRows(true));
    }
    QStringList seen;
    for (int i = 0; i < failures.size(); ++i) seen << QString::fromUtf8(failures.GetTestPartResult(i).message());
    EXPECT_TRUE(seen.join(u'\n').contains(QStringLiteral("a failure and a success were both reported")))
        << seen.join(u'\n').toStdString();
}

namespace {
// An action that keeps what it wrote before a later step (here: the first
// of two names, then the second, each committed on its own) must keep it
// whole: written in two transactions, a cut between them leaves half.
testsupport::CutAction keepsTwo(bool inOneTransaction) {
    testsupport::CutAction a = twoRows(false);
    a.act = [inOneTransaction] {
        try {
            if (inOneTransaction) {
                db::Transaction tx;
                Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')")).exec();
                Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('乙')")).exec();
                tx.commit();
            } else {
                Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')")).exec();
                Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('乙')")).exec();
            }
        } catch (const db::Error& e) {
            platform::msgBox(e.description());
            return;
        }
        platform::msgBox(QStringLiteral("保存完成！"));
    };
    a.kept = a.written;
    return a;
}
}  // namespace

TEST_F(CutStatement, WhatAnActionKeepsOnALaterFailureIsKeptWholeOrNotAtAll) {
    testsupport::runCutMatrix(keepsTwo(true));
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        testsupport::runCutMatrix(keepsTwo(false));
    }
    QStringList seen;
    for (int i = 0; i < failures.size(); ++i) seen << QString::fromUtf8(failures.GetTestPartResult(i).message());
    EXPECT_TRUE(seen.join(u'\n').contains(QStringLiteral("a failure left half of what the action keeps")))
        << seen.join(u'\n').toStdString();
}

TEST_F(CutStatement, ACommitWhoseAnswerIsLostIsSettledByAskingTheServer) {
    db::faults::cutAtStatement(0);
    insertTwo();
    ASSERT_EQ(db::faults::commitsSent(), QList<int>{4});

    // What became of the COMMIT, and what the program then says. A file of
    // this computer never loses the answer to a COMMIT; a COMMIT that never
    // reaches it is a cut like any other.
    struct Case {
        const char* name;
        db::faults::Cut how;
        bool serverOnly;
        const char* thrown;  // nullptr: told as saved
        bool kept;
    };
    const Case cases[] = {
        {"kept, the answer lost", db::faults::Cut::AnswerLost, false, nullptr, true},
        {"not taken, the session ended", db::faults::Cut::CommitNotTaken, false, "没有保存", false},
        {"not taken, the session still holding it", db::faults::Cut::CommitHeld, true, "没有保存", false},
        {"kept, and the question unanswered", db::faults::Cut::AnswerLostUnasked, true, "可能已经保存", true},
    };
    for (const Case& c : cases) {
        if (c.serverOnly && !testsupport::usePostgres()) continue;
        SCOPED_TRACE(c.name);
        const int before = rows();
        db::faults::cutAtStatement(4, c.how);
        try {
            insertTwo();
            EXPECT_EQ(c.thrown, nullptr) << "told as saved";
        } catch (const db::Error& e) {
            ASSERT_NE(c.thrown, nullptr) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.thrown))) << e.description().toStdString();
            EXPECT_EQ(e.outcomeUnknown(), QString::fromUtf8(c.thrown).contains(QStringLiteral("可能")));
        }
        EXPECT_FALSE(conn().inTransaction());
        db::faults::cutAtStatement(0);
        db::faults::releaseHeldSessions();
        EXPECT_EQ(rows(), before + (c.kept ? 2 : 0));
    }
}

namespace {
long long pidOfShared() {
    Query q(QStringLiteral("SELECT pg_backend_pid()"));
    q.exec();
    return db::scalar(q).toLongLong();
}
QString statusOf(const QString& xid) {
    Query q(QStringLiteral("SELECT pg_xact_status(CAST(? AS xid8))"), testsupport::adminConnection());
    q.bind(xid).exec();
    return db::scalar(q).toString();
}
bool sessionAlive(long long pid) {
    Query q(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"),
            testsupport::adminConnection());
    q.bind(pid).exec();
    return db::scalar(q).toInt() > 0;
}
}  // namespace

// A station whose network fell silent mid-commit: its session still holds
// the transaction when the program asks. The program ends that session,
// and only that one, and then learns that nothing was kept.
TEST_F(CutStatement, ASessionStillHoldingTheLostCommitIsEndedAndTheAnswerAskedAgain) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "a server's sessions";
    const long long held = pidOfShared();
    QString xid;
    QStringList seenWhenAsked;
    db::faults::cutAtStatement(4, db::faults::Cut::CommitHeld);
    db::faults::onStatement([&](int n) {
        if (n == 2) xid = conn().transactionId();
        // The first question after the cut.
        if (n == 5) seenWhenAsked << statusOf(xid) << (sessionAlive(held) ? u"alive"_qs : u"gone"_qs);
    });
    try {
        insertTwo();
        ADD_FAILURE() << "a COMMIT the server never took was told as saved";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description(), db::connectionLostMessage());
    }
    db::faults::onStatement({});
    db::faults::cutAtStatement(0);
    EXPECT_EQ(seenWhenAsked, (QStringList{u"in progress"_qs, u"alive"_qs}));
    EXPECT_FALSE(sessionAlive(held)) << "the program ended the session that held its transaction";
    EXPECT_EQ(statusOf(xid), u"aborted"_qs);
    EXPECT_NE(pidOfShared(), held);
    EXPECT_EQ(rows(), 0);
    db::faults::releaseHeldSessions();
}

// Another session that took over the pid (told apart by its start) is
// never ended.
TEST_F(CutStatement, OnlyTheSessionOfThatPidAndStartIsEnded) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "a server's sessions";
    db::Connection other;
    other.open(connectionString());
    {
        // The start comes with the first BEGIN, which goes with the first statement.
        db::Transaction learnsItsStart(other);
        db::exec(QStringLiteral("SELECT 1"), other);
    }
    const long long pid = other.backendPid();
    ASSERT_GT(pid, 0);
    ASSERT_FALSE(other.backendStart().isEmpty());
    EXPECT_FALSE(db::endSession(conn(), pid, QStringLiteral("2001-01-01 00:00:00+00")));
    EXPECT_TRUE(sessionAlive(pid));
    EXPECT_TRUE(db::endSession(conn(), pid, other.backendStart()));
    EXPECT_TRUE(testsupport::pollUntil([&] { return !sessionAlive(pid); })) << "the session was not ended";
}

// Two stations are offered the same free number as a matter of course: the
// second takes it, with rows alike, while the first one's COMMIT is lost.
// The first is told what the server says of its own transaction, never
// what rows alike suggest.
TEST_F(CutStatement, AnotherStationsEqualRowsDoNotPassForTheLostCommit) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "a server's transactions";
    db::faults::cutAtStatement(4, db::faults::Cut::CommitNotTaken);
    db::faults::onStatement([this](int n) {
        if (n != 5) return;
        db::Connection other;
        other.open(connectionString());
        db::Transaction tx(other);
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')"), other).exec();
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('乙')"), other).exec();
        tx.commit();
    });
    try {
        insertTwo();
        ADD_FAILURE() << "told as saved on another station's rows";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description(), db::connectionLostMessage());
    }
    db::faults::onStatement({});
    db::faults::cutAtStatement(0);
    EXPECT_EQ(rows(), 2) << "the other station's rows, untouched";
}

namespace {
testsupport::CutAction twoRowsTold() {
    testsupport::CutAction a = twoRows(false);
    a.loseCommitAnswers = true;
    return a;
}
}  // namespace

TEST_F(CutStatement, TheMatrixLosesTheAnswerToEachCommitAndLetsEachGoUntaken) {
    const auto runs = testsupport::runCutMatrix(twoRowsTold());
    // Uncut, four cuts, on the server the COMMIT never taken, and the
    // COMMIT with its answer lost.
    ASSERT_EQ(runs.size(), testsupport::usePostgres() ? 7u : 6u);
    EXPECT_TRUE(runs.back().answerLost && runs.back().succeeded);
    if (testsupport::usePostgres()) EXPECT_TRUE(runs[5].notTaken && runs[5].failed && !runs[5].succeeded);
}
