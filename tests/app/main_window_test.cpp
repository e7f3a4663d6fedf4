// The main window: menu permissions by post, the super user, log-out, the
// start-up reminder and the menu commands.
#include <QAction>
#include <QDir>
#include <QImage>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include "app/banner.h"
#include "app/child_windows.h"
#include "app/frmAbout.h"
#include "app/installation.h"
#include "app/program_icon.h"
#include "common/session.h"
#include "frame_fixture.h"
#include "platform/shell.h"
#include "support/platform_fakes.h"

using platform::Answer;

namespace {
// The tests expect these four to be enabled for a post with no grants at all. An expected list is
// kAlways plus what the grants add.
const QStringList kAlways = {QStringLiteral("其它模块"), QStringLiteral("退出"), QStringLiteral("注销"),
                             QStringLiteral("关于")};
// Every menu name the checks know, the four of kAlways included. SetUp also writes one privilege
// row per name, so a name added here is both granted to G1 and expected for it.
const QStringList kAll = {QStringLiteral("合同管理C"), QStringLiteral("合同信息"),     QStringLiteral("统计"),
                          QStringLiteral("合同收付款统计"), QStringLiteral("合同到期提醒"), QStringLiteral("合同汇总统计"),
                          QStringLiteral("其它模块"), QStringLiteral("退出系统"),     QStringLiteral("退出"),
                          QStringLiteral("注销"),     QStringLiteral("关于"),         QStringLiteral("关于软件"),
                          QStringLiteral("联系我们")};

// Takes a copy, so the constants can be passed and stay as they are. Comparing sorted lists
// ignores order but still fails on a name that appears twice, which a set would hide.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// One department with three posts and three people. 2001 holds G1 and may use every menu; 2002
// holds G2 and 2003 holds G2 and G3, neither of which has a grant here, so a test that wants menus
// for them adds its own rows first.
class MainWindow : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        addDept(QStringLiteral("01"), QStringLiteral("总部"));
        addPost(QStringLiteral("G1"), QStringLiteral("经理"), QStringLiteral("01"));
        addPost(QStringLiteral("G2"), QStringLiteral("出纳"), QStringLiteral("01"));
        addPost(QStringLiteral("G3"), QStringLiteral("会计"), QStringLiteral("01"));
        addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
        assign(QStringLiteral("2001"), QStringLiteral("G1"), true);
        addStaff(QStringLiteral("2002"), QStringLiteral("李四"), QStringLiteral("pw2"));
        assign(QStringLiteral("2002"), QStringLiteral("G2"), true);
        addStaff(QStringLiteral("2003"), QStringLiteral("王五"), QStringLiteral("pw3"));
        assign(QStringLiteral("2003"), QStringLiteral("G2"), true);
        // The second post of 2003 is the one the login list shows with (兼职). Holding two posts is
        // what makes the post list matter for this user.
        assign(QStringLiteral("2003"), QStringLiteral("G3"), false);
        // G1 may use every menu.
        for (const QString& m : kAll) privilege(QStringLiteral("ALL"), m, 1);
        // Joins the group ALL to the post G1. A privilege row belongs to a group and reaches a
        // post only through such a grant.
        grant(QStringLiteral("ALL"), QStringLiteral("G1"));
        app::childWindows().合同信息 = []() -> platform::Form& { return platform::form<TestChild<1>>(); };
        app::childWindows().合同收付款统计 = []() -> platform::Form& { return platform::form<TestChild<2>>(); };
        app::childWindows().合同汇总统计 = []() -> platform::Form& { return platform::form<TestChild<3>>(); };
        app::childWindows().合同到期提醒 = []() -> platform::Form& { return platform::form<TestChild<4>>(); };
    }

    // Logs in at start-up; the reminder is kept off unless a test wants it.
    MDIForm1& loginAs(const QString& user, const QString& password, bool reminderOff = true) {
        // Writes the row for post G1 only. A test that logs in with another post must write that
        // post's row itself, since a missing row lets the reminder open.
        if (reminderOff) setReminder(QStringLiteral("01"), QStringLiteral("G1"), 0);
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        typeLogin(w, user, password);
        EXPECT_NE(mainWindow(), nullptr);
        return *mainWindow();
    }

    // Logs out and in again in the log-out dialog.
    void logOutAndIn(MDIForm1& m, const QString& user, const QString& password, const QString& post = {}) {
        testsupport::Modals modals;
        // Queued before the command is triggered, because the dialog is modal: the handler runs
        // while trigger() is still waiting, and the captured locals are alive until then.
        modals.then([&](platform::Form& f) {
            auto& dialog = dynamic_cast<frmLogin&>(f);
            // The tag marks a dialog opened to change the user. The next two checks make sure
            // nothing of the earlier login is left: no password and no visible post list.
            EXPECT_EQ(dialog.tag, QStringLiteral("切换"));
            EXPECT_TRUE(dialog.txtPassword->text().isEmpty());
            EXPECT_TRUE(dialog.List1->isHidden());
            typeLogin(dialog, user, password);
            // A post is passed only for a user who holds several. The row is found by part of its
            // text; if none matches, the selection stays as it was, so the caller should check the
            // post code in the session.
            if (!post.isEmpty()) {
                for (int i = 0; i < dialog.List1->count(); ++i)
                    if (dialog.List1->item(i)->text().contains(post)) dialog.List1->setCurrentRow(i);
                dialog.List1_DblClick();
            }
        });
        m.menu(QStringLiteral("注销"))->trigger();
        // Without this a dialog that never opened would pass unnoticed, as the checks inside the
        // handler would not run.
        EXPECT_TRUE(modals.allUsed());
    }
};
}  // namespace

