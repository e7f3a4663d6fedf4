// The tests' way of cutting the session at the Nth statement an action sends:
// it must behave as a real cut does (nothing of the open transaction kept,
// the lost-connection error, the next action reconnects), or a test built on
// it proves nothing.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "db/query.h"
#include "db/schema.h"
#include "platform/msgbox.h"
#include "support/cut_matrix.h"
#include "support/db_fixture.h"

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
    ASSERT_EQ(runs.size(), 5u);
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

TEST_F(CutStatement, ACommitWhoseAnswerIsLostIsKeptAndReadBackToTellTheTruth) {
    db::faults::cutAtStatement(0);
    insertTwo();
    ASSERT_EQ(db::faults::commitsSent(), QList<int>{4});

    // The bare seam: the server keeps the work, the program is told it may not have.
    db::faults::cutAtStatement(4, db::faults::Cut::AnswerLost);
    try {
        insertTwo();
        ADD_FAILURE() << "a COMMIT without its answer reported success";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.outcomeUnknown()) << e.description().toStdString();
    }
    EXPECT_TRUE(conn().lost());
    db::faults::cutAtStatement(0);
    EXPECT_EQ(rows(), 4) << "the COMMIT was carried out";

    // Read back: found, not found, and the question itself unanswered.
    struct Case {
        const char* name;
        std::function<bool()> landed;
        const char* thrown;  // nullptr: told as saved
    };
    const Case cases[] = {
        {"found", [this] { return rows() == 6; }, nullptr},
        {"not found", [] { return false; }, "没有保存"},
        {"read fails", []() -> bool { throw db::Error(0, QStringLiteral("读不到")); }, "可能已经保存"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = rows();
        db::faults::cutAtStatement(4, db::faults::Cut::AnswerLost);
        try {
            db::Transaction tx;
            Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')")).exec();
            Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('乙')")).exec();
            db::commitOrReadBack(tx, c.landed);
            EXPECT_EQ(c.thrown, nullptr) << "told as saved";
        } catch (const db::Error& e) {
            ASSERT_NE(c.thrown, nullptr) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.thrown))) << e.description().toStdString();
        }
        db::faults::cutAtStatement(0);
        EXPECT_EQ(rows(), before + 2);
    }
}

namespace {
// The same two rows, the lost answer to COMMIT either passed on as it comes
// ("may have been saved") or read back.
testsupport::CutAction twoRowsReadBack(bool readBack) {
    testsupport::CutAction a = twoRows(false);
    a.loseCommitAnswers = true;
    a.act = [readBack] {
        try {
            db::Transaction tx;
            Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')")).exec();
            Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('乙')")).exec();
            if (readBack) {
                db::commitOrReadBack(tx, [] {
                    Query q(QStringLiteral("SELECT COUNT(*) FROM 记录表 WHERE 名称 = '乙'"));
                    q.exec();
                    return db::scalar(q).toInt() > 0;
                });
            } else {
                tx.commit();
            }
        } catch (const db::Error& e) {
            platform::msgBox(e.description());
            return;
        }
        platform::msgBox(QStringLiteral("保存完成！"));
    };
    return a;
}
}  // namespace

TEST_F(CutStatement, TheMatrixLosesTheAnswerToEachCommitAndWantsItReadBack) {
    const auto runs = testsupport::runCutMatrix(twoRowsReadBack(true));
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_TRUE(runs.back().answerLost && runs.back().succeeded);
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        testsupport::runCutMatrix(twoRowsReadBack(false));
    }
    QStringList seen;
    for (int i = 0; i < failures.size(); ++i) seen << QString::fromUtf8(failures.GetTestPartResult(i).message());
    EXPECT_TRUE(seen.join(u'\n').contains(QStringLiteral("the answer to the COMMIT at statement 4 of 4 lost")))
        << seen.join(u'\n').toStdString();
}
