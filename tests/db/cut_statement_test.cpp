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
