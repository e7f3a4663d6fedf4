// The login window at start-up: the checks, the post list, the session it
// fills and the main window it opens.
#include <QKeyEvent>
#include <QStyle>

#include "app/program.h"
#include "common/connection_procs.h"
#include "common/session.h"
#include "frame_fixture.h"

using platform::Answer;

namespace {
// Staff 2001 has one open post and 2002 has two, G1 and G2, since the assignment to G3 has ended.
// That difference decides whether a login opens the main window directly or stops at the list of
// posts.
class Login : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        addDept(QStringLiteral("01"), QStringLiteral("总部"));
        addDept(QStringLiteral("0101"), QStringLiteral("财务部"), QDate(2020, 1, 1));  // ended department
        addPost(QStringLiteral("G1"), QStringLiteral("经理"), QStringLiteral("01"));
        addPost(QStringLiteral("G2"), QStringLiteral("出纳"), QStringLiteral("0101"), QDate(2020, 1, 1));  // ended post
        addPost(QStringLiteral("G3"), QStringLiteral("会计"), QStringLiteral("0101"));
        addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
        assign(QStringLiteral("2001"), QStringLiteral("G1"), true);
        addStaff(QStringLiteral("2002"), QStringLiteral("李四"), QStringLiteral("pw2"));
        assign(QStringLiteral("2002"), QStringLiteral("G1"), true);
        assign(QStringLiteral("2002"), QStringLiteral("G2"), false);
        assign(QStringLiteral("2002"), QStringLiteral("G3"), false, QDate(2021, 5, 1));  // assignment ended
    }

    // A successful login unloads this window, so the reference must not be used after one.
    frmLogin& start() {
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        return w;
    }
};
}  // namespace

// With a single open post there is nothing to choose, so one click goes from the login window to
// the main window.
TEST_F(Login, OnePostOpensTheMainWindowAtOnce) {
    frmLogin& w = start();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Quenlo"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("V1.0版"));
    // Typed with trailing blanks: found as the database compares, kept trimmed.
    typeLogin(w, QStringLiteral("2001  "), QStringLiteral(" pw1 "));

    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(mainWindow()->isVisible());
    EXPECT_EQ(platform::loadedForm<frmLogin>(), nullptr);
    // The session is filled by following the rows: staff 2001 leads to post G1, G1 to department
    // 01 and post category P1, and department 01 to department category C1.
    const Session& s = session();
    EXPECT_EQ(s.SessionUserCode, QStringLiteral("2001"));
    EXPECT_EQ(s.SessionUserName, QStringLiteral("张三"));
    EXPECT_EQ(s.SessionDeptCode, QStringLiteral("01"));
    EXPECT_EQ(s.SessionDeptName, QStringLiteral("总部"));
    EXPECT_EQ(s.SessionPostCode, QStringLiteral("G1"));
    EXPECT_EQ(s.SessionPostName, QStringLiteral("经理"));
    EXPECT_EQ(s.SessionDeptCategoryCode, QStringLiteral("C1"));
    EXPECT_EQ(s.SessionDeptCategoryName, QStringLiteral("职能部门"));
    EXPECT_EQ(s.SessionPostCategoryCode, QStringLiteral("P1"));
    EXPECT_EQ(s.SessionPostCategoryName, QStringLiteral("管理岗位"));
    EXPECT_TRUE(s.SessionClosingDate.isEmpty());
    EXPECT_FALSE(ended_);
}

// Password and post are separate steps here: the login only brings up the list, and the session
// stays empty until a post is chosen.
TEST_F(Login, SeveralPostsAreListedAndTheChosenOneFillsTheSession) {
    frmLogin& w = start();
    typeLogin(w, QStringLiteral("2002"), QStringLiteral("pw2"));

    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_FALSE(w.Label2->isHidden());
    EXPECT_FALSE(w.List1->isHidden());
    EXPECT_EQ(w.Label2->text(), QStringLiteral("请您选择要登录的岗位"));
    // The ended post of the ended department is listed; the ended assignment is not.
    QStringList texts;
    for (int i = 0; i < w.List1->count(); ++i) texts << w.List1->item(i)->text();
    // The order in the list is not what is tested. Sorting goes by character code, which puts 总
    // (U+603B) before 财 (U+8D22).
    texts.sort();
    // The ending of each entry follows the main-post flag of the assignment: G1 was assigned with
    // true, G2 with false.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("总部 经理(主要)"), QStringLiteral("财务部 出纳(兼职)")}));

    // Nothing chosen yet: a double-click on the list does nothing.
    w.List1->clearSelection();
    // clearSelection leaves the current item where it was, so the current row has to be reset as
    // well.
    w.List1->setCurrentRow(-1);
    w.List1_DblClick();
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_TRUE(session().SessionUserCode.isEmpty());

    for (int i = 0; i < w.List1->count(); ++i)
        if (w.List1->item(i)->text().startsWith(QStringLiteral("财务部"))) w.List1->setCurrentRow(i);
    // The loop finds the entry by its department name because its row is not fixed. The post
    // chosen is the secondary one, so G2 in the session shows that the choice counted and not the
    // main post.
    w.List1_DblClick();
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(session().SessionPostCode, QStringLiteral("G2"));
    EXPECT_EQ(session().SessionDeptName, QStringLiteral("财务部"));
    EXPECT_EQ(platform::loadedForm<frmLogin>(), nullptr);
}

