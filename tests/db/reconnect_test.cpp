// A PostgreSQL server that drops the program's session (a restart does the
// same): the action that meets it says it was not saved, the next one works.
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <QFile>

#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"
#include "support/pg_proxy.h"
#include "support/wait_margin.h"

using db::Query;

namespace {
class Reconnect : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file has no server to lose";
        db::Table t(QStringLiteral("记录表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {t});
    }
    // Ends the shared connection's session from the server side.
    void dropSession() {
        Query pid(QStringLiteral("SELECT pg_backend_pid()"));
        pid.exec();
        const long long backend = db::scalar(pid).toLongLong();
        db::Connection admin;
        admin.open(connectionString());
        Query kill(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"), admin);
        kill.bind(backend).exec();
    }
    void insert(const QString& name) {
        db::Transaction tx;
        Query q(QStringLiteral("INSERT INTO 记录表 (名称) VALUES (?)"));
        q.bind(name).exec();
        tx.commit();
    }
    QStringList names() {
        Query q(QStringLiteral("SELECT 名称 FROM 记录表 ORDER BY ID"));
        q.exec();
        QStringList out;
        while (q.next()) out << q.text(0);
        return out;
    }
};
}  // namespace

TEST_F(Reconnect, TheActionAfterALostSessionSaysSoAndTheNextOneWorks) {
    insert(QStringLiteral("前"));
    dropSession();
    try {
        insert(QStringLiteral("断开时"));
        FAIL() << "a write on a lost session reported success";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description(), db::connectionLostMessage());
    }
    EXPECT_TRUE(conn().lost());
    insert(QStringLiteral("后"));
    EXPECT_FALSE(conn().lost());
    EXPECT_EQ(names(), (QStringList{QStringLiteral("前"), QStringLiteral("后")})) << "nothing repeated, nothing half-kept";

    // A statement prepared before the loss runs on the new session.
    Query prepared(QStringLiteral("SELECT COUNT(*) FROM 记录表"));
    dropSession();
    EXPECT_THROW(names(), db::Error);
    prepared.exec();
    EXPECT_EQ(db::scalar(prepared).toInt(), 2);
}

// The network loses the server's answer to a COMMIT it carried out. The
// program asks the server over a new session and is told the work was
// kept, also once a server that was away (restarting after a crash) is
// back within the wait; only when no session can be had in that time is
// the user told to look.
TEST_F(Reconnect, ACommitWhoseAnswerTheNetworkLostIsAskedOfTheServer) {
    enum class Server { There, BackSoon, Away };
    for (const Server server : {Server::There, Server::BackSoon, Server::Away}) {
        SCOPED_TRACE(server == Server::There ? "asked" : server == Server::BackSoon ? "back soon" : "away");
        const db::SessionBounds bounds = db::sessionBounds();
        db::SessionBounds brief = bounds;
        // Back soon: within the wait however late a busy machine lets the
        // server come back.
        brief.lockWait = server == Server::BackSoon ? 1 + int(testsupport::kLoadMargin.count() / 1000) : 1;
        brief.answerMargin = 1;
        db::setSessionBounds(brief);
        testsupport::PgProxy proxy(connectionString());
        conn().open(proxy.connectionString());
        const QString name = QStringLiteral("提交%1").arg(int(server));
        proxy.cutAtNextCommit();
        proxy.refuseSessions(server != Server::There);
        std::thread back;
        if (server == Server::BackSoon)
            back = std::thread([&proxy] {
                std::this_thread::sleep_for(std::chrono::milliseconds(700));
                proxy.refuseSessions(false);
            });
        try {
            insert(name);
            EXPECT_NE(server, Server::Away) << "told as saved although nobody could say";
        } catch (const db::Error& e) {
            EXPECT_EQ(server, Server::Away) << e.description().toStdString();
            EXPECT_EQ(e.description().toStdString(), "与数据库的连接在提交时中断，本次操作可能已经保存，请核对后再操作。");
        }
        if (back.joinable()) back.join();
        ASSERT_TRUE(proxy.commitCut());
        db::setSessionBounds(bounds);
        conn().open(connectionString());
        // The server did keep it: telling the user it was not saved would
        // have had it entered twice.
        EXPECT_TRUE(names().contains(name));
    }
}

