/*
 * Builds the surroundings a login test runs in and takes them down again. SetUp redirects both
 * settings files and the program folder into a temporary directory, points the stored database
 * settings at the test's own database and resets the process-wide session, child windows and
 * end-of-program state. The row helpers go through sqlExec, which binds values to the question
 * marks in order, and the department and post helpers rely on the two category rows SetUp inserts.
 * TearDown removes the windows before it puts the old paths back.
 */
#include "frame_fixture.h"

#include <QAction>
#include <QFileInfo>
#include <QTextStream>

#include "app/child_windows.h"
#include "app/installation.h"
#include "app/setup_database.h"
#include "app/program.h"
#include "app/super_user.h"
#include "common/connection_procs.h"
#include "common/session.h"
#include "db/query.h"
#include "platform/settings.h"

// Picks the overload by the type the variant holds, so a date already turned into text, as addDept
// does it, takes the last branch and is bound as text.
void bindValue(db::Query& q, const QVariant& v) {
    if (v.typeId() == QMetaType::QDateTime) q.bind(v.toDateTime());
    else if (v.typeId() == QMetaType::QDate) q.bind(v.toDate());
    else q.bind(v);
}

void sqlExec(const QString& sql, const QVariantList& binds) {
    db::Query q(sql);
    for (const QVariant& v : binds) bindValue(q, v);
    q.exec();
}

// Gives the first column of the first row. The "<no row>" marker lets a test tell a missing row
// from one whose text is empty.
QString sqlText(const QString& sql, const QVariantList& binds) {
    db::Query q(sql);
    for (const QVariant& v : binds) bindValue(q, v);
    q.exec();
    return q.next() ? q.text(0) : QStringLiteral("<no row>");
}

void FrameTest::SetUp() {
    SchemaDbTest::SetUp();
    // The three old locations have to be read before the setters below replace them; TearDown
    // hands them back.
    savedSettingsFile_ = platform::settingsFile();
    savedProgramFolder_ = platform::programFolder();
    // Each absolutePath drops the last part of the path, so two of them strip the file name and
    // one folder: /a/b/c.ini gives /a/b and then /a. TearDown passes the result to
    // setSystemSettingsFolder.
    savedSystemFolder_ = QFileInfo(QFileInfo(platform::systemSettingsFile()).absolutePath()).absolutePath();
    platform::setSettingsFile(dir_.filePath(QStringLiteral("settings.ini")));
    platform::setSystemSettingsFolder(dir_.filePath(QStringLiteral("system")));
    platform::setProgramFolder(dir_.path());
    // Has to follow setSettingsFile, so that the connection settings land in this test's
    // settings.ini.
    setDbConfig(testDbConfig());
    session() = Session();
    DbConnectionString() = connectionString();
    app::childWindows() = app::ChildWindows();
    app::resetProgramEnding();
    // The hook captures this fixture, so TearDown must clear it before the fixture is destroyed.
    app::setEndProgramHook([this] { ended_ = true; });
    sqlExec(QStringLiteral("INSERT INTO 职能部门类别 (部门类别代号, 部门类别名称) VALUES ('C1', '职能部门')"));
    sqlExec(QStringLiteral("INSERT INTO 岗位类别 (岗位类别编号, 岗位类别名称) VALUES ('P1', '管理岗位')"));
}

void FrameTest::TearDown() {
    if (auto* m = mainWindow()) m->unload();
    platform::unloadAllForms();
    // Objects released with deleteLater wait for an event loop, and none runs between tests.
    // Delivering their delete events here destroys them while this test's settings are still in
    // place.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app::setEndProgramHook({});
    app::resetProgramEnding();
    app::childWindows() = app::ChildWindows();
    platform::setSettingsFile(savedSettingsFile_);
    platform::setSystemSettingsFolder(savedSystemFolder_);
    platform::setProgramFolder(savedProgramFolder_);
    SchemaDbTest::TearDown();
}

void FrameTest::setDbConfig(const app::DbConfig& c) {
    const QString a = QStringLiteral("Quenlo2011"), s = QStringLiteral("DBConfig");
    platform::saveSetting(a, s, QStringLiteral("Svr"), c.Svr);
    platform::saveSetting(a, s, QStringLiteral("UID"), c.UID);
    platform::saveSetting(a, s, QStringLiteral("PWD"), c.PWD);
    platform::saveSetting(a, s, QStringLiteral("DBname"), c.DBname);
}

