#include "db/pq_driver.h"

#include <QDate>
#include <QDateTime>
#include <QSqlField>
#include <QSqlRecord>
#include <QSqlResult>
#include <QStringList>
#include <QTime>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <vector>

#include "db/connection.h"
#include "db/error.h"
#include "db/host_lookup.h"
#include "db/wait.h"

// Qt's own driver types its handle by this name; code that takes the
// session's PGconn* from handle() looks for it.
Q_DECLARE_OPAQUE_POINTER(PGconn*)
Q_DECLARE_METATYPE(PGconn*)

namespace db {
namespace {

// A handler Qt runs while a wait is told may hold the shared connection's
// QSqlDatabase and call Qt SQL directly (see refusedInsideWait). Inside the
// wait the session is in the middle of the waiting statement: a statement
// sent then would read that statement's answer as its own, a close or an
// open would free the session under it. After it the action may still be
// inside its transaction, which a statement, a commit or a rollback of the
// handler's own would change.

// The type OIDs of the built-in types read here (pg_type.h).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kRegproc = 24,
    kInt4 = 23,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

QMetaType::Type typeOf(Oid oid) {
    switch (oid) {
    case kBool: return QMetaType::Bool;
    case kInt8: return QMetaType::LongLong;
    case kInt2:
    case kInt4: return QMetaType::Int;
    case kOid:
    case kRegproc:
    case kXid:
    case kCid: return QMetaType::UInt;
    case kNumeric:
    case kFloat4:
    case kFloat8: return QMetaType::Double;
    case kDate: return QMetaType::QDate;
    case kTime:
    case kTimeTz: return QMetaType::QTime;
    case kTimestamp:
    case kTimestampTz: return QMetaType::QDateTime;
    case kBytea: return QMetaType::QByteArray;
    default: return QMetaType::QString;
    }
}

// Reads `n` digits at `p`; -1 when one is not a digit.
int digits(const char* p, int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        v = v * 10 + (p[i] - '0');
    }
    return v;
}

// The server's ISO forms (DateStyle ISO): "YYYY-MM-DD", "HH:MM:SS[.ffffff]",
// each optionally followed by a zone "+HH[:MM[:SS]]".
QDate readDate(const char*& p) {
    const int y = digits(p, 4);
    const int m = y >= 0 && p[4] == '-' ? digits(p + 5, 2) : -1;
    const int day = m >= 0 && p[7] == '-' ? digits(p + 8, 2) : -1;
    if (day < 0) return {};
    const QDate d(y, m, day);
    p += 10;
    return d;
}

QTime readTime(const char*& p) {
    // Each part is read only where the one before it was whole.
    const int h = digits(p, 2);
    const int m = h >= 0 && p[2] == ':' ? digits(p + 3, 2) : -1;
    const int s = m >= 0 && p[5] == ':' ? digits(p + 6, 2) : -1;
    if (s < 0) return {};
    p += 8;
    int ms = 0;
    if (*p == '.') {
        ++p;
        int places = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            if (places++ < 3) ms = ms * 10 + (*p - '0');
        for (; places < 3; ++places) ms *= 10;
    }
    return QTime(h, m, s, ms);
}

// Seconds ahead of UTC of a zone "+HH[:MM[:SS]]", or 0 without one.
int readOffset(const char* p) {
    if (*p != '+' && *p != '-') return 0;
    const int sign = *p == '-' ? -1 : 1;
    ++p;
    int seconds = digits(p, 2) * 3600;
    if (p[2] == ':') seconds += digits(p + 3, 2) * 60;
    if (p[2] == ':' && p[5] == ':') seconds += digits(p + 6, 2);
    return sign * seconds;
}

double readDouble(const char* text, bool* ok) {
    if (qstricmp(text, "NaN") == 0) return *ok = true, qQNaN();
    if (qstricmp(text, "Infinity") == 0) return *ok = true, qInf();
    if (qstricmp(text, "-Infinity") == 0) return *ok = true, -qInf();
    return QByteArray::fromRawData(text, qsizetype(qstrlen(text))).toDouble(ok);
}

// A value's text for the server, as its type's input function reads it.
QByteArray valueText(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? "true" : "false";
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d)) return "NaN";
        if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate: return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QTime: return v.toTime().toString(Qt::ISODateWithMs).toLatin1();
    // Local time goes as its wall clock, so the server never shifts a
    // timestamp without zone; a time with a zone keeps its offset.
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (t.timeSpec() == Qt::LocalTime) return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
        return t.toString(Qt::ISODateWithMs).toLatin1();
    }
    default: return v.toString().toUtf8();
    }
}

// As Qt's drivers read a bound value: an empty variant, a null text or
// byte array and an invalid date or time are NULL.
bool isNullValue(const QVariant& v) {
    if (v.isNull()) return true;
    switch (v.typeId()) {
    case QMetaType::QString: return static_cast<const QString*>(v.constData())->isNull();
    case QMetaType::QByteArray: return static_cast<const QByteArray*>(v.constData())->isNull();
    case QMetaType::QDate: return !v.toDate().isValid();
    case QMetaType::QTime: return !v.toTime().isValid();
    case QMetaType::QDateTime: return !v.toDateTime().isValid();
    default: return false;
    }
}

