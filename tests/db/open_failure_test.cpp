// A connection that cannot be opened says in Chinese what failed: the server
// not reached, the login refused, the database missing. The driver's own
// text follows as the detail, never the password.
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "db/connection.h"
#include "support/db_fixture.h"
#include "support/pg_proxy.h"

namespace {
QString openFailure(const QString& connectionString) {
    db::Connection c;
    try {
        c.open(connectionString);
    } catch (const db::Error& e) {
        EXPECT_FALSE(c.isOpen());
        return e.description();
    }
    ADD_FAILURE() << "opened " << connectionString.toStdString();
    return {};
}
}  // namespace

TEST(OpenFailure, TheServerNotReachedTheLoginRefusedAndTheDatabaseMissingAreToldApart) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "needs the test server";
    const QString missingDb = testsupport::serverString(QStringLiteral("ql_no_such_database"));
    auto server = db::ConnectionString::parse(missingDb);
    const QString where = server.value(QStringLiteral("Data Source")) + u':' + server.value(QStringLiteral("Port"));

    auto noRole = server;
    noRole.set(QStringLiteral("Initial Catalog"), QStringLiteral("postgres"));
    noRole.set(QStringLiteral("User ID"), QStringLiteral("ql_no_such_role"));
    noRole.set(QStringLiteral("Password"), QStringLiteral("SeCrEt"));

    testsupport::PgProxy proxy(testsupport::serverString(QStringLiteral("postgres")));
    proxy.refuseLogins(true);
    auto wrongPassword = db::ConnectionString::parse(proxy.connectionString());
    wrongPassword.set(QStringLiteral("Password"), QStringLiteral("SeCrEt"));

    struct Case {
        QString connectionString;
        QString message;  // what the description starts with
        QString detail;   // a part of the driver's text
    };
    const Case cases[] = {
        {QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Port=1;Initial Catalog=x;User ID=u;Password=SeCrEt"),
         QStringLiteral("无法连接数据库服务器“127.0.0.1:1”"), QStringLiteral("refused")},
        {missingDb, QStringLiteral("数据库服务器“%1”上没有数据库“ql_no_such_database”").arg(where),
         QStringLiteral("does not exist")},
        {noRole.toString(), QStringLiteral("数据库服务器“%1”拒绝了用户“ql_no_such_role”的登录").arg(where),
         QStringLiteral("ql_no_such_role")},
        {wrongPassword.toString(),
         QStringLiteral("数据库服务器“127.0.0.1:%1”拒绝了用户“%2”的登录")
             .arg(wrongPassword.value(QStringLiteral("Port")), wrongPassword.value(QStringLiteral("User ID"))),
         QStringLiteral("password authentication failed")},
    };
    for (const Case& c : cases) {
        const QString text = openFailure(c.connectionString);
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(text.startsWith(c.message));
        const qsizetype detail = text.indexOf(QStringLiteral("\n详细信息："));
        ASSERT_GT(detail, 0);
        EXPECT_TRUE(text.mid(detail).contains(c.detail));
        EXPECT_FALSE(text.contains(QStringLiteral("SeCrEt")));
    }
}

TEST(OpenFailure, AnEmbeddedFileThatCannotBeOpenedIsNamed) {
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("没有的文件夹/contract.db"));
    const QString text = openFailure(QStringLiteral("Provider=SQLite;Data Source=") + file);
    EXPECT_TRUE(text.startsWith(QStringLiteral("无法打开数据库文件“%1”").arg(file))) << text.toStdString();
}

TEST(OpenFailure, APortThatIsNotAWholeNumberFrom1To65535IsRefusedByName) {
    // Refused before anything is sent: no server is needed, on either back
    // end's run. libpq would take what it was not given for its default port,
    // which may be another server.
    const QString server = QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Initial Catalog=x;User ID=u;Password=p;");
    const struct {
        QString connectionString;
        QString port;
    } cases[] = {
        {server + QStringLiteral("Port=3o841"), QStringLiteral("3o841")},
        {server + QStringLiteral("Port='30841 host=x'"), QStringLiteral("30841 host=x")},
        {server + QStringLiteral("Port=-1"), QStringLiteral("-1")},
        {server + QStringLiteral("Port=0"), QStringLiteral("0")},
        {server + QStringLiteral("Port=65536"), QStringLiteral("65536")},
        {server + QStringLiteral("Port=+5432"), QStringLiteral("+5432")},
        {server + QStringLiteral("Port=99999999999"), QStringLiteral("99999999999")},
        // The suite's "host,port" form.
        {QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1,3o841;Initial Catalog=x;User ID=u;Password=p"),
         QStringLiteral("3o841")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connectionString.toStdString());
        EXPECT_EQ(openFailure(c.connectionString),
                  QStringLiteral("连接字符串中的端口“%1”不是1到65535之间的整数，请核对！").arg(c.port));
    }
    // A port left out, or empty, is the server's default; one of the range
    // is taken as written.
    for (const QString& port : {QStringLiteral(""), QStringLiteral(";Port="), QStringLiteral(";Port=1"),
                                QStringLiteral(";Port=65535")}) {
        SCOPED_TRACE(port.toStdString());
        const QString text =
            openFailure(QStringLiteral("Provider=PostgreSQL;Data Source=127.0.0.1;Initial Catalog=x;User ID=u;Password=p") + port);
        EXPECT_TRUE(text.startsWith(QStringLiteral("无法连接数据库服务器“127.0.0.1"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("连接字符串中的端口")));
    }
}
