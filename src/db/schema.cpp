#include "db/schema.h"

#include <QCryptographicHash>
#include <QHash>
#include <QSqlField>
#include <QSqlRecord>
#include <algorithm>

#include "db/connection.h"
#include "db/numbering.h"
#include "db/query.h"

namespace db {

Table& Table::add(const QString& col, ColType t, int len, QString def) {
    columns_.append(Column{col, t, len, false, std::move(def)});
    return *this;
}
Table& Table::identity(const QString& col) { return add(col, ColType::Identity, 0, {}); }
Table& Table::integer(const QString& col, QString def) { return add(col, ColType::Int, 0, std::move(def)); }
Table& Table::bigint(const QString& col, QString def) { return add(col, ColType::BigInt, 0, std::move(def)); }
Table& Table::flag(const QString& col, QString def) { return add(col, ColType::SmallInt, 0, std::move(def)); }
Table& Table::text(const QString& col, int length, QString def) { return add(col, ColType::Text, length, std::move(def)); }
Table& Table::money(const QString& col, QString def) { return add(col, ColType::Money, 0, std::move(def)); }
Table& Table::price(const QString& col, QString def) { return add(col, ColType::Price, 0, std::move(def)); }
Table& Table::real(const QString& col, QString def) { return add(col, ColType::Real, 0, std::move(def)); }
Table& Table::date(const QString& col) { return add(col, ColType::Date, 0, {}); }
Table& Table::dateTime(const QString& col) { return add(col, ColType::DateTime, 0, {}); }
Table& Table::blob(const QString& col) { return add(col, ColType::Blob, 0, {}); }
Table& Table::notNull() {
    if (!columns_.isEmpty()) columns_.last().notNull = true;
    return *this;
}
Table& Table::primaryKey(QStringList cols) {
    pk_ = std::move(cols);
    return *this;
}
Table& Table::textKey(const QString& col) { return text(col).notNull().primaryKey({col}); }
Table& Table::integerKey(const QString& col) { return integer(col).notNull().primaryKey({col}); }
Table& Table::changeStamp() { return text(QStringLiteral("CzyDH")).dateTime(QStringLiteral("updatedate")); }
Table& Table::with(const std::function<void(Table&)>& group) {
    group(*this);
    return *this;
}
Table& Table::unique(QStringList cols) {
    indexes_.append(Index{std::move(cols), true});
    return *this;
}
Table& Table::index(QStringList cols) {
    indexes_.append(Index{std::move(cols), false});
    return *this;
}
const Column* Table::column(const QString& name) const {
    for (const Column& c : columns_)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

namespace {
QString typeSql(const Dialect& d, const Column& c) {
    switch (c.type) {
    case ColType::Identity: return d.identityColumn();
    case ColType::Int: return QStringLiteral("INTEGER");
    case ColType::BigInt: return QStringLiteral("BIGINT");
    case ColType::SmallInt: return QStringLiteral("SMALLINT");
    case ColType::Text: return c.length > 0 ? QStringLiteral("VARCHAR(%1)").arg(c.length) : QStringLiteral("TEXT");
    case ColType::Money: return QStringLiteral("NUMERIC(18,4)");
    case ColType::Price:
    case ColType::Real: return QStringLiteral("NUMERIC(18,6)");
    case ColType::Date: return QStringLiteral("DATE");
    case ColType::DateTime: return d.isSQLite() ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP(0)");
    case ColType::Blob: return d.blobType();
    }
    return QStringLiteral("TEXT");
}

bool isFractional(const Column& c) {
    return c.type == ColType::Money || c.type == ColType::Price || c.type == ColType::Real;
}

bool isWholeNumber(QMetaType t) {
    switch (t.id()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}

QString columnSql(const Dialect& d, const Column& c) {
    QString s = c.name + u' ' + typeSql(d, c);
    if (c.type == ColType::Identity) return s;
    if (c.notNull) s += QLatin1String(" NOT NULL");
    if (!c.defaultSql.isEmpty()) s += QLatin1String(" DEFAULT ") + c.defaultSql;
    return s;
}

// Index names are derived from a hash: Chinese names would pass
// PostgreSQL's 63-byte identifier limit and be cut into clashes.
QString indexName(const Table& t, const Index& ix) {
    QByteArray h = QCryptographicHash::hash((t.name() + u'|' + ix.columns.join(u',')).toUtf8(),
                                            QCryptographicHash::Sha1).toHex().left(12);
    return QStringLiteral("%1_%2").arg(ix.unique ? QLatin1String("ux") : QLatin1String("ix"), QString::fromLatin1(h));
}

QString indexSql(const Table& t, const Index& ix) {
    return QStringLiteral("CREATE %1INDEX IF NOT EXISTS %2 ON %3 (%4)")
        .arg(ix.unique ? QLatin1String("UNIQUE ") : QLatin1String(""), indexName(t, ix), t.name(), ix.columns.join(u", "));
}
}  // namespace

QStringList createStatements(const Connection& c, const Table& t) {
    const Dialect& d = c.dialect();
    QStringList cols;
    for (const Column& col : t.columns()) cols << columnSql(d, col);
    if (!t.primaryKeyColumns().isEmpty())
        cols << QStringLiteral("PRIMARY KEY (%1)").arg(t.primaryKeyColumns().join(u", "));
    QStringList out;
    out << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(t.name(), cols.join(u", "));
    for (const Index& ix : t.indexes()) out << indexSql(t, ix);
    return out;
}

Table commitMarkDefinition() {
    Table t(commitMarkTable());
    t.textKey(QStringLiteral("标记")).bigint(QStringLiteral("标记时间"));
    return t;
}

void serialiseSetUp(Connection& c) { serialiseNumbering(QStringLiteral("schema"), c); }

namespace {
// A column a table already has: its name, and whether it holds whole numbers.
struct PresentColumn {
    QString name;
    bool whole = false;
};
using PresentColumns = QList<PresentColumn>;

// What the set-up needs to know of the tables on the server, asked in one
// round trip: the columns of every table (rather than one question per
// table; PostgreSQL folds an unquoted name to lower case, as the driver
// looks a table up), and the tables the session's role may not change, with
// their owners. Changing a table (ALTER TABLE, CREATE INDEX, even one that
// exists) takes its owner's rights, which the rights to read and write its
// rows do not give.
struct ServerTables {
    QHash<QString, PresentColumns> columns;
    QHash<QString, QString> othersOwners;  // table -> its owner
    QString role;                          // the session's, when othersOwners has any
};

ServerTables serverTables(Connection& c) {
    const QString programTable = QStringLiteral(
        "c.relkind IN ('r', 'p') AND pg_table_is_visible(c.oid) "
        "AND n.nspname NOT IN ('pg_catalog', 'information_schema')");
    ServerTables out;
    Reads reads(c);
    reads.add(QStringLiteral("SELECT c.relname, a.attname, format_type(a.atttypid, NULL) IN ('smallint', 'integer', 'bigint') "
                             "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                             "JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE %1 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum")
                  .arg(programTable),
              [&](Query& q) {
                  while (q.next()) out.columns[q.text(0)].append(PresentColumn{q.text(1), q.value(2).toBool()});
              });
    reads.add(QStringLiteral("SELECT c.relname, pg_get_userbyid(c.relowner), current_user "
                             "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                             "WHERE %1 AND NOT pg_has_role(c.relowner, 'USAGE')")
                  .arg(programTable),
              [&](Query& q) {
                  while (q.next()) {
                      out.othersOwners.insert(q.text(0), q.text(1));
                      out.role = q.text(2);
                  }
              });
    reads.run();
    return out;
}

// A role that may read and write the tables but does not own them (the
// stations' further roles) ran the set-up: the server would refuse the first
// change with a bare lack of rights, and a table it did make would be that
// role's, out of the others' reach.
QString notOwnerMessage(const QString& role, const QString& table, const QString& owner) {
    return QStringLiteral("数据库用户“%1”不是数据表“%2”的所有者，不能更改表结构，数据库没有改动。"
                          "请用建立这些数据表的数据库用户“%3”（数据表的所有者）运行 --setup-database。")
        .arg(role, table, owner);
}

PresentColumns embeddedColumns(Connection& c, const QString& table) {
    QSqlRecord rec = c.database().record(table);
    if (rec.isEmpty()) rec = c.database().record(table.toLower());
    PresentColumns out;
    for (int i = 0; i < rec.count(); ++i) out.append(PresentColumn{rec.fieldName(i), isWholeNumber(rec.field(i).metaType())});
    return out;
}

const PresentColumn* findColumn(const PresentColumns& columns, const QString& name) {
    for (const PresentColumn& p : columns)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) return &p;
    return nullptr;
}
}  // namespace

void createTables(Connection& c, const QList<Table>& wanted, SchemaChanges* changes) {
    // A server's database keeps the marks that tell a lost COMMIT apart.
    QList<Table> tables = wanted;
    if (!c.dialect().isSQLite()) tables.push_back(commitMarkDefinition());
    // Programs starting together on a new database take turns.
    Transaction tx(c);
    serialiseSetUp(c);
    const QStringList existing = c.database().tables();
    const auto isPresent = [&](const Table& t) {
        for (const QString& e : existing)
            if (e.compare(t.name(), Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    const bool server = !c.dialect().isSQLite();
    ServerTables onServer;
    if (server && std::any_of(tables.begin(), tables.end(), isPresent)) onServer = serverTables(c);
    QString notOwner;
    // No statement here needs the answer of another: they go together.
    Batch ddl(c);
    for (const Table& t : tables) {
        if (!isPresent(t)) {
            for (const QString& s : createStatements(c, t)) ddl.add(s);
            if (changes) changes->tables << t.name();
            continue;
        }
        // A table from an older release gets the columns it lacks.
        const qsizetype sent = ddl.size();
        const PresentColumns present = server ? onServer.columns.value(t.name().toLower()) : embeddedColumns(c, t.name());
        for (const Column& col : t.columns()) {
            if (const PresentColumn* p = findColumn(present, col.name)) {
                // A column an older release kept whole now takes fractions.
                // SQLite stores a fraction in an INTEGER column as it is, so
                // only PostgreSQL changes the column's type.
                if (server && isFractional(col) && p->whole)
                    ddl.add(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3")
                                .arg(t.name(), col.name, typeSql(c.dialect(), col)));
                continue;
            }
            if (col.type == ColType::Identity) continue;
            Column added = col;
            if (added.notNull && added.defaultSql.isEmpty()) added.notNull = false;
            ddl.add(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(t.name(), columnSql(c.dialect(), added)));
            if (changes) changes->columns << t.name() + u'.' + col.name;
        }
        for (const Index& ix : t.indexes()) ddl.add(indexSql(t, ix));
        const auto owner = onServer.othersOwners.constFind(t.name().toLower());
        if (notOwner.isEmpty() && ddl.size() > sent && owner != onServer.othersOwners.cend())
            notOwner = notOwnerMessage(onServer.role, t.name(), *owner);
    }
    // Refused before anything is sent, naming the owner: the server would
    // name only a lack of rights on the first table it refused.
    if (!notOwner.isEmpty()) throw Error(0, notOwner);
    ddl.run();
    tx.commit();
}

}  // namespace db
