// The shared connection takes its wait bounds from the user's settings when it
// is opened.
#include <gtest/gtest.h>

#include "common/connection_procs.h"
#include "db/query.h"
#include "platform/settings.h"
#include "support/db_fixture.h"

namespace {
class ConnectionProcs : public DbTest {};

void setBound(const char* key, const QString& value) {
    platform::saveSetting(QStringLiteral("Quenlo2011"), QStringLiteral("DBTimeouts"), QString::fromLatin1(key), value);
}
}  // namespace

TEST_F(ConnectionProcs, TheWaitBoundsComeFromTheSettingsAndABadOneKeepsItsDefault) {
    setBound("LockWaitSeconds", QStringLiteral(" 7 "));
    setBound("IdleInTransactionSeconds", QStringLiteral("45"));
    setBound("KeepaliveIdleSeconds", QStringLiteral("0"));  // would mean no bound
    setBound("KeepaliveIntervalSeconds", QStringLiteral("abc"));
    setBound("KeepaliveCount", QStringLiteral("-2"));
    DbConnectionString() = connectionString();
    ASSERT_TRUE(Connection::OpenConnection());

    db::SessionBounds expected;
    expected.lockWait = 7;
    expected.idleInTransaction = 45;
    EXPECT_EQ(db::sessionBounds(), expected);
    if (testsupport::usePostgres()) {
        db::Query q(QStringLiteral("SHOW lock_timeout"));
        q.exec();
        EXPECT_EQ(db::scalar(q).toString(), QStringLiteral("7s"));
    }

    for (const char* key : {"LockWaitSeconds", "IdleInTransactionSeconds", "KeepaliveIdleSeconds",
                            "KeepaliveIntervalSeconds", "KeepaliveCount"})
        setBound(key, QString());
    ASSERT_TRUE(Connection::OpenConnection());
    EXPECT_EQ(db::sessionBounds(), db::SessionBounds{}) << "the defaults";
    DbConnectionString().clear();
}

// However large the settings, the program connects: each value counts as the
// largest the system takes.
TEST_F(ConnectionProcs, TheLargestWaitBoundsStillConnect) {
    for (const QString& large : {QStringLiteral("86400"), QStringLiteral("2147483647"),
                                 QStringLiteral("99999999999999999999")}) {
        SCOPED_TRACE(large.toStdString());
        for (const char* key : {"LockWaitSeconds", "IdleInTransactionSeconds", "KeepaliveIdleSeconds",
                                "KeepaliveIntervalSeconds", "KeepaliveCount"})
            setBound(key, large);
        const db::SessionBounds expected{86400, 86400, 32767, 32767, 64};
        EXPECT_EQ(sessionBoundsFromSettings(), expected);
        DbConnectionString() = connectionString();
        ASSERT_TRUE(Connection::OpenConnection());
        EXPECT_EQ(db::sessionBounds(), expected);
        if (testsupport::usePostgres()) {
            db::Query q(QStringLiteral("SHOW tcp_keepalives_count"));
            q.exec();
            EXPECT_EQ(db::scalar(q).toString(), QStringLiteral("64"));
        }
    }
    for (const char* key : {"LockWaitSeconds", "IdleInTransactionSeconds", "KeepaliveIdleSeconds",
                            "KeepaliveIntervalSeconds", "KeepaliveCount"})
        setBound(key, QString());
    ASSERT_TRUE(Connection::OpenConnection());
    DbConnectionString().clear();
}
