// The main window's load after the log-in: its reads go to the server
// together (the grants, the all-departments right, the approval results, the
// start-up reminder's setting and scope), the reminder's lists after them,
// and the reminder is handed the setting rather than reading it again. A
// read that fails still shows its box and ends its own step only.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTest>
#include <chrono>
#include <thread>

#include "app/child_windows.h"
#include "common/session.h"
#include "db/connection.h"
#include "db/wait.h"
#include "platform/server_wait_window.h"
#include "frame_fixture.h"
#include "statistics/Frm合同到期提醒.h"
#include "support/pg_proxy.h"

namespace {

class LoginReads : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        addDept(QStringLiteral("01"), QStringLiteral("总部"));
        addPost(QStringLiteral("G1"), QStringLiteral("经理"), QStringLiteral("01"));
        addPost(QStringLiteral("G2"), QStringLiteral("出纳"), QStringLiteral("01"));
        addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
        assign(QStringLiteral("2001"), QStringLiteral("G1"), true);
        addStaff(QStringLiteral("2003"), QStringLiteral("王五"), QStringLiteral("pw3"));
        assign(QStringLiteral("2003"), QStringLiteral("G1"), true);
        assign(QStringLiteral("2003"), QStringLiteral("G2"), false);
        privilege(QStringLiteral("ALL"), QStringLiteral("合同信息"), 1);
        grant(QStringLiteral("ALL"), QStringLiteral("G1"));
        app::childWindows().合同到期提醒 = []() -> platform::Form& { return platform::form<Frm合同到期提醒>(); };
        platform::setMsgBoxHandler([this](const platform::MsgBoxRequest& r) {
            boxes_ << r.text;
            return platform::Answer::Ok;
        });
    }
    void TearDown() override {
        platform::setMsgBoxHandler({});
        FrameTest::TearDown();
    }

    Frm合同到期提醒* reminder() const { return platform::loadedForm<Frm合同到期提醒>(); }
    bool listMenuEnabled() const { return mainWindow()->menu(QStringLiteral("合同信息"))->isEnabled(); }

    // 2003 logged in up to the list of posts.
    frmLogin& atPostList() {
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        typeLogin(w, QStringLiteral("2003"), QStringLiteral("pw3"));
        EXPECT_EQ(w.List1->count(), 2);
        return w;
    }
    static void choose(frmLogin& w, const QString& postName) {
        for (int i = 0; i < w.List1->count(); ++i)
            if (w.List1->item(i)->text().contains(postName)) w.List1->setCurrentRow(i);
        w.List1_DblClick();
    }
    void logOutAll() {
        if (auto* m = mainWindow()) m->unload();
        platform::unloadAllForms();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        session() = Session();
        boxes_.clear();
    }
    // The per-user database settings naming `connection`.
    static app::DbConfig configOf(const QString& connection) {
        const auto cs = db::ConnectionString::parse(connection);
        return {cs.value(QStringLiteral("Data Source")) + u',' + cs.value(QStringLiteral("Port")),
                cs.value(QStringLiteral("User ID")), cs.value(QStringLiteral("Password")),
                cs.value(QStringLiteral("Initial Catalog"))};
    }

    QStringList boxes_;
};

}  // namespace

TEST_F(LoginReads, TheLoadsReadsGoTogetherAndTheReminderShowsTheSettingItWasHanded) {
    // Another post's row must not be what the reminder shows.
    sqlExec(QStringLiteral("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES ('普通合同', '01', 'G1', 45, 1)"));
    sqlExec(QStringLiteral("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES ('普通合同', '01', 'G2', 20, 0)"));
    std::unique_ptr<testsupport::PgProxy> relay;
    if (testsupport::usePostgres()) {
        relay = std::make_unique<testsupport::PgProxy>(connectionString());
        setDbConfig(configOf(relay->connectionString()));
    }
    const auto trips = [&] { return relay ? relay->roundTrips() : 0; };
    const auto resetTrips = [&] {
        if (relay) relay->resetRoundTrips();
    };

    // One post: the main window at once, its reminder open.
    frmLogin& login = platform::form<frmLogin>();
    login.startUp(QString());
    resetTrips();
    typeLogin(login, QStringLiteral("2001"), QStringLiteral("pw1"));
    const int logIn = trips();
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(listMenuEnabled());
    ASSERT_NE(reminder(), nullptr);
    EXPECT_EQ(reminder()->Text1->text(), QStringLiteral("45"));
    EXPECT_TRUE(reminder()->Check1->isChecked());
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'|').toStdString();
    logOutAll();

    // Two posts: the double-click on the one whose reminder is off.
    frmLogin& posts = atPostList();
    resetTrips();
    choose(posts, QStringLiteral("出纳"));
    const int offPost = trips();
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_FALSE(listMenuEnabled());
    EXPECT_EQ(reminder(), nullptr);
    logOutAll();

    // And on the one whose reminder is on.
    frmLogin& again = atPostList();
    resetTrips();
    choose(again, QStringLiteral("经理"));
    const int onPost = trips();
    ASSERT_NE(reminder(), nullptr);
    EXPECT_EQ(reminder()->Text1->text(), QStringLiteral("45"));
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'|').toStdString();
    logOutAll();

    if (!relay) return;
    setDbConfig(testDbConfig());
    conn().open(connectionString());
    // The session's opening, the password's reads, the load's reads, the
    // reminder's lists.
    EXPECT_LE(logIn, 5);
    // The load's reads, and the reminder's lists when it opens.
    EXPECT_EQ(offPost, 1);
    EXPECT_EQ(onPost, 2);
    std::printf("log-in: round_trips=%d; post: round_trips=%d (reminder off) %d (on)\n", logIn, offPost, onPost);
}

