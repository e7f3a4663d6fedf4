#pragma once
// The embedded file's driver behind QSqlDatabase: Qt's own SQLite driver,
// which does all the work, behind a thin driver of the program's own that
// refuses every use while a wait is told (db::Wait::observing()).
//
// A handler Qt runs then may hold the shared connection's QSqlDatabase and
// call Qt SQL directly, bypassing db::Connection. Inside SQLite's busy
// handler a close or an open would free the statement that waits under it
// (SQLite's frames are below, in the middle of taking its lock), and any
// other call re-enters a connection SQLite does not allow re-entered; after
// the wait, the action may still be inside its transaction, which a
// statement, a commit or a rollback of the handler's own would change. So
// the refusal lives here, where every path to the file passes: a step
// refused fails with busyConnectionMessage() as its error, a close refused
// leaves the connection open.
//
// Qt's driver is not part of Qt's public interface, so it is not derived
// from: it is made by its plugin and called through QSqlDriver's interface,
// and its results through QSqlResult's, each result of ours keeping the
// state QSqlQuery reads (its row, whether it is active, its error) as Qt's
// result left it. The values bound are kept by Qt's result alone.
#include <QSqlDriver>
#include <QSqlError>
#include <memory>

namespace db {

class SqliteDriver : public QSqlDriver {
public:
    explicit SqliteDriver(QObject* parent = nullptr);
    ~SqliteDriver() override;

    bool hasFeature(DriverFeature f) const override;
    bool open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
              const QString& connOpts) override;
    void close() override;
    bool isOpen() const override;
    QSqlResult* createResult() const override;
    // The sqlite3*, typed as Qt's own driver types it.
    QVariant handle() const override;

    bool beginTransaction() override;
    bool commitTransaction() override;
    bool rollbackTransaction() override;
    QStringList tables(QSql::TableType type) const override;
    QSqlIndex primaryIndex(const QString& tableName) const override;
    QSqlRecord record(const QString& tableName) const override;
    QString formatValue(const QSqlField& field, bool trimStrings) const override;
    QString escapeIdentifier(const QString& identifier, IdentifierType type) const override;
    bool isIdentifierEscaped(const QString& identifier, IdentifierType type) const override;
    QString stripDelimiters(const QString& identifier, IdentifierType type) const override;

private:
    // Takes Qt's driver's state after a call on it.
    bool follow(bool ok);
    bool refused(const QString& what, QSqlError::ErrorType type);
    std::unique_ptr<QSqlDriver> qt_;
};

}  // namespace db
