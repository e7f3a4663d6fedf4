// The schema as the program creates it: every table takes a row with a value
// of each column's kind and gives it back unchanged, keys refuse duplicates,
// unwritten flags read 0, and creating the schema again changes nothing.
#include <QDate>
#include <QMap>
#include <QDateTime>
#include <QSet>
#include <QTime>
#include <algorithm>

#include "db/query.h"
#include "app/schema_all.h"
#include "db/schema.h"
#include "support/db_fixture.h"

namespace {

using db::ColType;
using db::Column;
using db::Table;

const QDate kDate(2024, 2, 29);
const QDateTime kDateTime(QDate(2024, 2, 29), QTime(13, 45, 7));

QByteArray sampleBytes() {
    // Every byte value, so that a text or NUL-terminated path would show.
    QByteArray b;
    for (int i = 0; i < 256; ++i) b.append(char(i));
    return b;
}

Decimal sampleDecimal(ColType t) {
    switch (t) {
    case ColType::Money: return *Decimal::parse(u"1234.5678");
    case ColType::Price: return *Decimal::parse(u"12.345678");
    default: return *Decimal::parse(u"0.1667");
    }
}

QSet<QString> keyColumns(const Table& t) {
    QSet<QString> cols;
    for (const QString& c : t.primaryKeyColumns()) cols << c;
    for (const db::Index& i : t.indexes())
        for (const QString& c : i.columns) cols << c;
    return cols;
}

// Text outside keys and indexes is long, to show an unbounded column; key
// columns keep to what an index entry takes on every back end.
QString sampleText(const Table& t, const Column& c) {
    QString v = QStringLiteral("中文测试");
    if (c.length == 0 && !keyColumns(t).contains(c.name)) v += QString(1000, QChar(u'长'));
    return c.length > 0 ? v.left(c.length) : v;
}

void bindSample(db::Query& q, const Table& t, const Column& c) {
    switch (c.type) {
    case ColType::Identity: break;
    case ColType::Int: q.bind(2147483647); break;
    case ColType::BigInt: q.bind(9007199254740993LL); break;  // beyond a double's exact range
    case ColType::SmallInt: q.bind(1); break;
    case ColType::Text: q.bind(sampleText(t, c)); break;
    case ColType::Money:
    case ColType::Price:
    case ColType::Real: q.bind(sampleDecimal(c.type)); break;
    case ColType::Date: q.bind(kDate); break;
    case ColType::DateTime: q.bind(kDateTime); break;
    case ColType::Blob: q.bind(sampleBytes()); break;
    }
}

void expectSample(const db::Query& q, int i, const Table& t, const Column& c) {
    SCOPED_TRACE(c.name.toStdString());
    ASSERT_FALSE(q.isNull(i));
    switch (c.type) {
    case ColType::Identity: EXPECT_GT(q.toLongLong(i), 0); break;
    case ColType::Int: EXPECT_EQ(q.toLongLong(i), 2147483647); break;
    case ColType::BigInt: EXPECT_EQ(q.toLongLong(i), 9007199254740993LL); break;
    case ColType::SmallInt: EXPECT_EQ(q.toInt(i), 1); break;
    case ColType::Text: EXPECT_EQ(q.text(i), sampleText(t, c)); break;
    case ColType::Money:
    case ColType::Price:
    case ColType::Real:
        EXPECT_EQ(q.dec(i), sampleDecimal(c.type)) << q.dec(i).toString().toStdString();
        break;
    case ColType::Date: EXPECT_EQ(q.date(i), kDate); break;
    case ColType::DateTime:
        EXPECT_EQ(q.dateTime(i).toString(u"yyyy-MM-dd HH:mm:ss"), QStringLiteral("2024-02-29 13:45:07"));
        break;
    case ColType::Blob: EXPECT_EQ(q.bytes(i), sampleBytes()); break;
    }
}

const Column* identityOf(const Table& t) {
    for (const Column& c : t.columns())
        if (c.type == ColType::Identity) return &c;
    return nullptr;
}

// Inserts one row with a sample value in each of `cols` and returns the
// identity the database gave it (0 for a table without one).
long long insertSample(const Table& t, const QList<const Column*>& cols) {
    QStringList names, marks;
    for (const Column* c : cols) {
        names << c->name;
        marks << QStringLiteral("?");
    }
    const Column* id = identityOf(t);
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t.name(), names.join(u", "), marks.join(u", "));
    if (id) sql += QStringLiteral(" RETURNING ") + id->name;
    db::Query q(sql);
    for (const Column* c : cols) bindSample(q, t, *c);
    q.exec();
    if (!id) return 0;
    EXPECT_TRUE(q.next()) << "no identity returned";
    return q.toLongLong(0);
}

