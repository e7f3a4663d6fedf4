// Waiting for another station never freezes the program: a wait for a lock
// ends with one message, and a station that vanished mid-save loses its locks
// once the server gives up on its session.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QSqlDriver>
#include <chrono>
#include <climits>
#include <functional>
#include <libpq-fe.h>
#include <thread>

#include "db/numbering.h"
#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"
#include "support/held_table.h"
#include "support/pg_proxy.h"
#include "support/wait_margin.h"

using db::Query;

namespace {
// Bounds of a few seconds for the test; the defaults come back afterwards.
class WaitBounds : public DbTest {
protected:
    void SetUp() override {
        db::SessionBounds b;
        b.lockWait = 1;
        b.idleInTransaction = 3;
        b.keepaliveIdle = 2;
        b.keepaliveInterval = 1;
        b.keepaliveCount = 2;
        db::setSessionBounds(b);
        DbTest::SetUp();
        db::Table t(QStringLiteral("记录表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {t});
        db::exec(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('甲')"));
    }
    void TearDown() override {
        DbTest::TearDown();
        db::setSessionBounds(db::SessionBounds{});
    }
    static QString show(const QString& setting, db::Connection& c = db::Connection::shared()) {
        Query q(QStringLiteral("SHOW ") + setting, c);
        q.exec();
        return db::scalar(q).toString();
    }
};

// The message every save shows when another station kept it waiting too long.
const char* const kBusy = "其他工作站正在保存数据，本次等候超时，刚才的操作没有保存，请稍后重新操作。";
}  // namespace

TEST_F(WaitBounds, AWaitForAnotherStationsLockEndsWithOneMessage) {
    // A bound large enough that ten times it lies far beyond it and the load
    // margin: a wait much longer than the bound set fails here.
    const auto bound = std::chrono::duration_cast<std::chrono::seconds>(testsupport::kMeasurableBound);
    db::SessionBounds b = db::sessionBounds();
    b.lockWait = int(bound.count());
    // The other station, idle in its transaction, keeps its lock meanwhile.
    b.idleInTransaction = 4 * b.lockWait;
    db::setSessionBounds(b);
    conn().close();
    conn().open(connectionString());
    db::Connection other;
    other.open(connectionString());
    other.begin();
    // The other station holds the embedded file's write lock, or a row.
    if (!other.dialect().isSQLite())
        db::exec(QStringLiteral("UPDATE 记录表 SET 名称 = '乙'"), other);

    QElapsedTimer waited;
    waited.start();
    try {
        db::Transaction tx;
        db::exec(QStringLiteral("UPDATE 记录表 SET 名称 = '丙'"));
        tx.commit();
        FAIL() << "a write went through another station's lock";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description().toStdString(), kBusy);
    }
    const qint64 ms = std::chrono::milliseconds(bound).count();
    EXPECT_GE(waited.elapsed(), ms - 100) << "the wait is the bound that was set";
    EXPECT_LT(waited.elapsed(), ms + testsupport::kLoadMargin.count()) << "the wait outlasted the bound that was set";
    other.rollback();

    // Nothing of it stayed, and the next try goes through.
    db::Transaction tx;
    db::exec(QStringLiteral("UPDATE 记录表 SET 名称 = '丁'"));
    tx.commit();
    Query q(QStringLiteral("SELECT 名称 FROM 记录表"));
    q.exec();
    EXPECT_EQ(db::scalar(q).toString(), QStringLiteral("丁"));
}

// Another station holds the table against readers too (the embedded file's
// exclusive lock, the server's strongest table lock): a read that gives up
// says that it read nothing, since nothing was being saved; an action that
// writes, also one whose first statement is a read, still says that it
// saved nothing.
TEST_F(WaitBounds, ALockWaitThatRunsOutNamesAReadAsARead) {
    const QString readBusy = QStringLiteral("没有读到数据，其他工作站正在保存数据，本次等候超时，请稍后重新操作。");
    const QString busy = QString::fromUtf8(kBusy);
    const struct {
        const char* action;
        std::function<void()> run;
        QString told;
    } cases[] = {
        {"a read",
         [] {
             Query q(QStringLiteral("SELECT 名称 FROM 记录表"));
             q.exec();
         },
         readBusy},
        {"reads sent together",
         [] {
             db::Reads reads;
             reads.add(QStringLiteral("SELECT COUNT(*) FROM 记录表"));
             reads.add(QStringLiteral("SELECT 名称 FROM 记录表"));
             reads.run();
         },
         readBusy},
        {"a save that reads first",
         [] {
             db::Transaction tx;
             db::Reads reads;
             reads.add(QStringLiteral("SELECT 名称 FROM 记录表 WHERE ID = 1"));
             reads.run();
             db::exec(QStringLiteral("UPDATE 记录表 SET 名称 = '丙'"));
             tx.commit();
         },
         busy},
        {"a write outside a transaction", [] { db::exec(QStringLiteral("UPDATE 记录表 SET 名称 = '丙'")); }, busy},
    };
    testsupport::HeldTable held(connectionString(), QStringLiteral("记录表"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        try {
            c.run();
            ADD_FAILURE() << "went through another station's lock";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.description().toStdString(), c.told.toStdString());
        }
    }
    held.release();
    Query q(QStringLiteral("SELECT 名称 FROM 记录表"));
    q.exec();
    EXPECT_EQ(db::scalar(q).toString(), QStringLiteral("甲"));
}

TEST_F(WaitBounds, ASessionCarriesItsBoundsAndKeepalivesOnBothEnds) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file has no session";
    EXPECT_EQ(show(QStringLiteral("lock_timeout")), QStringLiteral("1s"));
    EXPECT_EQ(show(QStringLiteral("idle_in_transaction_session_timeout")), QStringLiteral("3s"));
    // The server gives up on a silent program...
    EXPECT_EQ(show(QStringLiteral("tcp_keepalives_idle")), QStringLiteral("2"));
    EXPECT_EQ(show(QStringLiteral("tcp_keepalives_interval")), QStringLiteral("1"));
    EXPECT_EQ(show(QStringLiteral("tcp_keepalives_count")), QStringLiteral("2"));

