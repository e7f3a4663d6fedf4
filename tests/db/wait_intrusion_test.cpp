// What Qt runs while a statement waits (its posted work, layout, painting,
// resize and move handlers) may try to use the connection the statement
// waits on. Whatever it tries is refused, and the waiting save ends as it
// would have: saved, on a connection still open, in a program still running.
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QSqlError>
#include <QSqlQuery>
#include <chrono>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "db/query.h"
#include "db/schema.h"
#include "db/wait.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

using db::Query;

namespace {
// Lets Qt deliver its posted work while a wait is told, as the windows'
// observer does to repaint them.
class WaitIntrusion : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db::Table t(QStringLiteral("记录表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        db::createTables(conn(), {t});
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('原')")).execAlone();
        db::setWaitObserver([](int elapsedMs) {
            if (elapsedMs >= 0)
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                                QEventLoop::X11ExcludeTimers);
        });
    }
    void TearDown() override {
        db::setWaitObserver({});
        DbTest::TearDown();
    }
    static int rowsNamed(const QString& name) {
        Query q(QStringLiteral("SELECT COUNT(*) FROM 记录表 WHERE 名称 = ?"));
        q.bind(name).exec();
        return db::scalar(q).toInt();
    }
    // Another station changing row `id` and holding its lock for `hold`.
    testsupport::HeldTransaction otherStationChanging(int id, std::chrono::milliseconds hold) {
        return testsupport::HeldTransaction(
            connectionString(),
            [id](db::Connection& c) {
                Query q(QStringLiteral("UPDATE 记录表 SET 名称 = '他站' WHERE ID = ?"), c);
                q.bind(id).exec();
                return q.rowsAffected() == 1;
            },
            hold);
    }
    // Whether Qt's posted work still runs once the wait is over.
    static bool postedWorkRuns() {
        bool ran = false;
        QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        return ran;
    }
};

// Runs `intrusion` as Qt's posted work; what it threw, and whether it ran
// inside a wait, are kept. Work not run by the end is dropped with it.
struct Posted {
    explicit Posted(std::function<void()> intrusion) {
        QMetaObject::invokeMethod(
            &receiver,
            [this, intrusion] {
                duringWait = db::Wait::active();
                try {
                    intrusion();
                    refusal = QStringLiteral("(not refused)");
                } catch (const db::Error& e) {
                    refusal = e.description();
                }
            },
            Qt::QueuedConnection);
    }
    QObject receiver;
    bool duringWait = false;
    QString refusal;
};

// A step tried through Qt SQL directly, on the shared connection's
// database: what the driver refused is thrown as its refusal.
void driverStep(bool done) {
    if (!done) throw db::Error(0, db::Connection::shared().database().lastError().databaseText());
}
void ranPrepared(const QSqlQuery& q, bool done) {
    if (!done) throw db::Error(0, q.lastError().databaseText());
}
void plainQuery(const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db::Connection::shared().database());
    bool done = false;
    if (values.isEmpty()) {
        done = q.exec(sql);
    } else if (q.prepare(sql)) {
        for (const QVariant& v : values) q.addBindValue(v);
        done = q.exec();
    }
    if (!done) throw db::Error(0, q.lastError().databaseText());
}
}  // namespace

// A transaction begun, the connection closed, reopened or opened again from
// inside the wait of a save's statement: each is refused as a statement
// would be, and the save is kept whole, whether its statement waits inside
// its transaction or before it.
TEST_F(WaitIntrusion, BeginningClosingOrReopeningTheWaitingConnectionIsRefused) {
    const QString cs = connectionString();
    const struct {
        const char* what;
        std::function<void()> intrusion;
    } intrusions[] = {
        {"a transaction",
         [] {
             db::Transaction tx;
             Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('闯入')")).exec();
             tx.commit();
         }},
        {"a close", [] { db::Connection::shared().close(); }},
        {"a reopen", [] { db::Connection::shared().reopen(); }},
        {"an open", [cs] { db::Connection::shared().open(cs); }},
    };
    // A statement that waits more than a second for its answer. The embedded
    // file's statements wait only for its lock, which a transaction already
    // holds: there a wait of the program's own stands for the statement's.
    const auto waitingStatement = [] {
        if (testsupport::usePostgres()) {
            Query(QStringLiteral("SELECT pg_sleep(1.2)")).exec();
            return;
        }
        const db::Wait wait;
        db::Wait::sleep(1200);
    };
    int n = 0;
    for (const auto& i : intrusions) {
        for (const bool inTransaction : {true, false}) {
            SCOPED_TRACE(std::string(i.what) + (inTransaction ? ", inside the save's transaction" : ", before the save"));
            const QString name = QStringLiteral("本站%1").arg(++n);
            const int generation = conn().generation();
            Posted posted(i.intrusion);
            QString failed;
            try {
                if (inTransaction) {
                    db::Transaction tx;
                    Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES (?)")).bind(name).exec();
                    waitingStatement();
                    tx.commit();
                } else {
                    waitingStatement();
                    Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES (?)")).bind(name).execAlone();
                }
            } catch (const db::Error& e) {
                failed = e.description();
            }
            EXPECT_TRUE(posted.duringWait) << "the intrusion did not run inside the wait";
            EXPECT_EQ(posted.refusal.toStdString(), db::busyConnectionMessage().toStdString());
            EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
            EXPECT_TRUE(conn().isOpen());
            if (!conn().isOpen()) conn().open(cs);
            EXPECT_EQ(conn().generation(), generation) << "the connection was opened anew under the save";
            EXPECT_FALSE(conn().inTransaction());
            EXPECT_EQ(rowsNamed(name), 1);
            EXPECT_EQ(rowsNamed(QStringLiteral("闯入")), 0);
        }
    }
    EXPECT_TRUE(postedWorkRuns());
}