TEST_F(Login, RefusedLoginsSayWhyAndLeaveTheSessionEmpty) {
    addStaff(QStringLiteral("2003"), QStringLiteral("王五"), QStringLiteral("pw3"), QDate(2022, 1, 1));  // has left
    // 2003 does have an open assignment, so it is the leaving date alone that brings the message
    // about having no post.
    assign(QStringLiteral("2003"), QStringLiteral("G1"), true);
    addStaff(QStringLiteral("2004"), QStringLiteral("赵六"), QStringLiteral("pw4"));  // no post
    addStaff(QStringLiteral("2005"), QStringLiteral("钱七"), QStringLiteral(""));  // empty password
    struct Case {
        const char* user;
        const char* password;
        const char* box;
    };
    // The cases follow the order of the checks: empty fields, then name and password, then posts.
    // PW1 against the stored pw1 shows that case matters in passwords, and the unknown number 9999
    // gets the same text as a wrong password.
    const Case cases[] = {
        {"", "pw1", "用户名不能为空!"},
        {"2001", "", "密码不能为空!"},
        {"2001", "PW1", "用户名或密码不正确,请重新输入!"},
        {"9999", "pw1", "用户名或密码不正确,请重新输入!"},
        {"2003", "pw3", "对不起，您没有岗位，请选择系统管理员"},
        {"2004", "pw4", "对不起，您没有岗位，请选择系统管理员"},
        // Blanks only pass the empty check and then count as an empty password.
        {"2005", "   ", "对不起，您没有岗位，请选择系统管理员"},
    };
    frmLogin& w = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // A leftover value makes it visible whether the attempt cleared the session or stopped
        // before reaching it.
        session().SessionUserCode = QStringLiteral("old");
        // Made anew for each case, so the count of one below covers this attempt alone.
        testsupport::Boxes boxes;
        boxes.expect(QString::fromUtf8(c.box));
        typeLogin(w, QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        EXPECT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.texts().value(0), QString::fromUtf8(c.box));
        EXPECT_TRUE(w.isVisible());
        EXPECT_EQ(mainWindow(), nullptr);
        // The two empty-field checks stop before the session is touched.
        const bool checkedFields = QString::fromUtf8(c.box).contains(QStringLiteral("不能为空"));
        // For the empty user name checkedFields is true, and the code must still be "old", so not
        // empty. For 9999 it is false, and the code must have been cleared.
        EXPECT_EQ(session().SessionUserCode.isEmpty(), !checkedFields);
    }
}

TEST_F(Login, AConnectionThatCannotBeOpenedEndsTheProgramWithoutShowingThePassword) {
    // Port 1 on the local machine: nothing listens there.
    setDbConfig({QStringLiteral("127.0.0.1,1"), QStringLiteral("sa"), QStringLiteral("s3cr;et"), QStringLiteral("QL")});
    frmLogin& w = start();
    testsupport::Boxes boxes;
    // The user is told what failed, in words they can act on.
    boxes.expect(QStringLiteral("错误信息：无法连接数据库服务器“127.0.0.1:1”")).expect(QStringLiteral("数据库连接失败!"));
    typeLogin(w, QStringLiteral("2001"), QStringLiteral("pw1"));
    // The hook from SetUp only sets this flag, so the test goes on after the program would have
    // ended.
    EXPECT_TRUE(ended_);
    // Has to be an ASSERT because the next lines index both boxes.
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].title, QStringLiteral("信息文本"));
    EXPECT_EQ(boxes.shown()[1].title, QStringLiteral("连接提示"));
    // Looks for the part before the semicolon, so a password cut off at that character would be
    // noticed too.
    for (const auto& b : boxes.shown()) EXPECT_FALSE(b.text.contains(QStringLiteral("s3cr"))) << b.text.toStdString();
    // The string was built from the settings, each value kept whole.
    auto cs = db::ConnectionString::parse(DbConnectionString());
    EXPECT_EQ(cs.backend(), db::Backend::PostgreSQL);
    EXPECT_EQ(cs.value(QStringLiteral("Password")), QStringLiteral("s3cr;et"));
    EXPECT_EQ(cs.value(QStringLiteral("Data Source")), QStringLiteral("127.0.0.1,1"));
    EXPECT_EQ(cs.value(QStringLiteral("Initial Catalog")), QStringLiteral("QL"));
}

