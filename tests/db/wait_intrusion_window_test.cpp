// A window's resize handler that reads the database, run by the windows'
// own wait observer while a save waits on another station's lock (the
// embedded file's write lock, a row on the server): its read is refused,
// its failure goes no further than the handler, and the save ends as it
// would have, in a program that goes on running.
#include <QApplication>
#include <QResizeEvent>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>

#include "db/query.h"
#include "db/schema.h"
#include "db/wait.h"
#include "platform/server_wait_window.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

using db::Query;

namespace {
class ReadsOnResize : public QWidget {
public:
    bool resizedDuringWait = false;
    QString refusal;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (!db::Wait::active()) return;
        resizedDuringWait = true;
        try {
            Query(QStringLiteral("SELECT COUNT(*) FROM 记录表")).exec();
        } catch (const db::Error& err) {
            refusal = err.description();
            throw;
        }
    }
};
class WaitIntrusionWindow : public DbTest {};
}  // namespace

TEST_F(WaitIntrusionWindow, AResizeHandlerThatReadsDuringALockWaitLeavesTheSaveToEnd) {
    db::Table t(QStringLiteral("记录表"));
    t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
    db::createTables(conn(), {t});
    Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('原')")).execAlone();
    platform::showServerWaits();
    ReadsOnResize window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    testsupport::HeldTransaction station(
        connectionString(),
        [](db::Connection& c) {
            Query q(QStringLiteral("UPDATE 记录表 SET 名称 = '他站' WHERE ID = 1"), c);
            q.exec();
            return q.rowsAffected() == 1;
        },
        std::chrono::milliseconds(1600));
    // A resize waiting in Qt's queue (as one from the window manager does)
    // is delivered inside the wait.
    QCoreApplication::postEvent(&window, new QResizeEvent(QSize(500, 360), window.size()));
    QString failed;
    bool changed = false;
    try {
        changed = Query(QStringLiteral("UPDATE 记录表 SET 名称 = '本站' WHERE ID = 1")).execAlone();
    } catch (const db::Error& e) {
        failed = e.description();
    }
    station.join();
    db::setWaitObserver({});

    EXPECT_FALSE(station.failed());
    EXPECT_TRUE(window.resizedDuringWait) << "the resize did not come inside the wait";
    EXPECT_EQ(window.refusal.toStdString(), db::busyConnectionMessage().toStdString());
    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_TRUE(changed);
    Query q(QStringLiteral("SELECT 名称 FROM 记录表 WHERE ID = 1"));
    q.exec();
    EXPECT_EQ(db::scalar(q).toString().toStdString(), "本站");
    // The program goes on: the window takes the next resize, and Qt's posted
    // work still runs.
    window.resize(420, 320);
    EXPECT_EQ(window.size(), QSize(420, 320));
    bool ran = false;
    QMetaObject::invokeMethod(&window, [&ran] { ran = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ran);
}
