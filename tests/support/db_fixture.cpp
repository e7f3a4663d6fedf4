#include "support/db_fixture.h"

#include <stdexcept>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QUuid>

#include "db/query.h"

namespace testsupport {
namespace {
QTemporaryDir& sqliteDir() {
    static QTemporaryDir d;
    return d;
}
QAtomicInt g_seq;
}  // namespace

QString serverString(const QString& catalog) {
    QString s = qEnvironmentVariable("QL_TEST_PG");
    if (s.isEmpty()) s = QStringLiteral("Data Source=127.0.0.1;Port=55432;User ID=postgres;Password=");
    return QStringLiteral("Provider=PostgreSQL;") + s + QStringLiteral(";Initial Catalog=") + catalog;
}

// One connection to the maintenance database for the whole test process: a
// new one for each statement cost more than the statement itself. It is
// never closed, so that it outlives every test and the application object;
// the server ends it when the process exits.
db::Connection& adminConnection() {
    static db::Connection* admin = [] {
        auto* c = new db::Connection;
        c->open(serverString(QStringLiteral("postgres")));
        return c;
    }();
    return *admin;
}

namespace {
QMutex g_adminLock;

// A server restarted under a test (or its session ended) leaves the admin
// connection with a dead session that only its next statement finds out;
// that statement is made once more on the session it then opens.
template <class Work>
auto onAdmin(Work work) -> decltype(work(adminConnection())) {
    try {
        return work(adminConnection());
    } catch (const db::Error&) {
        if (!adminConnection().lost()) throw;
    }
    return work(adminConnection());
}

// A copy of a small template is quicker block by block than through the
// write-ahead log (the default since version 15, which also introduced the
// choice); the checkpoint the block copy forces costs little on the test
// server, which does not sync to disk.
QString copyStrategy() {
    static const QString strategy = [] {
        QMutexLocker lock(&g_adminLock);
        const int version = onAdmin([](db::Connection& admin) {
            db::Query q(QStringLiteral("SHOW server_version_num"), admin);
            q.exec();
            return db::scalar(q).toInt();
        });
        return version >= 150000 ? QStringLiteral(" STRATEGY FILE_COPY") : QString();
    }();
    return strategy;
}
}  // namespace

void adminExec(const QString& sql) {
    QMutexLocker lock(&g_adminLock);
    onAdmin([&](db::Connection& admin) { db::exec(sql, admin); });
}

bool usePostgres() {
    const QString backend = qEnvironmentVariable("QL_TEST_BACKEND");
    if (backend == u"postgres") return true;
    if (backend.isEmpty() || backend == u"sqlite") return false;
    // A misspelt name would otherwise run SQLite under the other back end's name.
    throw std::runtime_error("QL_TEST_BACKEND must be sqlite or postgres, not " + backend.toStdString());
}

QString createDatabase(const QString& copyOf) {
    int n = g_seq.fetchAndAddRelaxed(1);
    if (!usePostgres()) {
        QString file = QDir(sqliteDir().path()).filePath(QStringLiteral("t%1.db").arg(n));
        QFile::remove(file);
        if (!copyOf.isEmpty() && !QFile::copy(copyOf, file)) throw std::runtime_error("cannot copy the template database");
        // The connection opens only a file that is there, as the login makes it.
        if (copyOf.isEmpty() && !QFile(file).open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot make the database file");
        return QStringLiteral("Provider=SQLite;Data Source=") + file;
    }
    QString name = QStringLiteral("qlt_%1_%2_%3")
                       .arg(QCoreApplication::applicationPid())
                       .arg(n)
                       .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    adminExec(QStringLiteral("CREATE DATABASE %1").arg(name) +
              (copyOf.isEmpty() ? QString() : QStringLiteral(" TEMPLATE %1").arg(copyOf) + copyStrategy()));
    return serverString(name);
}

void dropDatabase(const QString& connectionString) {
    auto cs = db::ConnectionString::parse(connectionString);
    if (cs.backend() == db::Backend::SQLite) {
        QFile::remove(cs.value(QStringLiteral("Data Source")));
        return;
    }
    const QString name = cs.value(QStringLiteral("Initial Catalog"));
    QMutexLocker lock(&g_adminLock);
    // The server drops a database only once the sessions on it have ended,
    // and when one has not yet it looks again a tenth of a second later:
    // after nearly every test the test's own session is still ending. Waiting
    // here for it, a millisecond at a time, is much shorter. FORCE still ends
    // a session a test left open.
    onAdmin([&](db::Connection& admin) {
        db::Query open(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = ?"), admin);
        open.bind(name);
        QDeadlineTimer patience(2000);
        for (;;) {
            open.exec();
            if (db::scalar(open).toInt() == 0 || patience.hasExpired()) break;
            QThread::usleep(500);
        }
        db::exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name), admin);
    });
}

void cutStoredBytes(const QString& table, const QString& column, int keep) {
    static int n = 0;
    const QString name = QStringLiteral("cut_bytes_%1").arg(++n);
    if (usePostgres()) {
        db::Query(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger AS $$ BEGIN NEW.%2 := substring(NEW.%2 from 1 for %3); "
                                 "RETURN NEW; END $$ LANGUAGE plpgsql")
                      .arg(name, column)
                      .arg(keep))
            .exec();
        db::Query(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT ON %2 FOR EACH ROW EXECUTE FUNCTION %1()").arg(name, table))
            .exec();
    } else {
        db::Query(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN UPDATE %2 SET %3 = substr(%3, 1, %4) "
                                 "WHERE rowid = NEW.rowid; END")
                      .arg(name, table, column)
                      .arg(keep))
            .exec();
    }
}

}  // namespace testsupport

void DbTest::SetUp() { useDatabase(testsupport::createDatabase()); }

void DbTest::useDatabase(const QString& connectionString) {
    connString_ = connectionString;
    db::Connection::shared().open(connString_);
}

void DbTest::TearDown() {
    db::Connection::shared().close();
    testsupport::dropDatabase(connString_);
}
