#include "app/setup_database.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include "app/connect_database.h"
#include "app/demo_organisation.h"
#include "app/schema_all.h"
#include "db/connection.h"
#include "db/program_command.h"
#include "db/query.h"
#include "db/schema.h"

namespace app {
namespace {
const QString kCommand = QStringLiteral("--setup-database");
const QString kDemo = QStringLiteral("--demo");

// The demonstration goes only into a database that holds no organisation
// of its own: its departments, posts and contracts would mix with the real
// ones, and its well-known password would open them.
bool holdsAnOrganisation() {
    QStringList any;
    for (const char* table : {"员工档案", "职能部门new", "岗位信息new", "合同信息"})
        any << QStringLiteral("EXISTS (SELECT 1 FROM %1)").arg(QString::fromUtf8(table));
    db::Query q(QStringLiteral("SELECT CASE WHEN %1 THEN 1 ELSE 0 END").arg(any.join(QStringLiteral(" OR "))));
    q.exec();
    return db::scalar(q).toInt() > 0;
}

QString usage() { return db::programCommand(QStringLiteral("--setup-database [\"连接字符串\"] [--demo]")); }

// Where the command worked, without the user and password.
QString describe(const QString& connectionString) {
    const auto cs = db::ConnectionString::parse(connectionString);
    if (cs.backend() == db::Backend::SQLite) return QStringLiteral("SQLite ") + cs.value(QStringLiteral("Data Source"));
    QString where = cs.value(QStringLiteral("Data Source"));
    const QString port = cs.value(QStringLiteral("Port"));
    if (!port.isEmpty()) where += u':' + port;
    return QStringLiteral("PostgreSQL %1/%2").arg(where, cs.value(QStringLiteral("Initial Catalog")));
}
}  // namespace

SetupReport setupOpenDatabase(bool demo) {
    db::Connection& c = db::Connection::shared();
    SetupReport report;
    db::SchemaChanges changes;
    app::createAllTables(c, &changes);
    report.tablesCreated = changes.tables;
    report.columnsAdded = changes.columns;
    if (!demo) return report;
    // Another installer may be putting the demonstration into the same
    // database: the one that comes second waits and then finds it there.
    db::Transaction tx(c);
    db::serialiseSetUp(c);
    if (holdsAnOrganisation()) {
        report.demoRefused = true;
        return report;
    }
    createDemoOrganisation();
    tx.commit();
    report.demoCreated = true;
    return report;
}

std::optional<SetupCommand> parseSetupCommand(const QStringList& arguments, QString* error) {
    const qsizetype at = arguments.indexOf(kCommand);
    if (at < 0) return std::nullopt;
    SetupCommand command;
    bool haveString = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        if (i == at) continue;
        if (a == kDemo) {
            command.demo = true;
        } else if (!a.startsWith(u'-') && !haveString) {
            // A blank string would be read as an embedded file of no name,
            // and an empty one as "the settings' database", which was not
            // what the command line asked for.
            if (a.trimmed().isEmpty()) {
                if (error) *error = QStringLiteral("连接字符串是空白的。用法：") + usage();
                return SetupCommand{};
            }
            command.connectionString = a;
            haveString = true;
        } else {
            // A connection string never begins with "-": whatever does is
            // an option the command does not know.
            if (error) *error = QStringLiteral("未知的参数“%1”。用法：%2").arg(a, usage());
            return SetupCommand{};
        }
    }
    if (error) error->clear();
    return command;
}

int runSetupCommand(const SetupCommand& command, QTextStream& out, QTextStream& err) {
    QString connectionString = command.connectionString;
    if (connectionString.isEmpty()) {
        // The database the settings name, or none: set-up never falls back
        // to an embedded file when the settings cannot be used.
        try {
            connectionString = settingsConnectionString(readDbConfig());
        } catch (const DbSettingsError& e) {
            err << QStringLiteral("数据库设置失败：") << e.description() << Qt::endl;
            return 1;
        }
    }
    db::Connection& c = db::Connection::shared();
    SetupReport report;
    try {
        const auto cs = db::ConnectionString::parse(connectionString);
        // The embedded file is made here: what keeps it from being made is
        // told as such, since opening a missing file would advise running
        // this very command.
        if (cs.backend() == db::Backend::SQLite) {
            const QString file = cs.value(QStringLiteral("Data Source"));
            if (file.trimmed().isEmpty())
                throw db::Error(0, QStringLiteral("连接字符串没有指明数据库文件（Data Source）。"));
            const QString why = createOwnerOnly(file);
            if (!QFileInfo(file).isFile())
                throw db::Error(0, QStringLiteral("无法建立数据库文件“%1”：%2")
                                       .arg(file, why.isEmpty() ? QStringLiteral("这个位置上已有的不是文件") : why));
        }
        c.open(connectionString);
        report = setupOpenDatabase(command.demo);
    } catch (const std::exception& e) {
        err << QStringLiteral("数据库设置失败（%1）：%2").arg(describe(connectionString), QString::fromUtf8(e.what()))
            << Qt::endl;
        c.close();
        return 1;
    }
    c.close();

    out << QStringLiteral("数据库：") << describe(connectionString) << Qt::endl;
    if (report.tablesCreated.isEmpty() && report.columnsAdded.isEmpty())
        out << QStringLiteral("表结构已是最新，没有改动。") << Qt::endl;
    // A new database gets every table; naming them all says nothing.
    if (report.tablesCreated.size() > 10)
        out << QStringLiteral("新建表 %1 个。").arg(report.tablesCreated.size()) << Qt::endl;
    else if (!report.tablesCreated.isEmpty())
        out << QStringLiteral("新建表 %1 个：").arg(report.tablesCreated.size()) << report.tablesCreated.join(u"、")
            << Qt::endl;
    if (!report.columnsAdded.isEmpty())
        out << QStringLiteral("补充列 %1 个：").arg(report.columnsAdded.size()) << report.columnsAdded.join(u"、")
            << Qt::endl;
    // The role that ran the set-up owns the marks; stations logging in as
    // another must be granted them, or a lost answer to a save stays unsure.
    if (report.tablesCreated.contains(db::commitMarkTable()))
        out << QStringLiteral("工作站若以其他数据库用户登录，请授予该用户数据表“%1”的 SELECT、INSERT、UPDATE、DELETE "
                              "权限；没有这些权限也能保存，但提交的回答丢失时只能提示“可能已经保存”。")
                   .arg(db::commitMarkTable())
            << Qt::endl;
    if (report.demoCreated) {
        out << QStringLiteral("已建立示范组织“%1”：工号 1001 至 1004，密码均为 123456。").arg(demoOrganisationName())
            << Qt::endl;
        // The organisation's name stays the installer's to set in the
        // system-wide settings: the embedded demonstration falls back to the
        // demo's name at login, and a root-run set-up must not leave it in
        // every user's installation.
    }
    // Asked for the demonstration and not given it, the command has not done
    // what it was run for: whoever goes on to log in as 1001 must know.
    if (report.demoRefused) {
        err << QStringLiteral("数据库中已有组织机构或合同，未加入示范组织。") << Qt::endl;
        return 1;
    }
    return 0;
}

std::optional<int> setupCommandMain(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QString error;
    const auto command = parseSetupCommand(arguments, &error);
    if (!command) return std::nullopt;
    // The database drivers and the program folder need an application
    // object; a window system does not come into it.
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return 2;
    }
    return runSetupCommand(*command, out, err);
}

}  // namespace app