    // ... and the program on a silent server.
    const QVariant h = conn().database().driver()->handle();
    ASSERT_TRUE(h.isValid());
    const int fd = PQsocket(*static_cast<PGconn* const*>(h.constData()));
    auto option = [fd](int level, int name) {
        int v = -1;
        socklen_t len = sizeof v;
        EXPECT_EQ(::getsockopt(fd, level, name, &v, &len), 0);
        return v;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 2);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 1);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 2);
}

// Whatever bounds are asked for, a session opens: each is taken as the most
// the system, libpq and the server take, and the keepalive count is lowered
// so that the silent-peer time fits libpq's millisecond tcp_user_timeout.
TEST_F(WaitBounds, TheLargestBoundsStillOpenASession) {
    const struct {
        db::SessionBounds asked;
        db::SessionBounds taken;
    } cases[] = {
        {{INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {86400, 86400, 32767, 32767, 64}},
        {{86400, 86400, 86400, 86400, 100}, {86400, 86400, 32767, 32767, 64}},
        {{60, 60, 30, 10, INT_MAX}, {60, 60, 30, 10, 127}},
        {{60, 60, 32767, 1, INT_MAX}, {60, 60, 32767, 1, 127}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.taken.keepaliveCount);
        db::setSessionBounds(c.asked);
        const db::SessionBounds b = db::sessionBounds();
        EXPECT_EQ(b, c.taken);
        db::Connection other;
        ASSERT_NO_THROW(other.open(connectionString()));
        // The embedded file's lock is waited for by a handler of the
        // program's, which tells the wait as it goes; the bound it keeps is
        // the lock wait's, checked where a wait runs out.
        if (other.dialect().isSQLite()) continue;
        EXPECT_EQ(show(QStringLiteral("lock_timeout"), other), b.lockWait == 86400 ? QStringLiteral("1d") : QStringLiteral("1min"));
        EXPECT_EQ(show(QStringLiteral("idle_in_transaction_session_timeout"), other),
                  b.idleInTransaction == 86400 ? QStringLiteral("1d") : QStringLiteral("1min"));
        EXPECT_EQ(show(QStringLiteral("tcp_keepalives_idle"), other), QString::number(b.keepaliveIdle));
        EXPECT_EQ(show(QStringLiteral("tcp_keepalives_interval"), other), QString::number(b.keepaliveInterval));
        EXPECT_EQ(show(QStringLiteral("tcp_keepalives_count"), other), QString::number(b.keepaliveCount));
        const long long silentMs = (b.keepaliveIdle + 1LL * b.keepaliveInterval * b.keepaliveCount) * 1000;
        EXPECT_LE(silentMs, INT_MAX);
        const QVariant h = other.database().driver()->handle();
        ASSERT_TRUE(h.isValid());
        const int fd = PQsocket(*static_cast<PGconn* const*>(h.constData()));
        auto option = [fd](int name) {
            int v = -1;
            socklen_t len = sizeof v;
            EXPECT_EQ(::getsockopt(fd, IPPROTO_TCP, name, &v, &len), 0);
            return v;
        };
        EXPECT_EQ(option(TCP_KEEPIDLE), b.keepaliveIdle);
        EXPECT_EQ(option(TCP_KEEPINTVL), b.keepaliveInterval);
        EXPECT_EQ(option(TCP_KEEPCNT), b.keepaliveCount);
        EXPECT_EQ(option(TCP_USER_TIMEOUT), silentMs);
    }
}

// Station A takes a numbering turn and falls silent mid-save. Station B is
// told within its bound that another station is busy, and gets the turn
// once the server has ended A's silent session.
TEST_F(WaitBounds, AStationThatFallsSilentMidSaveLosesItsNumberingTurn) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file has no session to lose";
    const QString sequence = QStringLiteral("记录表.编号");
    testsupport::PgProxy relay(connectionString());
    db::Connection a;
    a.open(relay.connectionString());
    a.begin();
    db::serialiseNumbering(sequence, a);
    Query pid(QStringLiteral("SELECT pg_backend_pid()"), a);
    pid.exec();
    const long long aBackend = db::scalar(pid).toLongLong();
    relay.silence(true);
    QElapsedTimer silent;
    silent.start();

    QElapsedTimer waited;
    waited.start();
    try {
        db::Transaction tx;
        db::serialiseNumbering(sequence);
        FAIL() << "two stations held one numbering turn";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description().toStdString(), kBusy);
    }
    // That it ends; how long the lock wait lasts is shown where the lock is
    // another station's, with a bound the margin cannot hide.
    EXPECT_LT(waited.elapsed(), 1000 + testsupport::kLoadMargin.count());

    // Freed by the server's idle bound (3 s), which the session carries as
    // set (shown above, read back from the server).
    bool taken = false;
    while (!taken && silent.elapsed() < 3000 + testsupport::kLoadMargin.count()) {
        try {
            db::Transaction tx;
            db::serialiseNumbering(sequence);
            taken = true;
            tx.commit();
        } catch (const db::Error& e) {
            EXPECT_EQ(e.description().toStdString(), kBusy);
        }
    }
    EXPECT_TRUE(taken) << "the silent station kept its turn";
    EXPECT_GE(silent.elapsed(), 2500) << "freed by the idle bound, not before";
    // The server ended the silent session (its entry may linger a moment).
    int left = 1;
    for (int i = 0; i < 40 && left > 0; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Query gone(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(? AS INTEGER)"));
        gone.bind(aBackend).exec();
        left = db::scalar(gone).toInt();
    }
    EXPECT_EQ(left, 0) << "the silent session lives on";

    // Back on the network, A learns that its save went nowhere.
    relay.silence(false);
    EXPECT_THROW(a.commit(), db::Error);
    a.close();
}