// Covers how rows of several groups combine for one post, then logs another user in on the same
// window to show that menus enabled for the first are taken back.
TEST_F(MainWindow, EachPostGetsTheMenusItsGrantsEnable) {
    // G2: a menu enabled by one group and disabled by another ends enabled;
    // a name of no menu and a grant not in force change nothing.
    privilege(QStringLiteral("A"), QStringLiteral("合同管理C"), 1);
    privilege(QStringLiteral("A"), QStringLiteral("合同信息"), 1);
    privilege(QStringLiteral("A"), QStringLiteral("统计"), 0);
    privilege(QStringLiteral("B"), QStringLiteral("统计"), 1);
    privilege(QStringLiteral("B"), QStringLiteral("合同汇总统计"), 0);
    privilege(QStringLiteral("B"), QStringLiteral("没有这个菜单"), 1);
    privilege(QStringLiteral("C"), QStringLiteral("关于软件"), 1);
    // An unset Popedom sorts before 1 on both back ends, so 1 has the last word.
    sqlExec(QStringLiteral("INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES ('A', '合同到期提醒', NULL)"), {});
    privilege(QStringLiteral("B"), QStringLiteral("合同到期提醒"), 1);
    grant(QStringLiteral("A"), QStringLiteral("G2"));
    grant(QStringLiteral("B"), QStringLiteral("G2"));
    // The last argument 0 puts the grant out of force, so 关于软件, enabled only by group C, must be
    // missing from the expected list.
    grant(QStringLiteral("C"), QStringLiteral("G2"), 0);
    // loginAs turns the reminder off for G1 only; 2002 logs in with G2.
    setReminder(QStringLiteral("01"), QStringLiteral("G2"), 0);

    MDIForm1& m = loginAs(QStringLiteral("2002"), QStringLiteral("pw2"));
    EXPECT_EQ(m.windowTitle(), QStringLiteral("合同管理"));
    // 统计 has 0 from A and 1 from B and ends enabled. 合同汇总统计 has only a 0, so it stays off, and
    // 合同到期提醒 is on through B's 1 despite A's unset row.
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAlways + QStringList{QStringLiteral("合同管理C"), QStringLiteral("合同信息"),
                                                                   QStringLiteral("统计"), QStringLiteral("合同到期提醒")}));

    // A post without grants keeps only the four; 退出 and 注销 then sit under
    // a disabled 退出系统.
    setReminder(QStringLiteral("01"), QStringLiteral("G3"), 0);
    logOutAndIn(m, QStringLiteral("2003"), QStringLiteral("pw3"), QStringLiteral("会计(兼职)"));
    // An assertion, because the menu checks below say nothing about G3 if the wrong post was
    // picked.
    ASSERT_EQ(session().SessionPostCode, QStringLiteral("G3"));
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAlways));
    // enabledMenus still lists 退出 and 注销 here, so it goes by each action's own state and not by
    // that of the menu above it.
    EXPECT_FALSE(m.menu(QStringLiteral("退出系统"))->isEnabled());
    EXPECT_EQ(platform::loadedForm<frmLogin>(), nullptr);
}

