// The set-up command: tables and columns made on an empty or older
// database without touching what is there, the demonstration only on a
// database without an organisation, and the command's arguments.
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/installation.h"
#include "app/schema_all.h"
#include "app/setup_database.h"
#include "db/query.h"
#include "db/schema.h"
#include "platform/settings.h"
#include "support/db_fixture.h"
#include "support/pg_proxy.h"
#include "support/wait_margin.h"

namespace {

int rowCount(const QString& table) {
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    q.exec();
    return db::scalar(q).toInt();
}

// Each table with its columns and its number of rows.
QStringList snapshot() {
    QStringList out;
    for (const db::Table& t : app::allTables()) {
        QSqlRecord rec = db::Connection::shared().database().record(t.name());
        if (rec.isEmpty()) rec = db::Connection::shared().database().record(t.name().toLower());
        QStringList cols;
        for (int i = 0; i < rec.count(); ++i) cols << rec.fieldName(i).toLower();
        cols.sort();
        out << QStringLiteral("%1(%2)=%3").arg(t.name(), cols.join(u','), QString::number(rowCount(t.name())));
    }
    return out;
}

class SetupDatabase : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        savedSettings_ = platform::settingsFile();
        platform::setSettingsFile(dir_.filePath(QStringLiteral("settings.ini")));
    }
    void TearDown() override {
        platform::setSettingsFile(savedSettings_);
        DbTest::TearDown();
    }
    // The command as an installer runs it; the connection is open again
    // afterwards for the test's own queries.
    int run(const app::SetupCommand& command, QString* out = nullptr, QString* err = nullptr) {
        QString o, e;
        QTextStream os(&o), es(&e);
        const int code = app::runSetupCommand(command, os, es);
        if (out) *out = o;
        if (err) *err = e;
        conn().open(connectionString());
        return code;
    }
    QTemporaryDir dir_;
    QString savedSettings_;
};

}  // namespace

TEST_F(SetupDatabase, ASecondRunChangesNothing) {
    QString out;
    ASSERT_EQ(run({connectionString(), true}, &out), 0);
    // A server's database also gets the table of commit marks.
    const qsizetype made = app::allTables().size() + (testsupport::usePostgres() ? 1 : 0);
    EXPECT_TRUE(out.contains(QStringLiteral("新建表 %1 个").arg(made))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("已建立示范组织"))) << out.toStdString();
    // Stations that log in as another role need rights on the marks.
    const QString rights = QStringLiteral("“提交标记”的 SELECT、INSERT、UPDATE、DELETE 权限");
    EXPECT_EQ(out.contains(rights), testsupport::usePostgres()) << out.toStdString();
    EXPECT_TRUE(app::installation::value(app::installation::kOrgName).isEmpty());
    const QStringList first = snapshot();
    EXPECT_EQ(rowCount(QStringLiteral("员工档案")), 4);

    // Asked for a demonstration it cannot add, the command fails: a script
    // that set up the demonstration must not go on as if it had.
    QString err;
    ASSERT_EQ(run({connectionString(), true}, &out, &err), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("表结构已是最新，没有改动。"))) << out.toStdString();
    EXPECT_FALSE(out.contains(rights)) << out.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("数据库中已有组织机构或合同，未加入示范组织。"))) << err.toStdString();
    EXPECT_EQ(snapshot(), first);
}