// The answer to a COMMIT is lost and every session opened to ask about it
// is taken by a server (or a link) that never answers: the user is told to
// look within a lock wait and the margin of the COMMIT, not after each
// opening's own time-out. So is a link that froze with the COMMIT on it.
TEST_F(Reconnect, ASettlingThatMeetsASilentServerEndsWithinItsBound) {
    const db::SessionBounds bounds = db::sessionBounds();
    db::SessionBounds brief = bounds;
    brief.lockWait = 3;
    brief.answerMargin = 2;
    // Ten times this bound lies far beyond it and the load margin.
    ASSERT_GE(brief.answerWaitMs(), testsupport::kMeasurableBound.count());
    db::setSessionBounds(brief);
    testsupport::PgProxy proxy(connectionString());
    conn().open(proxy.connectionString());
    insert(QStringLiteral("前"));
    proxy.cutAtNextCommit();
    proxy.silenceNewSessions(true);
    QElapsedTimer took;
    took.start();
    QString told;
    try {
        insert(QStringLiteral("静默"));
    } catch (const db::Error& e) {
        told = e.description();
    }
    const qint64 ms = took.elapsed();
    db::setSessionBounds(bounds);
    EXPECT_TRUE(proxy.commitCut());
    EXPECT_EQ(told, db::commitOutcomeUnknownMessage());
    EXPECT_LT(ms, brief.answerWaitMs() + testsupport::kLoadMargin.count()) << "the settling outlasted its bound";
    conn().open(connectionString());
    EXPECT_TRUE(names().contains(QStringLiteral("静默")));

    db::setSessionBounds(brief);
    proxy.silenceNewSessions(false);
    conn().open(proxy.connectionString());
    insert(QStringLiteral("前"));
    // The link freezes just as the COMMIT goes out.
    db::faults::cutAtStatement(0);
    db::faults::onStatement([&proxy](int n) {
        if (db::faults::commitsSent().contains(n)) proxy.silence(true);
    });
    took.restart();
    told.clear();
    try {
        insert(QStringLiteral("冻结"));
    } catch (const db::Error& e) {
        told = e.description();
    }
    const qint64 frozen = took.elapsed();
    db::faults::onStatement({});
    proxy.silence(false);
    db::setSessionBounds(bounds);
    EXPECT_EQ(told, db::commitOutcomeUnknownMessage());
    EXPECT_LT(frozen, brief.answerWaitMs() + testsupport::kLoadMargin.count())
        << "the COMMIT and its settling outlasted their bound";
}

TEST_F(Reconnect, TheTestServersAdminSessionIsOpenedAgainAfterTheServerEndedIt) {
    Query pid(QStringLiteral("SELECT pg_backend_pid()"), testsupport::adminConnection());
    pid.exec();
    const long long backend = db::scalar(pid).toLongLong();
    Query kill(QStringLiteral("SELECT pg_terminate_backend(CAST(? AS INTEGER))"));
    kill.bind(backend).exec();
    Query alive(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"));
    alive.bind(backend);
    for (QDeadlineTimer patience(testsupport::kLoadMargin.count()); !patience.hasExpired(); QThread::msleep(1)) {
        alive.exec();
        if (db::scalar(alive).toInt() == 0) break;
    }
    const QString made = testsupport::createDatabase();
    testsupport::dropDatabase(made);
}

TEST_F(Reconnect, AStatementOnAClosedSessionSaysTheActionWasNotSaved) {
    const QString notSaved = QStringLiteral("与数据库服务器的连接已中断，刚才的操作没有保存");
    testsupport::PgProxy proxy(connectionString());
    conn().open(proxy.connectionString());
    insert(QStringLiteral("前"));

    // A reconnect in place while the server is down leaves no session; the
    // next action's first statement meets that.
    proxy.refuseSessions(true);
    EXPECT_THROW(conn().reopen(), db::Error);
    try {
        insert(QStringLiteral("服务器停止时"));
        FAIL() << "a write without a session reported success";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.description().startsWith(notSaved)) << e.description().toStdString();
    }
    proxy.refuseSessions(false);
    insert(QStringLiteral("服务器恢复后"));

    // Inside a transaction the session cannot be replaced: a statement after
    // the one that met the loss is refused with the same words.
    {
        db::Transaction tx;
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('事务中')")).exec();
        dropSession();
        EXPECT_THROW(Query(QStringLiteral("SELECT 1")).exec(), db::Error);
        try {
            Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('之后')")).exec();
            FAIL() << "a statement on a lost session went through";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.description().startsWith(notSaved)) << e.description().toStdString();
        }
    }
    EXPECT_EQ(names(), (QStringList{QStringLiteral("前"), QStringLiteral("服务器恢复后")}));
    conn().open(connectionString());
}

