// The embedded database's first run: file, tables and the demonstration
// organisation, with which a newcomer logs in and reaches the menus.
#include <QAction>
#include <QFileInfo>

#include "app/child_windows.h"
#include "app/installation.h"
#include "contractlist/frm合同管理.h"
#include "platform/grid.h"
#include "common/session.h"
#include "db/query.h"
#include "frame_fixture.h"

namespace {
class Demo : public FrameTest {
protected:
    QStringList postTexts(frmLogin& w) {
        QStringList out;
        for (int i = 0; i < w.List1->count(); ++i) out << w.List1->item(i)->text();
        out.sort();
        return out;
    }
    void choose(frmLogin& w, const QString& text) {
        for (int i = 0; i < w.List1->count(); ++i)
            if (w.List1->item(i)->text() == text) w.List1->setCurrentRow(i);
        w.List1_DblClick();
    }
    void logOutAndIn(const QString& user, const QString& password, const QString& post = {}) {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& dialog = dynamic_cast<frmLogin&>(f);
            typeLogin(dialog, user, password);
            if (!post.isEmpty()) choose(dialog, post);
        });
        mainWindow()->menu(QStringLiteral("注销"))->trigger();
    }
    int staffCount() {
        db::Query q(QStringLiteral("SELECT COUNT(*) FROM 员工档案"));
        q.exec();
        return db::scalar(q).toInt();
    }
};
}  // namespace

TEST_F(Demo, TheFirstRunCreatesTheOrganisationAndEveryPostReachesItsMenus) {
    setDbConfig({QString(), QString(), QString(), QStringLiteral("demo")});
    const QString file = dir_.filePath(QStringLiteral("demo.db"));
    ASSERT_FALSE(QFileInfo::exists(file));

    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(db::Connection::shared().backend(), db::Backend::SQLite);
    EXPECT_EQ(session().SessionPostName, QStringLiteral("总经理"));
    EXPECT_EQ(session().SessionOrgName, QStringLiteral("示范物业管理有限公司"));
    EXPECT_EQ(enabledMenus().size(), 13);
    EXPECT_EQ(staffCount(), 4);

    // Several posts, the main one and a part-time one; the second has every menu.
    {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            auto& dialog = dynamic_cast<frmLogin&>(f);
            typeLogin(dialog, QStringLiteral("1002"), QStringLiteral("123456"));
            EXPECT_EQ(postTexts(dialog), (QStringList{QStringLiteral("合同管理部 合同管理员(兼职)"),
                                                      QStringLiteral("财务部 财务经理(主要)")}));
            choose(dialog, QStringLiteral("合同管理部 合同管理员(兼职)"));
        });
        mainWindow()->menu(QStringLiteral("注销"))->trigger();
    }
    EXPECT_EQ(session().SessionPostCode, QStringLiteral("G004"));
    EXPECT_EQ(enabledMenus().size(), 13);

    logOutAndIn(QStringLiteral("1003"), QStringLiteral("123456"));
    QStringList some = enabledMenus();
    some.sort();
    QStringList expected = {QStringLiteral("合同管理C"), QStringLiteral("合同信息"), QStringLiteral("退出系统"),
                            QStringLiteral("关于软件"),  QStringLiteral("其它模块"), QStringLiteral("退出"),
                            QStringLiteral("注销"),      QStringLiteral("关于")};
    expected.sort();
    EXPECT_EQ(some, expected);

    // The demonstration makes no super user: the installation's settings
    // outlive the demo database, so a password known from it would later
    // open a server database with every menu.
    EXPECT_TRUE(app::installation::value(app::installation::kSuperUserId).isEmpty());
    EXPECT_TRUE(app::installation::value(app::installation::kSuperUserPasswordHash).isEmpty());
    {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("用户名或密码不正确,请重新输入!"));
            typeLogin(dynamic_cast<frmLogin&>(f), QStringLiteral("cs"), QStringLiteral("demo2011password"));
            EXPECT_EQ(boxes.shown().size(), 1u);
        });
        mainWindow()->menu(QStringLiteral("注销"))->trigger();
    }
    EXPECT_NE(session().SessionUserCode, QStringLiteral("超级用户"));

    // A later connection leaves the organisation as it is.
    logOutAndIn(QStringLiteral("1004"), QStringLiteral("123456"));
    EXPECT_EQ(session().SessionDeptName, QStringLiteral("阳光花园管理处"));
    EXPECT_EQ(staffCount(), 4);
}

TEST_F(Demo, TheContractMenuOpensTheContractListOfTheDemoOrganisation) {
    setDbConfig({QString(), QString(), QString(), QStringLiteral("demo")});
    app::wireChildWindows();
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
    ASSERT_NE(mainWindow(), nullptr);

    mainWindow()->menu(QStringLiteral("合同信息"))->trigger();
    auto* list = platform::loadedForm<frm合同管理>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    EXPECT_GE(list->MSFlexGrid1->rows(), 1);
}