// At start-up the super user gets all menus without any grant. After a log-out the same login is
// treated like any other, and as its post code is empty, only grants to the empty post count.
TEST_F(MainWindow, TheSuperUserHasEveryMenuAtStartUpButNotAfterALogOut) {
    setSuperUser(QStringLiteral("cs"), QStringLiteral("abcdefgh12345678"));
    privilege(QStringLiteral("E"), QStringLiteral("关于软件"), 1);
    grant(QStringLiteral("E"), QStringLiteral(""));  // a grant to the empty post

    MDIForm1& m = loginAs(QStringLiteral("cs"), QStringLiteral("abcdefgh12345678"));
    // The session holds this fixed text and not the id that was typed.
    EXPECT_EQ(session().SessionUserCode, QStringLiteral("超级用户"));
    EXPECT_TRUE(session().SessionUserName.isEmpty());
    EXPECT_TRUE(session().SessionPostCode.isEmpty());
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAll));

    // The id and password are compared exactly.
    {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& dialog = dynamic_cast<frmLogin&>(f);
            // Two failed attempts in a row, one with the password in capitals and one with a
            // trailing blank in the id. Each must show its box and leave the dialog usable for the
            // next; the third attempt has no box queued.
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("用户名或密码不正确"));
            typeLogin(dialog, QStringLiteral("cs"), QStringLiteral("ABCDEFGH12345678"));
            boxes.expect(QStringLiteral("用户名或密码不正确"));
            typeLogin(dialog, QStringLiteral("cs "), QStringLiteral("abcdefgh12345678"));
            typeLogin(dialog, QStringLiteral("cs"), QStringLiteral("abcdefgh12345678"));
            EXPECT_FALSE(dialog.isVisible());
        });
        m.menu(QStringLiteral("注销"))->trigger();
    }
    EXPECT_EQ(session().SessionUserCode, QStringLiteral("超级用户"));
    EXPECT_TRUE(session().SessionDeptCode.isEmpty());
    // 关于软件 comes from group E through its grant to the empty post. All the other menus that were
    // on at start-up are gone again.
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAlways + QStringList{QStringLiteral("关于软件")}));
    // The main window survives the change of user as the same object, so references to it stay
    // valid across a log-out.
    EXPECT_EQ(mainWindow(), &m);

    // An ordinary user after the super user gets the menus back, this time through the grants of
    // G1.
    logOutAndIn(m, QStringLiteral("2001"), QStringLiteral("pw1"));
    EXPECT_EQ(session().SessionUserCode, QStringLiteral("2001"));
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAll));
}

// Opens every child from the menu, then checks from inside the log-out dialog which of them are
// still loaded.
TEST_F(MainWindow, TheMenuShowsChildWindowsAndTheLogOutClosesThemAll) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.menu(QStringLiteral("合同信息"))->trigger();
    m.menu(QStringLiteral("合同收付款统计"))->trigger();
    m.menu(QStringLiteral("合同汇总统计"))->trigger();
    m.menu(QStringLiteral("合同到期提醒"))->trigger();
    m.menu(QStringLiteral("关于软件"))->trigger();
    auto* list = platform::loadedForm<TestChild<1>>();
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->subWindow(), nullptr);
    EXPECT_TRUE(list->isVisible());
    // Read after four more windows were opened, so opening others must not activate this one
    // again.
    EXPECT_EQ(list->activations, 1);
    // Choosing it again brings the one instance forward.
    m.menu(QStringLiteral("合同信息"))->trigger();
    EXPECT_EQ(platform::loadedForm<TestChild<1>>(), list);
    EXPECT_EQ(m.MdiArea->activeSubWindow(), list->subWindow());
    ASSERT_NE(platform::loadedForm<frmAbout>(), nullptr);
    // A window outside the main window (the spreadsheet export) stays open.
    platform::form<TestChild<9>>().show();

    testsupport::Modals modals;
    // These checks run while the dialog is still open. They fix the order: the children of one
    // user are gone before the next one is asked to log in, and not merely after a successful
    // login.
    modals.then([&](platform::Form& f) {
        EXPECT_EQ(platform::loadedForm<TestChild<1>>(), nullptr);
        EXPECT_EQ(platform::loadedForm<TestChild<2>>(), nullptr);
        EXPECT_EQ(platform::loadedForm<TestChild<3>>(), nullptr);
        EXPECT_EQ(platform::loadedForm<TestChild<4>>(), nullptr);
        EXPECT_EQ(platform::loadedForm<frmAbout>(), nullptr);
        EXPECT_NE(platform::loadedForm<TestChild<9>>(), nullptr);
        typeLogin(dynamic_cast<frmLogin&>(f), QStringLiteral("2002"), QStringLiteral("pw2"));
    });
    m.menu(QStringLiteral("注销"))->trigger();
    EXPECT_EQ(session().SessionUserCode, QStringLiteral("2002"));
    // G2 has no grants in this test, so everything 2001 could use is off again.
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAlways));
    EXPECT_EQ(mainWindow(), &m);
    EXPECT_TRUE(m.isVisible());
}