TEST_F(SetupDatabase, AnOlderDatabaseGetsTheTableAndColumnItLacksAndKeepsItsRows) {
    app::createAllTables(conn());
    // An older release: no bill sharing table, bank cards without their
    // number, bills without the invoice address (an ASCII column) and charge
    // items (an ASCII table) without their display name.
    db::exec(QStringLiteral("DROP TABLE 票据共用设置"));
    db::exec(QStringLiteral("ALTER TABLE 票据 DROP COLUMN PDFURL"));
    db::exec(QStringLiteral("ALTER TABLE SETUPSFXM DROP COLUMN 显示名称"));
    db::exec(QStringLiteral("INSERT INTO SETUPSFXM (DH, XM) VALUES ('F01', '物业费')"));
    db::exec(QStringLiteral("DROP TABLE 银行卡设置"));
    db::exec(QStringLiteral("CREATE TABLE 银行卡设置 (员工编号 TEXT, 银行 TEXT, 卡名 TEXT)"));
    db::exec(QStringLiteral("INSERT INTO 银行卡设置 (员工编号, 银行, 卡名) VALUES ('7001', '工商银行', '钱七')"));
    db::exec(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名, 帐号密码) VALUES ('7001', '钱七', 'pw')"));

    QString out;
    ASSERT_EQ(run({connectionString(), false}, &out), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("新建表 1 个：票据共用设置"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("补充列 3 个：票据.PDFURL、SETUPSFXM.显示名称、银行卡设置.卡号")))
        << out.toStdString();
    EXPECT_EQ(rowCount(QStringLiteral("SETUPSFXM WHERE 显示名称 IS NULL AND XM = '物业费'")), 1);
    EXPECT_EQ(rowCount(QStringLiteral("票据 WHERE PDFURL IS NOT NULL")), 0);

    db::Query q(QStringLiteral("SELECT 员工编号, 银行, 卡名, 卡号 FROM 银行卡设置"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("7001"));
    EXPECT_EQ(q.text(2), QStringLiteral("钱七"));
    EXPECT_TRUE(q.isNull(3));
    EXPECT_FALSE(q.next());
    EXPECT_EQ(rowCount(QStringLiteral("票据共用设置")), 0);

    // The demonstration stays out of a database with an organisation.
    QString err;
    ASSERT_EQ(run({connectionString(), true}, &out, &err), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("未加入示范组织"))) << err.toStdString();
    EXPECT_EQ(rowCount(QStringLiteral("员工档案")), 1);
    EXPECT_EQ(rowCount(QStringLiteral("合同信息")), 0);
    EXPECT_TRUE(app::installation::value(app::installation::kOrgName).isEmpty());
}

// Over a link between offices every round trip counts: the tables and the
// demonstration's rows go to the server together, and a second run that
// finds everything there asks little.
TEST_F(SetupDatabase, GoesToTheServerInFewRoundTrips) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "round trips are a server's";
    struct Case {
        bool demo;
        int most;
        const char* says;
    };
    const Case cases[] = {{false, 20, "新建表"}, {true, 40, "已建立示范组织"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.demo);
        const QString cs = testsupport::createDatabase();
        {
            testsupport::PgProxy relay(cs);
            QString out;
            relay.resetRoundTrips();
            ASSERT_EQ(run({relay.connectionString(), c.demo}, &out), 0);
            EXPECT_LE(relay.roundTrips(), c.most);
            EXPECT_TRUE(out.contains(QString::fromUtf8(c.says))) << out.toStdString();
            std::printf("set-up%s: round_trips=%d\n", c.demo ? " --demo" : "", relay.roundTrips());

            relay.resetRoundTrips();
            ASSERT_EQ(run({relay.connectionString(), false}, &out), 0);
            EXPECT_TRUE(out.contains(QStringLiteral("表结构已是最新，没有改动。"))) << out.toStdString();
            EXPECT_LE(relay.roundTrips(), 20) << "again";
            std::printf("set-up again: round_trips=%d\n", relay.roundTrips());
        }
        testsupport::dropDatabase(cs);
    }
}

TEST_F(SetupDatabase, AFailureIsReportedWithoutThePassword) {
    QString out, err;
    EXPECT_EQ(run({QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x;User ID=u;"
                                  "Password=SeCrEt"),
                   false},
                  &out, &err),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("数据库设置失败"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("无法连接数据库服务器“127.0.0.1:1”"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("SeCrEt")));
    EXPECT_TRUE(out.isEmpty());
    // A port that is no port is named, not taken for the default one.
    err.clear();
    EXPECT_EQ(run({QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=-1;Initial Catalog=x;User ID=u;"
                                  "Password=SeCrEt"),
                   false},
                  &out, &err),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("连接字符串中的端口“-1”不是1到65535之间的整数"))) << err.toStdString();
}

