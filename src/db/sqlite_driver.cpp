#include "db/sqlite_driver.h"

#include <QPluginLoader>
#include <QSqlDriverPlugin>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlRecord>
#include <QSqlResult>

#include "db/wait.h"

namespace db {
namespace {

// Qt's SQLite driver, made by its plugin (found where Qt finds its SQL
// drivers); null when the plugin cannot be loaded.
QSqlDriver* makeQtDriver() {
    static QSqlDriverPlugin* const plugin = [] {
        QPluginLoader loader(QStringLiteral("sqldrivers/qsqlite"));
        return qobject_cast<QSqlDriverPlugin*>(loader.instance());
    }();
    return plugin ? plugin->create(QStringLiteral("QSQLITE")) : nullptr;
}

// Reaches QSqlResult's protected interface on Qt's result: a pointer to a
// protected member may be formed when named through a derived class, and
// then called on any QSqlResult. Never made.
class Reach : public QSqlResult {
public:
    static bool resetOn(QSqlResult& r, const QString& q) { return (r.*&Reach::reset)(q); }
    static bool prepareOn(QSqlResult& r, const QString& q) { return (r.*&Reach::prepare)(q); }
    static bool savePrepareOn(QSqlResult& r, const QString& q) { return (r.*&Reach::savePrepare)(q); }
    static bool execOn(QSqlResult& r) { return (r.*&Reach::exec)(); }
    static bool execBatchOn(QSqlResult& r, bool arrayBind) { return (r.*&Reach::execBatch)(arrayBind); }
    static void bindOn(QSqlResult& r, int pos, const QVariant& v, QSql::ParamType t) {
        void (QSqlResult::*f)(int, const QVariant&, QSql::ParamType) = &Reach::bindValue;
        (r.*f)(pos, v, t);
    }
    static void bindOn(QSqlResult& r, const QString& name, const QVariant& v, QSql::ParamType t) {
        void (QSqlResult::*f)(const QString&, const QVariant&, QSql::ParamType) = &Reach::bindValue;
        (r.*f)(name, v, t);
    }
    static void clearBindsOn(QSqlResult& r) { (r.*&Reach::clear)(); }
    static QVariant dataOn(QSqlResult& r, int i) { return (r.*&Reach::data)(i); }
    static bool isNullOn(QSqlResult& r, int i) { return (r.*&Reach::isNull)(i); }
    static bool fetchOn(QSqlResult& r, int i) { return (r.*&Reach::fetch)(i); }
    static bool fetchNextOn(QSqlResult& r) { return (r.*&Reach::fetchNext)(); }
    static bool fetchPreviousOn(QSqlResult& r) { return (r.*&Reach::fetchPrevious)(); }
    static bool fetchFirstOn(QSqlResult& r) { return (r.*&Reach::fetchFirst)(); }
    static bool fetchLastOn(QSqlResult& r) { return (r.*&Reach::fetchLast)(); }
    static bool nextResultOn(QSqlResult& r) { return (r.*&Reach::nextResult)(); }
    static int sizeOn(QSqlResult& r) { return (r.*&Reach::size)(); }
    static int numRowsAffectedOn(QSqlResult& r) { return (r.*&Reach::numRowsAffected)(); }
    static QSqlRecord recordOn(const QSqlResult& r) { return (r.*&Reach::record)(); }
    static QVariant lastInsertIdOn(const QSqlResult& r) { return (r.*&Reach::lastInsertId)(); }
    static void detachOn(QSqlResult& r) { (r.*&Reach::detachFromResultSet)(); }
    static void virtualHookOn(QSqlResult& r, int id, void* data) { (r.*&Reach::virtual_hook)(id, data); }
    static void setAtOn(QSqlResult& r, int at) { (r.*&Reach::setAt)(at); }
    static void setActiveOn(QSqlResult& r, bool a) { (r.*&Reach::setActive)(a); }
    static void setSelectOn(QSqlResult& r, bool s) { (r.*&Reach::setSelect)(s); }
    static void setLastErrorOn(QSqlResult& r, const QSqlError& e) { (r.*&Reach::setLastError)(e); }
    static void setQueryOn(QSqlResult& r, const QString& q) { (r.*&Reach::setQuery)(q); }
    static void setForwardOnlyOn(QSqlResult& r, bool f) { (r.*&Reach::setForwardOnly)(f); }
    static void setPolicyOn(QSqlResult& r, QSql::NumericalPrecisionPolicy p) {
        (r.*&Reach::setNumericalPrecisionPolicy)(p);
    }
    static int atOn(const QSqlResult& r) { return (r.*&Reach::at)(); }
    static bool isActiveOn(const QSqlResult& r) { return (r.*&Reach::isActive)(); }
    static bool isSelectOn(const QSqlResult& r) { return (r.*&Reach::isSelect)(); }
    static QSqlError lastErrorOn(const QSqlResult& r) { return (r.*&Reach::lastError)(); }
    static QString lastQueryOn(const QSqlResult& r) { return (r.*&Reach::lastQuery)(); }
};

// A result of the program's driver: Qt's result does the work; what
// QSqlQuery sets is passed on to it, and what it reads is taken back.
class SqliteResult : public QSqlResult {
public:
    SqliteResult(const SqliteDriver* driver, QSqlResult* qt) : QSqlResult(driver), qt_(qt) {}
    ~SqliteResult() override = default;
    QVariant handle() const override { return qt_->handle(); }

protected:
    bool reset(const QString& sql) override {
        if (refused()) return false;
        // A statement run as text takes no values: none left from an
        // earlier prepared one may go with it.
        Reach::clearBindsOn(*qt_);
        return follow(Reach::resetOn(*qt_, sql));
    }
    bool savePrepare(const QString& sql) override {
        if (refused()) return false;
        // Qt's result keeps the placeholders and values; here only the
        // count of values added in order starts again.
        QSqlResult::clear();
        return follow(Reach::savePrepareOn(*qt_, sql));
    }
    bool prepare(const QString& sql) override {
        if (refused()) return false;
        return follow(Reach::prepareOn(*qt_, sql));
    }
    bool exec() override {
        if (refused()) return false;
        return follow(Reach::execOn(*qt_));
    }
    // Qt's result runs the batch from the columns it was given.
    bool execBatch(bool arrayBind) override {
        if (refused()) return false;
        return follow(Reach::execBatchOn(*qt_, arrayBind));
    }
    // Each value goes to Qt's result alone, which hands it to SQLite at
    // exec(). QSqlResult files a value under a name it makes for its place
    // (some two thousand instructions); a copy filed here as well, and
    // filed again at exec(), made a bulk write half as dear again.
    // QSqlQuery's addBindValue() comes through here with the place it
    // counts; boundValues() of a query on this connection reads nothing.
    void bindValue(int pos, const QVariant& val, QSql::ParamType type) override {
        Reach::bindOn(*qt_, pos, val, type);
    }
    void bindValue(const QString& placeholder, const QVariant& val, QSql::ParamType type) override {
        Reach::bindOn(*qt_, placeholder, val, type);
    }