TEST_F(MainWindow, ChildWindowsStayMaximisedAndTheWindowMenuSwitchesBetweenThem) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.show();
    m.menu(QStringLiteral("合同信息"))->trigger();
    m.menu(QStringLiteral("合同收付款统计"))->trigger();
    m.menu(QStringLiteral("合同汇总统计"))->trigger();
    auto* list = platform::loadedForm<TestChild<1>>();
    auto* totals = platform::loadedForm<TestChild<2>>();
    ASSERT_TRUE(list && totals && list->subWindow() && totals->subWindow());
    // Distinct captions let the search in the window menu below find exactly one of them.
    list->setWindowTitle(QStringLiteral("合同管理"));
    totals->setWindowTitle(QStringLiteral("合同收付款统计"));

    // Closing the active child hands over to another, which fills the area.
    list->subWindow()->showNormal();
    totals->subWindow()->showNormal();
    m.MdiArea->setActiveSubWindow(totals->subWindow());
    platform::loadedForm<TestChild<3>>()->unload();
    // Lets events still queued by the unload run before another window is activated.
    QCoreApplication::processEvents();
    m.MdiArea->setActiveSubWindow(list->subWindow());
    EXPECT_TRUE(list->subWindow()->isMaximized());

    auto* windows = m.menuBar()->findChild<QMenu*>(QStringLiteral("窗口"));
    ASSERT_NE(windows, nullptr);
    // The menu is not opened on screen here, so the signal that Qt sends just before showing it is
    // emitted by hand to bring its entries up to date.
    Q_EMIT windows->aboutToShow();
    QAction* toTotals = nullptr;
    // An entry has something in front of the caption, hence the match on its end. The leading
    // blank in the search text keeps out a longer caption that merely ends in the same words.
    for (QAction* a : windows->actions())
        if (a->text().endsWith(QStringLiteral(" 合同收付款统计"))) toTotals = a;
    ASSERT_NE(toTotals, nullptr);
    toTotals->trigger();
    EXPECT_EQ(m.MdiArea->activeSubWindow(), totals->subWindow());
    EXPECT_TRUE(totals->subWindow()->isMaximized());
}

// Cancelling has no way back to the former session: the program ends instead of returning to the
// main window.
TEST_F(MainWindow, CancellingTheLogOutDialogEndsTheProgram) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    testsupport::Modals modals;
    modals.then([](platform::Form& f) { dynamic_cast<frmLogin&>(f).cmdCancel->click(); });
    m.menu(QStringLiteral("注销"))->trigger();
    // The fixture only records the end in a flag, so the test can go on and look at the window.
    EXPECT_TRUE(ended_);
    // No new user logged in, so the menu states set for 2001 are untouched.
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAll));
}