// The README's further role for other stations: a member of the program's
// group with rights on every table, but not their owner. The set-up it runs
// on a database that needs a change sends nothing and says whose it is.
TEST_F(SetupDatabase, ARoleThatDoesNotOwnTheTablesIsToldToRunItAsTheOwner) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file has no roles";
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
    const QString owner = u"qlt_owner_"_qs + tag, group = u"qlt_users_"_qs + tag, office = u"qlt_office_"_qs + tag;
    const QString catalog = u"qlt_owned_"_qs + tag;
    testsupport::adminExec(QStringLiteral("CREATE ROLE %1 LOGIN").arg(owner));
    testsupport::adminExec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(group));
    testsupport::adminExec(QStringLiteral("CREATE ROLE %1 LOGIN IN ROLE %2").arg(office, group));
    testsupport::adminExec(QStringLiteral("CREATE DATABASE %1 OWNER %2").arg(catalog, owner));
    const QString admin = testsupport::serverString(catalog);
    struct Cleanup {
        QString database;
        QStringList roles;
        ~Cleanup() {
            testsupport::dropDatabase(database);
            for (const QString& r : roles) testsupport::adminExec(u"DROP ROLE IF EXISTS "_qs + r);
        }
    } cleanup{admin, {office, group, owner}};
    const auto as = [&](const QString& role) {
        auto cs = db::ConnectionString::parse(admin);
        cs.set(QStringLiteral("User ID"), role);
        cs.set(QStringLiteral("Password"), QString());
        return cs.toString();
    };
    // Every column and index of the database, as the server's administrator
    // sees them.
    const auto schema = [&] {
        db::Connection c;
        c.open(admin);
        db::Query q(QStringLiteral("SELECT (SELECT string_agg(table_name || '.' || column_name, ',' ORDER BY table_name, "
                                   "column_name) FROM information_schema.columns WHERE table_schema = 'public') || '|' || "
                                   "(SELECT string_agg(indexname, ',' ORDER BY indexname) FROM pg_indexes "
                                   "WHERE schemaname = 'public')"),
                    c);
        q.exec();
        return db::scalar(q).toString();
    };
    const auto onServer = [&](const QString& sql) {
        db::Connection c;
        c.open(admin);
        db::exec(sql, c);
    };
    QString out, err;
    ASSERT_EQ(run({as(owner), false}, &out, &err), 0) << err.toStdString();
    onServer(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1").arg(group));
    onServer(QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE "
                            "ON TABLES TO %2")
                 .arg(owner, group));

    const QRegularExpression told(
        QStringLiteral("^数据库设置失败（[^）]*）：数据库用户“%1”不是数据表“[^”]+”的所有者，不能更改表结构，数据库没有改动。"
                       "请用建立这些数据表的数据库用户“%2”（数据表的所有者）运行 --setup-database。$")
            .arg(office, owner));
    const char* olderReleases[] = {"ALTER TABLE 票据 DROP COLUMN PDFURL", "DROP TABLE 票据共用设置"};
    for (const char* older : olderReleases) {
        SCOPED_TRACE(older);
        onServer(QString::fromUtf8(older));
        const QString before = schema();
        EXPECT_EQ(run({as(office), false}, &out, &err), 1);
        EXPECT_TRUE(told.match(err.trimmed()).hasMatch()) << err.toStdString();
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
        EXPECT_EQ(schema(), before);
        // The owner's run makes the change.
        ASSERT_EQ(run({as(owner), false}, &out, &err), 0) << err.toStdString();
        EXPECT_NE(schema(), before);
    }
}

