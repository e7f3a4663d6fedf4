// A window whose action waits on another station's lock keeps repainting
// and says that it waits, through the real event loop; nothing else (a
// timer's handler) runs on the connection meanwhile, and the line goes when
// the wait ends.
#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "db/query.h"
#include "db/schema.h"
#include "db/wait.h"
#include "platform/server_wait_window.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

using db::Query;

namespace {
// Counts the paints of one window's widgets while a statement waits, and
// keeps the waiting line as it was painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window) : window_(window) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        auto* w = qobject_cast<QWidget*>(o);
        if (e->type() == QEvent::Paint && w && w->window() == window_ && db::Wait::active()) {
            ++paints;
            if (w->objectName() == QLatin1String("serverWaitLine")) lastLine = static_cast<QLabel*>(w)->text();
        }
        return false;
    }
    int paints = 0;
    QString lastLine;

private:
    QWidget* window_;
};
class ServerWaitWindow : public DbTest {};
}  // namespace

TEST_F(ServerWaitWindow, AWindowWaitingOnALockRepaintsAndSaysItWaits) {
    db::Table t(QStringLiteral("记录表"));
    t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
    db::createTables(conn(), {t});
    Query(QStringLiteral("INSERT INTO 记录表 (名称) VALUES ('原')")).execAlone();
    const db::SessionBounds bounds = db::sessionBounds();
    db::SessionBounds b = bounds;
    b.lockWait = 10;
    db::setSessionBounds(b);
    conn().open(connectionString());
    platform::showServerWaits();

    QWidget window;
    window.resize(480, 320);
    window.show();
    window.activateWindow();
    PaintWatch watch(&window);
    qApp->installEventFilter(&watch);
    int timerRanWhileWaiting = 0;
    QTimer other;
    other.setInterval(50);
    QObject::connect(&other, &QTimer::timeout, [&] {
        if (db::Wait::active()) ++timerRanWhileWaiting;
    });
    other.start();

    testsupport::HeldTransaction station(
        connectionString(),
        [](db::Connection& c) {
            Query q(QStringLiteral("UPDATE 记录表 SET 名称 = '他站' WHERE ID = 1"), c);
            q.exec();
            return q.rowsAffected() == 1;
        },
        std::chrono::milliseconds(2600));

    QEventLoop loop;
    QString failed;
    QTimer::singleShot(0, &window, [&] {
        try {
            db::Transaction tx;
            Query(QStringLiteral("UPDATE 记录表 SET 名称 = '本站' WHERE ID = 1")).exec();
            tx.commit();
        } catch (const db::Error& e) {
            failed = e.description();
        }
        loop.quit();
    });
    loop.exec();
    station.join();
    other.stop();
    qApp->removeEventFilter(&watch);
    db::setWaitObserver({});
    db::setSessionBounds(bounds);

    EXPECT_TRUE(failed.isEmpty()) << failed.toStdString();
    EXPECT_FALSE(station.failed());
    EXPECT_GT(watch.paints, 0) << "the window did not repaint while it waited";
    EXPECT_TRUE(watch.lastLine.startsWith(QStringLiteral("正在等待数据库服务器…（已等待 "))) << watch.lastLine.toStdString();
    EXPECT_EQ(timerRanWhileWaiting, 0) << "a timer's handler ran while a statement was in flight";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("serverWaitLine")), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    Query q(QStringLiteral("SELECT 名称 FROM 记录表 WHERE ID = 1"));
    q.exec();
    EXPECT_EQ(db::scalar(q).toString(), QStringLiteral("本站"));
}