// Only a row for the user's own department and post counts. Without one the reminder opens; with
// one it opens for a flag of 1 and stays away for 0 or an empty flag.
TEST_F(MainWindow, TheStartUpReminderFollowsTheSettingOfTheDepartmentAndPost) {
    struct Case {
        const char* name;
        const char* post;  // the setting row's post; null: no row
        // A QVariant so that a case can give a number or, as a default-made value, an empty flag.
        QVariant enabled;
        bool shown;
    };
    const Case cases[] = {
        {"no row", nullptr, QVariant(), true},
        {"enabled", "G2", 1, true},
        {"disabled", "G2", 0, false},
        {"flag empty", "G2", QVariant(), false},
        {"row of another post", "G1", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts with no rows, or the setting of the case before would decide this one.
        sqlExec(QStringLiteral("DELETE FROM 合同提醒设置"));
        if (c.post) setReminder(QStringLiteral("01"), QString::fromUtf8(c.post), c.enabled);
        // 2002's post has no grant: the reminder does not depend on its menu.
        MDIForm1& m = loginAs(QStringLiteral("2002"), QStringLiteral("pw2"), false);
        EXPECT_FALSE(m.menu(QStringLiteral("合同到期提醒"))->isEnabled());
        // loadedForm does not create the form, so a null result means that the start-up did not
        // open the reminder.
        auto* reminder = platform::loadedForm<TestChild<4>>();
        EXPECT_EQ(reminder != nullptr, c.shown);
        if (reminder) {
            ASSERT_NE(reminder->subWindow(), nullptr);
            const QSize client = m.MdiArea->viewport()->size();
            const QRect frame = reminder->subWindow()->geometry();
            // Half of the space left over, in whole pixels: an area 800 wide and a frame 301 wide
            // give 499 / 2 = 249.
            EXPECT_EQ(frame.left(), (client.width() - frame.width()) / 2);
            EXPECT_EQ(frame.top(), (client.height() - frame.height()) / 2);
            EXPECT_EQ(reminder->activations, 1);
        }
        // The next pass does a full start-up again, so the main window and then all remaining
        // forms are unloaded. The reference m must not be used after this.
        m.unload();
        platform::unloadAllForms();
    }
}

// Each block has its own fakes, which end with the block, so an expected box or recorded call
// cannot carry over into the next one.
TEST_F(MainWindow, MenuCommandsOfTheFrame) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("对不起，您不属于多模块系统。"));
        m.menu(QStringLiteral("其它模块"))->trigger();
    }
    {
        testsupport::ShellCalls shell;
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("没有设置公司网址"));
        m.menu(QStringLiteral("联系我们"))->trigger();
        app::installation::setValue(app::installation::kWebPage, QStringLiteral("http://www.example.com/"));
        m.menu(QStringLiteral("联系我们"))->trigger();
        // Exactly one call after two triggers: the first, with no address set, showed its box and
        // did not reach the shell.
        ASSERT_EQ(shell.calls().size(), 1u);
        EXPECT_EQ(shell.calls()[0].kind, platform::ShellRequest::Kind::Open);
        EXPECT_EQ(shell.calls()[0].target, QStringLiteral("http://www.example.com/"));
    }
    {
        // This fake reports failure. The address stored in the block before is still set, so it
        // must appear in the message.
        testsupport::ShellCalls failing(false);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("无法打开网址：http://www.example.com/"));
        m.menu(QStringLiteral("联系我们"))->trigger();
    }
    // None of the commands so far may have ended the program, otherwise the check after 退出 would
    // prove nothing.
    EXPECT_FALSE(ended_);
    m.menu(QStringLiteral("退出"))->trigger();
    EXPECT_TRUE(ended_);
    // Reset so that closing the window is shown to end the program by itself and not through the
    // 退出 before it.
    ended_ = false;
    m.close();
    EXPECT_TRUE(ended_);
}

TEST_F(MainWindow, TheAboutBoxNamesTheVersionAndStartsTheSystemInformationProgram) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.menu(QStringLiteral("关于软件"))->trigger();
    frmAbout* about = platform::loadedForm<frmAbout>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Label7->text(), QStringLiteral("合同管理系统1.0.0"));
    EXPECT_EQ(about->lblVersion->text(), QStringLiteral("版本"));
    ASSERT_NE(about->subWindow(), nullptr);
    const QSize client = m.MdiArea->viewport()->size();
    // Only the horizontal position is checked here.
    EXPECT_EQ(about->subWindow()->x(), (client.width() - about->subWindow()->width()) / 2);

    {
        // No program has been set yet, so the button must answer with a message.
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("此时系统信息不可用"));
        about->cmdSysInfo->click();
        EXPECT_EQ(boxes.shown()[0].text, QStringLiteral("此时系统信息不可用"));
    }
    app::installation::setValue(app::installation::kSysInfoProgram, QStringLiteral("/usr/bin/sysinfo-tool"));
    {
        testsupport::ShellCalls shell;
        about->cmdSysInfo->click();
        ASSERT_EQ(shell.calls().size(), 1u);
        // A program is started, while the web address of 联系我们 is opened; the two requests differ
        // in kind.
        EXPECT_EQ(shell.calls()[0].kind, platform::ShellRequest::Kind::Start);
        EXPECT_EQ(shell.calls()[0].target, QStringLiteral("/usr/bin/sysinfo-tool"));
    }
    {
        testsupport::ShellCalls failing(false);
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("无法启动系统信息程序"));
        about->cmdSysInfo->click();
    }
    // OK must unload the form and not just hide it, since a hidden form would still be found by
    // loadedForm.
    about->cmdOK->click();
    EXPECT_EQ(platform::loadedForm<frmAbout>(), nullptr);
}

