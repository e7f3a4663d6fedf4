// A window whose action waits on another station's lock keeps repainting
// and says that it waits, through the real event loop; nothing else (a
// timer's handler) runs on the connection meanwhile, and the line goes when
// the wait ends.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QMainWindow>
#include <QMdiArea>
#include <QPushButton>
#include <QTest>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

#include "db/query.h"
#include "db/schema.h"
#include "db/wait.h"
#include "platform/deferred.h"
#include "platform/form.h"
#include "platform/msgbox.h"
#include "platform/server_wait_window.h"
#include "support/connect_line.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"
#include "support/wait_margin.h"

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
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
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

namespace {
// Where the waiting line was painted and what it said first, and when.
class LineWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("serverWaitLine")) {
            auto* line = static_cast<QLabel*>(o);
            if (firstText.isEmpty()) {
                firstText = line->text();
                firstAfterMs = since.elapsed();
            }
            window = line->parentWidget();
        }
        return false;
    }
    QElapsedTimer since;
    QString firstText;
    qint64 firstAfterMs = -1;
    QPointer<QWidget> window;
};

// Whether a waiting line is on screen anywhere.
bool lineShown() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QLabel* l : top->findChildren<QLabel*>(QStringLiteral("serverWaitLine")))
            if (l->isVisible()) return true;
    return false;
}

// A wait long enough to be told.
void waitAWhile() {
    const db::Wait wait;
    db::Wait::sleep(1300);
}
}  // namespace

// A server that takes the connection and never answers (a listening socket
// nobody reads): the opening is shown as a wait within two seconds, ends by
// its bound, and is told as a silent server, not as one that is not running.
TEST(SessionOpening, AServerThatTakesTheConnectionAndNeverAnswersIsShownAndBounded) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof local;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &len), 0);
    const db::SessionBounds bounds = db::sessionBounds();
    db::SessionBounds b = bounds;
    b.lockWait = 3;
    b.answerMargin = 1;
    db::setSessionBounds(b);
    platform::showServerWaits();
    QWidget window;
    window.resize(480, 320);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    LineWatch watch;
    qApp->installEventFilter(&watch);

    watch.since.start();
    QString told;
    db::Connection c;
    try {
        c.open(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=%1;Initial Catalog=x;User ID=u;Password=p")
                   .arg(ntohs(local.sin_port)));
    } catch (const db::Error& e) {
        told = e.description();
    }
    const qint64 took = watch.since.elapsed();
    qApp->removeEventFilter(&watch);
    db::setWaitObserver({});
    db::setSessionBounds(bounds);
    ::close(listener);

    EXPECT_TRUE(told.startsWith(QStringLiteral("数据库服务器没有回答"))) << told.toStdString();
    EXPECT_GE(took, 3500);
    // That it ends: how long an opening lasts against its bound is checked
    // without a window (HostLookup), with a bound the load margin cannot hide.
    EXPECT_LT(took, 4000 + testsupport::kLoadMargin.count()) << "the opening never ended";
    // Shown after a second of waiting and not at once, by the program's
    // clock (the count it shows) and by the test's, started before the wait
    // (a busy machine only makes either later), and while the wait went on.
    EXPECT_TRUE(testsupport::shownAfterASecondWithin(watch.firstText, took)) << watch.firstText.toStdString();
    EXPECT_GE(watch.firstAfterMs, 1000);
    EXPECT_LT(watch.firstAfterMs, took);
    EXPECT_LT(watch.firstAfterMs, 1000 + testsupport::kLoadMargin.count());
    EXPECT_EQ(watch.window, &window);
    EXPECT_FALSE(lineShown());
}

// The line sits on the window whose button started the action, or, when
// that window closed before the wait, on the one left on screen; it is off
// the screen, and the wait cursor gone, when the outcome's box shows.
TEST(ServerWaitLine, SitsOnTheActionsWindowAndIsGoneWhenTheOutcomeIsTold) {
    platform::showServerWaits();
    for (const bool closesFirst : {false, true}) {
        SCOPED_TRACE(closesFirst ? "the action's window closed first" : "the action's window open");
        QWidget other;
        other.resize(400, 300);
        other.show();
        QWidget window;
        window.resize(400, 300);
        auto* button = new QPushButton(QStringLiteral("保存"), &window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        other.activateWindow();
        LineWatch watch;
        bool shownAtBox = true;
        bool cursorAtBox = true;
        platform::setMsgBoxHandler([&](const platform::MsgBoxRequest&) {
            shownAtBox = lineShown();
            cursorAtBox = QGuiApplication::overrideCursor() != nullptr;
            return platform::Answer::Ok;
        });
        QObject::connect(button, &QPushButton::clicked, [&] {
            if (closesFirst) window.hide();
            waitAWhile();
            platform::msgBox(QStringLiteral("保存完成！"));
        });
        qApp->installEventFilter(&watch);
        QTest::mouseClick(button, Qt::LeftButton);
        qApp->removeEventFilter(&watch);
        platform::setMsgBoxHandler({});
        EXPECT_EQ(watch.window, closesFirst ? &other : &window);
        EXPECT_FALSE(shownAtBox);
        EXPECT_FALSE(cursorAtBox);
    }
    db::setWaitObserver({});
}

// In the main window, the line sits on the child window whose button
// started the action, not at the main window's foot behind it; when the
// action's window was a window of its own that closed before the wait (a
// print window after its last question), on the child window on top.
TEST(ServerWaitLine, SitsOnTheChildWindowOfTheActionInTheMainWindow) {
    platform::showServerWaits();
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.resize(800, 600);
    platform::setMdiArea(area);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    platform::Form child;
    child.resize(500, 400);
    auto* save = new QPushButton(QStringLiteral("收款处理"), &child);
    child.showChild();
    child.subWindow()->resize(600, 450);
    platform::Form own;
    own.resize(300, 200);
    auto* print = new QPushButton(QStringLiteral("打印"), &own);
    own.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&own));
    QCoreApplication::processEvents();
    QObject::connect(save, &QPushButton::clicked, [] { waitAWhile(); });
    QObject::connect(print, &QPushButton::clicked, [&own] {
        own.hide();
        waitAWhile();
    });
    for (QPushButton* button : {save, print}) {
        SCOPED_TRACE(button->text().toStdString());
        LineWatch watch;
        qApp->installEventFilter(&watch);
        QTest::mouseClick(button, Qt::LeftButton);
        qApp->removeEventFilter(&watch);
        EXPECT_EQ(watch.window, &child);
    }
    platform::setMdiArea(nullptr);
    db::setWaitObserver({});
}

