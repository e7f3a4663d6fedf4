#pragma once
// Table definitions in one neutral form, created idempotently on SQLite and
// PostgreSQL. Each subsystem folder owns a schema_<name>.cpp that returns its
// tables; app::allTables() gathers them.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace db {

enum class ColType {
    Identity,   // integer key filled by the database, read back with RETURNING
    Int,        // 32-bit integer
    BigInt,
    SmallInt,   // flags
    Text,       // length 0 = unbounded text
    Money,      // NUMERIC(18,4)
    Price,      // NUMERIC(18,6), unit prices
    Real,       // NUMERIC(18,6) for other fractional numbers (rates, quantities)
    Date,
    DateTime,
    Blob,
};

struct Column {
    QString name;
    ColType type = ColType::Text;
    int length = 0;
    bool notNull = false;
    QString defaultSql;  // an SQL literal, e.g. "0" or "'未提交'"
};

struct Index {
    QStringList columns;
    bool unique = false;
};

class Table {
public:
    explicit Table(QString name) : name_(std::move(name)) {}

    Table& identity(const QString& col);
    Table& integer(const QString& col, QString def = {});
    Table& bigint(const QString& col, QString def = {});
    Table& flag(const QString& col, QString def = {});
    Table& text(const QString& col, int length = 0, QString def = {});
    Table& money(const QString& col, QString def = {});
    Table& price(const QString& col, QString def = {});
    Table& real(const QString& col, QString def = {});
    Table& date(const QString& col);
    Table& dateTime(const QString& col);
    Table& blob(const QString& col);
    Table& notNull();  // applies to the column added last
    Table& primaryKey(QStringList cols);
    // A column that is the table's whole key. It is declared NOT NULL: SQLite
    // would otherwise take NULL in any key column but an INTEGER PRIMARY KEY.
    Table& textKey(const QString& col);
    Table& integerKey(const QString& col);
    // CzyDH and updatedate: who changed the row last and when, as the suite
    // keeps them on its business tables.
    Table& changeStamp();
    // Adds a group of columns that several tables hold with one meaning.
    Table& with(const std::function<void(Table&)>& group);
    Table& unique(QStringList cols);
    Table& index(QStringList cols);

    const QString& name() const { return name_; }
    const QList<Column>& columns() const { return columns_; }
    const QStringList& primaryKeyColumns() const { return pk_; }
    const QList<Index>& indexes() const { return indexes_; }
    const Column* column(const QString& name) const;

private:
    Table& add(const QString& col, ColType t, int len, QString def);
    QString name_;
    QList<Column> columns_;
    QStringList pk_;
    QList<Index> indexes_;
};

class Connection;
// What createTables added: table names, and "table.column" for columns added
// to a table that was there already.
struct SchemaChanges {
    QStringList tables;
    QStringList columns;
};

// Holds the database's set-up for the rest of the caller's transaction:
// programs setting up one database at once take turns, so that each finds
// what the one before it made instead of colliding with it (PostgreSQL: an
// advisory lock; SQLite: the write transaction already holds the file).
void serialiseSetUp(Connection& c);

// The table of commit marks a PostgreSQL database keeps (db::commitMarkTable).
Table commitMarkDefinition();

// Creates every table and index that is missing; existing ones are kept.
// Throws db::Error on failure; on a server, before anything is sent when the
// session's role does not own a present table it would change, naming the
// role that does.
void createTables(Connection& c, const QList<Table>& tables, SchemaChanges* changes = nullptr);
// The DDL one table produces on the connection's back end.
QStringList createStatements(const Connection& c, const Table& t);

}  // namespace db
