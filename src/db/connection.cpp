#include "db/connection.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <optional>
#include <utility>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <libpq-fe.h>

#include "db/connect_failure.h"
#include "db/query.h"
#include "db/pq_driver.h"
#include "db/program_command.h"
#include "db/sqlite_driver.h"
#include "db/sqlite_sum.h"
#include "db/wait.h"
#include "values/values.h"

namespace db {
namespace {
QAtomicInt g_counter;
SessionBounds g_bounds;
std::function<SessionBounds()> g_boundsSource;
int g_cutAt = 0;
int g_sent = 0;
faults::Cut g_cutHow = faults::Cut::BeforeStatement;
QList<int> g_commits;
// What the seam does to the COMMIT it has let out (see faults::Cut).
std::optional<faults::Cut> g_commitFate;
// Whether the question about a lost COMMIT is to fail, and whether it is
// being asked.
bool g_questionFails = false;
bool g_settling = false;
QStringList g_heldSessions;
std::function<void(int)> g_onStatement;

PGconn* pgConnection(const QSqlDatabase& d) {
    const QVariant h = d.driver() ? d.driver()->handle() : QVariant();
    // Qt names the handle's type by the struct behind libpq's typedef.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

QString missingFileMessage(const QString& file) {
    return QStringLiteral("无法打开数据库文件“%1”：文件不存在，可能已被移走或删除。").arg(file);
}

// The ways back from a missing file, for whoever is about to open it.
QString missingFileRecovery() {
    return QStringLiteral("请把文件放回原处，或运行 %1 新建一个空的数据库。")
        .arg(programCommand(QStringLiteral("--setup-database")));
}

// How long a peer may leave what was sent unacknowledged, or keepalive
// probes unanswered, before the connection counts as gone.
long long silentPeerMs(const SessionBounds& b) {
    return (b.keepaliveIdle + 1LL * b.keepaliveInterval * b.keepaliveCount) * 1000;
}

// What a PostgreSQL session needs set, in its start-up packet (libpq's
// "options") rather than as statements that would each cost a round trip:
// ISO dates, no notices from idempotent schema creation, and bounds on every
// wait for another station. A lock wait runs out, and the server frees the
// locks of a station that vanished mid-save (idle in its transaction) and
// gives up on one whose network went silent, rather than after the
// system's two hours.
QString sessionSettings() {
    const SessionBounds b = sessionBounds();
    return QStringLiteral("options=-c DateStyle=ISO -c client_min_messages=warning -c lock_timeout=%1 "
                          "-c idle_in_transaction_session_timeout=%2 -c tcp_keepalives_idle=%3 "
                          "-c tcp_keepalives_interval=%4 -c tcp_keepalives_count=%5 -c tcp_user_timeout=%6")
        .arg(b.lockWait * 1000)
        .arg(b.idleInTransaction * 1000)
        .arg(b.keepaliveIdle)
        .arg(b.keepaliveInterval)
        .arg(b.keepaliveCount)
        .arg(silentPeerMs(b));
}

// The server and port a connection string names: "Data Source" and "Port",
// or the suite's "host,port". No port (or an empty one) is the server's
// default; any other must be a whole number from 1 to 65535, since libpq
// would take what it cannot read for its default port: another server.
struct ServerAddress {
    QString host;
    int port = -1;
};
ServerAddress serverAddress(const ConnectionString& cs) {
    QString host = cs.value(QStringLiteral("Data Source"));
    QString port = cs.value(QStringLiteral("Port"));
    if (const qsizetype comma = host.indexOf(u','); comma > 0) {
        if (port.isEmpty()) port = host.mid(comma + 1);
        host = host.left(comma);
    }
    if (port.isEmpty()) return {host};
    // Digits only ("05432" too, as libpq reads it); no sign, blank or point.
    const bool digits = std::all_of(port.begin(), port.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const int n = digits ? port.toInt(&ok) : 0;
    if (!ok || n < 1 || n > 65535)
        throw Error(0, values::notAWholeNumberMessage(QStringLiteral("连接字符串中的端口"), port, 1, 65535));
    return {host, n};
}

// A handler the wait let run (the window repaints, a resize handler) is in
// the middle of a statement whose session waits for its answer, under the
// action's transaction: it may not put a statement into that session, begin
// a transaction on it (an inner one that then failed would mark the action's
// transaction for rollback), nor close or open it under the statement. It is
// refused before anything of the connection changes.
void refuseInsideWait() {
    if (Wait::observing()) throw Error::refusedInWait();
}

}  // namespace

SessionBounds SessionBounds::bounded() const {
    auto within = [](int v, int fallback, int most) { return v > 0 ? std::min(v, most) : fallback; };
    const SessionBounds d;
    SessionBounds b{within(lockWait, d.lockWait, kMaxWait),
                    within(idleInTransaction, d.idleInTransaction, kMaxWait),
                    within(keepaliveIdle, d.keepaliveIdle, kMaxKeepaliveSeconds),
                    within(keepaliveInterval, d.keepaliveInterval, kMaxKeepaliveSeconds),
                    within(keepaliveCount, d.keepaliveCount, kMaxKeepaliveCount),
                    within(answerMargin, d.answerMargin, kMaxWait)};
    // Idle and interval at their most still leave room for a count of 64.
    b.keepaliveCount = std::min(b.keepaliveCount, (kMaxSilentPeerSeconds - b.keepaliveIdle) / b.keepaliveInterval);
    return b;
}

void setSessionBounds(const SessionBounds& bounds) { g_bounds = bounds.bounded(); }
SessionBounds sessionBounds() { return g_bounds; }
void setSessionBoundsSource(std::function<SessionBounds()> source) { g_boundsSource = std::move(source); }

Error driverError(const QSqlError& e, const QString& what) {
    const QString state = e.nativeErrorCode();
    // What the program's own drivers refused themselves.
    if (state == refusedInWaitCode()) return Error::refusedInWait();
    if (state == nulCharacterCode()) return Error::notSaved(0, nulCharacterMessage(), readNulCharacterMessage());
    bool ok = false;
    int n = state.toInt(&ok);
    QString text = e.databaseText().isEmpty() ? e.driverText() : e.databaseText();
    if (text.isEmpty()) text = what;
    // The driver's English text about a clash would mean nothing to the user;
    // the code stays so that allocators still recognise it.
    if (n == 23505 || n == 2067 || (n == 19 && text.contains(QLatin1String("UNIQUE"))))
        return Error(n == 19 ? 2067 : n, uniqueClashMessage());
    // PostgreSQL broke a deadlock or a clash of serialisable transactions by
    // rolling this one back.
    if (state == QLatin1String("40P01") || state == QLatin1String("40001"))
        return Error::notSaved(0, QStringLiteral("本次操作与其他用户的操作互相等待，已被数据库取消，没有保存，请重新操作。"));
    // A lock wait that ran out: PostgreSQL's lock_timeout, or SQLite's
    // "database is locked" once another program held the shared file for
    // longer than the busy timeout.
    if (state == QLatin1String("55P03") || ((n == 5 || n == 6) && text.contains(QLatin1String("locked"))))
        return Error::lockTimedOut(n);
    // The server cancelled the statement: its statement_timeout ran out, or
    // an administrator cancelled it (pg_cancel_backend). The session stays.
    if (state == QLatin1String("57014")) return Error::cancelled();
    // The session's role lacks a right on a table (granted another role's
    // tables, or ones their owner kept): the table the server names.
    if (state == QLatin1String("42501")) {
        static const QRegularExpression named(
            QStringLiteral("(?:permission denied for|must be owner of) (?:table|relation|view|materialized view) ([^\\n]+)"));
        const QRegularExpressionMatch m = named.match(text);
        if (m.hasMatch()) {
            const QString table = m.captured(1).trimmed();
            return Error::notSaved(
                0, QStringLiteral("数据库用户没有数据表“%1”的操作权限，刚才的操作没有保存。请数据库管理员授予权限。").arg(table),
                notReadLead() + QStringLiteral("，数据库用户没有数据表“%1”的操作权限。请数据库管理员授予权限。").arg(table));
        }
        return Error::notSaved(0, QStringLiteral("数据库用户没有刚才的操作所需的权限，刚才的操作没有保存。请数据库管理员授予权限。"),
                               notReadLead() + QStringLiteral("，数据库用户没有刚才的操作所需的权限。请数据库管理员授予权限。"));
    }
    return Error(ok ? n : 0, text);
}

QString postgresConnectOptions(const ConnectionString& cs) {
    static const QStringList kModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                    QStringLiteral("require"), QStringLiteral("verify-ca"),
                                    QStringLiteral("verify-full")};
    QString mode = cs.value(QStringLiteral("SSL Mode")).trimmed().toLower();
    if (mode.isEmpty()) mode = QStringLiteral("prefer");
    if (!kModes.contains(mode))
        throw Error(0, QStringLiteral("连接字符串中的 SSL Mode 无效：%1").arg(cs.value(QStringLiteral("SSL Mode"))));
    // The program learns within the keepalive bound that the server (or the
    // network to it) has gone silent, also while a statement is unanswered.
    const SessionBounds b = sessionBounds();
    return QStringLiteral("connect_timeout=30;sslmode=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                          "keepalives_count=%4;tcp_user_timeout=%5")
        .arg(mode)
        .arg(b.keepaliveIdle)
        .arg(b.keepaliveInterval)
        .arg(b.keepaliveCount)
        .arg(silentPeerMs(b));
}

// Values follow the OLE DB rules: a value may be enclosed in single or
// double quotes (the quote doubled inside), which lets it hold ";", "=" and
// blanks at its ends; an unquoted value runs to the next ";" and is trimmed.
ConnectionString ConnectionString::parse(const QString& text) {
    ConnectionString cs;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        qsizetype eq = text.indexOf(u'=', i);
        qsizetype semi = text.indexOf(u';', i);
        if (eq < 0 || (semi >= 0 && semi < eq)) {
            // A part without "=" carries nothing.
            if (semi < 0) break;
            i = semi + 1;
            continue;
        }
        QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text[i].isSpace()) ++i;
        QString value;
        if (i < n && (text[i] == u'\'' || text[i] == u'"')) {
            const QChar q = text[i++];
            while (i < n) {
                if (text[i] == q) {
                    if (i + 1 < n && text[i + 1] == q) {
                        value += q;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text[i++];
            }
            qsizetype end = text.indexOf(u';', i);
            i = end < 0 ? n : end + 1;
        } else {
            qsizetype end = text.indexOf(u';', i);
            if (end < 0) end = n;
            value = text.mid(i, end - i).trimmed();
            i = end + 1;
        }
        if (!key.isEmpty()) cs.items.append({key, value});
    }
    return cs;
}

QString ConnectionString::toString() const {
    QStringList parts;
    for (const auto& [k, v] : items) {
        const bool plain = !v.contains(u';') && !v.startsWith(u'\'') && !v.startsWith(u'"') && v.trimmed() == v;
        if (plain) {
            parts << k + u'=' + v;
        } else {
            QString quoted = v;
            quoted.replace(QStringLiteral("'"), QStringLiteral("''"));
            parts << k + QStringLiteral("='") + quoted + u'\'';
        }
    }
    return parts.join(u';');
}

QString ConnectionString::value(const QString& key) const {
    for (const auto& [k, v] : items)
        if (k.compare(key, Qt::CaseInsensitive) == 0) return v;
    return {};
}

void ConnectionString::set(const QString& key, const QString& value) {
    for (auto& [k, v] : items)
        if (k.compare(key, Qt::CaseInsensitive) == 0) { v = value; return; }
    items.append({key, value});
}

Backend ConnectionString::backend() const {
    QString p = value(QStringLiteral("Provider"));
    if (p.startsWith(QLatin1String("SQLite"), Qt::CaseInsensitive)) return Backend::SQLite;
    if (p.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) || p.startsWith(QLatin1String("PG"), Qt::CaseInsensitive))
        return Backend::PostgreSQL;
    // The suite's own strings name a server provider; no server means the
    // embedded file.
    QString src = value(QStringLiteral("Data Source"));
    if (src.isEmpty() || src.endsWith(QLatin1String(".db"), Qt::CaseInsensitive) ||
        src.endsWith(QLatin1String(".sqlite"), Qt::CaseInsensitive))
        return Backend::SQLite;
    return Backend::PostgreSQL;
}

Connection& Connection::shared() {
    // Never destroyed: Qt's registry of connections may already be gone when
    // static objects are torn down. main() closes it before the application
    // object ends.
    static Connection* c = new Connection;
    return *c;
}

Connection::Connection() : name_(QStringLiteral("ql_conn_%1").arg(g_counter.fetchAndAddRelaxed(1))) {}

Connection::~Connection() {
    // Not refused inside a wait: a connection that ends then (one a handler
    // made for itself) is not the one waiting, whose owner is further down
    // the stack.
    closeSession();
}

QSqlDatabase Connection::database() const { return QSqlDatabase::database(name_, false); }

bool Connection::isOpen() const {
    return QSqlDatabase::contains(name_) && database().isOpen();
}

void Connection::open(const QString& connectionString) {
    refuseInsideWait();
    if (inTransaction()) throw Error(0, QStringLiteral("事务进行中，不能重新连接数据库"));
    closeSession();
    if (g_boundsSource) setSessionBounds(g_boundsSource());
    ConnectionString cs = ConnectionString::parse(connectionString);
    const QString pgOptions = cs.backend() == Backend::PostgreSQL ? postgresConnectOptions(cs) : QString();
    const ServerAddress server = cs.backend() == Backend::PostgreSQL ? serverAddress(cs) : ServerAddress();
    dialect_ = Dialect(cs.backend());
    connString_ = connectionString;
    embeddedFile_ = dialect_.isSQLite() ? cs.value(QStringLiteral("Data Source")) : QString();
    {
        QSqlDatabase d;
        if (dialect_.isSQLite()) {
            // The driver would make an empty database of a missing file.
            // The first login (or the set-up) makes the embedded file before
            // it opens it; a file gone since (moved away, its folder no
            // longer mounted) is reported, never made anew empty in its place.
            const QString file = cs.value(QStringLiteral("Data Source"));
            if (!QFileInfo(file).isFile()) {
                lost_ = true;
                throw Error(0, missingFileMessage(file) + missingFileRecovery());
            }
            d = QSqlDatabase::addDatabase(new SqliteDriver, name_);
            d.setDatabaseName(cs.value(QStringLiteral("Data Source")));
            d.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(sessionBounds().lockWait * 1000));
        } else {
            d = QSqlDatabase::addDatabase(new PqDriver, name_);
            d.setHostName(server.host);
            d.setPort(server.port);
            d.setDatabaseName(cs.value(QStringLiteral("Initial Catalog")));
            d.setUserName(cs.value(QStringLiteral("User ID")));
            d.setPassword(cs.value(QStringLiteral("Password")));
            d.setConnectOptions(pgOptions + u';' + sessionSettings());
        }
        if (!d.open()) {
            // The next statement tries this string again.
            lost_ = true;
            Error e = connectFailure(d);
            d = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw e;
        }
        if (dialect_.isSQLite()) {
            QSqlQuery q(d);
            const QVariant h = d.driver()->handle();
            sqlite3* handle = h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(h.constData()) : nullptr;
            if (!installExactSum(handle)) {
                q = QSqlQuery();
                d.close();
                d = QSqlDatabase();
                QSqlDatabase::removeDatabase(name_);
                throw Error(0, QStringLiteral("无法在数据库连接上注册精确求和函数"));
            }
            // The write lock's wait is told, so the window can show it waits.
            installBusyWait(handle, sessionBounds().lockWait * 1000);
            q.exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
            // Several programs may share one file, also from a network folder:
            // the file stays in its rollback-journal mode, since a write-ahead
            // log works only among programs on one computer and would corrupt
            // a file shared across computers. Writers take turns through
            // BEGIN IMMEDIATE and the busy timeout instead.
        }
    }
    lost_ = false;
    ++generation_;
    learnSession();
}

void Connection::learnSession() {
    // The start is asked with the session's first BEGIN, in its message: it
    // is needed only to settle a COMMIT, which follows a BEGIN.
    backendStart_.clear();
    marksHere_ = false;
    marksSwept_ = false;
    lastMark_.clear();
    PGconn* pg = dialect_.isSQLite() ? nullptr : pgConnection(database());
    backendPid_ = pg ? PQbackendPID(pg) : 0;
}

bool Connection::serverGone() const {
    if (dialect_.isSQLite() || !QSqlDatabase::contains(name_)) return false;
    const QSqlDatabase d = database();
    // The driver closes itself when it sees the session end.
    if (!d.isOpen()) return true;
    if (!d.driver()->handle().isValid()) return false;
    PGconn* pg = pgConnection(d);
    return !pg || PQstatus(pg) == CONNECTION_BAD;
}

bool Connection::embeddedFileMissing() const {
    return !embeddedFile_.isEmpty() && !QFileInfo(embeddedFile_).isFile();
}

Error Connection::embeddedFileGone() const {
    return Error::notSaved(0, missingFileMessage(embeddedFile_) + QStringLiteral("刚才的操作没有保存。"),
                           notReadLead() + u'，' + missingFileMessage(embeddedFile_));
}

Error Connection::failure(const QSqlError& e, const QString& what, bool commits) {
    // SQLite goes on reading a file moved or removed under it, and refuses
    // to write it ("attempt to write a readonly database"); the next action
    // opens the path again, which names the missing file.
    if (embeddedFileMissing()) {
        lost_ = true;
        return embeddedFileGone();
    }
    if (serverGone()) {
        // The next action reconnects first. The write is never repeated on
        // the user's behalf.
        lost_ = true;
        if (commits) return Error::commitCutOff();
        // Nothing of the transaction was kept: the server rolls back what a
        // lost session had open.
        return Error::connectionLost();
    }
    return driverError(e, what);
}

namespace faults {
void cutAtStatement(int n, Cut how) {
    g_cutAt = n;
    g_cutHow = how;
    g_sent = 0;
    g_commits.clear();
    g_commitFate.reset();
    g_questionFails = false;
}
void releaseHeldSessions() {
    for (const QString& name : std::exchange(g_heldSessions, {})) {
        {
            QSqlDatabase d = QSqlDatabase::database(name, false);
            if (d.isOpen()) d.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}
int statementsSent() { return g_sent; }
QList<int> commitsSent() { return g_commits; }
void onStatement(std::function<void(int)> hook) { g_onStatement = std::move(hook); }
}  // namespace faults

void Connection::countStatement(bool isCommit) {
    if (this != &shared()) return;
    ++g_sent;
    if (isCommit) g_commits << g_sent;
    if (g_onStatement) g_onStatement(g_sent);
    if (g_settling && g_questionFails) {
        if (QSqlDatabase::contains(name_)) {
            QSqlDatabase d = database();
            if (d.isOpen()) d.close();
        }
        lost_ = true;
        throw Error::connectionLost();
    }
    if (g_sent != g_cutAt || g_cutAt == 0) return;
    if (g_cutHow != faults::Cut::BeforeStatement) {
        // Only a COMMIT has an answer worth losing: any other statement of a
        // transaction that loses its session is rolled back with it.
        if (isCommit) {
            g_commitFate = g_cutHow;
            g_questionFails = g_cutHow == faults::Cut::AnswerLostUnasked;
            return;
        }
    }
    if (QSqlDatabase::contains(name_)) {
        QSqlDatabase d = database();
        if (d.isOpen()) d.close();
    }
    lost_ = true;
    throw Error::connectionLost();
}

void Connection::requireSession(bool reading) {
    refuseInsideWait();
    // A session the server ended, or one a failed (re)open left behind, is
    // opened again; a connection the program closed on purpose stays closed.
    const bool gone = lost_ || (QSqlDatabase::contains(name_) && !database().isOpen());
    if (!gone) {
        if (!isOpen()) throw Error::notConnected(reading);
        return;
    }
    if (txDepth_ > 0) {
        // The transaction went with the session; a new one cannot carry on
        // from where it was.
        lost_ = true;
        throw Error::connectionLost();
    }
    reconnect(reading);
}

void Connection::reopen() { reconnect(false); }

void Connection::reconnect(bool reading) {
    // Before the reopen's own failure handling, which would mark the
    // waiting session lost.
    refuseInsideWait();
    if (inTransaction()) throw Error(0, QStringLiteral("事务进行中，不能重新连接数据库"));
    if (connString_.isEmpty()) throw Error::notConnected(reading);
    try {
        open(QString(connString_));
    } catch (const Error& e) {
        lost_ = true;
        const Error failed = Error::reconnectFailed(e.number(), e.description());
        throw reading ? failed.asRead() : failed;
    }
}

void Connection::close() {
    refuseInsideWait();
    closeSession();
}

void Connection::closeSession() {
    if (!QSqlDatabase::contains(name_)) return;
    {
        QSqlDatabase d = QSqlDatabase::database(name_, false);
        if (d.isOpen()) {
            if (txDepth_ > 0) d.rollback();
            d.close();
        }
    }
    QSqlDatabase::removeDatabase(name_);
    txDepth_ = 0;
    beginPending_ = false;
    rollbackOnly_ = false;
    xid_.clear();
}

void Connection::begin() {
    // At any depth: an inner transaction never reaches the session, but
    // would count in the action's.
    refuseInsideWait();
    if (txDepth_ == 0) {
        requireSession();
        // A write would fail on a file moved away; say so before any work.
        if (embeddedFileMissing()) {
            lost_ = true;
            throw embeddedFileGone();
        }
        countStatement();
        if (dialect_.isSQLite()) {
            // A deferred BEGIN that reads first and then writes fails at once
            // when another program is writing; taking the write lock at the
            // start makes it wait its turn within the busy timeout instead.
            QSqlQuery q(database());
            bool begun = false;
            {
                const Wait wait;
                begun = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            }
            if (!begun) throw failure(q.lastError(), QStringLiteral("无法开始事务"));
        } else {
            // Sent with the transaction's first statement (flushBegin, or a
            // read group that takes it along).
            xid_.clear();
            beginPending_ = true;
        }
        rollbackOnly_ = false;
        wrote_ = false;
    }
    ++txDepth_;
}

void Connection::flushBegin() {
    // The BEGIN goes to the session itself, below the driver.
    if (beginPending_) refuseInsideWait();
    if (std::exchange(beginPending_, false)) beginOnServer();
}

QByteArray Connection::beginQuestion() const {
    // The transaction's id comes with its BEGIN, in the same round trip: it
    // is what the server is asked about should the answer to COMMIT be lost.
    // So does whether this session may keep commit marks: a database set up
    // by an older release may lack the table until its set-up runs again,
    // and a role granted the other tables may lack the rights on it (old
    // marks are cleared under FOR UPDATE, hence UPDATE). Asked at each
    // BEGIN, so that a set-up or a grant meanwhile counts from the next.
    const QByteArray marks =
        QByteArray("(SELECT COALESCE(has_table_privilege(m, 'SELECT') AND has_table_privilege(m, 'INSERT') AND "
                   "has_table_privilege(m, 'UPDATE') AND has_table_privilege(m, 'DELETE'), false) FROM to_regclass('") +
        commitMarkTable().toUtf8() + "') AS m)";
    if (!backendStart_.isEmpty()) return "SELECT CAST(pg_current_xact_id() AS text), " + marks;
    return "SELECT CAST(pg_current_xact_id() AS text), (SELECT CAST(backend_start AS text) FROM pg_stat_activity "
           "WHERE pid = pg_backend_pid()), " +
           marks;
}

bool Connection::takeBeginAnswer(const pg_result* r) {
    if (!r || PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1) return false;
    xid_ = QString::fromLatin1(PQgetvalue(r, 0, 0));
    const int fields = PQnfields(r);
    if (fields >= 3 && backendStart_.isEmpty()) backendStart_ = QString::fromLatin1(PQgetvalue(r, 0, 1));
    if (fields >= 2) marksHere_ = PQgetvalue(r, 0, fields - 1)[0] == 't';
    return true;
}

void Connection::beginOnServer() {
    xid_.clear();
    PGconn* pg = pgConnection(database());
    if (!pg) throw failure(QSqlError(), QStringLiteral("无法开始事务"));
    PGresult* r = execBounded(pg, ("BEGIN; " + beginQuestion()).constData());
    const bool ok = takeBeginAnswer(r);
    const QString state = r ? QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QString();
    const QString text = r ? QString::fromUtf8(PQresultErrorMessage(r)) : QString::fromUtf8(PQerrorMessage(pg));
    PQclear(r);
    if (ok) return;
    const Error e = failure(QSqlError(QStringLiteral("无法开始事务"), text, QSqlError::TransactionError, state),
                            QStringLiteral("无法开始事务"));
    // A BEGIN that went through before the SELECT failed leaves a transaction open.
    if (!lost_) PQclear(execBounded(pg, "ROLLBACK"));
    throw e;
}

bool Connection::commitOnServer(const QString& mark, QSqlError* error, Batch* before, int* failedAt) {
    QSqlDatabase d = database();
    if (mark.isEmpty() && !before) {
        if (d.commit()) return true;
        *error = d.lastError();
        return false;
    }
    auto* pq = dynamic_cast<PqDriver*>(d.driver());
    QList<PqDriver::Statement> statements;
    if (before)
        for (const Query& q : before->queries_) statements.push_back({q.sql_, q.binds_});
    const qsizetype ahead = statements.size();
    // The mark goes in the COMMIT's own message: only this transaction can
    // have written it, so a server asked after a lost answer tells this
    // transaction apart from another that was given the same id after a
    // crash. Each session keeps only its latest mark; marks of sessions
    // that ended are cleared once they are a week old, long after any
    // question about them, skipping any another session is clearing.
    const QString table = commitMarkTable();
    if (!mark.isEmpty() && !marksSwept_)
        statements.push_back(
            {QStringLiteral("DELETE FROM %1 WHERE 标记 = ANY(ARRAY(SELECT 标记 FROM %1 WHERE 标记时间 < "
                            "CAST(EXTRACT(EPOCH FROM clock_timestamp()) AS BIGINT) - 604800 FOR UPDATE SKIP LOCKED))")
                 .arg(table),
             {}});
    if (!mark.isEmpty() && !lastMark_.isEmpty())
        statements.push_back({QStringLiteral("DELETE FROM %1 WHERE 标记 = ?").arg(table), {lastMark_}});
    if (!mark.isEmpty())
        statements.push_back({QStringLiteral("INSERT INTO %1 (标记, 标记时间) VALUES (?, CAST(EXTRACT(EPOCH FROM "
                                             "clock_timestamp()) AS BIGINT))")
                                  .arg(table),
                              {mark}});
    statements.push_back({QStringLiteral("COMMIT"), {}});
    QList<int> rows;
    QVariantList returned;
    int failed = -1;
    const bool ok = pq->runPipeline(statements, [](int) {}, &rows, &returned, &failed, error);
    if (failedAt) *failedAt = failed;
    if (!ok) return false;
    if (!mark.isEmpty()) {
        marksSwept_ = true;
        lastMark_ = mark;
    }
    if (before) {
        before->rows_ = rows.mid(0, ahead);
        before->returned_ = returned.mid(0, ahead);
    }
    return true;
}

void Connection::commit() { commitWith(nullptr); }

void Connection::commitWith(Batch* last) {
    // At any depth, as begin(): the outermost would commit the waiting
    // action's half-done work, an inner one would count in it.
    refuseInsideWait();
    if (txDepth_ == 0) return;
    // What goes with the COMMIT is sent in the transaction.
    if (last && txDepth_ == 1)
        for (const Query& q : last->queries_) noteSent(q.sql_);
    if (--txDepth_ > 0) return;
    QSqlDatabase d = database();
    if (rollbackOnly_) {
        if (!std::exchange(beginPending_, false)) d.rollback();
        xid_.clear();
        rollbackOnly_ = false;
        throw Error(0, QStringLiteral("事务已回滚"));
    }
    // Its id is what a lost answer is settled by.
    flushBegin();
    const QString xid = std::exchange(xid_, QString());
    // A transaction that only read has nothing to tell apart after a lost
    // answer, and a mark would make it write (and fail where the server
    // keeps the role read-only). A role that may not write marks saves
    // unmarked, as where the table is missing.
    const bool wrote = std::exchange(wrote_, false);
    const QString mark = wrote && marksHere_ ? QUuid::createUuid().toString(QUuid::Id128) : QString();
    // A session that ended before the COMMIT was sent kept nothing.
    if (!isOpen() || serverGone()) {
        lost_ = true;
        throw Error::connectionLost();
    }
    // The session it was: asking after a lost COMMIT opens another. The
    // COMMIT, and the settling of a lost answer after it, end within the
    // answer bound as a whole; the wait for the answer itself leaves part of
    // it for the question, so that a link that froze with the COMMIT on it
    // is told within the bound, and one that only lost the old session
    // still has time to be asked.
    const QDeadlineTimer whole(sessionBounds().answerWaitMs());
    const LostCommit lost{xid, mark, backendPid_, backendStart_, whole, wrote};
    // The statements that go with the COMMIT count as if each went alone:
    // one cut before it ends the session with nothing of them sent.
    if (last)
        for (qsizetype i = 0; i < last->size(); ++i) countStatement();
    countStatement(true);
    const std::optional<faults::Cut> fate = std::exchange(g_commitFate, std::nullopt);
    if (fate == faults::Cut::CommitNotTaken || fate == faults::Cut::CommitHeld) {
        if (fate == faults::Cut::CommitHeld && !dialect_.isSQLite()) {
            // Left open under its own name, as a session nobody answers.
            g_heldSessions << name_;
            name_ = QStringLiteral("ql_conn_%1").arg(g_counter.fetchAndAddRelaxed(1));
        } else {
            d.close();
        }
        lost_ = true;
        // A file of this computer never loses a COMMIT on its way.
        if (dialect_.isSQLite()) throw Error::connectionLost();
        settleLostCommit(lost);
        return;
    }
    QSqlError error;
    bool committed = false;
    int failedAt = -1;
    {
        const Wait wait;
        const long long question = std::min(sessionBounds().answerMargin * 1000LL / 2, 5000LL);
        const WaitWithin answer(QDeadlineTimer(std::max(0LL, whole.remainingTime() - question)));
        committed = dialect_.isSQLite() ? d.commit() : commitOnServer(mark, &error, last, &failedAt);
    }
    if (!committed) {
        if (dialect_.isSQLite()) error = d.lastError();
        // Once the COMMIT has gone out, a session that ends before its
        // answer may have been committed by the server or not. A statement
        // sent with it that the server refused is that statement's error.
        const bool statementFailed = last && failedAt >= 0 && failedAt < last->size();
        Error e = failure(error, statementFailed ? QStringLiteral("语句执行失败") : QStringLiteral("无法提交事务"), true);
        if (!e.outcomeUnknown()) {
            d.rollback();
            throw e;
        }
        settleLostCommit(lost);
        return;
    }
    if (fate && !dialect_.isSQLite()) {
        d.close();
        lost_ = true;
        settleLostCommit(lost);
    }
}

QString commitMarkTable() { return QStringLiteral("提交标记"); }

TransactionStatus transactionStatus(Connection& c, const QString& xid) {
    // An id at or past the first not yet given out is one the server has
    // not handed to anyone since its last start (its records of a
    // transaction that never reached the disk went with a crash).
    Query q(QStringLiteral("SELECT CASE WHEN CAST(? AS xid8) >= pg_snapshot_xmax(pg_current_snapshot()) THEN 'future' "
                           "ELSE pg_xact_status(CAST(? AS xid8)) END"),
            c);
    q.bind(xid).bind(xid).exec();
    if (!q.next() || q.isNull(0)) return TransactionStatus::Unknown;
    const QString s = q.text(0);
    if (s == QLatin1String("committed")) return TransactionStatus::Committed;
    if (s == QLatin1String("aborted")) return TransactionStatus::Aborted;
    if (s == QLatin1String("in progress")) return TransactionStatus::InProgress;
    if (s == QLatin1String("future")) return TransactionStatus::Future;
    return TransactionStatus::Unknown;
}

bool sessionAlive(Connection& c, long long pid, const QString& start) {
    Query q(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity "
                           "WHERE pid = CAST(? AS INTEGER) AND backend_start = CAST(? AS TIMESTAMPTZ)"),
            c);
    q.bind(pid).bind(start).exec();
    return q.next() && q.toInt(0) > 0;
}

bool endSession(Connection& c, long long pid, const QString& start) {
    // The start time tells the session apart from a later one that took
    // over its pid.
    Query q(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                           "WHERE pid = CAST(? AS INTEGER) AND backend_start = CAST(? AS TIMESTAMPTZ)"),
            c);
    q.bind(pid).bind(start).exec();
    return q.next();
}

bool commitMarked(Connection& c, const QString& mark) {
    Query q(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE 标记 = ?").arg(commitMarkTable()), c);
    q.bind(mark).exec();
    return q.next() && q.toInt(0) > 0;
}

void Connection::settleLostCommit(const LostCommit& lost) {
    if (lost.xid.isEmpty()) throw Error::commitCutOff();
    struct Settling {
        Settling() { g_settling = true; }
        ~Settling() { g_settling = false; }
    } settling;
    // The window shows that it waits while the server is asked, and waited
    // for should it be restarting.
    const Wait wait;
    // The whole settling, every reconnect and question included, ends
    // within what is left of the COMMIT's answer bound (a lock wait and the
    // margin): a server that restarts (after a crash, say) is waited for
    // that long, a link that takes sessions and passes nothing no longer.
    // A question the server fails to answer is asked once more.
    const WaitWithin patience(lost.until);
    int questionsFailed = 0;
    for (;;) {
        try {
            requireSession();
        } catch (const Error&) {
            if (patience.hasExpired()) throw Error::commitCutOff();
            Wait::sleep(int(Wait::within(200)));
            continue;
        }
        TransactionStatus status = TransactionStatus::Unknown;
        bool marked = false;
        try {
            // While the old session is there its transaction may still be
            // in progress, or committing and not yet seen as committed: it
            // is ended first (a station that lost its network mid-commit),
            // and only that session, never one that took over its pid.
            if (lost.pid > 0 && !lost.start.isEmpty() && sessionAlive(*this, lost.pid, lost.start)) {
                if (patience.hasExpired()) throw Error::commitCutOff();
                endSession(*this, lost.pid, lost.start);
                Wait::sleep(20);
                continue;
            }
            status = transactionStatus(*this, lost.xid);
            // Asked after the old session was seen gone, so its mark, if it
            // committed, is there to be seen.
            if (!lost.mark.isEmpty()) marked = commitMarked(*this, lost.mark);
        } catch (const Error& e) {
            if (e.outcomeUnknown() || ++questionsFailed >= 2 || patience.hasExpired()) throw Error::commitCutOff();
            continue;
        }
        // The mark is exact: present, this transaction committed; absent
        // once its session is gone, it did not, whatever transaction the
        // server now knows by the same id.
        if (!lost.mark.isEmpty()) {
            if (marked) return;
            throw Error::connectionLost();
        }
        switch (status) {
        // Without a mark a committed id may be another transaction's, given
        // the same id after a crash: the server cannot say it was this one.
        // A transaction that only read carries no mark and has nothing to
        // tell apart: committed is all there is to know.
        case TransactionStatus::Committed:
            if (!lost.wrote) return;
            throw Error::commitCutOff();
        // With its session gone, an id in progress or not yet given out is
        // another transaction's, after a restart: this one never committed.
        case TransactionStatus::Aborted:
        case TransactionStatus::InProgress:
        case TransactionStatus::Future: throw Error::connectionLost();
        default: throw Error::commitCutOff();
        }
    }
}

void Connection::rollback() {
    // As commit(): the waiting action's work is its own to end.
    refuseInsideWait();
    if (txDepth_ == 0) return;
    if (--txDepth_ > 0) {
        rollbackOnly_ = true;
        return;
    }
    if (!std::exchange(beginPending_, false)) database().rollback();
    rollbackOnly_ = false;
    xid_.clear();
}

void Connection::noteSent(const QString& sql) {
    // Only a server's transaction carries marks; a statement outside one
    // (which begin() would forget anyway) or on the embedded file is not
    // scanned for nothing.
    if (txDepth_ > 0 && !wrote_ && !dialect_.isSQLite() && !plainRead(sql)) wrote_ = true;
}

bool sessionLost(const std::exception& e) {
    const auto* error = dynamic_cast<const Error*>(&e);
    if (error && error->outcomeUnknown()) return false;
    const Connection& c = Connection::shared();
    return c.lost() || !c.isOpen() || (error && error->kind() == Error::Kind::ConnectionLost);
}

Transaction::Transaction(Connection& c) : c_(c) { c_.begin(); }
Transaction::~Transaction() {
    if (done_) return;
    // One that ends inside a wait, where rollback() is refused, would have
    // begun there, which begin() refuses; nothing may leave a destructor.
    try {
        c_.rollback();
    } catch (const Error& e) {
        qWarning("A transaction was not rolled back: %s", qPrintable(e.description()));
    }
}
void Transaction::commit() {
    done_ = true;
    c_.commit();
}
void Transaction::commitWith(Batch& last) {
    if (!c_.joinsCommit()) {
        last.run();
        commit();
        return;
    }
    done_ = true;
    c_.commitWith(&last);
}

}  // namespace db