// libpq hands the statement and each text value on as a C string: a U+0000
// would end it there, and the server would store what came before. Such a
// statement is refused whole, before anything goes out.
bool holdsNul(const QByteArray& sql, const QVariantList& values) {
    if (sql.contains('\0')) return true;
    for (const QVariant& v : values) {
        if (isNullValue(v) || v.typeId() == QMetaType::QByteArray) continue;
        if (v.typeId() == QMetaType::QString ? static_cast<const QString*>(v.constData())->contains(QChar(0))
                                              : valueText(v).contains('\0'))
            return true;
    }
    return false;
}

QSqlError nulRefusal() {
    return QSqlError(QStringLiteral("语句执行失败"), nulCharacterMessage(), QSqlError::StatementError, nulCharacterCode());
}

// The values of one statement in libpq's arrays. Types are left to the
// server (as a prepared statement without declared types infers them),
// except binary data, which goes as bytea in binary.
struct Params {
    explicit Params(const QVariantList& values) {
        const qsizetype n = values.size();
        data.resize(size_t(n));
        pointers.resize(size_t(n));
        lengths.resize(size_t(n));
        formats.resize(size_t(n));
        types.resize(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            const QVariant& v = values[i];
            if (isNullValue(v)) continue;
            if (v.typeId() == QMetaType::QByteArray) {
                data[size_t(i)] = v.toByteArray();
                types[size_t(i)] = kBytea;
                formats[size_t(i)] = 1;
            } else {
                data[size_t(i)] = valueText(v);
            }
            pointers[size_t(i)] = data[size_t(i)].constData();
            lengths[size_t(i)] = int(data[size_t(i)].size());
        }
    }
    int count() const { return int(data.size()); }
    std::vector<QByteArray> data;
    std::vector<const char*> pointers;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
};

// A value of a result in the QVariant type Qt's own driver gives its column
// type; NULL as a null of that type.
QVariant readValue(const PGresult* result, int row, int field, QSql::NumericalPrecisionPolicy policy) {
    const Oid oid = PQftype(result, field);
    if (PQgetisnull(result, row, field)) return QVariant(QMetaType(typeOf(oid)));
    const char* text = PQgetvalue(result, row, field);
    switch (typeOf(oid)) {
    case QMetaType::Bool: return QVariant(text[0] == 't');
    case QMetaType::LongLong: return QVariant(qlonglong(std::strtoll(text, nullptr, 10)));
    case QMetaType::Int: return QVariant(int(std::strtol(text, nullptr, 10)));
    case QMetaType::UInt: return QVariant(uint(std::strtoul(text, nullptr, 10)));
    case QMetaType::Double: {
        // An exact decimal keeps its text unless a lower precision is asked
        // for.
        if (oid == kNumeric && policy == QSql::HighPrecision) return QVariant(QString::fromLatin1(text));
        bool ok = false;
        const double d = readDouble(text, &ok);
        if (!ok) return {};
        if (oid == kNumeric && policy == QSql::LowPrecisionInt64) return QVariant(qlonglong(d));
        if (oid == kNumeric && policy == QSql::LowPrecisionInt32) return QVariant(int(d));
        return QVariant(d);
    }
    case QMetaType::QDate: return QVariant(readDate(text));
    case QMetaType::QTime: return QVariant(readTime(text));
    case QMetaType::QDateTime: {
        const char* p = text;
        const QDate d = readDate(p);
        if (!d.isValid() || *p != ' ') return QVariant(QDateTime());
        ++p;
        const QTime t = readTime(p);
        // A timestamp without zone is wall-clock time; one with a zone is
        // shown in local time.
        if (oid == kTimestamp) return QVariant(QDateTime(d, t));
        return QVariant(QDateTime(d, t, Qt::OffsetFromUTC, readOffset(p)).toLocalTime());
    }
    case QMetaType::QByteArray: {
        size_t length = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length);
        QByteArray out(reinterpret_cast<const char*>(bytes), qsizetype(length));
        PQfreemem(bytes);
        return QVariant(out);
    }
    default: return QVariant(QString::fromUtf8(text, PQgetlength(result, row, field)));
    }
}

// The results of what was sent, once its answer is whole: the last one,
// where an error ends what follows.
PGresult* lastResult(PGconn* conn) {
    awaitAnswer(conn);
    PGresult* last = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
        PQclear(last);
        last = r;
        if (PQstatus(conn) == CONNECTION_BAD) break;
        awaitAnswer(conn);
    }
    return last;
}

PGresult* execParamsBounded(PGconn* conn, const char* sql, const Params& p);