TEST_F(MainWindow, TheBackgroundPictureComesFromTheProgramFolderWhenThere) {
    // Without MDI.BMP: a plain background and no message.
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    EXPECT_TRUE(m.MdiArea->background().textureImage().isNull());

    // Smaller than the area on purpose: the background must come out at the size of the viewport,
    // so a picture that is used unscaled fails the last check.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(QDir(dir_.path()).filePath(QStringLiteral("MDI.BMP")), "BMP"));
    // The file appeared after the window was built. The new size is what makes the window look for
    // the picture again.
    m.resize(m.width() + 40, m.height() + 20);
    QCoreApplication::sendPostedEvents();
    const QImage shown = m.MdiArea->background().textureImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.size(), m.MdiArea->viewport()->size());
}

// The expected lists follow one rule: slices start at 9150, step by 300 and go on while the left
// edge is below the width less 4000. For 13750 that limit is 9750, so 9150 and 9450 fit and 9750
// does not; one unit more lets it in.
TEST(Banner, TheMiddleSliceRepeatsOnlyWhereTheBannerIsWideEnough) {
    EXPECT_TRUE(app::bannerSliceLefts(9150 + 4000).isEmpty());
    EXPECT_EQ(app::bannerSliceLefts(9151 + 4000), (QList<int>{9150}));
    EXPECT_EQ(app::bannerSliceLefts(9750 + 4000), (QList<int>{9150, 9450}));
    EXPECT_EQ(app::bannerSliceLefts(9751 + 4000), (QList<int>{9150, 9450, 9750}));
}

namespace {
// A child window that names what sets it apart from a window of the same
// caption, as the contract record names its contract.
class NamedChild : public platform::Form {
public:
    NamedChild() {
        setWindowTitle(QStringLiteral("合同信息"));
        resize(400, 300);
    }
    // Offered to the window menu as an addition to the caption; the window's own title is not
    // changed by it.
    QString windowMenuDetail() const override { return QStringLiteral("HT-2024-007"); }
};

// Brings the menu up to date before searching and compares the whole text. Returns null when the
// menu or the entry does not exist, so callers assert on the result.
QAction* windowMenuAction(MDIForm1& m, const QString& text) {
    auto* windows = m.menuBar()->findChild<QMenu*>(QStringLiteral("窗口"));
    if (!windows) return nullptr;
    Q_EMIT windows->aboutToShow();
    for (QAction* a : windows->actions())
        if (a->text() == text) return a;
    return nullptr;
}

// The entries for open windows are the checkable ones, which leaves out commands such as 平铺 and
// 层叠. The menu 窗口 must exist.
QStringList windowMenuEntries(MDIForm1& m) {
    auto* windows = m.menuBar()->findChild<QMenu*>(QStringLiteral("窗口"));
    Q_EMIT windows->aboutToShow();
    QStringList out;
    for (QAction* a : windows->actions())
        if (a->isCheckable()) out << a->text();
    return out;
}
}  // namespace

// Runs both commands on five open windows in an area too small for them. The main window must keep
// its size, even with one child whose minimum is 520 by 470.
TEST_F(MainWindow, TilingAndCascadingShareTheMainWindowsAreaWithoutResizingIt) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.resize(780, 560);
    m.show();
    for (const char* menu : {"合同信息", "合同收付款统计", "合同汇总统计", "合同到期提醒", "关于软件"})
        m.menu(QString::fromUtf8(menu))->trigger();
    // The summary statistics cannot be made smaller than its controls.
    platform::loadedForm<TestChild<3>>()->setMinimumSize(520, 470);
    QCoreApplication::processEvents();
    // Taken only after pending events ran, so that a late layout step is not mistaken for a resize
    // by the command.
    const QSize before = m.size();
    for (const char* command : {"平铺", "层叠"}) {
        SCOPED_TRACE(command);
        QAction* a = windowMenuAction(m, QString::fromUtf8(command));
        ASSERT_NE(a, nullptr);
        a->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(m.size(), before);
        const QRect area = m.MdiArea->viewport()->rect();
        const QList<QMdiSubWindow*> subs = m.MdiArea->subWindowList();
        // Wrapped in std::string to compare the text; == on two char pointers would compare
        // addresses.
        const bool tiled = std::string(command) == "平铺";
        for (QMdiSubWindow* sub : subs) {
            // Both commands must bring a child out of the maximised state, or it would cover the
            // others.
            EXPECT_FALSE(sub->isMaximized()) << sub->windowTitle().toStdString();
            if (tiled) {
                // Side by side, none covers another: the area is too small
                // for them all, and scrolls to those past its edge.
                for (QMdiSubWindow* other : subs)
                    if (other != sub)
                        EXPECT_FALSE(sub->geometry().intersects(other->geometry()))
                            << sub->windowTitle().toStdString() << " covers " << other->windowTitle().toStdString();
                if (!area.contains(sub->geometry()))
                    EXPECT_TRUE(m.MdiArea->horizontalScrollBar()->maximum() > 0 ||
                                m.MdiArea->verticalScrollBar()->maximum() > 0)
                        << sub->windowTitle().toStdString();
            } else if (sub->minimumSizeHint().width() <= area.width() &&
                       sub->minimumSizeHint().height() <= area.height()) {
                // A window keeps at least its minimum size; the others fit the area.
                EXPECT_TRUE(area.contains(sub->geometry())) << sub->windowTitle().toStdString();
            }
        }
    }
}

