// The per-user settings file as an installer writes it by hand: the layout
// the README gives reaches the server, a setting the program cannot use is
// reported instead of starting on another database, and a file that holds
// the database password is kept for its owner alone.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTextStream>
#include <QUuid>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "app/connect_database.h"
#include "app/setup_database.h"
#include "common/connection_procs.h"
#include "common/session.h"
#include "frame_fixture.h"
#include "platform/settings.h"
#include "support/wait_margin.h"

namespace {
using P = QFileDevice;
const auto kOthers = P::ReadGroup | P::WriteGroup | P::ExeGroup | P::ReadOther | P::WriteOther | P::ExeOther;

// Writes the settings file as a text editor would, readable by everyone as
// a file made by hand usually is.
void writeSettings(const QString& text) {
    QFile f(platform::settingsFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
    f.close();
    f.setPermissions(P::ReadOwner | P::WriteOwner | P::ReadGroup | P::ReadOther);
}

class SettingsFile : public FrameTest {
protected:
    void TearDown() override {
        FrameTest::TearDown();
        if (!database_.isEmpty()) testsupport::dropDatabase(database_);
        if (!role_.isEmpty()) testsupport::adminExec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role_));
    }

    // The installation the README describes: a login role for the program
    // that owns the database, and the tables and the demonstration made by
    // the set-up command under that role.
    QString installAsTheReadmeSays() {
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
        role_ = QStringLiteral("ql_app_") + tag;
        const QString name = QStringLiteral("ql_contracts_") + tag;
        testsupport::adminExec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'pw,of;app'").arg(role_));
        testsupport::adminExec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(name, role_));
        auto cs = db::ConnectionString::parse(testsupport::serverString(name));
        cs.set(QStringLiteral("User ID"), role_);
        cs.set(QStringLiteral("Password"), QStringLiteral("pw,of;app"));
        database_ = cs.toString();
        QString out, err;
        QTextStream os(&out), es(&err);
        EXPECT_EQ(app::runSetupCommand({database_, true}, os, es), 0) << err.toStdString();
        return name;
    }
    // "host,port" of the test server, as the settings name it.
    static QString server() {
        const auto cs = db::ConnectionString::parse(testsupport::serverString(QStringLiteral("postgres")));
        return cs.value(QStringLiteral("Data Source")) + u',' + cs.value(QStringLiteral("Port"));
    }
    // One press of 登录 with settings that cannot be used: the program names
    // the file and `key`, opens nothing else, and ends.
    void expectRefused(const QString& key) {
        ended_ = false;
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        {
            testsupport::Boxes boxes;
            boxes.expect(QStringLiteral("错误信息：")).expect(QStringLiteral("数据库连接失败!"));
            typeLogin(w, QStringLiteral("2001"), QStringLiteral("pw1"));
            ASSERT_EQ(boxes.shown().size(), 2u);
            const QString text = boxes.shown()[0].text;
            EXPECT_TRUE(text.contains(platform::settingsFile())) << text.toStdString();
            EXPECT_TRUE(text.contains(key)) << text.toStdString();
        }
        EXPECT_TRUE(ended_);
        EXPECT_EQ(mainWindow(), nullptr);
        EXPECT_FALSE(db::Connection::shared().isOpen());
        EXPECT_EQ(QDir(platform::programFolder()).entryList({QStringLiteral("*.db")}, QDir::Files), QStringList());

        QString out, err;
        QTextStream os(&out), es(&err);
        EXPECT_EQ(app::runSetupCommand({}, os, es), 1);
        EXPECT_TRUE(err.contains(platform::settingsFile())) << err.toStdString();
        EXPECT_TRUE(err.contains(key)) << err.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("SQLite"))) << out.toStdString();
        EXPECT_EQ(QDir(platform::programFolder()).entryList({QStringLiteral("*.db")}, QDir::Files), QStringList());
    }

    QString database_;
    QString role_;
};
}  // namespace

