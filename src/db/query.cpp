#include "db/query.h"

#include <QSqlError>
#include <QSqlRecord>

#include "db/pq_driver.h"
#include "db/wait.h"
#include "values/values.h"

namespace db {

Query::Query(const QString& sql, Connection& c) : c_(c), sql_(sql), q_(c.database()), generation_(c.generation()) {
    q_.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

bool Query::commitsAlone() const { return !c_.inTransaction() && !plainRead(sql_); }
bool Query::reads() const { return !c_.inTransaction() && !commitsAlone(); }

Error Query::queryError() {
    // Outside a transaction a write commits by itself: a session lost under
    // it leaves the outcome unknown, as a lost COMMIT does.
    return c_.failure(q_.lastError(), QStringLiteral("语句执行失败"), commitsAlone());
}

Query& Query::bind(const QVariant& v) {
    binds_.append(v);
    return *this;
}

Query& Query::bind(const Decimal& v) { return bind(QVariant(v.toString())); }

Query& Query::bind(const QDate& v) {
    if (!v.isValid()) return bindNull();
    return bind(QVariant(values::formatDate(v)));
}

Query& Query::bind(const QDateTime& v) {
    if (!v.isValid()) return bindNull();
    // Sent as local wall-clock text on both back ends, so no driver shifts it
    // to UTC on the way.
    return bind(QVariant(values::formatDateTime(v)));
}

Query& Query::bind(const QByteArray& v) { return bind(QVariant(v)); }

Query& Query::bindTextOrNull(const QString& v) { return v.isEmpty() ? bindNull() : bind(v); }

void Query::rebase() {
    if (generation_ == c_.generation()) return;
    q_ = QSqlQuery(c_.database());
    q_.setNumericalPrecisionPolicy(QSql::HighPrecision);
    generation_ = c_.generation();
}

Query& Query::exec() {
    const bool reading = reads();
    try {
        c_.requireSession(reading);
        c_.flushBegin();
        c_.noteSent(sql_);
        c_.countStatement();
        rebase();
        bool done = false;
        {
            const Wait wait;
            if (binds_.isEmpty()) {
                done = q_.exec(sql_);
            } else if (q_.prepare(sql_)) {
                for (const QVariant& v : binds_) q_.addBindValue(v);
                done = q_.exec();
            }
        }
        if (!done) throw queryError();
        return *this;
    } catch (const Error& e) {
        // A read saves nothing: it is told as one (Error::asRead). Inside a
        // transaction the action is a save, whose reads come before its
        // writes: the user is told what the save told.
        if (!reading || !e.readsOtherwise()) throw;
        throw e.asRead();
    }
}

bool Query::execAlone() {
    Transaction tx(c_);
    exec();
    const bool changed = rowsAffected() > 0;
    // Committed also when nothing changed, so that within a caller's
    // transaction a write that found no row leaves that transaction whole.
    tx.commit();
    return changed;
}

bool Query::next() { return q_.next(); }
int Query::rowsAffected() const { return q_.numRowsAffected(); }

Decimal Query::columnSum(int col) {
    exec();
    Decimal sum;
    while (next())
        if (!isNull(col)) sum += dec(col);
    return sum;
}

QStringList Query::codeNameEntries() {
    return rows([](const Query& r) { return r.text(0) + u' ' + r.text(1); });
}

std::optional<QString> Query::firstText() {
    exec();
    if (!next()) return std::nullopt;
    return text(0);
}

int Query::indexOf(const QString& col) const {
    int i = q_.record().indexOf(col);
    if (i < 0) throw Error(0, QStringLiteral("没有列：%1").arg(col));
    return i;
}

QVariant Query::value(int col) const { return q_.value(col); }
QVariant Query::value(const QString& col) const { return q_.value(indexOf(col)); }
bool Query::isNull(int col) const { return q_.isNull(col); }
bool Query::isNull(const QString& col) const { return q_.isNull(indexOf(col)); }

QString Query::text(int col) const {
    QVariant v = q_.value(col);
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDate) return values::formatDate(v.toDate());
    if (v.metaType().id() == QMetaType::QDateTime) return values::formatDateTime(v.toDateTime());
    return v.toString();
}
QString Query::text(const QString& col) const { return text(indexOf(col)); }

int Query::toInt(int col) const { return int(toLongLong(col)); }
int Query::toInt(const QString& col) const { return toInt(indexOf(col)); }
long long Query::toLongLong(int col) const {
    QVariant v = q_.value(col);
    if (v.isNull()) return 0;
    bool ok = false;
    long long n = v.toLongLong(&ok);
    if (ok) return n;
    return Decimal::fromVariant(v).integerPart();
}
long long Query::toLongLong(const QString& col) const { return toLongLong(indexOf(col)); }

Decimal Query::dec(int col) const { return Decimal::fromVariant(q_.value(col)); }
Decimal Query::dec(const QString& col) const { return dec(indexOf(col)); }

namespace {
// The stored form ("YYYY-MM-DD", as SQLite keeps a date) read without the
// general parser, which lists call once per row and date column.
std::optional<QDate> storedDate(QStringView s) {
    if (s.size() != 10 || s[4] != u'-' || s[7] != u'-') return std::nullopt;
    int n[8];
    int k = 0;
    for (qsizetype i = 0; i < 10; ++i) {
        if (i == 4 || i == 7) continue;
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        n[k++] = c - u'0';
    }
    const QDate d(n[0] * 1000 + n[1] * 100 + n[2] * 10 + n[3], n[4] * 10 + n[5], n[6] * 10 + n[7]);
    if (!d.isValid()) return std::nullopt;
    return d;
}
}  // namespace

QDate Query::date(int col) const {
    QVariant v = q_.value(col);
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime().date();
    const QString text = v.toString();
    if (const auto d = storedDate(text)) return *d;
    return values::parseDate(text).value_or(QDate());
}
QDate Query::date(const QString& col) const { return date(indexOf(col)); }

QDateTime Query::dateTime(int col) const {
    QVariant v = q_.value(col);
    if (v.isNull()) return {};
    if (v.metaType().id() == QMetaType::QDateTime) {
        QDateTime t = v.toDateTime();
        // A timestamp without zone is wall-clock time; keep it as such.
        return QDateTime(t.date(), t.time());
    }
    if (v.metaType().id() == QMetaType::QDate) return QDateTime(v.toDate(), QTime(0, 0));
    return values::parseDateTime(v.toString()).value_or(QDateTime());
}
QDateTime Query::dateTime(const QString& col) const { return dateTime(indexOf(col)); }

QByteArray Query::bytes(int col) const { return q_.value(col).toByteArray(); }
QByteArray Query::bytes(const QString& col) const { return bytes(indexOf(col)); }
int Query::columnCount() const { return q_.record().count(); }
QString Query::columnName(int col) const { return q_.record().fieldName(col); }

Batch::Batch(Connection& c) : c_(c) {}

Query& Batch::add(const QString& sql) {
    queries_.emplace_back(sql, c_);
    return queries_.back();
}

void Batch::run() {
    rows_.clear();
    returned_.clear();
    if (queries_.empty()) return;
    // Nested in the save's transaction; never a write committed on its own.
    Transaction tx(c_);
    auto* pq = c_.backend() == Backend::PostgreSQL ? dynamic_cast<PqDriver*>(c_.database().driver()) : nullptr;
    if (!pq) {
        for (Query& q : queries_) {
            q.exec();
            rows_ << q.rowsAffected();
            returned_ << (q.next() ? q.value(0) : QVariant());
            // A statement left stepping (RETURNING, a SELECT) would keep the
            // transaction from committing.
            q.raw().finish();
        }
        tx.commit();
        return;
    }
    c_.flushBegin();
    QList<PqDriver::Statement> statements;
    for (const Query& q : queries_) {
        c_.noteSent(q.sql_);
        statements.push_back({q.sql_, q.binds_});
    }
    int failedAt = -1;
    QSqlError error;
    const bool ok = pq->runPipeline(
        statements,
        [&](int) {
            c_.requireSession();
            c_.countStatement();
        },
        &rows_, &returned_, &failedAt, &error);
    if (!ok) throw c_.failure(error, QStringLiteral("语句执行失败"));
    tx.commit();
}

Reads::Reads(Connection& c) : c_(c) {}

Query& Reads::add(const QString& sql) { return add(sql, {}); }

Query& Reads::add(const QString& sql, std::function<void(Query&)> use) {
    queries_.emplace_back(sql, c_);
    uses_.push_back(std::move(use));
    return queries_.back();
}

void Reads::run() {
    // A use may add reads that need its answer: they go together in the
    // next round, until a round adds nothing.
    while (ran_ < qsizetype(queries_.size())) {
        const qsizetype from = ran_;
        const qsizetype n = qsizetype(queries_.size());
        try {
            runRound(from, n);
        } catch (...) {
            // Run again, the group starts from the round that failed: its
            // reads are read anew and its uses run, and the reads its uses
            // had added before the failure are added again by them.
            while (qsizetype(queries_.size()) > n) {
                queries_.pop_back();
                uses_.pop_back();
            }
            ran_ = from;
            throw;
        }
    }
}

void Reads::runRound(qsizetype from, qsizetype n) {
    ran_ = n;
    // A session to be opened again is opened before the driver is taken.
    const bool reading = !c_.inTransaction();
    c_.requireSession(reading);
    auto* pq = c_.backend() == Backend::PostgreSQL ? dynamic_cast<PqDriver*>(c_.database().driver()) : nullptr;
    // Reads that open a transaction take its BEGIN along.
    const bool opening = pq && c_.beginPending_;
    if (!pq || (n - from == 1 && !opening)) {
        for (qsizetype i = from; i < n; ++i) queries_[size_t(i)].exec();
    } else {
        QList<PqDriver::Statement> statements;
        if (opening) {
            c_.beginPending_ = false;
            statements.push_back({QStringLiteral("BEGIN"), {}});
            statements.push_back({QString::fromUtf8(c_.beginQuestion()), {}});
        }
        const qsizetype lead = statements.size();
        for (qsizetype i = from; i < n; ++i) {
            c_.noteSent(queries_[size_t(i)].sql_);
            statements.push_back({queries_[size_t(i)].sql_, queries_[size_t(i)].binds_});
        }
        QList<PGresult*> results;
        int failedAt = -1;
        QSqlError error;
        try {
            if (!pq->runReadPipeline(
                    statements,
                    [&](int i) {
                        // The BEGIN was counted when the transaction began.
                        if (i < lead) return;
                        c_.requireSession(reading);
                        c_.countStatement();
                    },
                    &results, &failedAt, &error))
                throw c_.failure(error, failedAt >= 0 && failedAt < lead ? QStringLiteral("无法开始事务")
                                                                         : QStringLiteral("语句执行失败"));
            if (opening) {
                const bool begun = c_.takeBeginAnswer(results[1]);
                for (qsizetype i = 0; i < lead; ++i) PQclear(results[i]);
                results.remove(0, lead);
                if (!begun) {
                    for (PGresult* r : std::as_const(results)) PQclear(r);
                    throw c_.failure(QSqlError(), QStringLiteral("无法开始事务"));
                }
            }
        } catch (const Error& e) {
            // As Query::exec tells a read: nothing was being saved.
            if (!reading || !e.readsOtherwise()) throw;
            throw e.asRead();
        }
        for (qsizetype i = from; i < n; ++i) {
            Query& q = queries_[size_t(i)];
            q.rebase();
            adoptResult(q.q_, results[i - from]);
        }
    }
    for (qsizetype i = from; i < n; ++i)
        if (uses_[size_t(i)]) uses_[size_t(i)](queries_[size_t(i)]);
}

void exec(const QString& sql, Connection& c) { Query(sql, c).exec(); }

QVariant scalar(Query& q) {
    if (!q.next()) return {};
    return q.value(0);
}

QString placeholders(qsizetype n) {
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i) marks << QStringLiteral("?");
    return marks.join(u',');
}

}  // namespace db