// Turns the connection string back into the four settings. For SQLite only DBname is filled, with
// the data source, and the empty server marks the embedded database. Otherwise the port joins the
// server after a comma, so host db1 with port 5432 becomes "db1,5432"; without a port no comma is
// added.
app::DbConfig FrameTest::testDbConfig() const {
    const auto cs = db::ConnectionString::parse(connectionString());
    if (cs.backend() == db::Backend::SQLite) return {QString(), QString(), QString(), cs.value(QStringLiteral("Data Source"))};
    QString server = cs.value(QStringLiteral("Data Source"));
    if (!cs.value(QStringLiteral("Port")).isEmpty()) server += u',' + cs.value(QStringLiteral("Port"));
    return {server, cs.value(QStringLiteral("User ID")), cs.value(QStringLiteral("Password")),
            cs.value(QStringLiteral("Initial Catalog"))};
}

void FrameTest::addDept(const QString& code, const QString& name, const QDate& ended) {
    // The default date is invalid and is stored as NULL, meaning not ended; QDate(2020, 1, 1) is
    // stored as the text 2020-01-01. The other helpers with a date work the same way.
    sqlExec(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号, 终止日期) VALUES (?, ?, 'C1', ?)"),
         {code, name, ended.isValid() ? QVariant(ended.toString(Qt::ISODate)) : QVariant()});
}

void FrameTest::addPost(const QString& code, const QString& name, const QString& dept, const QDate& ended) {
    sqlExec(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 岗位类别代号, 终止日期) VALUES (?, ?, ?, 'P1', ?)"),
         {code, name, dept, ended.isValid() ? QVariant(ended.toString(Qt::ISODate)) : QVariant()});
}

void FrameTest::addStaff(const QString& number, const QString& name, const QString& password, const QDate& left) {
    sqlExec(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名, 帐号密码, 离职日期) VALUES (?, ?, ?, ?)"),
         {number, name, password, left.isValid() ? QVariant(left.toString(Qt::ISODate)) : QVariant()});
}

void FrameTest::assign(const QString& staff, const QString& post, bool mainPost, const QDate& left) {
    sqlExec(QStringLiteral("INSERT INTO 岗位员工new (员工代号, 岗位代号, 主要岗位, 离岗日期) VALUES (?, ?, ?, ?)"),
         {staff, post, mainPost ? 1 : 0, left.isValid() ? QVariant(left.toString(Qt::ISODate)) : QVariant()});
}

void FrameTest::grant(const QString& group, const QString& post, int authorised) {
    sqlExec(QStringLiteral("INSERT INTO 岗位权限设置 (组代号, 岗位代号, 授权) VALUES (?, ?, ?)"), {group, post, authorised});
}

void FrameTest::privilege(const QString& group, const QString& menu, int popedom) {
    sqlExec(QStringLiteral("INSERT INTO GroupPrivilege (GroupID, FormName, Popedom) VALUES (?, ?, ?)"),
         {group, menu, popedom});
}

void FrameTest::setSuperUser(const QString& id, const QString& password) {
    app::installation::setValue(app::installation::kSuperUserId, id);
    // A low iteration count keeps the test quick; the stored form says it.
    app::installation::setValue(app::installation::kSuperUserPasswordHash, app::hashPassword(password, 1000));
}

void FrameTest::setReminder(const QString& dept, const QString& post, const QVariant& enabled) {
    sqlExec(QStringLiteral("INSERT INTO 合同提醒设置 (类型, 部门代号, 岗位代号, 提前天数, 启用提醒) VALUES ('普通合同', ?, ?, 30, ?)"),
         {dept, post, enabled});
}

void FrameTest::typeLogin(frmLogin& w, const QString& user, const QString& password) {
    w.TxtUser->setText(user);
    w.txtPassword->setText(password);
    w.cmdOK->click();
}

QStringList FrameTest::enabledMenus() const {
    QStringList out;
    // The main window is used without a null check, so a test must first assert that it is open.
    for (QAction* a : mainWindow()->menus())
        if (a->isEnabled()) out << a->objectName();
    return out;
}

void FrameTest::logInToTheDemo(const QString& user) {
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(app::runSetupCommand({connectionString(), true}, o, e), 0) << err.toStdString();
    }
    // SetUp emptied the child windows, so they are wired again before the login opens the main
    // window.
    app::wireChildWindows();
    frmLogin& login = platform::form<frmLogin>();
    login.startUp(QString());
    typeLogin(login, user, QStringLiteral("123456"));
    ASSERT_NE(mainWindow(), nullptr);
}