class PqResult : public QSqlResult {
public:
    explicit PqResult(const PqDriver* driver) : QSqlResult(driver) {}
    ~PqResult() override { PQclear(result_); }

protected:
    bool reset(const QString& sql) override {
        clearResult();
        if (refusedInsideWait()) return false;
        PGconn* conn = session();
        if (!conn) return false;
        const QByteArray text = sql.toUtf8();
        if (holdsNul(text, {})) return refuse(nulRefusal());
        return take(execBounded(conn, text.constData()));
    }

    bool prepare(const QString& sql) override {
        clearResult();
        // Numbered once; the statement goes with its values at exec().
        numbered_ = numberedPlaceholders(sql).toUtf8();
        return true;
    }

    bool exec() override {
        clearResult();
        if (refusedInsideWait()) return false;
        PGconn* conn = session();
        if (!conn) return false;
        const QVariantList& values = boundValues();
        if (holdsNul(numbered_, values)) return refuse(nulRefusal());
        if (values.isEmpty()) return take(execBounded(conn, numbered_.constData()));
        return take(execParamsBounded(conn, numbered_.constData(), Params(values)));
    }

    QVariant data(int field) override {
        if (!result_ || field < 0 || field >= PQnfields(result_) || at() < 0 || at() >= rows_) return {};
        return readValue(result_, at(), field, numericalPrecisionPolicy());
    }

    bool isNull(int field) override {
        return !result_ || field < 0 || field >= PQnfields(result_) || at() < 0 || at() >= rows_ ||
               PQgetisnull(result_, at(), field);
    }

    bool fetch(int i) override {
        if (!isActive() || !isSelect() || i < 0 || i >= rows_) return false;
        setAt(i);
        return true;
    }
    bool fetchFirst() override { return fetch(0); }
    bool fetchLast() override { return fetch(rows_ - 1); }
    int size() override { return isSelect() ? rows_ : -1; }
    int numRowsAffected() override { return result_ ? QByteArray(PQcmdTuples(result_)).toInt() : -1; }

    QSqlRecord record() const override {
        QSqlRecord r;
        if (!result_ || !isSelect()) return r;
        for (int i = 0, n = PQnfields(result_); i < n; ++i) {
            QSqlField f(QString::fromUtf8(PQfname(result_, i)), QMetaType(typeOf(PQftype(result_, i))));
            r.append(f);
        }
        return r;
    }

    void detachFromResultSet() override { clearResult(); }

public:
    // A result the statement's pipeline brought back (adoptResult).
    void adopt(PGresult* r) {
        clearResult();
        setLastError(QSqlError());
        take(r);
    }

private:
    PGconn* session() {
        PGconn* conn = static_cast<const PqDriver*>(driver())->connection();
        if (!conn) setLastError(QSqlError(QStringLiteral("数据库未连接"), {}, QSqlError::ConnectionError));
        return conn;
    }

    void clearResult() {
        PQclear(result_);
        result_ = nullptr;
        rows_ = 0;
        setSelect(false);
        setActive(false);
        setAt(QSql::BeforeFirstRow);
    }

    bool refuse(const QSqlError& e) {
        setLastError(e);
        return false;
    }

    bool refusedInsideWait() {
        QSqlError e;
        if (!db::refusedInsideWait(&e, QStringLiteral("语句执行失败"), QSqlError::StatementError)) return false;
        setLastError(e);
        return true;
    }

    bool take(PGresult* r) {
        result_ = r;
        const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
            setLastError(pqError(QStringLiteral("语句执行失败"), r,
                                 static_cast<const PqDriver*>(driver())->connection()));
            PQclear(result_);
            result_ = nullptr;
            return false;
        }
        rows_ = status == PGRES_TUPLES_OK ? PQntuples(r) : 0;
        setSelect(status == PGRES_TUPLES_OK);
        setActive(true);
        return true;
    }

    PGresult* result_ = nullptr;
    int rows_ = 0;
    QByteArray numbered_;
};

// Runs a catalogue query of the driver's own: its rows, or null when it
// failed (the caller then reports no tables or no columns, as Qt's drivers do).
PGresult* run(PGconn* conn, const char* sql, const QVariantList& values = {}) {
    QSqlError refusal;
    if (!conn || refusedInsideWait(&refusal, {}, QSqlError::StatementError)) return nullptr;
    PGresult* r = execParamsBounded(conn, sql, Params(values));
    if (PQresultStatus(r) == PGRES_TUPLES_OK) return r;
    PQclear(r);
    return nullptr;
}

bool isEscaped(const QString& identifier) {
    return identifier.size() > 2 && identifier.startsWith(u'"') && identifier.endsWith(u'"');
}

// A name as the catalogue stores it: a quoted name as written, another one
// folded to lower case, as the server folds it.
QString catalogName(const QString& identifier) {
    return isEscaped(identifier) ? identifier.mid(1, identifier.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                                 : identifier.toLower();
}

PGresult* execParamsBounded(PGconn* conn, const char* sql, const Params& p) {
    while (PGresult* left = PQgetResult(conn)) PQclear(left);
    if (!PQsendQueryParams(conn, sql, p.count(), p.types.data(), p.pointers.data(), p.lengths.data(),
                           p.formats.data(), 0))
        return nullptr;
    return lastResult(conn);
}

}  // namespace