// The columns a row needs to be accepted: those that are NOT NULL without a
// default, plus the ones asked for.
QList<const Column*> requiredPlus(const Table& t, const QStringList& wanted) {
    QList<const Column*> cols;
    for (const Column& c : t.columns()) {
        if (c.type == ColType::Identity) continue;
        if ((c.notNull && c.defaultSql.isEmpty()) || wanted.contains(c.name)) cols << &c;
    }
    return cols;
}

class SchemaTest : public SchemaDbTest {};

TEST_F(SchemaTest, CreatingTheSchemaAgainKeepsTablesAndRows) {
    db::Query(QStringLiteral("INSERT INTO 合同信息 (合同编号, 合同名称) VALUES (?, ?)")).bind("HT-1").bind("保洁合同").exec();

    ASSERT_NO_THROW(app::createAllTables(db::Connection::shared()));

    db::Query q(QStringLiteral("SELECT 合同名称 FROM 合同信息 WHERE 合同编号 = ?"));
    q.bind("HT-1").exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("保洁合同"));
}

TEST_F(SchemaTest, EveryColumnOfEveryTableKeepsItsValue) {
    for (const Table& t : app::allTables()) {
        SCOPED_TRACE(t.name().toStdString());
        QList<const Column*> cols;
        for (const Column& c : t.columns())
            if (c.type != ColType::Identity) cols << &c;

        long long id = 0;
        ASSERT_NO_THROW(id = insertSample(t, cols));

        QStringList names;
        for (const Column& c : t.columns()) names << c.name;
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(names.join(u", "), t.name());
        const Column* idCol = identityOf(t);
        if (idCol) sql += QStringLiteral(" WHERE %1 = ?").arg(idCol->name);
        db::Query q(sql);
        if (idCol) q.bind(id);
        q.exec();
        ASSERT_TRUE(q.next()) << "row not found";
        for (int i = 0; i < t.columns().size(); ++i) expectSample(q, i, t, t.columns()[i]);
        EXPECT_FALSE(q.next()) << "more than one row";
    }
}

// A table from an older release, under a mixed-case ASCII name as the
// server folds it: whole-number amounts come to take fractions, a missing
// column is added, and its rows and the columns already right stay.
TEST_F(SchemaTest, AnOlderTableGetsWhatItLacksAndKeepsItsRows) {
    db::exec(QStringLiteral("CREATE TABLE OldItems (Code VARCHAR(10), 金额 INTEGER, Rate BIGINT, 件数 INTEGER)"));
    db::exec(QStringLiteral("INSERT INTO OldItems (Code, 金额, Rate, 件数) VALUES ('A', 12, 3, 4)"));
    Table t(QStringLiteral("OldItems"));
    t.text(QStringLiteral("Code"), 10)
        .money(QStringLiteral("金额"))
        .real(QStringLiteral("Rate"))
        .integer(QStringLiteral("件数"))
        .text(QStringLiteral("Note"));
    db::SchemaChanges changes;
    db::createTables(db::Connection::shared(), {t}, &changes);
    EXPECT_TRUE(changes.tables.isEmpty());
    EXPECT_EQ(changes.columns, QStringList{QStringLiteral("OldItems.Note")});

    db::Query(QStringLiteral("INSERT INTO OldItems (Code, 金额, Rate, 件数) VALUES ('B', ?, ?, 5)"))
        .bind(sampleDecimal(ColType::Money))
        .bind(sampleDecimal(ColType::Real))
        .exec();
    db::Query q(QStringLiteral("SELECT Code, 金额, Rate, 件数, Note FROM OldItems ORDER BY Code"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.text(0), QStringLiteral("A"));
    EXPECT_EQ(q.dec(1), Decimal(12));
    EXPECT_EQ(q.dec(2), Decimal(3));
    EXPECT_EQ(q.toInt(3), 4);
    EXPECT_TRUE(q.isNull(4));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dec(1), sampleDecimal(ColType::Money)) << q.dec(1).toString().toStdString();
    EXPECT_EQ(q.dec(2), sampleDecimal(ColType::Real)) << q.dec(2).toString().toStdString();

    changes = {};
    db::createTables(db::Connection::shared(), {t}, &changes);
    EXPECT_TRUE(changes.tables.isEmpty());
    EXPECT_TRUE(changes.columns.isEmpty());
}