// A handler Qt runs inside the wait of a write on another station's lock
// (the embedded file's write lock, a row on the server) lets the refusal of
// its statement go. The write goes on waiting and saves once the lock goes;
// the handler's failure stays the handler's.
TEST_F(WaitIntrusion, AHandlerThatLetsItsRefusalGoLeavesTheWaitingWriteToSave) {
    testsupport::HeldTransaction station = otherStationChanging(1, std::chrono::milliseconds(1600));
    bool duringWait = false;
    QString refusal;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver,
        [&] {
            duringWait = db::Wait::active();
            try {
                Query(QStringLiteral("SELECT COUNT(*) FROM 记录表")).exec();
            } catch (const db::Error& e) {
                refusal = e.description();
                throw;
            }
        },
        Qt::QueuedConnection);
    QString failed;
    bool changed = false;
    try {
        changed = Query(QStringLiteral("UPDATE 记录表 SET 名称 = '本站' WHERE ID = 1")).execAlone();
    } catch (const db::Error& e) {
        failed = e.description();
    }
    station.join();
    EXPECT_FALSE(station.failed());
    EXPECT_TRUE(duringWait) << "the handler did not run inside the wait";
    EXPECT_EQ(refusal.toStdString(), db::busyConnectionMessage().toStdString());
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_TRUE(changed);
    EXPECT_EQ(rowsNamed(QStringLiteral("本站")), 1);
    EXPECT_TRUE(postedWorkRuns()) << "Qt's posted work no longer runs";
}

// Below the connection, the server's driver keeps the session a statement
// waits on: a handler that closes or opens the database directly leaves the
// waiting save to end on it.
TEST_F(WaitIntrusion, TheDriverKeepsTheSessionAStatementWaitsOn) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file is served by Qt's own driver";
    const struct {
        const char* what;
        std::function<void()> intrusion;
    } intrusions[] = {
        {"a close", [] { db::Connection::shared().database().close(); }},
        {"an open", [] { db::Connection::shared().database().open(); }},
    };
    int n = 0;
    for (const auto& i : intrusions) {
        SCOPED_TRACE(i.what);
        const QString name = QStringLiteral("本站%1").arg(++n);
        Posted posted(i.intrusion);
        QString failed;
        try {
            db::Transaction tx;
            Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES (?)")).bind(name).exec();
            Query(QStringLiteral("SELECT pg_sleep(1.2)")).exec();
            tx.commit();
        } catch (const db::Error& e) {
            failed = e.description();
        }
        EXPECT_TRUE(posted.duringWait) << "the intrusion did not run inside the wait";
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        EXPECT_TRUE(conn().isOpen());
        EXPECT_EQ(rowsNamed(name), 1);
    }
}