bool awaitAnswer(PGconn* conn) {
    if (!conn) return true;
    Wait wait;
    QElapsedTimer waited;
    waited.start();
    const long long bound = Wait::within(sessionBounds().answerWaitMs());
    // Whatever is still unsent goes out first; a blocking session sends
    // it all before PQsend* returns, so this is short.
    while (PQflush(conn) > 0) {
        pollfd out{PQsocket(conn), POLLOUT, 0};
        ::poll(&out, 1, 100);
        if (waited.elapsed() >= bound) break;
    }
    while (PQisBusy(conn)) {
        const long long left = bound - waited.elapsed();
        if (left <= 0) {
            // No answer in time: the session is given up here. The server
            // learns it by its own bounds (idle in transaction, keepalives),
            // and a COMMIT left in it is settled from a new session.
            ::shutdown(PQsocket(conn), SHUT_RDWR);
            PQconsumeInput(conn);
            return false;
        }
        pollfd in{PQsocket(conn), POLLIN, 0};
        const int ready = ::poll(&in, 1, int(std::min<long long>(left, 100)));
        if (ready < 0 && errno != EINTR) return true;
        // A session that ended is read as such by PQgetResult.
        if (ready > 0 && !PQconsumeInput(conn)) return true;
        Wait::tick();
    }
    return true;
}

PGresult* execBounded(PGconn* conn, const char* sql) {
    if (!conn) return nullptr;
    while (PGresult* left = PQgetResult(conn)) PQclear(left);
    if (!PQsendQuery(conn, sql)) return nullptr;
    return lastResult(conn);
}