// One installer's run of the set-up, started again from this test program by
// SeveralSetUpsAtOnceTakeTurns so that each has its own connection.
TEST(SetupWorker, Runs) {
    const QString cs = qEnvironmentVariable("QL_SETUP_WORKER_DB");
    if (cs.isEmpty()) GTEST_SKIP() << "started by the concurrent set-up test only";
    QString out, err;
    QTextStream os(&out), es(&err);
    const int code = app::runSetupCommand({cs, true}, os, es);
    std::printf("%s%s", qPrintable(out), qPrintable(err));
    // The one that added the demonstration succeeds; the others say why not.
    if (out.contains(QStringLiteral("已建立示范组织"))) {
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(err.isEmpty());
    } else {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(err.trimmed(), QStringLiteral("数据库中已有组织机构或合同，未加入示范组织。"));
    }
}

TEST_F(SetupDatabase, SeveralSetUpsAtOnceTakeTurns) {
    // Installers on several computers pointing at one database that has its
    // tables but no organisation yet: one of them puts the demonstration in,
    // the others find it there. Whether runs that do not take turns collide
    // depends on timing, so the server gets a few rounds.
    const int programs = 10;
    const int rounds = testsupport::usePostgres() ? 4 : 1;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        const QString cs = round == 0 ? connectionString() : testsupport::createDatabase();
        {
            db::Connection c;
            c.open(cs);
            app::createAllTables(c);
        }
        std::vector<std::unique_ptr<QProcess>> workers;
        for (int w = 0; w < programs; ++w) {
            auto p = std::make_unique<QProcess>();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QL_SETUP_WORKER_DB"), cs);
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::MergedChannels);
            p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SetupWorker.Runs")});
            workers.push_back(std::move(p));
        }
        int created = 0, refused = 0;
        for (auto& p : workers) {
            ASSERT_TRUE(p->waitForFinished(testsupport::kProcessNetMs));
            const QString out = QString::fromUtf8(p->readAll());
            EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
            if (out.contains(QStringLiteral("已建立示范组织"))) ++created;
            if (out.contains(QStringLiteral("未加入示范组织"))) ++refused;
        }
        EXPECT_EQ(created, 1);
        EXPECT_EQ(refused, programs - 1);
        db::Connection c;
        c.open(cs);
        db::Query staff(QStringLiteral("SELECT COUNT(*) FROM 员工档案"), c);
        staff.exec();
        EXPECT_EQ(db::scalar(staff).toInt(), 4);
        c.close();
        if (round > 0) testsupport::dropDatabase(cs);
    }
}

