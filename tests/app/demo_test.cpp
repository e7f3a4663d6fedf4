// The embedded database's first run: a plain start makes the file and its
// tables only; the set-up with --demo adds the demonstration organisation,
// with which a newcomer logs in and reaches the menus.
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include "app/child_windows.h"
#include "app/installation.h"
#include "app/login.h"
#include "app/program.h"
#include "app/setup_database.h"
#include "contractlist/frm合同管理.h"
#include "platform/grid.h"
#include "common/session.h"
#include "db/program_command.h"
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
    // The set-up command on the database the settings name, as
    // scripts/run.sh runs it for a newcomer.
    void setUpWithDemo() {
        QString out, err;
        QTextStream o(&out), e(&err);
        ASSERT_EQ(app::runSetupCommand({QString(), true}, o, e), 0) << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("已建立示范组织"))) << out.toStdString();
    }
};
}  // namespace

TEST_F(Demo, APlainFirstStartMakesTheTablesOnlyAndTheLoginSaysWhatIsMissing) {
    setDbConfig({QString(), QString(), QString(), QStringLiteral("plain")});
    const QString file = dir_.filePath(QStringLiteral("plain.db"));
    ASSERT_FALSE(QFileInfo::exists(file));

    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    {
        testsupport::Boxes boxes;
        boxes.expect(app::noStaffMessage());
        typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
        EXPECT_TRUE(boxes.allShown());
    }
    EXPECT_EQ(mainWindow(), nullptr);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(db::Connection::shared().backend(), db::Backend::SQLite);
    EXPECT_EQ(staffCount(), 0);
    for (const char* table : {"合同信息", "票据", "设置管理处", "报销单表"}) {
        db::Query q(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table)));
        EXPECT_NO_THROW(q.exec()) << table;
        EXPECT_EQ(db::scalar(q).toInt(), 0) << table;
    }
    // The organisation's name is not the demonstration's either.
    EXPECT_TRUE(app::installation::value(app::installation::kOrgName).isEmpty());

    // Once staff exist, a wrong password is called wrong again.
    addStaff(QStringLiteral("7001"), QStringLiteral("钱七"), QStringLiteral("secret"));
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("用户名或密码不正确,请重新输入!"));
    typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
    EXPECT_TRUE(boxes.allShown());
}

TEST_F(Demo, ADatabaseNeverSetUpSendsTheLoginToTheSetUp) {
    // The test's own database with the staff table missing: a server
    // database keeps it missing, the embedded one gets it back empty.
    db::exec(QStringLiteral("DROP TABLE 员工档案"));
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    testsupport::Boxes boxes;
    boxes.expect(app::noStaffMessage());
    typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
    EXPECT_TRUE(boxes.allShown());
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(mainWindow(), nullptr);
}

TEST_F(Demo, TheSetUpWithTheDemoMakesTheOrganisationAndEveryPostReachesItsMenus) {
    setDbConfig({QString(), QString(), QString(), QStringLiteral("demo")});
    const QString file = dir_.filePath(QStringLiteral("demo.db"));
    ASSERT_FALSE(QFileInfo::exists(file));
    setUpWithDemo();
    EXPECT_TRUE(QFileInfo::exists(file));
    const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                           QFileDevice::WriteOther;
    EXPECT_EQ(QFileInfo(file).permissions() & othersMay, QFileDevice::Permissions());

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

// Once made, the embedded file is never made again by a login: with it moved
// away, the login names it and creates nothing, so nobody is sent to put the
// demonstration where the books belong; put back, it opens as it was. The
// set-up still makes a new one on request.
TEST_F(Demo, ALoginNamesAMovedEmbeddedFileAndNeverMakesItAgain) {
    setDbConfig({QString(), QString(), QString(), QStringLiteral("books")});
    const QString file = dir_.filePath(QStringLiteral("books.db"));
    const QString away = dir_.filePath(QStringLiteral("away.db"));
    setUpWithDemo();
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
    ASSERT_NE(mainWindow(), nullptr);

    ASSERT_TRUE(QFile::rename(file, away));
    {
        testsupport::Modals modals;
        modals.then([&](platform::Form& f) {
            testsupport::Boxes boxes;
            // With the way back: the file put back, or a new database made.
            boxes.expect(QStringLiteral("无法打开数据库文件“%1”：文件不存在，可能已被移走或删除。"
                                        "请把文件放回原处，或运行 %2 新建一个空的数据库。")
                             .arg(file, db::programCommand(QStringLiteral("--setup-database"))));
            boxes.expect(QStringLiteral("数据库连接失败!"));
            typeLogin(dynamic_cast<frmLogin&>(f), QStringLiteral("1001"), QStringLiteral("123456"));
            EXPECT_TRUE(boxes.allShown()) << boxes.texts().join(u'|').toStdString();
        });
        mainWindow()->menu(QStringLiteral("注销"))->trigger();
    }
    EXPECT_TRUE(ended_);
    EXPECT_FALSE(QFileInfo::exists(file));
    if (auto* m = mainWindow()) m->unload();
    platform::unloadAllForms();

    // Put back: the books open as they were.
    ASSERT_TRUE(QFile::rename(away, file));
    app::resetProgramEnding();
    ended_ = false;
    frmLogin& again = platform::form<frmLogin>();
    again.startUp(QString());
    typeLogin(again, QStringLiteral("1001"), QStringLiteral("123456"));
    ASSERT_NE(mainWindow(), nullptr);
    EXPECT_EQ(staffCount(), 4);
    mainWindow()->unload();
    platform::unloadAllForms();

    // The set-up makes it on request.
    db::Connection::shared().close();
    ASSERT_TRUE(QFile::remove(file));
    QString out, err;
    QTextStream o(&out), e(&err);
    ASSERT_EQ(app::runSetupCommand({QString(), false}, o, e), 0) << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file));
}

TEST_F(Demo, TheContractMenuOpensTheContractListOfTheDemoOrganisation) {
    setDbConfig({QString(), QString(), QString(), QStringLiteral("demo")});
    setUpWithDemo();
    app::wireChildWindows();
    frmLogin& w = platform::form<frmLogin>();
    w.startUp(QString());
    typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
    ASSERT_NE(mainWindow(), nullptr);

    mainWindow()->menu(QStringLiteral("合同信息"))->trigger();
    auto* list = platform::loadedForm<frm合同管理>();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // The general manager's own department has no contracts; every
    // department's contracts in force are the office's three.
    EXPECT_EQ(list->MSFlexGrid1->rows(), 1);
    ASSERT_TRUE(list->Check1->isEnabled());
    list->Check1->click();
    EXPECT_EQ(list->MSFlexGrid1->rows(), 4);
}