    QVariant data(int i) override { return Reach::dataOn(*qt_, i); }
    bool isNull(int i) override { return Reach::isNullOn(*qt_, i); }
    // Reading on steps the statement in SQLite.
    bool fetch(int i) override { return !refused() && followRow(Reach::fetchOn(*qt_, i)); }
    bool fetchNext() override { return !refused() && followRow(Reach::fetchNextOn(*qt_)); }
    bool fetchPrevious() override { return !refused() && followRow(Reach::fetchPreviousOn(*qt_)); }
    bool fetchFirst() override { return !refused() && followRow(Reach::fetchFirstOn(*qt_)); }
    bool fetchLast() override { return !refused() && followRow(Reach::fetchLastOn(*qt_)); }
    bool nextResult() override { return !refused() && follow(Reach::nextResultOn(*qt_)); }
    int size() override { return Reach::sizeOn(*qt_); }
    int numRowsAffected() override { return Reach::numRowsAffectedOn(*qt_); }
    QSqlRecord record() const override { return Reach::recordOn(*qt_); }
    QVariant lastInsertId() const override { return Reach::lastInsertIdOn(*qt_); }
    void detachFromResultSet() override {
        Reach::detachOn(*qt_);
        follow(true);
    }
    void virtual_hook(int id, void* data) override { Reach::virtualHookOn(*qt_, id, data); }