TEST_F(Login, APortThatIsNoPortIsNamedRatherThanTheDefaultServerTried) {
    // The third character of the port is a letter, so it cannot be read as a number. The message
    // must quote it as typed instead of the login going on with some other port.
    setDbConfig({QStringLiteral("127.0.0.1,3o841"), QStringLiteral("sa"), QStringLiteral("pw"), QStringLiteral("QL")});
    frmLogin& w = start();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("错误信息：连接字符串中的端口“3o841”不是1到65535之间的整数，请核对！"))
        .expect(QStringLiteral("数据库连接失败!"));
    typeLogin(w, QStringLiteral("2001"), QStringLiteral("pw1"));
    EXPECT_TRUE(ended_);
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(Login, TheKeyboardAloneLogsIn) {
    frmLogin& w = start();
    w.activateWindow();
    QCoreApplication::processEvents();
    // hasFocus is true only in the active window, so without activation the focus checks below
    // would fail for a reason unrelated to the login.
    ASSERT_TRUE(w.isActiveWindow());
    // sendEvent delivers the key press directly and returns once it is handled, so the result can
    // be checked on the next line.
    auto enter = [](QWidget* target) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
    };
    w.TxtUser->setFocus();
    w.TxtUser->setText(QStringLiteral("2001"));
    enter(w.TxtUser);
    w.txtPassword->setText(QStringLiteral("pw1"));
    enter(w.txtPassword);
    // The two Enters so far have only moved the focus, from the user name to the password and on
    // to the button; no login has been tried yet.
    ASSERT_TRUE(w.cmdOK->hasFocus());
    EXPECT_EQ(mainWindow(), nullptr);
    // Enter on the focused login button presses it.
    enter(w.cmdOK);
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(session().SessionUserCode, QStringLiteral("2001"));
}

TEST_F(Login, CancelEndsTheProgram) {
    frmLogin& w = start();
    w.cmdCancel->click();
    EXPECT_TRUE(ended_);
    EXPECT_EQ(mainWindow(), nullptr);
}

TEST_F(Login, EnterMovesOnAndFocusingTheUserBoxHidesThePostList) {
    frmLogin& w = start();
    w.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.isActiveWindow());
    w.TxtUser->setFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent does not take ownership, so the same event on the stack can be sent twice.
    QCoreApplication::sendEvent(w.TxtUser, &enter);
    EXPECT_TRUE(w.txtPassword->hasFocus());
    QCoreApplication::sendEvent(w.txtPassword, &enter);
    EXPECT_TRUE(w.cmdOK->hasFocus());
    EXPECT_EQ(mainWindow(), nullptr);  // Enter moves on; it does not log in
    // The password is shown as "*".
    EXPECT_EQ(w.txtPassword->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, w.txtPassword), u'*');

    typeLogin(w, QStringLiteral("2002"), QStringLiteral("pw2"));
    // The list must be showing first, or finding it hidden afterwards would prove nothing.
    ASSERT_FALSE(w.List1->isHidden());
    // The Enters above moved the focus out of this box, so this is a real change of focus. Setting
    // it on a widget that already has it would send no focus event.
    w.TxtUser->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.List1->isHidden());
    EXPECT_TRUE(w.Label2->isHidden());
}

// Needs no fixture, since it only builds connection strings and parses them again.
TEST(SettingsConnectionString, EmbeddedWithoutServerAndEveryValueKeptWhole) {
    // The fields are server, user, password and database name. An empty server selects SQLite, and
    // an empty database name falls back to contract.db, while "QL" below gives QL.db.
    const auto embedded = db::ConnectionString::parse(app::settingsConnectionString({QString(), QStringLiteral("u"), QStringLiteral("p"), QString()}));
    EXPECT_EQ(embedded.backend(), db::Backend::SQLite);
    EXPECT_TRUE(embedded.value(QStringLiteral("Data Source")).endsWith(QStringLiteral("/contract.db")));
    const auto named = db::ConnectionString::parse(app::settingsConnectionString({QString(), {}, {}, QStringLiteral("QL")}));
    EXPECT_TRUE(named.value(QStringLiteral("Data Source")).endsWith(QStringLiteral("/QL.db")));

    // An empty password stays empty; a value cannot smuggle in another key.
    const auto server = db::ConnectionString::parse(app::settingsConnectionString(
        {QStringLiteral("db1"), QStringLiteral("sa;Provider=SQLite"), QString(), QStringLiteral("QL")}));
    // Joined without quoting, the user name would add a second Provider item and could turn the
    // backend into SQLite. Kept whole, it comes back as sa;Provider=SQLite and the provider stays
    // PostgreSQL.
    EXPECT_EQ(server.backend(), db::Backend::PostgreSQL);
    EXPECT_EQ(server.value(QStringLiteral("Password")), QString());
    EXPECT_EQ(server.value(QStringLiteral("User ID")), QStringLiteral("sa;Provider=SQLite"));
    EXPECT_EQ(server.value(QStringLiteral("Provider")), QStringLiteral("PostgreSQL"));
    // The order of the items is checked as well: the data source has to come last.
    EXPECT_EQ(server.items.last().first, QStringLiteral("Data Source"));
}
