#pragma once
// The PostgreSQL driver behind QSqlDatabase: libpq straight, so that a
// statement costs one round trip (its text and its values in one message)
// and a session opens with its settings in the start-up packet. Results come
// back as text and are read into the QVariant types Qt's own PostgreSQL
// driver gives, so code written against QSqlQuery reads them alike.
//
// Placeholders are "?" (positional); a statement without values goes as
// simple query text, so schema set-up may send several statements at once.
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <libpq-fe.h>

namespace db {

// `sql` with each "?" outside quotes, quoted identifiers, dollar quotes and
// comments numbered as $1, $2, ...; `count` is how many there were.
QString numberedPlaceholders(const QString& sql, int* count = nullptr);
// Whether each statement `sql` holds is a plain read: its first word (after any
// comments and opening brackets) is SELECT, SHOW, VALUES or TABLE. A WITH
// may hold a write, and counts as one; so does anything else.
bool plainRead(const QString& sql);

// A conninfo value in libpq's quotes, whatever blanks, quotes or backslashes
// it holds.
QString conninfoValue(const QString& value);

// The error a result (or, without one, the session) reports: the server's
// message as databaseText, its SQLSTATE as nativeErrorCode.
QSqlError pqError(const QString& driverText, const PGresult* result, PGconn* conn,
                  QSqlError::ErrorType type = QSqlError::StatementError);

// Waits for the whole answer to what was sent on `conn`, telling the wait
// (db::Wait), within the session's answer bound. When the bound runs out the
// session is cut off on this side, so that what follows reads it as lost,
// and false is returned.
bool awaitAnswer(PGconn* conn);
// The error text, and code, of a session the server took but never answered
// within the bound (see SessionBounds::connectWaitMs).
QString silentServerText();
QString silentServerCode();
// As PQexec, within the answer bound: the last result of what `sql` holds
// (an error ends the rest), or null when it could not be sent.
PGresult* execBounded(PGconn* conn, const char* sql);
// Gives a result of runReadPipeline to a query made on a PqDriver's database,
// which then reads it as if it had run the statement itself; the query owns
// the result from then on.
void adoptResult(QSqlQuery& query, PGresult* result);

class PqDriver : public QSqlDriver {
public:
    explicit PqDriver(QObject* parent = nullptr);
    ~PqDriver() override;

    bool hasFeature(DriverFeature f) const override;
    // `connOpts` holds libpq keywords as key=value, separated by ";"; each
    // value is handed to libpq on its own.
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& connOpts) override;
    void close() override;
    QSqlResult* createResult() const override;
    // The PGconn*, typed as Qt's own driver types it.
    QVariant handle() const override;
    PGconn* connection() const { return conn_; }

    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlRecord record(const QString& tableName) const override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;

    // One statement of a pipeline: its text with "?" placeholders and its
    // values in order.
    struct Statement {
        QString sql;
        QVariantList values;
    };
    // Sends the statements in one pipeline, answered together after one
    // sync; `beforeEach(i)` runs just before statement i goes out and may
    // throw (the statements sent so far are then dropped with the session or
    // the pipeline). Returns false at the first statement that failed, with
    // its index in `failedAt` and its error in `error`; the server skips
    // what follows it. `rowsAffected` gets one count per statement run, and
    // `returned` the first value of its first row (invalid without one).
    bool runPipeline(const QList<Statement>& statements, const std::function<void(int)>& beforeEach,
                     QList<int>* rowsAffected, QVariantList* returned, int* failedAt, QSqlError* error);
    // As runPipeline, for reads that return rows: `results` gets each
    // statement's result, in order, for adoptResult to hand to its query.
    // On a failure none is kept.
    bool runReadPipeline(const QList<Statement>& statements, const std::function<void(int)>& beforeEach,
                         QList<PGresult*>* results, int* failedAt, QSqlError* error);

private:
    bool execSimple(const char* sql, const QString& what, QSqlError::ErrorType type);
    PGconn* conn_ = nullptr;
};

}  // namespace db