// A window that the action opened over its own window before it waits (a
// window of its own, or a child window in the main window) is the one the
// user sees, and the line goes there; one opened clear of the action's
// window leaves the line where it was.
TEST(ServerWaitLine, GoesOnAWindowTheActionOpenedOverItsOwn) {
    platform::showServerWaits();
    QMainWindow main;
    auto* area = new QMdiArea;
    main.setCentralWidget(area);
    main.setGeometry(0, 0, 800, 600);
    platform::setMdiArea(area);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    platform::Form action;
    action.resize(400, 300);
    auto* open = new QPushButton(QStringLiteral("打开"), &action);
    action.showChild();
    action.subWindow()->resize(500, 400);
    QCoreApplication::processEvents();
    struct Case {
        const char* what;
        std::function<QWidget*()> opened;
        bool over;
    };
    const auto ownWindowAt = [](QRect at) {
        return [at]() -> QWidget* {
            auto* w = new QWidget;
            w->setGeometry(at);
            w->show();
            return w;
        };
    };
    const Case cases[] = {
        {"a child window in the main window",
         [] {
             auto* w = new platform::Form;
             w->showChild();
             w->subWindow()->setGeometry(40, 40, 300, 200);
             return w;
         },
         true},
        {"a window of its own over the main window", ownWindowAt(QRect(100, 100, 300, 200)), true},
        {"a window of its own clear of the main window", ownWindowAt(QRect(900, 100, 300, 200)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<QWidget> opened;
        QMetaObject::Connection clicked = QObject::connect(open, &QPushButton::clicked, [&] {
            opened = c.opened();
            QCoreApplication::processEvents();
            waitAWhile();
        });
        LineWatch watch;
        qApp->installEventFilter(&watch);
        QTest::mouseClick(open, Qt::LeftButton);
        qApp->removeEventFilter(&watch);
        QObject::disconnect(clicked);
        EXPECT_EQ(watch.window, c.over ? opened.data() : &action);
        if (auto* form = dynamic_cast<platform::Form*>(opened.data()); form && form->subWindow())
            delete form->subWindow();
        else
            delete opened.data();
        QCoreApplication::processEvents();
    }
    platform::setMdiArea(nullptr);
    db::setWaitObserver({});
}

// What the program put off before a wait (its deferred calls, a call one
// of them puts off in turn, a timer due meanwhile) runs after it, once and
// in its order, and none of it during it, though the wait delivers the
// window system's events and Qt's own queued work (the line is painted). A
// call whose object went meanwhile is dropped.
TEST(ServerWaitLine, NothingOfTheProgramsQueuedRunsInsideAWait) {
    platform::showServerWaits();
    QWidget window;
    window.resize(400, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList ran;
    bool duringWait = false;
    auto note = [&](const QString& what) {
        ran << what;
        duringWait = duringWait || db::Wait::active();
    };
    platform::later(&window, [&] { note(QStringLiteral("first")); });
    auto* gone = new QObject;
    platform::later(gone, [&] { note(QStringLiteral("gone")); });
    platform::later(&window, [&] {
        note(QStringLiteral("second"));
        platform::later(&window, [&] { note(QStringLiteral("third")); });
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { note(QStringLiteral("timer")); });
    timer.start(200);
    LineWatch watch;
    qApp->installEventFilter(&watch);
    {
        const db::Wait wait;
        db::Wait::sleep(1300);
        delete gone;
    }
    qApp->removeEventFilter(&watch);
    EXPECT_EQ(watch.window, &window) << "the wait was not shown";
    EXPECT_TRUE(ran.isEmpty()) << ran.join(u',').toStdString();
    // The timer overdue and the deferred calls run as soon as the event
    // loop does, however late a busy machine lets it.
    (void)QTest::qWaitFor([&] { return ran.size() >= 4; }, int(testsupport::kFarBound.count()));
    db::setWaitObserver({});
    EXPECT_TRUE(ran.removeOne(QStringLiteral("timer"))) << "the timer due during the wait never fired";
    EXPECT_EQ(ran, (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
    EXPECT_FALSE(duringWait);
}
