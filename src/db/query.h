#pragma once
// A parameterised statement on a connection (the shared one by default).
// Positional "?" placeholders, bound in order. exec() throws db::Error.
//
// Binding converts values to the stored forms: QDate as "yyyy-MM-dd",
// QDateTime as "yyyy-MM-dd HH:mm:ss" (SQLite) or a timestamp (PostgreSQL),
// Decimal as its exact text, a null QVariant as NULL.
#include "db/connection.h"
#include "values/decimal.h"
#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <deque>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace db {

class Query {
public:
    explicit Query(const QString& sql, Connection& c = Connection::shared());

    Query& bind(const QVariant& v);
    // Text always binds as text: a null QString (a cleared field) is the empty
    // text, not NULL. Use bindTextOrNull or bindNull for NULL.
    Query& bind(const QString& v) { return bind(QVariant(v.isNull() ? QString(u""_qs) : v)); }
    Query& bind(const char* v) { return bind(QVariant(QString::fromUtf8(v))); }
    Query& bind(int v) { return bind(QVariant(v)); }
    Query& bind(long long v) { return bind(QVariant(v)); }
    Query& bind(const Decimal& v);
    Query& bind(const QDate& v);
    Query& bind(const QDateTime& v);
    Query& bind(const QByteArray& v);
    Query& bindNull() { return bind(QVariant()); }
    // Empty text binds as NULL (the record windows store empty boxes as Null).
    Query& bindTextOrNull(const QString& v);

    Query& exec();
    // Runs a write that is a whole action by itself in a transaction of its
    // own, so that no write commits on its own. Whether it changed a row.
    bool execAlone();
    bool next();
    int rowsAffected() const;

    // Runs the statement and reads each row, in order, with `read` (called
    // with this query standing on the row): one element per row.
    template <template <class...> class List = QList, class Read>
    auto rows(Read read) {
        using Row = std::decay_t<std::invoke_result_t<Read&, const Query&>>;
        exec();
        List<Row> out;
        while (next()) out.push_back(read(std::as_const(*this)));
        return out;
    }
    // Runs the statement: the non-NULL values of the column added exactly, 0
    // for none (summed here: SQLite's own SUM of a NUMERIC column adds doubles).
    Decimal columnSum(int col = 0);
    // Runs the statement: "code name" for each row, from its first two columns.
    QStringList codeNameEntries();
    // Runs the statement: the first column of the first row as text (NULL as
    // ""), nothing where there is no row.
    std::optional<QString> firstText();

    QVariant value(int col) const;
    QVariant value(const QString& col) const;  // name match ignores case
    bool isNull(int col) const;
    bool isNull(const QString& col) const;
    // Null reads as "" / 0 / invalid date.
    QString text(int col) const;
    QString text(const QString& col) const;
    int toInt(int col) const;
    int toInt(const QString& col) const;
    long long toLongLong(int col) const;
    long long toLongLong(const QString& col) const;
    Decimal dec(int col) const;
    Decimal dec(const QString& col) const;
    QDate date(int col) const;
    QDate date(const QString& col) const;
    QDateTime dateTime(int col) const;
    QDateTime dateTime(const QString& col) const;
    QByteArray bytes(int col) const;
    QByteArray bytes(const QString& col) const;
    int columnCount() const;
    QString columnName(int col) const;

    QSqlQuery& raw() { return q_; }

private:
    friend class Batch;
    friend class Reads;
    friend class Connection;
    // Makes the statement anew on a connection opened again since.
    void rebase();
    int indexOf(const QString& col) const;
    Error queryError();
    // Outside a transaction every write commits on its own; any other
    // statement there is a read.
    bool commitsAlone() const;
    bool reads() const;
    Connection& c_;
    QString sql_;
    QSqlQuery q_;
    int generation_;
    QList<QVariant> binds_;
};

// Statements of one save that need no answer from one another (the rows of
// a plan, the lines of a bill), sent together: on PostgreSQL in one pipeline,
// answered after one sync; on SQLite one after another. Each still counts as
// a statement of its own (the fault seam can cut before any of them), and
// the first that fails ends the batch with its error, as Query::exec does;
// those after it are not carried out. Run inside the save's transaction, so
// that a failure leaves nothing of it; outside one, the batch is a
// transaction of its own.
class Batch {
public:
    explicit Batch(Connection& c = Connection::shared());
    // A statement to send, its values bound on the query returned.
    Query& add(const QString& sql);
    // Sends every statement added; each is sent once.
    void run();
    qsizetype size() const { return qsizetype(queries_.size()); }
    // -1 when its answer never came (see Transaction::commitWith).
    int rowsAffected(qsizetype i) const { return rows_.value(i, -1); }
    // The first column of statement i's first row (an id RETURNING gave),
    // invalid when it gave no row or its answer never came.
    QVariant returned(qsizetype i) const { return returned_.value(i); }

private:
    friend class Connection;
    Connection& c_;
    std::deque<Query> queries_;
    QList<int> rows_;
    QList<QVariant> returned_;
};

// Reads of one opening or action that need no answer from one another, sent
// together: on PostgreSQL in one pipeline, answered after one sync; on SQLite
// one after another, as each would run alone. Each is a db::Query (add()
// returns it, to bind its values) that after run() stands before its first
// row, as if it had been exec()uted; a use given with add() runs on it once
// every answer of its round is in, in the order added. A use may add reads
// that need its answer: run() sends them, and those other uses added, in a
// next round, until a round adds nothing. Each still counts as a statement
// of its own (the fault seam can cut before any of them); the first that
// fails ends the group with its error, as Query::exec does, and no use runs.
// Run again after a failure, the group reads anew from the round that
// failed. Inside a write's transaction the reads run in it.
class Reads {
public:
    explicit Reads(Connection& c = Connection::shared());
    Query& add(const QString& sql);
    Query& add(const QString& sql, std::function<void(Query&)> use);
    // A read whose rows fill `out`, one element per row made by `read`
    // (called with the query standing on the row), as Query::rows does.
    template <class List, class Read>
    Query& addRows(const QString& sql, List& out, Read read) {
        return add(sql, [&out, read](Query& q) {
            out.clear();
            while (q.next()) out.push_back(read(std::as_const(q)));
        });
    }
    // Sends every read added since the last run, and those their uses add.
    void run();
    bool empty() const { return queries_.empty(); }

private:
    // Runs reads `from` to `n`, then their uses.
    void runRound(qsizetype from, qsizetype n);
    Connection& c_;
    std::deque<Query> queries_;
    std::deque<std::function<void(Query&)>> uses_;
    qsizetype ran_ = 0;
};

// A read made alone by a function that adds it to a group (`add(reads,
// out)`): what it fills, once it ran.
template <class T, class Add>
T readAlone(Add add, Connection& c = Connection::shared()) {
    Reads reads(c);
    T out{};
    add(reads, out);
    reads.run();
    return out;
}

// Runs one statement without parameters (DDL, fixed text).
void exec(const QString& sql, Connection& c = Connection::shared());
// First column of the first row, or an invalid QVariant when there is none.
QVariant scalar(Query& q);

// The marks of an IN list of `n` values: "?,?,?".
QString placeholders(qsizetype n);

}  // namespace db