namespace {
bool identifierCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Where the quoted text, quoted identifier, dollar quote or comment that
// starts at `i` ends; `i` itself when none starts there.
qsizetype pastQuoted(const QString& sql, qsizetype i) {
    const qsizetype len = sql.size();
    const QChar c = sql[i];
    if (c == u'\'' || c == u'"') {
        // E'...' strings take backslash escapes; a doubled quote stays
        // inside either kind.
        const bool escapes = c == u'\'' && i > 0 && (sql[i - 1] == u'E' || sql[i - 1] == u'e') &&
                             (i < 2 || !identifierCharacter(sql[i - 2]));
        qsizetype j = i + 1;
        while (j < len) {
            if (escapes && sql[j] == u'\\') {
                j += 2;
                continue;
            }
            if (sql[j] == c) {
                if (j + 1 < len && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        return std::min(j + 1, len);
    }
    if (c == u'-' && i + 1 < len && sql[i + 1] == u'-') {
        const qsizetype j = sql.indexOf(u'\n', i);
        return j < 0 ? len : j;
    }
    if (c == u'/' && i + 1 < len && sql[i + 1] == u'*') {
        // Block comments nest.
        int depth = 0;
        qsizetype j = i;
        while (j < len) {
            if (sql[j] == u'/' && j + 1 < len && sql[j + 1] == u'*') {
                ++depth;
                j += 2;
            } else if (sql[j] == u'*' && j + 1 < len && sql[j + 1] == u'/') {
                j += 2;
                if (--depth == 0) break;
            } else {
                ++j;
            }
        }
        return j;
    }
    if (c == u'$' && (i == 0 || !identifierCharacter(sql[i - 1]))) {
        // A dollar quote: $tag$ ... $tag$ (the tag may be empty).
        qsizetype j = i + 1;
        while (j < len && (sql[j].isLetterOrNumber() || sql[j] == u'_') && !(j == i + 1 && sql[j].isDigit())) ++j;
        if (j < len && sql[j] == u'$') {
            const QString tag = sql.mid(i, j - i + 1);
            const qsizetype end = sql.indexOf(tag, j + 1);
            return end < 0 ? len : end + tag.size();
        }
    }
    return i;
}
}  // namespace

QString numberedPlaceholders(const QString& sql, int* count) {
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    const qsizetype len = sql.size();
    qsizetype i = 0;
    while (i < len) {
        if (const qsizetype end = pastQuoted(sql, i); end > i) {
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (sql[i] == u'?') {
            out += u'$' + QString::number(++n);
            ++i;
        } else {
            out += sql[i++];
        }
    }
    if (count) *count = n;
    return out;
}

bool plainRead(const QString& sql) {
    static const QStringList kReads{QStringLiteral("SELECT"), QStringLiteral("SHOW"), QStringLiteral("VALUES"),
                                    QStringLiteral("TABLE")};
    const qsizetype len = sql.size();
    // Whether the next word is the first of a statement.
    bool first = true;
    qsizetype i = 0;
    while (i < len) {
        const QChar c = sql[i];
        if (const qsizetype end = pastQuoted(sql, i); end > i) {
            // Only a comment may come before a statement's first word.
            if (first && c != u'-' && c != u'/') return false;
            i = end;
        } else if (c == u';') {
            first = true;
            ++i;
        } else if (!first || c.isSpace() || c == u'(') {
            ++i;
        } else {
            qsizetype j = i;
            while (j < len && identifierCharacter(sql[j])) ++j;
            if (!kReads.contains(sql.mid(i, j - i), Qt::CaseInsensitive)) return false;
            first = false;
            i = j;
        }
    }
    return true;
}

QString conninfoValue(const QString& value) {
    QString v = value;
    v.replace(u'\\', QStringLiteral("\\\\"));
    v.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + v + u'\'';
}

QSqlError pqError(const QString& driverText, const PGresult* result, PGconn* conn, QSqlError::ErrorType type) {
    QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : "").trimmed();
    if (message.isEmpty() && conn) message = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return QSqlError(driverText, message, type, state ? QString::fromLatin1(state) : QString());
}

namespace {
// How one address's try at a session ended.
struct Attempt {
    PGconn* conn = nullptr;  // the session, when it opened
    QString why;
    // Its connection was taken and then never answered within its share.
    bool silent = false;
    // Its connection was taken and then refused or broken off by whatever
    // took it: the server itself (a login refused, a database missing), and
    // so any other address of its name too.
    bool answered = false;
};

// One try at `conninfo` until it opens, fails or `shareMs` runs out, telling
// the wait meanwhile. libpq's own connect_timeout, which would bound it, is
// kept only by its blocking open. `oneOfSeveral`: the address is one of its
// name's several, and a time-out names it as libpq's own failures do.
Attempt connectOnce(const QByteArray& conninfo, long long shareMs, bool oneOfSeveral) {
    QElapsedTimer waited;
    waited.start();
    Attempt a;
    PGconn* conn = PQconnectStart(conninfo.constData());
    if (!conn) {
        a.why = QStringLiteral("out of memory");
        return a;
    }
    // Whether the connection was taken: a failure before that is an address
    // where no server is reached, one after it the answer of what took it.
    bool taken = false;
    PostgresPollingStatusType state = PQstatus(conn) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK) {
        if (state == PGRES_POLLING_FAILED) {
            a.why = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
            a.answered = taken;
            PQfinish(conn);
            return a;
        }
        taken = taken || (PQstatus(conn) != CONNECTION_STARTED && PQstatus(conn) != CONNECTION_NEEDED);
        const long long left = shareMs - waited.elapsed();
        if (left <= 0) {
            // Before the connection was taken the address is out of reach,
            // as libpq's own time-out says; after, something there is silent.
            a.silent = taken;
            a.why = taken ? silentServerText() : QStringLiteral("timeout expired");
            if (oneOfSeveral)
                a.why = QStringLiteral("connection to server at \"%1\" (%2), port %3 failed: %4")
                            .arg(QString::fromUtf8(PQhost(conn)), QString::fromUtf8(PQhostaddr(conn)),
                                 QString::fromUtf8(PQport(conn)), a.why);
            PQfinish(conn);
            return a;
        }
        // The socket may change between calls (sslmode=prefer starts again
        // without SSL).
        pollfd p{PQsocket(conn), short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = ::poll(&p, 1, int(std::min<long long>(left, 100)));
        // Without a socket libpq goes on at once.
        if (p.fd < 0 || (ready != 0 && !(ready < 0 && errno == EINTR))) state = PQconnectPoll(conn);
        Wait::tick();
    }
    a.conn = conn;
    return a;
}

// Opens a session without blocking: the server's name is looked up and the
// connection started and carried on as its socket allows, all within one
// bound, telling the wait meanwhile, so that the window repaints and says
// that it connects, and a name service or a server that never answers is
// given up within the bound rather than after libpq's own time-out, which
// only a blocking open keeps. `parts` are the conninfo's other entries.
//
// A name's addresses are tried one at a time, each within its share of what
// is left of the bound, as libpq's connect_timeout gives each its own: given
// the whole list at once, libpq would spend the whole bound on a first
// address that never answers (an IPv6 address without a route, a host that
// has gone) and never reach the next.
PGconn* connectWithin(const QString& host, QStringList parts, QString* why, QString* code) {
    const Wait wait(WaitKind::Connect);
    QElapsedTimer waited;
    waited.start();
    const long long bound = Wait::within(sessionBounds().connectWaitMs());
    // Enough for a live server to take the connection and log in over a
    // slow link: libpq's own least connect_timeout.
    constexpr long long kLeastShareMs = 2000;
    // The addresses to try, as hostaddr; one empty entry for libpq to reach
    // `host` itself (a numeric address, a socket folder, its default).
    QStringList addresses{QString()};
    if (needsLookup(host)) {
        const HostAddresses found = lookUpHost(host, bound);
        if (!found.found) {
            *why = found.why;
            *code = hostNotFoundCode();
            return nullptr;
        }
        addresses = found.addresses;
    }
    // The name stays each address's host, for TLS and for libpq's messages.
    if (!host.isEmpty()) parts << QStringLiteral("host=") + conninfoValue(host);
    QStringList failures;
    bool silent = false;
    for (qsizetype i = 0; i < addresses.size(); ++i) {
        const long long left = bound - waited.elapsed();
        // The bound ends the opening, also before every address had a turn;
        // the first always has one, so that the failure can be told.
        if (i > 0 && left <= 0) break;
        const qsizetype after = addresses.size() - i - 1;
        const long long share = after == 0 ? left : std::min(left, std::max(kLeastShareMs, left / (after + 1)));
        QStringList conninfo = parts;
        if (!addresses[i].isEmpty()) conninfo << QStringLiteral("hostaddr=") + conninfoValue(addresses[i]);
        const Attempt a = connectOnce(conninfo.join(u' ').toUtf8(), share, addresses.size() > 1);
        if (a.conn) return a.conn;
        if (!failures.contains(a.why)) failures << a.why;
        silent = silent || a.silent;
        // What took the connection and then refused it was the server; the
        // other addresses of its name would tell the same, as libpq's own
        // list does not try them either.
        if (a.answered) {
            silent = false;
            break;
        }
    }
    // A host that took the connection and never answered says more than an
    // address where nothing listens: the server (or what stands in its
    // place) is there and hangs.
    *why = failures.join(u'\n');
    if (silent) *code = silentServerCode();
    return nullptr;
}
}  // namespace

QString silentServerText() { return QStringLiteral("server did not answer"); }
QString silentServerCode() { return QStringLiteral("QL_SILENT"); }

PqDriver::PqDriver(QObject* parent) : QSqlDriver(parent) {}

PqDriver::~PqDriver() { PQfinish(conn_); }

bool PqDriver::hasFeature(DriverFeature f) const {
    switch (f) {
    case Transactions:
    case QuerySize:
    case BLOB:
    case Unicode:
    case PreparedQueries:
    case PositionalPlaceholders: return true;
    default: return false;
    }
}

bool PqDriver::open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
                    const QString& connOpts) {
    if (QSqlError e; refusedInsideWait(&e, QStringLiteral("无法连接数据库"), QSqlError::ConnectionError)) {
        setLastError(e);
        return false;
    }
    close();
    QStringList parts;
    auto add = [&](const QString& key, const QString& value) {
        if (!value.isEmpty()) parts << key + u'=' + conninfoValue(value);
    };
    if (port > 0) add(QStringLiteral("port"), QString::number(port));
    add(QStringLiteral("dbname"), db);
    add(QStringLiteral("user"), user);
    add(QStringLiteral("password"), password);
    for (const QString& option : connOpts.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = option.indexOf(u'=');
        if (eq > 0) add(option.left(eq).trimmed(), option.mid(eq + 1).trimmed());
    }
    add(QStringLiteral("client_encoding"), QStringLiteral("UTF8"));
    QString why, code;
    conn_ = connectWithin(host, parts, &why, &code);
    if (!conn_) {
        setLastError(QSqlError(QStringLiteral("无法连接数据库"), why, QSqlError::ConnectionError, code));
        setOpenError(true);
        return false;
    }
    setOpen(true);
    setOpenError(false);
    return true;
}

void PqDriver::close() {
    if (QSqlError e; conn_ && refusedInsideWait(&e, QStringLiteral("无法关闭数据库连接"), QSqlError::ConnectionError)) {
        qWarning("A database session was not closed: a wait on it is under way.");
        setLastError(e);
        return;
    }
    PQfinish(conn_);
    conn_ = nullptr;
    setOpen(false);
    setOpenError(false);
}

QSqlResult* PqDriver::createResult() const { return new PqResult(this); }

QVariant PqDriver::handle() const { return QVariant::fromValue(conn_); }

bool PqDriver::execSimple(const char* sql, const QString& what, QSqlError::ErrorType type) {
    if (!conn_) {
        setLastError(QSqlError(what, QStringLiteral("数据库未连接"), type));
        return false;
    }
    if (QSqlError e; refusedInsideWait(&e, what, type)) {
        setLastError(e);
        return false;
    }
    PGresult* r = execBounded(conn_, sql);
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // A COMMIT of a transaction that had failed ends it as a ROLLBACK.
    if (ok && qstrcmp(sql, "COMMIT") == 0 && qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0) {
        setLastError(QSqlError(what, QStringLiteral("事务已回滚"), type));
        PQclear(r);
        return false;
    }
    if (!ok) setLastError(pqError(what, r, conn_, type));
    PQclear(r);
    return ok;
}

bool PqDriver::beginTransaction() { return execSimple("BEGIN", QStringLiteral("无法开始事务"), QSqlError::TransactionError); }
bool PqDriver::commitTransaction() {
    return execSimple("COMMIT", QStringLiteral("无法提交事务"), QSqlError::TransactionError);
}
bool PqDriver::rollbackTransaction() {
    return execSimple("ROLLBACK", QStringLiteral("无法回滚事务"), QSqlError::TransactionError);
}

QStringList PqDriver::tables(QSql::TableType type) const {
    QStringList kinds;
    if (type & QSql::Tables) kinds << QStringLiteral("'r'") << QStringLiteral("'p'");
    if (type & QSql::Views) kinds << QStringLiteral("'v'") << QStringLiteral("'m'");
    QStringList out;
    auto list = [&](const QString& sql) {
        PGresult* r = run(conn_, sql.toUtf8().constData());
        for (int i = 0, n = r ? PQntuples(r) : 0; i < n; ++i) {
            const QString name = QString::fromUtf8(PQgetvalue(r, i, 0));
            const QString schema = QString::fromUtf8(PQgetvalue(r, i, 1));
            out << (schema == QLatin1String("public") ? name : schema + u'.' + name);
        }
        PQclear(r);
    };
    if (!kinds.isEmpty())
        list(QStringLiteral("SELECT c.relname, n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE c.relkind IN (%1) AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
                            "AND n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE 'pg\\_temp%'")
                 .arg(kinds.join(u',')));
    if (type & QSql::SystemTables)
        list(QStringLiteral("SELECT c.relname, n.nspname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                            "WHERE c.relkind IN ('r', 'v') AND n.nspname IN ('pg_catalog', 'information_schema')"));
    return out;
}

QSqlRecord PqDriver::record(const QString& tableName) const {
    QString table = tableName, schema;
    if (!isEscaped(table)) {
        if (const qsizetype dot = table.indexOf(u'.'); dot > 0) {
            schema = catalogName(table.left(dot));
            table = table.mid(dot + 1);
        }
    }
    table = catalogName(table);
    QSqlRecord rec;
    PGresult* r = run(conn_,
                      "SELECT a.attname, a.atttypid, a.attnotnull FROM pg_attribute a "
                      "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                      "WHERE c.relname = $1 AND CASE WHEN $2 = '' THEN pg_table_is_visible(c.oid) ELSE n.nspname = $2 END "
                      "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
                      {table, schema.isNull() ? QStringLiteral("") : schema});
    for (int i = 0, n = r ? PQntuples(r) : 0; i < n; ++i) {
        QSqlField f(QString::fromUtf8(PQgetvalue(r, i, 0)), QMetaType(typeOf(Oid(QByteArray(PQgetvalue(r, i, 1)).toUInt()))),
                    tableName);
        f.setRequired(PQgetvalue(r, i, 2)[0] == 't');
        rec.append(f);
    }
    PQclear(r);
    return rec;
}

QString PqDriver::escapeIdentifier(const QString& identifier, IdentifierType type) const {
    if (identifier.isEmpty() || isIdentifierEscaped(identifier, type)) return identifier;
    QString res = identifier;
    res.replace(u'"', QStringLiteral("\"\""));
    res.replace(u'.', QStringLiteral("\".\""));
    return u'"' + res + u'"';
}

// The statements' texts with numbered placeholders, each checked for
// U+0000 before any goes out, and the session put in pipeline mode: false,
// with the index and the error, at the first text that holds one or when
// the mode cannot be entered.
static bool openPipeline(PGconn* conn, const QList<PqDriver::Statement>& statements, QList<QByteArray>* texts,
                         int* failedAt, QSqlError* error) {
    *failedAt = -1;
    if (refusedInsideWait(error, QStringLiteral("语句执行失败"), QSqlError::StatementError)) {
        *failedAt = 0;
        return false;
    }
    for (const PqDriver::Statement& s : statements) {
        *texts << numberedPlaceholders(s.sql).toUtf8();
        if (holdsNul(texts->last(), s.values)) {
            *failedAt = int(texts->size()) - 1;
            *error = nulRefusal();
            return false;
        }
    }
    if (!conn || PQenterPipelineMode(conn) != 1) {
        *failedAt = 0;
        *error = pqError(QStringLiteral("语句执行失败"), nullptr, conn);
        return false;
    }
    return true;
}

// Sends each statement into the pipeline, `beforeEach(i)` just before it;
// `sent` counts them as they go, also when `beforeEach` throws. A send that
// fails stops there with its index and error.
static void sendPipelined(PGconn* conn, const QList<PqDriver::Statement>& statements, const QList<QByteArray>& texts,
                          const std::function<void(int)>& beforeEach, int& sent, int* failedAt, QSqlError* error) {
    for (const PqDriver::Statement& s : statements) {
        beforeEach(sent);
        const Params p(s.values);
        if (!PQsendQueryParams(conn, texts[sent].constData(), p.count(), p.types.data(), p.pointers.data(),
                               p.lengths.data(), p.formats.data(), 0)) {
            *failedAt = sent;
            *error = pqError(QStringLiteral("语句执行失败"), nullptr, conn);
            return;
        }
        ++sent;
    }
}

// Reads a pipeline's answers up to its sync, once every statement's
// results have been read, and leaves pipeline mode.
static void endPipeline(PGconn* conn) {
    for (;;) {
        awaitAnswer(conn);
        PGresult* r = PQgetResult(conn);
        if (!r) break;
        const bool synced = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
        PQclear(r);
        if (synced || PQstatus(conn) == CONNECTION_BAD) break;
    }
    PQexitPipelineMode(conn);
}

bool PqDriver::runPipeline(const QList<Statement>& statements, const std::function<void(int)>& beforeEach,
                           QList<int>* rowsAffected, QVariantList* returned, int* failedAt, QSqlError* error) {
    const QString what = QStringLiteral("语句执行失败");
    rowsAffected->clear();
    returned->clear();
    PGconn* const conn = conn_;
    QList<QByteArray> texts;
    if (!openPipeline(conn, statements, &texts, failedAt, error)) return false;
    // Ends the pipeline: its results read, the first failure kept.
    auto finish = [&](int sent) {
        for (int i = 0; i < sent; ++i) {
            awaitAnswer(conn);
            while (PGresult* r = PQgetResult(conn)) {
                const ExecStatusType s = PQresultStatus(r);
                if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) {
                    *rowsAffected << QByteArray(PQcmdTuples(r)).toInt();
                    *returned << (PQntuples(r) > 0 && PQnfields(r) > 0 ? readValue(r, 0, 0, QSql::HighPrecision)
                                                                        : QVariant());
                } else if (*failedAt < 0) {
                    *failedAt = i;
                    *error = pqError(what, r, conn);
                }
                PQclear(r);
                if (PQstatus(conn) == CONNECTION_BAD) break;
                awaitAnswer(conn);
            }
            // The session ended: nothing more will come.
            if (PQstatus(conn) == CONNECTION_BAD) {
                if (*failedAt < 0) {
                    *failedAt = i;
                    *error = pqError(what, nullptr, conn);
                }
                return;
            }
        }
        endPipeline(conn);
    };
    int sent = 0;
    try {
        sendPipelined(conn, statements, texts, beforeEach, sent, failedAt, error);
    } catch (...) {
        // A session closed under the pipeline took it along; one still open
        // is brought back out of it.
        if (conn_ == conn) {
            PQpipelineSync(conn);
            finish(sent);
        }
        throw;
    }
    PQpipelineSync(conn);
    finish(sent);
    return *failedAt < 0;
}

void adoptResult(QSqlQuery& query, PGresult* result) {
    // The query only reads what it was given; nothing goes to the server.
    auto* r = dynamic_cast<PqResult*>(const_cast<QSqlResult*>(query.result()));
    if (!r) {
        PQclear(result);
        return;
    }
    r->adopt(result);
}

bool PqDriver::runReadPipeline(const QList<Statement>& statements, const std::function<void(int)>& beforeEach,
                               QList<PGresult*>* results, int* failedAt, QSqlError* error) {
    const QString what = QStringLiteral("语句执行失败");
    results->clear();
    PGconn* const conn = conn_;
    QList<QByteArray> texts;
    if (!openPipeline(conn, statements, &texts, failedAt, error)) return false;
    // Reads every answer up to the sync: each statement's result kept, the
    // first failure noted.
    auto finish = [&](int sent) {
        for (int i = 0; i < sent && PQstatus(conn) != CONNECTION_BAD; ++i) {
            PGresult* kept = nullptr;
            for (;;) {
                awaitAnswer(conn);
                PGresult* r = PQgetResult(conn);
                if (!r) break;
                const ExecStatusType s = PQresultStatus(r);
                if ((s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK) && !kept) {
                    kept = r;
                    continue;
                }
                if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK && *failedAt < 0) {
                    *failedAt = i;
                    *error = pqError(what, r, conn);
                }
                PQclear(r);
                if (PQstatus(conn) == CONNECTION_BAD) break;
            }
            if (kept) *results << kept;
        }
        if (PQstatus(conn) == CONNECTION_BAD) {
            if (*failedAt < 0) {
                *failedAt = int(results->size());
                *error = pqError(what, nullptr, conn);
            }
            return;
        }
        endPipeline(conn);
    };
    auto dropResults = [&] {
        for (PGresult* r : std::as_const(*results)) PQclear(r);
        results->clear();
    };
    int sent = 0;
    try {
        sendPipelined(conn, statements, texts, beforeEach, sent, failedAt, error);
    } catch (...) {
        // As in runPipeline: a session still open is brought back out of it.
        if (conn_ == conn) {
            PQpipelineSync(conn);
            finish(sent);
        }
        dropResults();
        throw;
    }
    PQpipelineSync(conn);
    finish(sent);
    if (*failedAt >= 0 || results->size() != statements.size()) {
        if (*failedAt < 0) {
            *failedAt = int(results->size());
            *error = pqError(what, nullptr, conn);
        }
        dropResults();
        return false;
    }
    return true;
}

}  // namespace db