// The reminder is opened first and the list second, so the list is the active window when the
// record opens and counts as its opener. The reminder is there as the wrong answer in the first
// two parts and the right one in the last.
TEST_F(MainWindow, ClosingAChildReturnsToTheWindowThatOpenedIt) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.show();
    m.menu(QStringLiteral("合同到期提醒"))->trigger();
    m.menu(QStringLiteral("合同信息"))->trigger();
    auto* list = platform::loadedForm<TestChild<1>>();
    auto* reminder = platform::loadedForm<TestChild<4>>();
    ASSERT_TRUE(list && reminder);

    // The list opens a record; closing the record goes back to the list.
    platform::form<NamedChild>().showChild();
    platform::loadedForm<NamedChild>()->unload();
    // The hand-over may finish in queued events, so they run before the active window is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(m.MdiArea->activeSubWindow(), list->subWindow());

    // Closed with the title bar's button, too.
    platform::form<NamedChild>().showChild();
    platform::loadedForm<NamedChild>()->close();
    QCoreApplication::processEvents();
    EXPECT_EQ(m.MdiArea->activeSubWindow(), list->subWindow());

    // With the opener gone another open window takes over.
    platform::form<NamedChild>().showChild();
    // The opener goes while the record is still open. The record must then not try to return to
    // it, and the reminder is the only child left.
    list->unload();
    platform::loadedForm<NamedChild>()->unload();
    QCoreApplication::processEvents();
    EXPECT_EQ(m.MdiArea->activeSubWindow(), reminder->subWindow());
}

TEST_F(MainWindow, TheWindowMenuTellsApartWindowsOfTheSameCaption) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.show();
    m.menu(QStringLiteral("合同信息"))->trigger();
    m.menu(QStringLiteral("合同收付款统计"))->trigger();
    m.menu(QStringLiteral("合同汇总统计"))->trigger();
    platform::loadedForm<TestChild<1>>()->setWindowTitle(QStringLiteral("合同信息"));
    // Both statistics windows are captioned alike.
    platform::loadedForm<TestChild<2>>()->setWindowTitle(QStringLiteral("合同汇总统计"));
    platform::loadedForm<TestChild<3>>()->setWindowTitle(QStringLiteral("合同汇总统计"));
    platform::form<NamedChild>().showChild();

    const QStringList entries = windowMenuEntries(m);
    // Three windows from the menu and one NamedChild.
    ASSERT_EQ(entries.size(), 4);
    // A set drops duplicates, so four entries left in it means that no two read the same.
    EXPECT_EQ(QSet<QString>(entries.begin(), entries.end()).size(), 4) << entries.join(u'|').toStdString();
    EXPECT_TRUE(entries.filter(QStringLiteral("合同信息")).filter(QStringLiteral("HT-2024-007")).size() == 1);
    // This window's caption was changed to 合同汇总统计, so the text searched for can only come from the
    // detail added to its entry.
    EXPECT_TRUE(entries.filter(QStringLiteral("合同收付款统计")).size() == 1);
    // The captions themselves stay.
    EXPECT_EQ(platform::loadedForm<NamedChild>()->windowTitle(), QStringLiteral("合同信息"));
    EXPECT_EQ(platform::loadedForm<TestChild<2>>()->windowTitle(), QStringLiteral("合同汇总统计"));
}

