// Every table of the system comes from a template prepared once and copied
// for each test: creating the 71 tables anew for each of hundreds of test
// processes was most of what the suite waited for. A template's name carries
// a hash of the statements that make it, so a changed table definition gets a
// template of its own and an old one is never used.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>
#include <cstdio>

#include "app/schema_all.h"
#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"

namespace testsupport {
namespace {

QString schemaHash(const db::Connection& c) {
    QCryptographicHash h(QCryptographicHash::Sha1);
    for (const db::Table& t : app::allTables())
        for (const QString& s : db::createStatements(c, t)) h.addData((s + u'\n').toUtf8());
    return QString::fromLatin1(h.result().toHex().left(16));
}

// On PostgreSQL: a template database on the test server. Test processes that
// start together take turns under an advisory lock; the first makes it, the
// others find it ready. It takes no connections once made, since a database
// is only copied while nobody is connected to it.
QString postgresTemplate() {
    db::Connection& admin = adminConnection();
    const QString name = QStringLiteral("qlt_template_") + schemaHash(admin);
    const auto ready = [&] {
        db::Query q(QStringLiteral("SELECT datistemplate FROM pg_database WHERE datname = ?"), admin);
        q.bind(name).exec();
        return db::scalar(q).toBool();
    };
    if (ready()) return name;
    // The admin connection lives as long as the process, so the lock is let go
    // by hand once the template is made or found.
    db::exec(QStringLiteral("SELECT pg_advisory_lock(hashtext('ql test template'))"), admin);
    struct Unlock {
        db::Connection& c;
        ~Unlock() {
            // A failure here must not end the process while an exception is
            // already on its way; the lock then goes with the connection.
            try {
                db::exec(QStringLiteral("SELECT pg_advisory_unlock(hashtext('ql test template'))"), c);
            } catch (...) {
            }
        }
    } unlock{admin};
    if (ready()) return name;
    // One a process left half made when it died.
    db::exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), admin);
    db::exec(QStringLiteral("CREATE DATABASE %1").arg(name), admin);
    {
        db::Connection made;
        made.open(serverString(name));
        app::createAllTables(made);
    }
    db::exec(QStringLiteral("ALTER DATABASE %1 WITH IS_TEMPLATE true ALLOW_CONNECTIONS false").arg(name), admin);
    return name;
}

// On SQLite: a database file beside the temporary files, made under a name of
// its own and renamed into place whole, so that a process never copies a
// half-written one; two processes making it at once make the same file.
QString sqliteTemplate() {
    const QString dir = QDir::temp().filePath(QStringLiteral("ql-test-templates"));
    QDir().mkpath(dir);
    const QString probe = QDir(dir).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".db"));
    QString file;
    {
        db::Connection made;
        QFile(probe).open(QIODevice::WriteOnly);
        made.open(QStringLiteral("Provider=SQLite;Data Source=") + probe);
        file = QDir(dir).filePath(schemaHash(made) + QStringLiteral(".db"));
        if (!QFile::exists(file)) app::createAllTables(made);
    }
    if (QFile::exists(file) || std::rename(QFile::encodeName(probe).constData(), QFile::encodeName(file).constData()) != 0)
        QFile::remove(probe);
    return file;
}

}  // namespace

QString createDatabaseWithAllTables() {
    static const QString made = usePostgres() ? postgresTemplate() : sqliteTemplate();
    return createDatabase(made);
}

}  // namespace testsupport

void SchemaDbTest::SetUp() { useDatabase(testsupport::createDatabaseWithAllTables()); }
