// The shared connection takes its wait bounds from the user's settings when it
// is opened.
#include <gtest/gtest.h>

#include <functional>

#include "common/connection_procs.h"
#include "db/query.h"
#include "platform/settings.h"
#include "support/db_fixture.h"

namespace {
// As the program does at its start.
class ConnectionProcs : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        // Needed before a test opens anything: it makes the settings the source of the bounds, and
        // the later OpenConnection calls pick up new values with no further call.
        boundSessionsBySettings();
    }
    void TearDown() override {
        // The source and the bounds live outside the fixture, so both are put back here, or a
        // later test in the same process would connect with this one's waits.
        db::setSessionBoundsSource({});
        db::setSessionBounds(db::SessionBounds{});
        DbTest::TearDown();
    }
};

// Takes text rather than a number so that a test can store blanks, words or too many digits. A
// null QString puts the setting back to its default.
void setBound(const char* key, const QString& value) {
    platform::saveSetting(QStringLiteral("Quenlo2011"), QStringLiteral("DBTimeouts"), QString::fromLatin1(key), value);
}
}  // namespace

TEST_F(ConnectionProcs, TheWaitBoundsComeFromTheSettingsAndABadOneKeepsItsDefault) {
    // Blanks around a number are allowed, so this counts as 7. Of the five values only this one
    // and the 45 are usable, and each of the others falls back by itself without spoiling these
    // two.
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
        // sessionBounds() tells only what the program holds; this asks the server whether the
        // session really got it. PostgreSQL shows seven seconds as "7s".
        db::Query q(QStringLiteral("SHOW lock_timeout"));
        q.exec();
        EXPECT_EQ(db::scalar(q).toString(), QStringLiteral("7s"));
    }

    // Clears the stored values for later tests too, and the reopening below shows that no earlier
    // bound lingers.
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
    // The second value is the largest 32-bit integer and the third overflows 64 bits as well, so a
    // number too long to parse must count as the largest bound, not as a bad one that gets the
    // default.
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

// The settings are read at each connection: a lock wait changed while the
// program runs is used by its next connection, whichever way it is made.
TEST_F(ConnectionProcs, AWaitChangedWhileTheProgramRunsIsUsedByItsNextConnection) {
    // Read by a statement, which opens a session that is gone.
    auto lockWait = [] {
        // Without lock_timeout to ask for, a plain statement is run first, as a lost session is
        // opened again by it and the bounds are renewed only then.
        if (!testsupport::usePostgres()) {
            db::exec(QStringLiteral("SELECT 1"));
            return db::sessionBounds().lockWait;
        }
        db::Query q(QStringLiteral("SHOW lock_timeout"));
        q.exec();
        const QString shown = db::scalar(q).toString();
        EXPECT_EQ(shown, QStringLiteral("%1s").arg(db::sessionBounds().lockWait));
        // Cutting off the unit turns "7s" into 7. This holds below 60 seconds, since PostgreSQL
        // shows 60 as "1min"; the steps here end at 10.
        return shown.chopped(1).toInt();
    };
    setBound("LockWaitSeconds", QStringLiteral("7"));
    DbConnectionString() = connectionString();
    ASSERT_TRUE(Connection::OpenConnection());
    EXPECT_EQ(lockWait(), 7);
    struct Step {
        const char* how;
        std::function<void()> connect;
    };
    const Step steps[] = {
        {"opened again", [] { db::Connection::shared().reopen(); }},
        {"after a lost session",
         [] {
             // The next statement loses its session and throws. The 0 afterwards ends the cutting,
             // so that the statement in lockWait() can open the new session.
             db::faults::cutAtStatement(1);
             EXPECT_THROW(db::exec(QStringLiteral("SELECT 1")), db::Error);
             db::faults::cutAtStatement(0);
         }},
        {"by the bill printer's retry", [] { Connection::ReopenConnection(); }},
    };
    int seconds = 7;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.how);
        // Each step gets a value of its own, 8, 9 and 10, so a way of connecting that keeps the
        // earlier bounds fails under its own name.
        setBound("LockWaitSeconds", QString::number(++seconds));
        s.connect();
        EXPECT_EQ(lockWait(), seconds);
    }
    setBound("LockWaitSeconds", QString());
    DbConnectionString().clear();
}