    void setAt(int at) override {
        QSqlResult::setAt(at);
        Reach::setAtOn(*qt_, at);
    }
    void setActive(bool a) override {
        QSqlResult::setActive(a);
        Reach::setActiveOn(*qt_, a);
    }
    void setSelect(bool s) override {
        QSqlResult::setSelect(s);
        Reach::setSelectOn(*qt_, s);
    }
    void setLastError(const QSqlError& e) override {
        QSqlResult::setLastError(e);
        Reach::setLastErrorOn(*qt_, e);
    }
    void setQuery(const QString& q) override {
        QSqlResult::setQuery(q);
        Reach::setQueryOn(*qt_, q);
    }
    void setForwardOnly(bool f) override {
        QSqlResult::setForwardOnly(f);
        Reach::setForwardOnlyOn(*qt_, f);
    }
    void setNumericalPrecisionPolicy(QSql::NumericalPrecisionPolicy p) override {
        QSqlResult::setNumericalPrecisionPolicy(p);
        Reach::setPolicyOn(*qt_, p);
    }

private:
    // Fails the step with the wait's refusal while a wait is told.
    bool refused() {
        QSqlError e;
        if (!refusedInsideWait(&e, QStringLiteral("语句执行失败"), QSqlError::StatementError)) return false;
        QSqlResult::setLastError(e);
        return true;
    }
    // Takes what Qt's result left after a step: its text, row, activity and
    // error, which QSqlQuery reads from here.
    bool follow(bool ok) {
        QSqlResult::setQuery(Reach::lastQueryOn(*qt_));
        QSqlResult::setSelect(Reach::isSelectOn(*qt_));
        QSqlResult::setActive(Reach::isActiveOn(*qt_));
        QSqlResult::setAt(Reach::atOn(*qt_));
        QSqlResult::setLastError(Reach::lastErrorOn(*qt_));
        return ok;
    }
    // As follow(), after a row was read: only a failure changes more than
    // the row (each row read stays cheap).
    bool followRow(bool ok) {
        if (!ok) return follow(ok);
        QSqlResult::setAt(Reach::atOn(*qt_));
        return ok;
    }
    std::unique_ptr<QSqlResult> qt_;
};

}  // namespace

SqliteDriver::SqliteDriver(QObject* parent) : QSqlDriver(parent), qt_(makeQtDriver()) {
    if (!qt_) setLastError(QSqlError(QStringLiteral("无法打开数据库文件"), QStringLiteral("Driver not loaded"),
                                     QSqlError::ConnectionError));
}

SqliteDriver::~SqliteDriver() = default;

bool SqliteDriver::follow(bool ok) {
    QSqlDriver::setOpen(qt_->isOpen());
    QSqlDriver::setOpenError(qt_->isOpenError());
    QSqlDriver::setLastError(qt_->lastError());
    return ok;
}

bool SqliteDriver::refused(const QString& what, QSqlError::ErrorType type) {
    QSqlError e;
    if (!refusedInsideWait(&e, what, type)) return false;
    QSqlDriver::setLastError(e);
    return true;
}

bool SqliteDriver::hasFeature(DriverFeature f) const { return qt_ && qt_->hasFeature(f); }

bool SqliteDriver::open(const QString& db, const QString& user, const QString& password, const QString& host, int port,
                        const QString& connOpts) {
    if (!qt_ || refused(QStringLiteral("无法打开数据库文件"), QSqlError::ConnectionError)) return false;
    return follow(qt_->open(db, user, password, host, port, connOpts));
}

void SqliteDriver::close() {
    if (!qt_) return;
    if (refused(QStringLiteral("无法关闭数据库文件"), QSqlError::ConnectionError)) {
        qWarning("The embedded database was not closed: a wait on it is under way.");
        return;
    }
    qt_->close();
    follow(true);
}

bool SqliteDriver::isOpen() const { return qt_ && qt_->isOpen(); }

QSqlResult* SqliteDriver::createResult() const {
    return qt_ ? new SqliteResult(this, qt_->createResult()) : nullptr;
}

QVariant SqliteDriver::handle() const { return qt_ ? qt_->handle() : QVariant(); }

bool SqliteDriver::beginTransaction() {
    if (!qt_ || refused(QStringLiteral("无法开始事务"), QSqlError::TransactionError)) return false;
    return follow(qt_->beginTransaction());
}

bool SqliteDriver::commitTransaction() {
    if (!qt_ || refused(QStringLiteral("无法提交事务"), QSqlError::TransactionError)) return false;
    return follow(qt_->commitTransaction());
}

bool SqliteDriver::rollbackTransaction() {
    if (!qt_ || refused(QStringLiteral("无法回滚事务"), QSqlError::TransactionError)) return false;
    return follow(qt_->rollbackTransaction());
}

// The catalogue is read with statements of its own: none while a wait is
// told, as Qt's drivers tell a failed read, with nothing.
QStringList SqliteDriver::tables(QSql::TableType type) const {
    return qt_ && !Wait::observing() ? qt_->tables(type) : QStringList();
}

QSqlIndex SqliteDriver::primaryIndex(const QString& tableName) const {
    return qt_ && !Wait::observing() ? qt_->primaryIndex(tableName) : QSqlIndex();
}

QSqlRecord SqliteDriver::record(const QString& tableName) const {
    return qt_ && !Wait::observing() ? qt_->record(tableName) : QSqlRecord();
}

QString SqliteDriver::formatValue(const QSqlField& field, bool trimStrings) const {
    return qt_ ? qt_->formatValue(field, trimStrings) : QSqlDriver::formatValue(field, trimStrings);
}

QString SqliteDriver::escapeIdentifier(const QString& identifier, IdentifierType type) const {
    return qt_ ? qt_->escapeIdentifier(identifier, type) : QSqlDriver::escapeIdentifier(identifier, type);
}

bool SqliteDriver::isIdentifierEscaped(const QString& identifier, IdentifierType type) const {
    return qt_ ? qt_->isIdentifierEscaped(identifier, type) : QSqlDriver::isIdentifierEscaped(identifier, type);
}

QString SqliteDriver::stripDelimiters(const QString& identifier, IdentifierType type) const {
    return qt_ ? qt_->stripDelimiters(identifier, type) : QSqlDriver::stripDelimiters(identifier, type);
}

}  // namespace db