// Each step fails alone, as it did when each read by itself: the box is
// shown, the step ends, and the steps after it go on.
TEST_F(LoginReads, AReadThatFailsShowsItsBoxAndEndsItsOwnStepOnly) {
    struct Case {
        const char* table;  // made unreadable
        int boxes;
        bool menus;     // the grants applied
        bool reminder;  // the reminder open
    };
    const Case cases[] = {
        {"GroupPrivilege", 1, false, true},
        {"XZ文件记录", 1, true, true},
        {"合同提醒设置", 1, true, false},
        // The reminder's scope needs the right as well: it says so too.
        {"专项审核权限表", 2, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromUtf8(c.table);
        // After the log-in's connection, which makes any table missing.
        frmLogin& login = atPostList();
        sqlExec(QStringLiteral("ALTER TABLE %1 RENAME TO gone").arg(table));
        choose(login, QStringLiteral("经理"));
        ASSERT_NE(mainWindow(), nullptr);
        EXPECT_EQ(boxes_.size(), c.boxes) << boxes_.join(u'|').toStdString();
        EXPECT_EQ(listMenuEnabled(), c.menus);
        EXPECT_EQ(reminder() != nullptr, c.reminder);
        EXPECT_EQ(platform::loadedForm<frmLogin>(), nullptr);
        logOutAll();
        sqlExec(QStringLiteral("ALTER TABLE gone RENAME TO %1").arg(table));
    }
}

// A session lost under the load's reads read nothing of any: it is told
// once, as the first step's (the grants') failure, and the steps after it
// read again over a new session.
TEST_F(LoginReads, ASessionLostUnderTheLoadsReadsIsToldOnceAndTheLaterStepsGoOn) {
    // The grants, the approval results, the setting, the right, the
    // department's category and its projects.
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(testing::Message() << "statement " << n << " cut");
        frmLogin& w = atPostList();
        db::faults::cutAtStatement(n);
        choose(w, QStringLiteral("经理"));
        db::faults::cutAtStatement(0);
        ASSERT_NE(mainWindow(), nullptr);
        ASSERT_EQ(boxes_.size(), 1) << boxes_.join(u'|').toStdString();
        EXPECT_TRUE(boxes_[0].contains(QStringLiteral("连接已中断"))) << boxes_[0].toStdString();
        EXPECT_FALSE(listMenuEnabled());
        EXPECT_NE(reminder(), nullptr);
        logOutAll();
    }
}

namespace {
// The window the waiting line was last painted on.
class LineHost : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->objectName() == QLatin1String("serverWaitLine"))
            host = static_cast<QWidget*>(o)->parentWidget();
        return false;
    }
    QPointer<QWidget> host;
};
}  // namespace

// The double-click on a post opens the main window over the log-in window,
// and its reads then wait on a link that answers nothing for a while: the
// waiting line is on the main window, not on the log-in window behind it.
TEST_F(LoginReads, TheMainWindowsReadsBehindAFrozenLinkShowTheirLineOnTheMainWindow) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "a link that freezes is a server's";
    testsupport::PgProxy relay(connectionString());
    setDbConfig(configOf(relay.connectionString()));
    platform::showServerWaits();
    frmLogin& w = atPostList();
    int row = -1;
    for (int i = 0; i < w.List1->count(); ++i)
        if (w.List1->item(i)->text().contains(QStringLiteral("经理"))) row = i;
    ASSERT_GE(row, 0);
    w.List1->setCurrentRow(row);
    const QPoint at = w.List1->visualItemRect(w.List1->item(row)).center();
    LineHost line;
    qApp->installEventFilter(&line);
    relay.silence(true);
    std::thread thaw([&relay] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3600));
        relay.silence(false);
    });
    QTest::mouseDClick(w.List1->viewport(), Qt::LeftButton, {}, at);
    thaw.join();
    qApp->removeEventFilter(&line);
    db::setWaitObserver({});
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(boxes_.isEmpty()) << boxes_.join(u'|').toStdString();
    EXPECT_EQ(line.host, static_cast<QWidget*>(mainWindow()));
    logOutAll();
    setDbConfig(testDbConfig());
    conn().open(connectionString());
}
