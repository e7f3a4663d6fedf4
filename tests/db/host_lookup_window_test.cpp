// While the server's name is looked up, the window of the opening says that
// it connects, through the real event loop, and the line goes when the
// opening gives up.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "db/connection.h"
#include "db/host_lookup.h"
#include "db/wait.h"
#include "platform/server_wait_window.h"
#include "support/connect_line.h"
#include "support/wait_margin.h"

namespace {
// When the waiting line was first painted, what it said, and on which window.
class LineWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("serverWaitLine") && firstText.isEmpty()) {
            firstText = static_cast<QLabel*>(o)->text();
            firstAfterMs = since.elapsed();
            window = static_cast<QWidget*>(o)->parentWidget();
        }
        return false;
    }
    QElapsedTimer since;
    QString firstText;
    qint64 firstAfterMs = -1;
    QPointer<QWidget> window;
};
}  // namespace

TEST(HostLookupWindow, AHungNameServiceIsShownAsAnOpeningUntilTheBound) {
    const db::SessionBounds bounds = db::sessionBounds();
    db::SessionBounds b = bounds;
    b.lockWait = 2;
    b.answerMargin = 1;
    db::setSessionBounds(b);
    db::setHostResolver([](const std::string&, std::vector<std::string>* addresses) {
        // Answers only long after the bound and any slowness of the machine.
        std::this_thread::sleep_for(2 * testsupport::kLoadMargin);
        addresses->push_back("127.0.0.1");
        return 0;
    });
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
        c.open(QStringLiteral("Provider=PostgreSQL;Data Source=hung-names-window.test;Port=1;Initial Catalog=x;User ID=u;Password=p"));
    } catch (const db::Error& e) {
        told = e.description();
    }
    const qint64 took = watch.since.elapsed();
    qApp->removeEventFilter(&watch);
    db::setWaitObserver({});
    db::setHostResolver({});
    db::setSessionBounds(bounds);

    EXPECT_TRUE(told.startsWith(QStringLiteral("找不到数据库服务器“hung-names-window.test”"))) << told.toStdString();
    // That it ends: how long an opening lasts against its bound is checked
    // without a window (HostLookup), with a bound the load margin cannot hide.
    EXPECT_LT(took, 3000 + testsupport::kLoadMargin.count()) << "the opening never ended";
    // Shown after a second of waiting and not at once, by the program's
    // clock (the count it shows) and by the test's, started before the wait
    // (a busy machine only makes either later), and while the wait went on.
    EXPECT_TRUE(testsupport::shownAfterASecondWithin(watch.firstText, took)) << watch.firstText.toStdString();
    EXPECT_GE(watch.firstAfterMs, 1000);
    EXPECT_LT(watch.firstAfterMs, took);
    EXPECT_LT(watch.firstAfterMs, 1000 + testsupport::kLoadMargin.count());
    EXPECT_EQ(watch.window, &window);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("serverWaitLine")), nullptr);
}