TEST_F(DbTest, AFileHeldTooLongByAnotherProgramIsToldInChinese) {
    if (testsupport::usePostgres()) GTEST_SKIP() << "the embedded file's lock";
    db::Connection other;
    other.open(connectionString());
    db::exec(QStringLiteral("PRAGMA busy_timeout = 50"), other);
    db::Transaction holding(conn());
    try {
        db::Transaction waiting(other);
        FAIL() << "two write transactions at once";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description(), db::busyMessage());
    }
}

namespace {
class EmbeddedFileGone : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (testsupport::usePostgres()) GTEST_SKIP() << "a server's database is not a file";
        db::Table t(QStringLiteral("记录表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {t});
        db::exec(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('前')"));
        file_ = db::ConnectionString::parse(connectionString()).value(QStringLiteral("Data Source"));
    }
    QString file_;
};
}  // namespace

// The embedded file moved away while the program runs: the reconnect that
// follows a lost session says which file is missing and makes no new, empty
// database in its place; once the file is back, the next action finds it.
TEST_F(EmbeddedFileGone, AReconnectNamesTheMissingFileAndMakesNoNewOne) {
    ASSERT_TRUE(QFile::rename(file_, file_ + QStringLiteral(".moved")));
    db::faults::cutAtStatement(1);
    EXPECT_THROW(db::exec(QStringLiteral("SELECT COUNT(*) FROM 记录表")), db::Error);
    db::faults::cutAtStatement(0);
    try {
        Query q(QStringLiteral("SELECT COUNT(*) FROM 记录表"));
        q.exec();
        FAIL() << "a reconnect to a missing file reported success";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("数据库文件“%1”").arg(file_))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QStringLiteral("不存在"))) << e.description().toStdString();
        // A read: it says that nothing was read, not that something was not saved.
        EXPECT_TRUE(e.description().startsWith(db::readLostLead())) << e.description().toStdString();
    }
    EXPECT_FALSE(QFile::exists(file_));

    ASSERT_TRUE(QFile::rename(file_ + QStringLiteral(".moved"), file_));
    Query q(QStringLiteral("SELECT 名称 FROM 记录表"));
    q.exec();
    EXPECT_EQ(db::scalar(q).toString(), QStringLiteral("前"));
}

// Moved away under the running program, the file is still read from where
// it went, but a save is refused, in the words that name the file, whether
// the move came before the save began or during it.
TEST_F(EmbeddedFileGone, ASaveOnAFileMovedAwayNamesItAndIsNotSaved) {
    for (const bool duringTheSave : {false, true}) {
        SCOPED_TRACE(duringTheSave ? "moved during the save" : "moved before it");
        try {
            db::Transaction tx;
            if (!duringTheSave) ASSERT_TRUE(QFile::rename(file_, file_ + QStringLiteral(".moved")));
            Query(QStringLiteral("SELECT COUNT(*) FROM 记录表")).exec();
            if (duringTheSave) ASSERT_TRUE(QFile::rename(file_, file_ + QStringLiteral(".moved")));
            Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('后')")).exec();
            tx.commit();
            ADD_FAILURE() << "a save on a moved file reported success";
        } catch (const db::Error& e) {
            EXPECT_TRUE(e.description().startsWith(
                QStringLiteral("无法打开数据库文件“%1”：文件不存在，可能已被移走或删除。").arg(file_)))
                << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("没有保存"))) << e.description().toStdString();
        }
        EXPECT_FALSE(QFile::exists(file_));
        conn().close();
        ASSERT_TRUE(QFile::rename(file_ + QStringLiteral(".moved"), file_));
        conn().open(connectionString());
        Query q(QStringLiteral("SELECT COUNT(*) FROM 记录表"));
        q.exec();
        EXPECT_EQ(db::scalar(q).toInt(), 1) << "nothing of the refused save";
    }
}
