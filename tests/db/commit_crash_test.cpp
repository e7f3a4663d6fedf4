// A COMMIT whose answer never came, on a server that crashed meanwhile and
// came back: the program is told saved only when this very transaction was
// kept, although after the crash another station may have been given its
// transaction id. And a link that stops passing anything is waited on only
// within its bound.
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <thread>

#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"
#include "support/pg_proxy.h"
#include "support/private_server.h"
#include "support/wait_margin.h"

using db::Query;

namespace {

enum class Crash { ImmediateStop, BackendKilled };

// Another station on its own session, saving small transactions one after
// another: after a crash that lost the program's transaction from the
// server's log, some of them are given its id.
void otherStationCommits(const QString& connectionString, int count) {
    const db::ConnectionString cs = db::ConnectionString::parse(connectionString);
    const QByteArray info = QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=postgres")
                                .arg(cs.value(QStringLiteral("Port")))
                                .toUtf8();
    PGconn* c = PQconnectdb(info.constData());
    for (int i = 0; i < count && PQstatus(c) == CONNECTION_OK; ++i)
        PQclear(PQexec(c, "BEGIN; INSERT INTO 他站记录 (名称) VALUES ('他站'); COMMIT"));
    PQfinish(c);
}

// Whether the row named `name` is seen by another session, asked again for
// a while: a committed row is seen at once; one never committed, never.
bool committedSeenBy(PGconn* c, const QString& name) {
    const QByteArray n = name.toUtf8();
    const char* values[] = {n.constData()};
    for (int i = 0; i < 300; ++i) {
        PGresult* r = PQexecParams(c, "SELECT COUNT(*) FROM 记录表 WHERE 名称 = $1", 1, nullptr, values, nullptr, nullptr, 0);
        const bool seen = PQresultStatus(r) == PGRES_TUPLES_OK && QByteArray(PQgetvalue(r, 0, 0)) != "0";
        PQclear(r);
        if (seen) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class CommitCrash : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file has no server to crash";
        server_ = std::make_unique<testsupport::PrivateServer>();
        ASSERT_TRUE(server_->running()) << server_->whyNot().toStdString();
        bounds_ = db::sessionBounds();
        db::SessionBounds wide = bounds_;
        // Room for the server's restart within the wait for it.
        wide.lockWait = 30;
        db::setSessionBounds(wide);
        proxy_ = std::make_unique<testsupport::PgProxy>(server_->connectionString());
        conn().open(proxy_->connectionString());
        db::Table mine(QStringLiteral("记录表"));
        mine.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::Table theirs(QStringLiteral("他站记录"));
        theirs.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {mine, theirs});
        // The session has had its first transaction, as a station at work.
        insert(QStringLiteral("前"));
    }
    void TearDown() override {
        conn().close();
        proxy_.reset();
        server_.reset();
        db::setSessionBounds(bounds_);
        DbTest::TearDown();
    }
    void insert(const QString& name) {
        db::Transaction tx;
        Query q(QStringLiteral("INSERT INTO 记录表 (名称) VALUES (?)"));
        q.bind(name).exec();
        tx.commit();
    }
    bool kept(const QString& name) {
        conn().open(server_->connectionString());
        Query q(QStringLiteral("SELECT COUNT(*) FROM 记录表 WHERE 名称 = ?"));
        q.bind(name).exec();
        return db::scalar(q).toInt() > 0;
    }
    void crash(Crash how, long long backend) {
        if (how == Crash::ImmediateStop)
            server_->crashAndRestart();
        else
            server_->killBackend(backend);
    }

    std::unique_ptr<testsupport::PrivateServer> server_;
    std::unique_ptr<testsupport::PgProxy> proxy_;
    db::SessionBounds bounds_;
};

}  // namespace

