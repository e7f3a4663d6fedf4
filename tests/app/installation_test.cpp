// What the installation grants and who may change it: the super user and
// the other installation settings come from the system-wide store only, a
// staff number cannot pass for the super user, and the files the program
// makes are its owner's alone.
#include <QAction>
#include <QFileInfo>

#include "app/installation.h"
#include "app/login.h"
#include "app/super_user.h"
#include "common/session.h"
#include "frame_fixture.h"
#include "platform/settings.h"
#include "support/platform_fakes.h"

namespace {
// The menus still enabled for a user whose post has no grants.
const QStringList kAlways = {QStringLiteral("其它模块"), QStringLiteral("关于"), QStringLiteral("注销"),
                             QStringLiteral("退出")};

// Works on its own copy, so that two lists can be compared without regard to menu order.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

class Installation : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        addDept(QStringLiteral("01"), QStringLiteral("总部"));
        addPost(QStringLiteral("G1"), QStringLiteral("职员"), QStringLiteral("01"));
        // The 0 gives post G1 a reminder row that is switched off.
        setReminder(QStringLiteral("01"), QStringLiteral("G1"), 0);
        addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
    }
    // Writes through the per-user settings, unlike setSuperUser, which goes through
    // app::installation. The first test depends on these being two different stores.
    void saveInUsersOwnFile(const QString& key, const QString& value) {
        platform::saveSetting(QStringLiteral("ContractManager"), QStringLiteral("Installation"), key, value);
    }
};
}  // namespace

// Tries the same user and password twice: first with the super user written to the per-user file,
// where the login must fail, then with it written to the system-wide store, where it must succeed.
TEST_F(Installation, ASuperUserWrittenIntoTheUsersOwnSettingsIsNoSuperUser) {
    saveInUsersOwnFile(app::installation::kSuperUserId, QStringLiteral("me"));
    saveInUsersOwnFile(app::installation::kSuperUserPasswordHash, app::hashPassword(QStringLiteral("mine"), 1000));
    saveInUsersOwnFile(app::installation::kOrgName, QStringLiteral("伪造"));
    EXPECT_FALSE(app::isSuperUser(QStringLiteral("me"), QStringLiteral("mine")));
    EXPECT_TRUE(app::installation::value(app::installation::kOrgName).isEmpty());
    {
        testsupport::Boxes boxes;
        boxes.expect(QStringLiteral("用户名或密码不正确,请重新输入!"));
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        typeLogin(w, QStringLiteral("me"), QStringLiteral("mine"));
        EXPECT_EQ(mainWindow(), nullptr);
        EXPECT_FALSE(session().SessionSuperUser);
        // The failed login leaves the window open, so it is unloaded here and the second attempt
        // starts with a new one.
        w.unload();
    }

    // The system-wide store is the installation's.
    setSuperUser(QStringLiteral("me"), QStringLiteral("mine"));
    // Shows that the system-wide file is the redirected one inside this test's temporary folder
    // and not the machine's.
    EXPECT_TRUE(QFileInfo(platform::systemSettingsFile()).absoluteFilePath().startsWith(dir_.path()));
    EXPECT_TRUE(app::isSuperUser(QStringLiteral("me"), QStringLiteral("mine")));
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    typeLogin(w, QStringLiteral("me"), QStringLiteral("mine"));
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(session().SessionSuperUser);
    // "me" has no staff row and no post, so whatever is enabled beyond the four menus of kAlways
    // comes from being the super user.
    EXPECT_EQ(enabledMenus().size(), 13);
}

TEST_F(Installation, AStaffNumberThatReadsLikeTheSuperUserGetsOnlyItsPostsMenus) {
    // The staff number equals the code of the super user, so SessionUserCode is the same for both
    // and only SessionSuperUser tells them apart. Post G1 has no grants, which leaves just the
    // menus of kAlways.
    addStaff(app::kSuperUserCode, QStringLiteral("冒充"), QStringLiteral("pw"));
    assign(app::kSuperUserCode, QStringLiteral("G1"), true);
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    typeLogin(w, app::kSuperUserCode, QStringLiteral("pw"));
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(session().SessionUserCode, app::kSuperUserCode);
    EXPECT_FALSE(session().SessionSuperUser);
    EXPECT_EQ(sorted(enabledMenus()), sorted(kAlways));
}

TEST_F(Installation, TheProgramFolderEmbeddedDatabaseAndSettingsFileAreTheOwnersAlone) {
    using P = QFileDevice;
    const auto ownerOnly = P::ReadOwner | P::WriteOwner;
    // The test names this subfolder but does not create it, so the permissions checked below are
    // those the program gave it.
    const QString program = dir_.filePath(QStringLiteral("程序"));
    platform::setProgramFolder(program);
    // With no server named, the embedded database is used, and the name "own" becomes own.db in
    // the program folder.
    setDbConfig({QString(), QString(), QString(), QStringLiteral("own")});

    // The first login makes the empty database (it has no staff yet).
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    {
        testsupport::Boxes boxes;
        boxes.expect(app::noStaffMessage());
        typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
        EXPECT_TRUE(boxes.allShown());
    }

    const auto others = P::ReadGroup | P::WriteGroup | P::ExeGroup | P::ReadOther | P::WriteOther | P::ExeOther;
    // Qt also reports flags for the current user, which the mask drops; the group and other bits
    // stay in it, so a single one that is set fails the comparison. A folder needs the owner's
    // execute bit to be entered, which the two files below do not.
    EXPECT_EQ(QFileInfo(program).permissions() & (ownerOnly | P::ExeOwner | others), ownerOnly | P::ExeOwner);
    const QString database = QDir(program).filePath(QStringLiteral("own.db"));
    ASSERT_TRUE(QFileInfo::exists(database));
    EXPECT_EQ(QFileInfo(database).permissions() & (ownerOnly | others), ownerOnly);
    EXPECT_EQ(QFileInfo(platform::settingsFile()).permissions() & (ownerOnly | others), ownerOnly);
}
