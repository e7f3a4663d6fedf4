// A start with a command line from the suite's main program: accepted,
// refused, malformed, and one whose connection fails.
#include "app/command_line.h"
#include "app/installation.h"
#include "platform/settings.h"
#include "common/connection_procs.h"
#include "common/session.h"
#include "frame_fixture.h"

namespace {
// Builds start-up lines and checks what the login window makes of them. A line is ten user,
// department and post fields joined by {}, then a connection string and an organisation name, the
// three parts separated by 【】. One test gives such text to the parser alone. The others hand it to
// frmLogin::startUp and look at which window is open and what the session holds. The rows and the
// consent setting written by SetUp decide the outcome: an accepted line replaces the login window
// with the main window, and every other line leaves the login window visible.
QStringList fieldList(const QString& staff, const QString& dept, const QString& post) {
    return QStringList{staff, QStringLiteral("张三"), dept, QStringLiteral("总部"), post, QStringLiteral("经理"),
                       QStringLiteral("C1"), QStringLiteral("职能部门"), QStringLiteral("P1"), QStringLiteral("管理岗位")};
}
// Only the three codes vary between callers; the names stay 张三, 总部 and 经理 whatever codes are
// passed.
QString fields(const QString& staff, const QString& dept, const QString& post) {
    return fieldList(staff, dept, post).join(QStringLiteral("{}"));
}
// The accepted line of 2001 with field `index` replaced.
QString forged(int index, const QString& value) {
    QStringList f = fieldList(QStringLiteral("2001"), QStringLiteral("01"), QStringLiteral("G1"));
    // The index counts from 0 and codes alternate with names: 4 is the post code, 5 its name. An
    // odd index therefore forges a name while its code stays right. It must lie within 0 to 9,
    // since operator[] does not extend the list.
    f[index] = value;
    return f.join(QStringLiteral("{}"));
}

class CommandLineStart : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        addDept(QStringLiteral("01"), QStringLiteral("总部"));
        addDept(QStringLiteral("02"), QStringLiteral("分部"));
        addPost(QStringLiteral("G1"), QStringLiteral("经理"), QStringLiteral("01"));
        addPost(QStringLiteral("G2"), QStringLiteral("出纳"), QStringLiteral("02"));
        addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
        assign(QStringLiteral("2001"), QStringLiteral("G1"), true);
        // The date ends this assignment, and the one on 2002 below marks an employee who has left.
        // Both give the refusal test codes that exist in the tables but no longer entitle anyone
        // to start.
        assign(QStringLiteral("2001"), QStringLiteral("G2"), false, QDate(2023, 1, 1));
        addStaff(QStringLiteral("2002"), QStringLiteral("李四"), QStringLiteral("pw2"), QDate(2023, 1, 1));
        assign(QStringLiteral("2002"), QStringLiteral("G1"), true);
        // Without this value startUp ignores the line, and the tests of accepted, refused and
        // malformed lines would not reach their subject. The consent test overwrites it.
        app::installation::setValue(app::installation::kAcceptSuiteCommandLine, QStringLiteral("1"));
    }
    QString line(const QString& session, const QString& org = QStringLiteral("示范物业")) {
        // The connection string is the test database's own, so a line built here is judged by its
        // fields and not by a failed connection.
        return session + QStringLiteral("【】") + connectionString() + QStringLiteral("【】") + org;
    }
};
}  // namespace