TEST_F(SchemaTest, EveryKeyRefusesASecondRowWithTheSameValues) {
    for (const Table& t : app::allTables()) {
        const Column* id = identityOf(t);
        QList<QStringList> tableKeys;
        if (!t.primaryKeyColumns().isEmpty()) tableKeys << t.primaryKeyColumns();
        for (const db::Index& i : t.indexes())
            if (i.unique) tableKeys << i.columns;
        for (const QStringList& key : tableKeys) {
            if (id && key == QStringList{id->name}) continue;  // the database fills it
            SCOPED_TRACE(QStringLiteral("%1 (%2)").arg(t.name(), key.join(u", ")).toStdString());
            db::exec(QStringLiteral("DELETE FROM ") + t.name());
            const QList<const Column*> cols = requiredPlus(t, key);
            ASSERT_NO_THROW(insertSample(t, cols));
            EXPECT_THROW(insertSample(t, cols), db::Error);
        }
    }
}

TEST_F(SchemaTest, FlagsThatNoWriterSetsReadZero) {
    struct Case {
        const char* table;
        const char* column;
    };
    const Case cases[] = {{"合同收款记录", "作废"}, {"合同付款记录", "作废"}, {"报销单表", "出纳退回"}};
    const QList<Table> all = app::allTables();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.column);
        auto it = std::find_if(all.begin(), all.end(), [&](const Table& t) { return t.name() == QString::fromUtf8(k.table); });
        ASSERT_NE(it, all.end());
        // The row needs one written column; any other than the flag will do.
        QStringList written;
        for (const Column& c : it->columns())
            if (c.type != ColType::Identity && c.defaultSql.isEmpty()) {
                written << c.name;
                break;
            }
        insertSample(*it, requiredPlus(*it, written));
        db::Query q(QStringLiteral("SELECT %1 FROM %2").arg(QString::fromUtf8(k.column), it->name()));
        q.exec();
        ASSERT_TRUE(q.next());
        EXPECT_FALSE(q.isNull(0));
        EXPECT_EQ(q.toInt(0), 0);
    }
}

// Each declared index exists with its columns in order, so that none was lost
// to a clash of generated names (PostgreSQL cuts names at 63 bytes and
// CREATE INDEX IF NOT EXISTS then skips the second one silently).
TEST_F(SchemaTest, EveryDeclaredIndexExists) {
    db::Connection& c = db::Connection::shared();
    for (const Table& t : app::allTables()) {
        SCOPED_TRACE(t.name().toStdString());
        QMap<QString, QPair<bool, QStringList>> found;  // index name -> unique, columns
        if (c.backend() == db::Backend::SQLite) {
            db::Query q(QStringLiteral("SELECT il.*, ii.* FROM pragma_index_list(?) AS il, "
                                       "pragma_index_info(il.name) AS ii ORDER BY il.seq, ii.seqno"));
            q.bind(t.name()).exec();
            while (q.next()) {
                auto& e = found[q.text(1)];
                e.first = q.toInt(2) != 0;
                e.second << q.text(q.columnCount() - 1).toLower();
            }
        } else {
            db::Query q(QStringLiteral(
                "SELECT i.relname, ix.indisunique, a.attname FROM pg_index ix "
                "JOIN pg_class i ON i.oid = ix.indexrelid "
                "JOIN LATERAL unnest(ix.indkey) WITH ORDINALITY AS k(attnum, ord) ON true "
                "JOIN pg_attribute a ON a.attrelid = ix.indrelid AND a.attnum = k.attnum "
                "WHERE ix.indrelid = to_regclass(?) ORDER BY i.relname, k.ord"));
            q.bind(t.name()).exec();
            while (q.next()) {
                auto& e = found[q.text(0)];
                e.first = q.value(1).toBool();
                e.second << q.text(2).toLower();
            }
        }
        for (const db::Index& want : t.indexes()) {
            QStringList cols;
            for (const QString& col : want.columns) cols << col.toLower();
            const bool present = std::any_of(found.begin(), found.end(), [&](const auto& e) {
                return e.second == cols && (!want.unique || e.first);
            });
            EXPECT_TRUE(present) << (want.unique ? "unique " : "") << "index on "
                                 << cols.join(u", ").toStdString() << " missing";
        }
    }
}

}  // namespace