TEST_F(SettingsFile, ASecondStationWithTheReadmesSettingsLogsInOnTheServer) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "a station reaching the database server";
    const QString name = installAsTheReadmeSays();
    // The quoted form the README shows, and the same server written without
    // quotes, which the INI reader takes for a list.
    const QString forms[] = {QStringLiteral("\"%1\"").arg(server()), server()};
    for (const QString& svr : forms) {
        SCOPED_TRACE(svr.toStdString());
        writeSettings(QStringLiteral("[Quenlo2011]\n"
                                     "DBConfig\\Svr=%1\n"
                                     "DBConfig\\UID=%2\n"
                                     "DBConfig\\PWD=\"pw,of;app\"\n"
                                     "DBConfig\\DBname=%3\n")
                          .arg(svr, role_, name));
        frmLogin& w = platform::form<frmLogin>();
        w.startUp(QString());
        typeLogin(w, QStringLiteral("1001"), QStringLiteral("123456"));
        ASSERT_NE(mainWindow(), nullptr);
        EXPECT_EQ(session().SessionUserCode, QStringLiteral("1001"));
        const auto cs = db::ConnectionString::parse(DbConnectionString());
        EXPECT_EQ(cs.backend(), db::Backend::PostgreSQL);
        EXPECT_EQ(cs.value(QStringLiteral("Data Source")), server());
        EXPECT_EQ(cs.value(QStringLiteral("Password")), QStringLiteral("pw,of;app"));
        EXPECT_EQ(QDir(platform::programFolder()).entryList({QStringLiteral("*.db")}, QDir::Files), QStringList());
        // The file holds the password: the login left it to its owner.
        EXPECT_EQ(QFileInfo(platform::settingsFile()).permissions() & kOthers, P::Permissions());
        mainWindow()->unload();
        platform::unloadAllForms();
        db::Connection::shared().close();
    }
}

TEST_F(SettingsFile, SettingsTheProgramCannotUseAreNamedAndNoOtherDatabaseIsOpened) {
    addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
    const QString svr = server();
    struct Case {
        QString text;
        QString key;  // as the message names it
    };
    const Case cases[] = {
        // The section read as its plain name.
        {QStringLiteral("[DBConfig]\nSvr=\"%1\"\nUID=app\nPWD=pw\nDBname=QLx\n").arg(svr),
         QStringLiteral("[DBConfig] Svr")},
        // A misspelt key beside the right ones.
        {QStringLiteral("[Quenlo2011]\nDBConfig\\Server=\"%1\"\nDBConfig\\UID=app\nDBConfig\\DBname=QLx\n").arg(svr),
         QStringLiteral("[Quenlo2011] DBConfig\\Server")},
        // Names are read as written, capitals included.
        {QStringLiteral("[quenlo2011]\nDBConfig\\Svr=\"%1\"\nDBConfig\\DBname=QLx\n").arg(svr),
         QStringLiteral("[quenlo2011] DBConfig\\Svr")},
        {QStringLiteral("[Quenlo2011]\nDBConfig\\svr=\"%1\"\nDBConfig\\DBname=QLx\n").arg(svr),
         QStringLiteral("[Quenlo2011] DBConfig\\svr")},
        // A user and password but no server: they are for a server.
        {QStringLiteral("[Quenlo2011]\nDBConfig\\Svr=\nDBConfig\\UID=app\nDBConfig\\PWD=pw\nDBConfig\\DBname=QLx\n"),
         QStringLiteral("DBConfig\\Svr")},
        // A file the INI reader cannot read.
        {QStringLiteral("[Quenlo2011\nDBConfig\\Svr=\"%1\"\nDBConfig\\DBname=QLx\n").arg(svr), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        writeSettings(c.text);
        expectRefused(c.key);
    }
}

// What stands under the settings file's name but is not a file is named,
// at once, by the login and by the set-up command; nothing waits on it.
TEST_F(SettingsFile, ASettingsFileThatIsNoFileIsRefusedAtOnce) {
    addStaff(QStringLiteral("2001"), QStringLiteral("张三"), QStringLiteral("pw1"));
    const QString file = platform::settingsFile();
    const QByteArray name = QFile::encodeName(file);
    const struct {
        const char* what;
        std::function<bool()> make;
        QString reason;
    } cases[] = {
        {"FIFO", [&] { return ::mkfifo(name.constData(), 0600) == 0; }, QStringLiteral("命名管道（FIFO）")},
        {"device", [&] { return ::symlink("/dev/zero", name.constData()) == 0; }, QStringLiteral("设备")},
        {"folder", [&] { return QDir().mkdir(file); }, QStringLiteral("文件夹")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(file);
        QDir().rmdir(file);
        ASSERT_TRUE(c.make());
        expectRefused(c.reason);
    }
    QDir().rmdir(file);
}

TEST_F(SettingsFile, AFileHoldingThePasswordIsMadeTheOwnersAlone) {
    writeSettings(QStringLiteral("[Quenlo2011]\nDBConfig\\Svr=\nDBConfig\\DBname=own\n"));
    app::protectSettingsFile();
    // Nothing secret in it: left as the installer made it.
    EXPECT_NE(QFileInfo(platform::settingsFile()).permissions() & kOthers, P::Permissions());

    // Also a password the program would not use: it is still a password.
    for (const char* text : {"[Quenlo2011]\nDBConfig\\Svr=db\nDBConfig\\PWD=secret\n", "[DBConfig]\nPWD=secret\n"}) {
        writeSettings(QString::fromUtf8(text));
        app::protectSettingsFile();
        EXPECT_EQ(QFileInfo(platform::settingsFile()).permissions() & kOthers, P::Permissions()) << text;
    }
}

// Started again from this test program by the test below, under another
// user: the settings file named by QL_SETTINGS_WORKER_FILE is not its own.
TEST(SettingsFileWorker, Protects) {
    const QString file = qEnvironmentVariable("QL_SETTINGS_WORKER_FILE");
    if (file.isEmpty()) GTEST_SKIP() << "started by the test of another user's settings file only";
    platform::setSettingsFile(file);
    try {
        app::protectSettingsFile();
        ADD_FAILURE() << "went on with a password others can read";
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
    }
}

TEST_F(SettingsFile, APasswordFileThatCannotBeMadePrivateStopsTheProgram) {
    // An installer working as root wrote the user's file: the user cannot
    // change its rights.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    for (QString d = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath(); d != u"/";
         d = QFileInfo(d).absolutePath()) {
        if (!(QFileInfo(d).permissions() & P::ExeOther)) GTEST_SKIP() << "the test program is not reachable by others";
    }
    QDir().mkpath(dir_.filePath(QStringLiteral("home")));
    QFile::setPermissions(dir_.path(), P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadOther | P::ExeOther);
    const QString file = dir_.filePath(QStringLiteral("home/ContractManager.ini"));
    platform::setSettingsFile(file);
    writeSettings(QStringLiteral("[Quenlo2011]\nDBConfig\\Svr=db\nDBConfig\\PWD=secret\n"));
    QFile::setPermissions(dir_.filePath(QStringLiteral("home")),
                          P::ReadOwner | P::WriteOwner | P::ExeOwner | P::ReadOther | P::ExeOther);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QL_SETTINGS_WORKER_FILE"), file);
    env.insert(QStringLiteral("HOME"), QStringLiteral("/tmp"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                        QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                                        QStringLiteral("--gtest_filter=SettingsFileWorker.Protects")});
    if (!p.waitForStarted()) GTEST_SKIP() << "setpriv is not there";
    ASSERT_TRUE(p.waitForFinished(testsupport::kProcessNetMs));
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(file)) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("不能启动"))) << out.toStdString();
    // Left as it was: the program did not go on with it.
    EXPECT_NE(QFileInfo(file).permissions() & kOthers, P::Permissions());
}