TEST(CommandLineParse, PartsAndFieldsBeyondTheNeededOnesAreIgnored) {
    const QString ten = QStringLiteral("a{}b{}c{}d{}e{}f{}g{}h{}i{}j");
    // Both levels carry one piece too many: an eleventh field after the tenth {}, and a fourth
    // part after the organisation. Ten fields and three parts must still come out.
    auto full = app::parseCommandLine(ten + QStringLiteral("{}extra【】Provider=SQLite;Data Source=x.db【】Org【】more"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->fields, QStringLiteral("a b c d e f g h i j").split(u' '));
    EXPECT_EQ(full->connectionString, QStringLiteral("Provider=SQLite;Data Source=x.db"));
    EXPECT_EQ(full->orgName, QStringLiteral("Org"));

    // The closing separator makes a third part, although an empty one, so the line is complete and
    // only the organisation name is blank.
    auto noOrg = app::parseCommandLine(ten + QStringLiteral("【】cs【】"));
    ASSERT_TRUE(noOrg);
    EXPECT_TRUE(noOrg->orgName.isEmpty());

    // The first has ten fields but two parts, the second three parts but three fields, the last
    // neither separator. Each shortage alone is enough for an empty result.
    const QString malformed[] = {ten + QStringLiteral("【】cs"), QStringLiteral("a{}b{}c【】cs【】org"), QStringLiteral("x")};
    for (const QString& m : malformed) EXPECT_FALSE(app::parseCommandLine(m)) << m.toStdString();
}

TEST_F(CommandLineStart, AnAcceptedLineOpensTheMainWindowWithoutTheLoginScreen) {
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(line(fields(QStringLiteral("2001"), QStringLiteral("01"), QStringLiteral("G1"))));
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(mainWindow()->isVisible());
    // The login form has to be unloaded, not just hidden, once the main window has taken over.
    EXPECT_EQ(platform::loadedForm<frmLogin>(), nullptr);
    EXPECT_EQ(session().SessionUserName, QStringLiteral("张三"));
    EXPECT_EQ(session().SessionPostCode, QStringLiteral("G1"));
    EXPECT_EQ(session().SessionOrgName, QStringLiteral("示范物业"));
    EXPECT_EQ(DbConnectionString(), connectionString());
}

TEST_F(CommandLineStart, ALineThatCannotBeTrustedShowsTheLoginScreenWithAnEmptySession) {
    // Each entry is the first part of a line; line() adds a working connection and an organisation
    // below. The entry 超级用户 has no department or post, and "2001 " shows that a code must match
    // exactly, trailing space included.
    const QString refused[] = {
        fields(QStringLiteral("2002"), QStringLiteral("01"), QStringLiteral("G1")),  // has left
        fields(QStringLiteral("2001"), QStringLiteral("02"), QStringLiteral("G2")),  // assignment ended
        fields(QStringLiteral("2001"), QStringLiteral("02"), QStringLiteral("G1")),  // post of another department
        fields(QStringLiteral("9999"), QStringLiteral("01"), QStringLiteral("G1")),  // no such employee
        fields(QStringLiteral("超级用户"), QString(), QString()),
        fields(QStringLiteral("2001 "), QStringLiteral("01"), QStringLiteral("G1")),
        // Codes right, names forged: they would go onto bills and into rows.
        forged(1, QStringLiteral("总经理")),
        forged(3, QStringLiteral("分部")),
        forged(5, QStringLiteral("总经理")),
        forged(7, QStringLiteral("其它")),
        forged(9, QStringLiteral("领导岗位")),
    };
    for (const QString& s : refused) {
        SCOPED_TRACE(s.toStdString());
        testsupport::Boxes boxes;
        // All refusals share one message, which does not tell the user which field was wrong.
        boxes.expect(QStringLiteral("启动参数中的用户或岗位无效,请重新登录!"));
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(line(s));
        EXPECT_EQ(mainWindow(), nullptr);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(session().SessionUserCode.isEmpty());
        EXPECT_TRUE(session().SessionPostCode.isEmpty());
        // Unloading ends the case, so the next one starts with a new login window and not with the
        // one this case left visible.
        w.unload();
    }
}

TEST_F(CommandLineStart, WithoutTheInstallationsConsentTheLineIsIgnored) {
    // Off unless the installation says the suite starts this program, and a
    // user's own settings file cannot say so.
    for (const QString& off : {QString(), QStringLiteral("0"), QStringLiteral("yes")}) {
        // Only "1" counts as consent: an unset value, "0" and even "yes" all leave the line
        // ignored.
        SCOPED_TRACE(off.toStdString());
        app::installation::setValue(app::installation::kAcceptSuiteCommandLine, off);
        // Puts the consent under the user's own settings while the installation's value stays off;
        // the main window must still not open.
        platform::saveSetting(QStringLiteral("ContractManager"), QStringLiteral("Installation"),
                              QStringLiteral("AcceptSuiteCommandLine"), QStringLiteral("1"));
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(line(fields(QStringLiteral("2001"), QStringLiteral("01"), QStringLiteral("G1"))));
        w.startUp(QStringLiteral("malformed"));  // not even read: no box
        EXPECT_EQ(mainWindow(), nullptr);
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(session().SessionUserCode.isEmpty());
        w.unload();
    }
}

TEST_F(CommandLineStart, AMalformedLineShowsTheLoginScreen) {
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("启动参数不完整,请重新登录!"));
    frmLogin& w = platform::form<frmLogin>();
    // Short on both counts: three fields where ten are needed, and no organisation part.
    w.startUp(QStringLiteral("2001{}张三{}01【】") + connectionString());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_TRUE(session().SessionUserCode.isEmpty());
}

TEST_F(CommandLineStart, AFailedConnectionFallsBackToTheLoginScreenAndTheLoginUsesTheSettings) {
    // The window is kept in a variable outside the block because the same login window is used
    // again after the failed start.
    frmLogin& w = platform::form<frmLogin>();
    {
        testsupport::Boxes boxes;
        // Two boxes are expected, the error details and then the failure notice. The block ends
        // their expectation before the ordinary login begins.
        boxes.expect(QStringLiteral("错误信息：")).expect(QStringLiteral("数据库连接失败!"));
        w.startUp(fields(QStringLiteral("2001"), QStringLiteral("01"), QStringLiteral("G1")) +
                  QStringLiteral("【】Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x;User ID=u;Password=pw【】Org"));
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(mainWindow(), nullptr);
    // The fields of the line stay until the login button is pressed.
    EXPECT_EQ(session().SessionUserCode, QStringLiteral("2001"));
    EXPECT_EQ(session().SessionOrgName, QStringLiteral("Org"));

    typeLogin(w, QStringLiteral("2001"), QStringLiteral("pw1"));
    ASSERT_NE(mainWindow(), nullptr);
    // The login connects with the configured settings; the unreachable address from the line must
    // not linger as the program's connection string.
    EXPECT_EQ(DbConnectionString(), app::settingsConnectionString(testDbConfig()));
    EXPECT_TRUE(db::Connection::shared().isOpen());
}