TEST(SetupCommandLine, ArgumentsAreReadOrRefused) {
    struct Case {
        QStringList args;
        bool isSetup;
        QString connection;
        bool demo;
        bool refused;
    };
    const QString cs = QStringLiteral("Provider=PostgreSQL;Data Source=db1;Initial Catalog=contracts;User ID=u;Password=p");
    const Case cases[] = {
        {{}, false, {}, false, false},
        {{QStringLiteral("1001{}张伟【】Provider=SQLite【】公司")}, false, {}, false, false},
        {{QStringLiteral("--setup-database")}, true, {}, false, false},
        {{QStringLiteral("--setup-database"), QStringLiteral("--demo")}, true, {}, true, false},
        {{QStringLiteral("--setup-database"), cs}, true, cs, false, false},
        {{QStringLiteral("--setup-database"), cs, QStringLiteral("--demo")}, true, cs, true, false},
        {{QStringLiteral("--setup-database"), QStringLiteral("--demo"), cs}, true, cs, true, false},
        {{QStringLiteral("--demo"), cs, QStringLiteral("--setup-database")}, true, cs, true, false},
        {{QStringLiteral("--demo")}, false, {}, false, false},
        {{QStringLiteral("--setup-database"), cs, QStringLiteral("second")}, true, {}, false, true},
        {{QStringLiteral("--setup-database"), QStringLiteral("--force")}, true, {}, false, true},
        {{QStringLiteral("--setup-database"), QStringLiteral("-x")}, true, {}, false, true},
        {{QStringLiteral("--setup-database"), QStringLiteral("-")}, true, {}, false, true},
        {{QStringLiteral("--setup-database"), QStringLiteral(" ")}, true, {}, false, true},
        {{QStringLiteral("--setup-database"), QString()}, true, {}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QString error;
        const auto command = app::parseSetupCommand(c.args, &error);
        EXPECT_EQ(command.has_value(), c.isSetup);
        EXPECT_EQ(!error.isEmpty(), c.refused);
        if (!command || c.refused) continue;
        EXPECT_EQ(command->connectionString, c.connection);
        EXPECT_EQ(command->demo, c.demo);
    }
}

// The usage line is printed before the program has its application object,
// and still names the program so that the line runs as written.
TEST(SetupCommandLine, TheUsageNamesTheProgramAsThePathFindsIt) {
    const QFileInfo program(QStringLiteral(QL_PROGRAM_FILE));
    ASSERT_TRUE(program.isExecutable()) << QL_PROGRAM_FILE;
    const QString usage = QStringLiteral(" --setup-database [\"连接字符串\"] [--demo]");
    QTemporaryDir home;
    struct Case {
        QString path;
        QString named;
    };
    const Case cases[] = {
        {QStringLiteral("/usr/bin:/bin"), program.canonicalFilePath()},
        {program.canonicalPath() + QStringLiteral(":/usr/bin"), program.fileName()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), c.path);
        env.insert(QStringLiteral("QL_SETTINGS_FILE"), home.filePath(QStringLiteral("settings.ini")));
        env.insert(QStringLiteral("QL_PROGRAM_FOLDER"), home.path());
        p.setProcessEnvironment(env);
        p.start(program.filePath(), {QStringLiteral("--setup-database"), QStringLiteral("--bogus")});
        ASSERT_TRUE(p.waitForFinished(testsupport::kProcessNetMs));
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()).trimmed().toStdString(),
                  (QStringLiteral("未知的参数“--bogus”。用法：") + c.named + usage).toStdString());
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

// What the command refuses, run as an installer runs it: an option it does
// not know and a blank connection string are mistakes in the command line
// (2, naming the argument); a database file it cannot make is a failure
// (1). None of them is told to run the set-up, which is what failed.
TEST(SetupCommandLine, ARefusalNeverAdvisesTheCommandJustRun) {
    const QFileInfo program(QStringLiteral(QL_PROGRAM_FILE));
    ASSERT_TRUE(program.isExecutable()) << QL_PROGRAM_FILE;
    QTemporaryDir home;
    const QString nowhere = home.filePath(QStringLiteral("没有的文件夹/contract.db"));
    struct Case {
        QString argument;
        int exitCode;
        QString told;
    };
    const Case cases[] = {
        {QStringLiteral("-x"), 2, QStringLiteral("未知的参数“-x”。用法：")},
        {QStringLiteral(" "), 2, QStringLiteral("连接字符串是空白的。用法：")},
        {QString(), 2, QStringLiteral("连接字符串是空白的。用法：")},
        {QStringLiteral("Provider=SQLite"), 1, QStringLiteral("连接字符串没有指明数据库文件（Data Source）")},
        {QStringLiteral("Data Source=") + nowhere, 1, QStringLiteral("无法建立数据库文件“%1”").arg(nowhere)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QL_SETTINGS_FILE"), home.filePath(QStringLiteral("settings.ini")));
        env.insert(QStringLiteral("QL_PROGRAM_FOLDER"), home.path());
        p.setProcessEnvironment(env);
        p.start(program.filePath(), {QStringLiteral("--setup-database"), c.argument});
        ASSERT_TRUE(p.waitForFinished(testsupport::kProcessNetMs));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        EXPECT_TRUE(err.contains(c.told)) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("新建一个空的数据库"))) << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("没有的文件夹"))));
}