TEST_F(SettingsFile, TheSetUpWaitsAsLongAsTheStationsSettingsSay) {
    setDbConfig(testDbConfig());
    const auto put = [](const char* key, const char* value) {
        platform::saveSetting(QStringLiteral("Quenlo2011"), QStringLiteral("DBTimeouts"), QString::fromLatin1(key),
                              QString::fromLatin1(value));
    };
    put("LockWaitSeconds", "7");
    put("IdleInTransactionSeconds", "9");
    put("KeepaliveIdleSeconds", "11");
    put("KeepaliveIntervalSeconds", "4");
    put("KeepaliveCount", "5");
    const db::SessionBounds before = db::sessionBounds();
    db::Connection::shared().close();
    // As the program's start does.
    boundSessionsBySettings();

    // What the set-up's own session was opened with, read as its first
    // statement goes out.
    db::SessionBounds seen;
    QString lockTimeout;
    db::faults::cutAtStatement(0);
    db::faults::onStatement([&](int n) {
        if (n != 1) return;
        seen = db::sessionBounds();
        if (!testsupport::usePostgres()) return;
        QSqlQuery q(db::Connection::shared().database());
        if (q.exec(QStringLiteral("SHOW lock_timeout")) && q.next()) lockTimeout = q.value(0).toString();
    });
    QString out, err;
    QTextStream os(&out), es(&err);
    const int code = app::runSetupCommand({}, os, es);
    db::faults::onStatement({});
    db::setSessionBoundsSource({});
    db::setSessionBounds(before);
    ASSERT_EQ(code, 0) << err.toStdString();
    EXPECT_EQ(seen, (db::SessionBounds{7, 9, 11, 4, 5}));
    if (testsupport::usePostgres()) EXPECT_EQ(lockTimeout, QStringLiteral("7s"));
}