// What a handler may try on the waiting connection that would end or split
// the save under way: the connection's commit or rollback (which would commit
// half of it or drop it), and, through Qt SQL directly, a close, an open, a
// transaction step or a statement of its own. Each is refused, and the save,
// waiting on another station's lock (inside its transaction on the server, at
// its start on the embedded file), is kept whole.
TEST_F(WaitIntrusion, NothingTriedOnTheWaitingConnectionChangesTheSave) {
    Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('原')")).execAlone();
    const auto prepared = std::make_shared<QSqlQuery>(db::Connection::shared().database());
    ASSERT_TRUE(prepared->prepare(QStringLiteral("UPDATE 记录表 SET 名称 = ? WHERE ID = 1")));
    const struct {
        const char* what;
        std::function<void()> intrusion;
    } intrusions[] = {
        {"the connection's commit", [] { db::Connection::shared().commit(); }},
        {"the connection's rollback", [] { db::Connection::shared().rollback(); }},
        {"the driver's close",
         [] {
             QSqlDatabase d = db::Connection::shared().database();
             d.close();
             driverStep(!d.isOpen());
         }},
        {"the driver's open", [] { driverStep(db::Connection::shared().database().open()); }},
        {"the driver's begin", [] { driverStep(db::Connection::shared().database().transaction()); }},
        {"the driver's commit", [] { driverStep(db::Connection::shared().database().commit()); }},
        {"the driver's rollback", [] { driverStep(db::Connection::shared().database().rollback()); }},
        {"a plain query", [] { plainQuery(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('闯入')")); }},
        {"a plain prepared query",
         [] { plainQuery(QStringLiteral("UPDATE 记录表 SET 名称 = ? WHERE ID = 1"), {QStringLiteral("闯入")}); }},
        {"a query prepared before the wait, run inside it",
         [prepared] {
             prepared->addBindValue(QStringLiteral("闯入"));
             ranPrepared(*prepared, prepared->exec());
         }},
        {"a batch prepared before the wait, run inside it",
         [prepared] {
             prepared->addBindValue(QVariantList{QStringLiteral("闯入")});
             ranPrepared(*prepared, prepared->execBatch());
         }},
    };
    int n = 0;
    for (const auto& i : intrusions) {
        SCOPED_TRACE(i.what);
        const QString name = QStringLiteral("本站%1").arg(++n);
        const int generation = conn().generation();
        testsupport::HeldTransaction station = otherStationChanging(2, std::chrono::milliseconds(1300));
        Posted posted(i.intrusion);
        QString failed;
        try {
            db::Transaction tx;
            Query(QStringLiteral("UPDATE 记录表 SET 名称 = ? WHERE ID = 1")).bind(name).exec();
            Query(QStringLiteral("UPDATE 记录表 SET 名称 = ? WHERE ID = 2")).bind(name).exec();
            tx.commit();
        } catch (const db::Error& e) {
            failed = e.description();
        }
        station.join();
        EXPECT_FALSE(station.failed());
        EXPECT_TRUE(posted.duringWait) << "the intrusion did not run inside the wait";
        EXPECT_EQ(posted.refusal.toStdString(), db::busyConnectionMessage().toStdString());
        EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
        ASSERT_TRUE(conn().isOpen());
        EXPECT_EQ(conn().generation(), generation) << "the connection was opened anew under the save";
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(rowsNamed(name), 2) << "the save was not kept whole";
        EXPECT_EQ(rowsNamed(QStringLiteral("闯入")), 0);
    }
    EXPECT_TRUE(postedWorkRuns());
}

// The windows' observer takes a last look at the window system when it is
// told that the wait ended, while the action that waited may still be inside
// its transaction: what Qt runs then is refused alike, and the save is kept.
TEST_F(WaitIntrusion, WhatRunsAsTheWaitEndsIsRefusedToo) {
    QStringList refusals;
    db::setWaitObserver([&refusals](int elapsedMs) {
        if (elapsedMs >= 0) return;
        for (const auto& intrusion : std::initializer_list<std::function<void()>>{
                 [] {
                     db::Transaction tx;
                     Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('闯入')")).exec();
                     tx.commit();
                 },
                 [] { Query(QStringLiteral("SELECT COUNT(*) FROM 记录表")).exec(); },
                 [] { db::Connection::shared().close(); },
                 [] { db::Connection::shared().commit(); },
                 [] { db::Connection::shared().rollback(); },
                 [] { plainQuery(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('闯入')")); },
             }) {
            try {
                intrusion();
                refusals << QStringLiteral("(not refused)");
            } catch (const db::Error& e) {
                refusals << e.description();
            }
        }
    });
    {
        db::Transaction tx;
        Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('本站')")).exec();
        {
            const db::Wait wait;
            db::Wait::sleep(1200);
        }
        tx.commit();
    }
    ASSERT_EQ(refusals.size(), 6);
    for (const QString& r : refusals) EXPECT_EQ(r.toStdString(), db::busyConnectionMessage().toStdString());
    EXPECT_EQ(rowsNamed(QStringLiteral("本站")), 1);
    EXPECT_EQ(rowsNamed(QStringLiteral("闯入")), 0);
}