// The COMMIT is held on its way while the server crashes: nothing of the
// transaction was kept. Another station then saves enough to be given its
// id again; the program must say that nothing was saved, never "saved".
TEST_F(CommitCrash, ACommitHeldThroughACrashIsToldNotSaved) {
    for (const Crash how : {Crash::ImmediateStop, Crash::BackendKilled}) {
        SCOPED_TRACE(how == Crash::ImmediateStop ? "immediate stop" : "backend killed");
        conn().open(proxy_->connectionString());
        insert(QStringLiteral("本会话"));
        const long long backend = conn().backendPid();
        const QString name = QStringLiteral("未保存%1").arg(int(how));
        proxy_->holdNextCommit();
        // The question waits until the other station has saved.
        proxy_->refuseSessions(true);
        std::thread station([&] {
            while (!proxy_->commitHeld()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            crash(how, backend);
            otherStationCommits(server_->connectionString(), 60);
            proxy_->refuseSessions(false);
        });
        bool toldSaved = false;
        QString told;
        try {
            insert(name);
            toldSaved = true;
        } catch (const db::Error& e) {
            told = e.description();
        }
        station.join();
        EXPECT_FALSE(toldSaved) << "told as saved, and the server kept nothing of it";
        EXPECT_EQ(told, db::connectionLostMessage()) << told.toStdString();
        EXPECT_FALSE(kept(name));
    }
}

// The server carried out the COMMIT and its answer was lost; it then
// crashed before the program could ask, and another station saved meanwhile.
// The work was kept, and the program says so.
TEST_F(CommitCrash, ACommitKeptBeforeACrashIsToldSaved) {
    for (const Crash how : {Crash::ImmediateStop, Crash::BackendKilled}) {
        SCOPED_TRACE(how == Crash::ImmediateStop ? "immediate stop" : "backend killed");
        conn().open(proxy_->connectionString());
        insert(QStringLiteral("本会话"));
        const QString name = QStringLiteral("已保存%1").arg(int(how));
        proxy_->cutAtNextCommit();
        // The question waits until the crash is over.
        proxy_->refuseSessions(true);
        bool premiseHeld = false;
        std::thread station([&] {
            while (!proxy_->commitCut()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // With its own session gone, a backend of the other station's is
            // the one killed.
            PGconn* c = PQconnectdb(QStringLiteral("host=127.0.0.1 port=%1 dbname=postgres user=postgres")
                                        .arg(db::ConnectionString::parse(server_->connectionString())
                                                 .value(QStringLiteral("Port")))
                                        .toUtf8()
                                        .constData());
            // The premise, made sure of before the crash: the server has
            // carried out the COMMIT, however slow the machine.
            premiseHeld = committedSeenBy(c, name);
            const long long other = PQbackendPID(c);
            crash(how, other);
            PQfinish(c);
            otherStationCommits(server_->connectionString(), 60);
            proxy_->refuseSessions(false);
        });
        bool toldSaved = false;
        QString told;
        try {
            insert(name);
            toldSaved = true;
        } catch (const db::Error& e) {
            told = e.description();
        }
        station.join();
        ASSERT_TRUE(premiseHeld) << "the relay cut the session before the server had carried out the COMMIT";
        EXPECT_TRUE(toldSaved) << told.toStdString();
        EXPECT_TRUE(kept(name));
    }
}

// A link that stays open and passes nothing: the statement, and the COMMIT,
// end within the answer bound; what the program tells is what the server kept.
TEST_F(CommitCrash, ASilentLinkIsWaitedOnOnlyWithinItsBound) {
    db::SessionBounds brief = db::sessionBounds();
    brief.lockWait = 1;
    // Room in the bound for the question after the COMMIT's own wait.
    brief.answerMargin = 4;
    db::setSessionBounds(brief);
    conn().open(proxy_->connectionString());
    insert(QStringLiteral("本会话"));

    QElapsedTimer took;
    took.start();
    proxy_->silence(true);
    try {
        Query(QStringLiteral("SELECT COUNT(*) FROM 记录表")).exec();
        ADD_FAILURE() << "a read on a silent link came back";
    } catch (const db::Error& e) {
        EXPECT_TRUE(db::sessionLost(e)) << e.description().toStdString();
    }
    EXPECT_LT(took.elapsed(), brief.answerWaitMs() + testsupport::kLoadMargin.count()) << "the read waited past its bound";
    proxy_->silence(false);

    conn().open(proxy_->connectionString());
    took.restart();
    proxy_->holdNextCommit();
    bool toldSaved = false;
    QString told;
    try {
        insert(QStringLiteral("静默提交"));
        toldSaved = true;
    } catch (const db::Error& e) {
        told = e.description();
    }
    // The COMMIT's own wait, then a new session's opening and its question,
    // each within the answer bound.
    EXPECT_LT(took.elapsed(), 3 * brief.answerWaitMs() + testsupport::kLoadMargin.count())
        << "the COMMIT waited past its bound";
    EXPECT_TRUE(proxy_->commitHeld());
    EXPECT_FALSE(toldSaved);
    EXPECT_EQ(told, db::connectionLostMessage()) << told.toStdString();
    EXPECT_FALSE(kept(QStringLiteral("静默提交")));
}

// The marks stay few: a session keeps only the mark of its latest COMMIT,
// and the marks of sessions long ended are cleared by the next session's
// first COMMIT, while a recent one (whose save may still be asked about)
// stays.
class CommitMarks : public DbTest {};
TEST_F(CommitMarks, DoNotPileUp) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file never loses a COMMIT's answer";
    db::Table t(QStringLiteral("记录表"));
    t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
    db::createTables(conn(), {t});
    const QString marks = db::commitMarkTable();
    auto count = [&](const QString& where) {
        Query q(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(marks, where));
        q.exec();
        return db::scalar(q).toInt();
    };
    conn().open(connectionString());
    for (int i = 0; i < 3; ++i) Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('行')")).execAlone();
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 1) << "one mark for the session's latest COMMIT";

    Query(QStringLiteral("INSERT INTO %1 (标记, 标记时间) VALUES ('旧', CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS "
                         "BIGINT) - 8 * 86400), ('近', CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS BIGINT) - 86400)")
              .arg(marks))
        .execAlone();
    conn().open(connectionString());
    Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('行')")).execAlone();
    EXPECT_EQ(count(QStringLiteral("标记 = '旧'")), 0) << "a week-old mark of an ended session stays";
    EXPECT_EQ(count(QStringLiteral("标记 = '近'")), 1) << "a recent mark went before its save could be asked about";
    EXPECT_EQ(count(QStringLiteral("1 = 1")), 3) << "the ended session's, the recent one and this session's";
}
