// The all-departments right is read once per log-in: the windows that ask for
// it again within one log-in send nothing, and a new log-in reads it afresh.
#include <gtest/gtest.h>

#include "common/permissions.h"
#include "common/session.h"
#include "db/query.h"
#include "support/db_fixture.h"

namespace {

class AllDepartmentsRight : public SchemaDbTest {
protected:
    void TearDown() override {
        db::faults::cutAtStatement(0);
        session().clearUser();
        SchemaDbTest::TearDown();
    }
    static void grant(const QString& dept, const QString& post) {
        db::Query(QStringLiteral("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('合同管理', ?, ?)"))
            .bind(dept)
            .bind(post)
            .exec();
    }
};

TEST_F(AllDepartmentsRight, ReadOncePerLogInAndAfreshAfterANewOne) {
    session().clearUser();
    grant(QStringLiteral("01"), QStringLiteral("P1"));
    db::faults::cutAtStatement(0);
    EXPECT_TRUE(permissions::hasAllDepartmentsRight(QStringLiteral("01"), QStringLiteral("P1")));
    EXPECT_FALSE(permissions::hasAllDepartmentsRight(QStringLiteral("01"), QStringLiteral("P2")));
    EXPECT_EQ(db::faults::statementsSent(), 2);
    // Asked again by the next window of the same log-in.
    grant(QStringLiteral("01"), QStringLiteral("P2"));
    db::faults::cutAtStatement(0);
    EXPECT_TRUE(permissions::hasAllDepartmentsRight(QStringLiteral("01"), QStringLiteral("P1")));
    EXPECT_FALSE(permissions::hasAllDepartmentsRight(QStringLiteral("01"), QStringLiteral("P2")));
    EXPECT_EQ(db::faults::statementsSent(), 0) << "nothing read again within the log-in";
    // A new log-in (and 注销 followed by one) starts by clearing the user.
    session().clearUser();
    EXPECT_TRUE(permissions::hasAllDepartmentsRight(QStringLiteral("01"), QStringLiteral("P2")));
    EXPECT_EQ(db::faults::statementsSent(), 1);
}

TEST_F(AllDepartmentsRight, AFailedReadIsNotKeptAsAnAnswer) {
    session().clearUser();
    grant(QStringLiteral("01"), QStringLiteral("P1"));
    db::faults::cutAtStatement(1);
    EXPECT_THROW(permissions::hasAllDepartmentsRight(QStringLiteral("01"), QStringLiteral("P1")), db::Error);
    db::faults::cutAtStatement(0);
    EXPECT_TRUE(permissions::hasAllDepartmentsRight(QStringLiteral("01"), QStringLiteral("P1")));
}

}  // namespace