TEST_F(MainWindow, TheAboutBoxOpensAtItsOwnSizeCentredOverAMaximisedWindow) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.show();
    m.menu(QStringLiteral("合同信息"))->trigger();
    // Makes sure the case is the intended one: a child opened next to a maximised window could
    // otherwise take over that state.
    ASSERT_TRUE(platform::loadedForm<TestChild<1>>()->subWindow()->isMaximized());
    m.menu(QStringLiteral("关于软件"))->trigger();
    QCoreApplication::processEvents();
    frmAbout* about = platform::loadedForm<frmAbout>();
    ASSERT_TRUE(about && about->subWindow());
    QMdiSubWindow* sub = about->subWindow();
    EXPECT_FALSE(sub->isMaximized());
    // Its own size is its minimum size here, so it was neither stretched to the area nor left at
    // some default.
    EXPECT_EQ(about->size(), about->minimumSize());
    const QSize client = m.MdiArea->viewport()->size();
    EXPECT_EQ(sub->pos(), QPoint((client.width() - sub->width()) / 2, (client.height() - sub->height()) / 2));
}

TEST_F(MainWindow, TheLogOutDialogOpensCentredOverTheMainWindow) {
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.resize(700, 560);
    m.move(40, 20);
    m.show();
    QCoreApplication::processEvents();
    // Turned into screen coordinates, because the dialog is a window of its own and its frame is
    // given in those.
    const QRect client(m.MdiArea->viewport()->mapToGlobal(QPoint(0, 0)), m.MdiArea->viewport()->size());
    testsupport::Modals modals;
    modals.then([&](platform::Form& f) {
        // Measured inside the handler, the only time the dialog is open. Two pixels of tolerance
        // absorb the rounding of the two centres.
        const QPoint centre = f.frameGeometry().center();
        EXPECT_LE(std::abs(centre.x() - client.center().x()), 2) << centre.x() << " " << client.center().x();
        EXPECT_LE(std::abs(centre.y() - client.center().y()), 2) << centre.y() << " " << client.center().y();
        typeLogin(dynamic_cast<frmLogin&>(f), QStringLiteral("2001"), QStringLiteral("pw1"));
    });
    m.menu(QStringLiteral("注销"))->trigger();
    EXPECT_TRUE(modals.allUsed());
}

// An empty detail or one equal to the caption adds nothing; any other is put after the caption
// with a dash between.
TEST(WindowMenu, AnEntryAddsWhatTheCaptionDoesNotSay) {
    struct Case {
        const char *caption, *detail, *entry;
    };
    const Case cases[] = {
        {"合同信息", "", "合同信息"},
        {"合同信息", "合同信息", "合同信息"},
        {"合同信息", "HT-2024-007", "合同信息 - HT-2024-007"},
        {"合同汇总统计", "合同收付款统计", "合同汇总统计 - 合同收付款统计"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::windowMenuText(QString::fromUtf8(c.caption), QString::fromUtf8(c.detail)),
                  QString::fromUtf8(c.entry));
}

TEST_F(MainWindow, TheProgramsOwnPictureStandsInTheTitleBars) {
    const QIcon icon = app::programIcon();
    ASSERT_FALSE(icon.isNull());
    // Samples the point halfway across and a quarter down, (8, 4) at 16 pixels and (16, 8) at 32.
    // Alpha runs from 0 to 255, so above 200 is nearly opaque.
    for (int side : {16, 32}) {
        const QImage picture = icon.pixmap(side, side).toImage();
        ASSERT_EQ(picture.size(), QSize(side, side));
        // Drawn, not blank: its middle is the picture's colour, its corner clear.
        EXPECT_GT(qAlpha(picture.pixel(side / 2, side / 4)), 200);
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    }
    MDIForm1& m = loginAs(QStringLiteral("2001"), QStringLiteral("pw1"));
    m.menu(QStringLiteral("合同信息"))->trigger();
    // The maximised child's corner of the menu bar shows the main window's.
    EXPECT_EQ(m.windowIcon().cacheKey(), icon.cacheKey());
    // Copies of a QIcon share its cache key, so equal keys show that the child has the very same
    // icon and not just one that looks alike.
    EXPECT_EQ(platform::loadedForm<TestChild<1>>()->subWindow()->windowIcon().cacheKey(), icon.cacheKey());
}
