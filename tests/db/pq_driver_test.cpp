// The PostgreSQL driver and the batch: values come back as they went in and
// in the types the readers expect, "?" is a placeholder only outside quoted
// text, the server's error codes reach the error handling, a statement costs
// one round trip, and a batch keeps a save all or nothing, cut or failed.
#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlField>
#include <chrono>
#include <functional>
#include <thread>

#include "db/pq_driver.h"
#include "db/query.h"
#include "db/schema.h"
#include "support/cut_matrix.h"
#include "support/db_fixture.h"
#include "support/pg_proxy.h"

using db::Query;

namespace {

// Text inside a quoted name, a dollar-quoted body or a comment is passed over, and the marks
// outside are numbered from $1 in order. The server sees E'\' ?' in the fourth case: the backslash
// escapes the quote, so the first "?" is still text. In the fifth, 'a\' is a plain string where
// the backslash means nothing, so the literal ends there. Block comments nest in PostgreSQL, so
// the "?" after the inner close is still comment. An unclosed literal runs to the end of the text
// and leaves nothing to number.
TEST(Placeholders, NumberedOnlyOutsideQuotesAndComments) {
    const struct {
        const char* sql;
        const char* numbered;
        int count;
    } cases[] = {
        {"INSERT INTO t VALUES (?, ?)", "INSERT INTO t VALUES ($1, $2)", 2},
        {"SELECT '?', ?", "SELECT '?', $1", 1},
        {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
        {"SELECT E'\\' ?', ?", "SELECT E'\\' ?', $1", 1},
        {"SELECT 'a\\', ?", "SELECT 'a\\', $1", 1},  // a plain string ends at its quote
        {"SELECT \"a?b\", ?", "SELECT \"a?b\", $1", 1},
        {"SELECT $$ ? $$, $x$ '?' $x$, ?", "SELECT $$ ? $$, $x$ '?' $x$, $1", 1},
        {"SELECT 1 -- ?\n, ?", "SELECT 1 -- ?\n, $1", 1},
        {"SELECT /* ? /* ? */ ? */ ?", "SELECT /* ? /* ? */ ? */ $1", 1},
        {"SELECT a::text, 名称 FROM 表 WHERE 编号 = ?", "SELECT a::text, 名称 FROM 表 WHERE 编号 = $1", 1},
        {"SELECT 'unclosed ?", "SELECT 'unclosed ?", 0},
    };
    for (const auto& c : cases) {
        // No case expects -1, so a call that left the count unwritten fails even for the unclosed
        // literal, whose count is 0.
        int n = -1;
        EXPECT_EQ(db::numberedPlaceholders(QString::fromUtf8(c.sql), &n), QString::fromUtf8(c.numbered)) << c.sql;
        EXPECT_EQ(n, c.count) << c.sql;
    }
}

// libpq reads a value within single quotes and takes a backslash as the escape for a quote or
// another backslash, so it's\x has to be written 'it\'s\\x'. An empty value needs its pair of
// quotes, or the key would stand without a value.
TEST(Conninfo, ValuesKeepBlanksQuotesAndBackslashes) {
    EXPECT_EQ(db::conninfoValue(QStringLiteral("a b")), QStringLiteral("'a b'"));
    EXPECT_EQ(db::conninfoValue(QStringLiteral("it's\\x")), QStringLiteral("'it\\'s\\\\x'"));
    EXPECT_EQ(db::conninfoValue(QString()), QStringLiteral("''"));
}

class PqDriverTest : public DbTest {
protected:
    // The base is set up before the skip because GoogleTest leaves out the test body after a skip
    // here but still calls TearDown.
    void SetUp() override {
        DbTest::SetUp();
        if (!testsupport::usePostgres()) GTEST_SKIP() << "the PostgreSQL driver";
    }
};

// Each case makes a table with two columns of the same type, stores the value in one and NULL in
// the other, and reads both back, so the type of a NULL is checked for every column type as well.
TEST_F(PqDriverTest, ValuesComeBackAsTheyWentAndInTheReadersTypes) {
    // The length is given because the value holds zero bytes; built from the bare literal it would
    // end after the "a".
    const QByteArray bytes("a\0b\0\xff\x00", 6);
    // Two seconds before midnight and with milliseconds: a shift by a zone would change the hour
    // and perhaps the day, and a lost fraction would show.
    const QDateTime stamp(QDate(2024, 3, 1), QTime(23, 59, 58, 123));
    const struct {
        const char* type;
        // The BIGINT value is 2^53 + 1, which a double cannot hold: passed through one it would
        // come back as 9007199254740992.
        QVariant in;
        // Kept apart from the value sent, since a date or time handed over as text has to come
        // back as a QDate or QDateTime, while a NUMERIC stays text so that none of its digits is
        // rounded.
        QVariant out;
    } cases[] = {
        // Exact decimals come back as their text, every place kept.
        {"NUMERIC(38,10)", QStringLiteral("12345678901234567890.1234567891"),
         QStringLiteral("12345678901234567890.1234567891")},
        {"NUMERIC(18,4)", QStringLiteral("-0.0001"), QStringLiteral("-0.0001")},
        {"DATE", QDate(2024, 2, 29), QDate(2024, 2, 29)},
        {"DATE", QStringLiteral("2009-03-05"), QDate(2009, 3, 5)},
        // A wall-clock time is neither shifted on the way in nor on the way out.
        {"TIMESTAMP", stamp, stamp},
        {"TIMESTAMP", QStringLiteral("2024-01-02 03:04:05"), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))},
        {"TIME", QTime(13, 14, 15), QTime(13, 14, 15)},
        // A time with a zone is the same moment, shown in local time.
        {"TIMESTAMPTZ", QStringLiteral("2024-01-02 03:04:05+05:30"),
         QDateTime(QDate(2024, 1, 1), QTime(21, 34, 5), Qt::UTC)},
        {"BYTEA", bytes, bytes},
        {"TEXT", QStringLiteral("收款 'it''s' ? \\ 😀"), QStringLiteral("收款 'it''s' ? \\ 😀")},
        {"VARCHAR(20)", QString(u""_qs), QString(u""_qs)},
        {"BOOLEAN", true, true},
        {"BOOLEAN", false, false},
        {"BIGINT", qlonglong(9007199254740993LL), qlonglong(9007199254740993LL)},
        {"INTEGER", -5, -5},
        {"SMALLINT", 7, 7},
        {"DOUBLE PRECISION", 0.1, 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Every case uses the same table name, so the table of the case before has to go first.
        // arg() fills both %1 with the one type.
        db::exec(QStringLiteral("DROP TABLE IF EXISTS 值表; CREATE TABLE 值表 (v %1, n %1)").arg(QLatin1String(c.type)));
        Query(QStringLiteral("INSERT INTO 值表 (v, n) VALUES (?, ?)")).bind(c.in).bindNull().exec();
        Query q(QStringLiteral("SELECT v, n FROM 值表"));
        q.exec();
        ASSERT_TRUE(q.next());
        // Compared apart from the value because QVariant's == converts between number types: an
        // int 7 equals a qlonglong 7, and a wrong type would pass unseen.
        EXPECT_EQ(q.value(0).typeId(), c.out.typeId()) << q.value(0).typeName();
        // For the time with a zone, 03:04:05 at +05:30 less five and a half hours is 21:34:05 UTC
        // on the day before. QDateTime compares moments, so the value read back in local time
        // equals it in whatever zone the test runs.
        EXPECT_EQ(q.value(0), c.out);
        EXPECT_TRUE(q.isNull(1));
        EXPECT_TRUE(q.value(1).isNull());
        EXPECT_EQ(q.value(1).metaType(), q.raw().record().field(1).metaType()) << "a NULL keeps its column's type";
    }
}

// Failures are looked at on two levels: the plain QSqlError must carry the server's five-character
// SQLSTATE, and db::Error must draw the right conclusion from it, here that 23505 is a unique
// clash.
TEST_F(PqDriverTest, TheServersCodeReachesTheError) {
    db::exec(QStringLiteral("CREATE TABLE 键表 (k INTEGER PRIMARY KEY)"));
    // This row is what the first case and the db::Query at the end clash with.
    db::exec(QStringLiteral("INSERT INTO 键表 VALUES (1)"));
    const struct {
        const char* sql;
        const char* state;
    } cases[] = {
        {"INSERT INTO 键表 VALUES (1)", "23505"},
        {"SELEC 1", "42601"},
        {"SELECT 1 / 0", "22012"},
        {"SELECT * FROM 没有的表", "42P01"},
    };
    for (const auto& c : cases) {
        // A plain QSqlQuery reports failure by returning false and keeps the driver's error for
        // inspection, where db::Query throws. No transaction is open, so one failure does not make
        // the server refuse the next statement.
        QSqlQuery q(conn().database());
        EXPECT_FALSE(q.exec(QString::fromUtf8(c.sql)));
        EXPECT_EQ(q.lastError().nativeErrorCode(), QLatin1String(c.state)) << c.sql;
        EXPECT_FALSE(q.lastError().databaseText().isEmpty()) << c.sql;
        // Bound values go the other way to the server; the code comes back alike.
        QSqlQuery p(conn().database());
        // The LIMIT only gives each statement a placeholder to bind. With 1 it still lets a row
        // through, so the clash and the division are reached as before.
        p.prepare(QString::fromUtf8(c.sql) + QStringLiteral(" LIMIT ?"));
        p.addBindValue(1);
        EXPECT_FALSE(p.exec());
    }
    try {
        Query(QStringLiteral("INSERT INTO 键表 VALUES (?)")).bind(1).exec();
        // Reached only when nothing was thrown; without it a clash that went unnoticed would pass
        // the test.
        ADD_FAILURE() << "a clash reported success";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation());
        EXPECT_EQ(e.description(), db::uniqueClashMessage());
    }
}

TEST_F(PqDriverTest, AStatementCostsOneRoundTripAndASessionOpensInFew) {
    db::exec(QStringLiteral("CREATE TABLE 行表 (id SERIAL PRIMARY KEY, 名称 TEXT)"));
    // Declared before the connection, so it is destroyed after it and stands as long as the
    // connection that runs through it.
    testsupport::PgProxy relay(connectionString());
    db::Connection c;
    // Set to zero before opening, so that the start-up and log-in exchange is what gets counted.
    relay.resetRoundTrips();
    c.open(relay.connectionString());
    EXPECT_LE(relay.roundTrips(), 2) << "the start-up and the log-in answer, settings included";

    // Whatever the work creates is destroyed before the count is read, so a message sent on
    // closing a query or transaction is counted too. The work has to name the connection c:
    // statements on the shared connection do not pass the relay.
    const auto trips = [&](const std::function<void()>& work) {
        relay.resetRoundTrips();
        work();
        return relay.roundTrips();
    };
    EXPECT_EQ(trips([&] { Query(QStringLiteral("INSERT INTO 行表 (名称) VALUES (?)"), c).bind(QStringLiteral("甲")).exec(); }), 1);
    EXPECT_EQ(trips([&] {
                  Query q(QStringLiteral("SELECT 名称 FROM 行表 WHERE id = ? AND 名称 = ?"), c);
                  q.bind(1).bind(QStringLiteral("甲")).exec();
                  EXPECT_TRUE(q.next());
              }),
              1);
    EXPECT_EQ(trips([&] { db::exec(QStringLiteral("UPDATE 行表 SET 名称 = '乙'"), c); }), 1);
    // BEGIN, the five rows together, COMMIT.
    EXPECT_EQ(trips([&] {
                  db::Transaction tx(c);
                  // The five inserts gather in the batch until run(), which is why they cost one
                  // trip and not five.
                  db::Batch b(c);
                  for (int i = 0; i < 5; ++i) b.add(QStringLiteral("INSERT INTO 行表 (名称) VALUES (?)")).bind(i);
                  b.run();
                  tx.commit();
              }),
              3);
    // A save whose first statements are reads takes its BEGIN along with
    // them, and its last rows go with its COMMIT: two round trips.
    db::Batch last(c);
    EXPECT_EQ(trips([&] {
                  db::Transaction tx(c);
                  // No trip is spent on the BEGIN alone: it waits for the first thing to be sent.
                  // The first trip is BEGIN with both reads, the second the three inserts with
                  // COMMIT.
                  db::Reads reads(c);
                  reads.add(QStringLiteral("SELECT COUNT(*) FROM 行表 WHERE 名称 = ?")).bind(QStringLiteral("乙"));
                  reads.add(QStringLiteral("SELECT MAX(id) FROM 行表"));
                  reads.run();
                  for (int i = 0; i < 3; ++i)
                      last.add(QStringLiteral("INSERT INTO 行表 (名称) VALUES (?) RETURNING id")).bind(i);
                  // There is no run() on this batch: commitWith() sends its rows and the COMMIT
                  // together. Calling run() first would cost a third trip.
                  tx.commitWith(last);
              }),
              2);
    // The batch is declared outside the work so that its returned ids can be read after the
    // transaction has ended.
    EXPECT_GT(last.returned(2).toLongLong(), last.returned(0).toLongLong()) << "the ids came back with the COMMIT";
    EXPECT_FALSE(c.inTransaction());
    Query kept(QStringLiteral("SELECT COUNT(*) FROM 行表"), c);
    kept.exec();
    // One row from the single insert, five from the batch and three sent with the COMMIT; the
    // UPDATE only renames.
    EXPECT_EQ(db::scalar(kept).toInt(), 9);
    c.close();
}

// Runs on either database. The identity column gives names() the order of insertion, and the
// unique name is what lets a test make a chosen row of a batch fail.
class BatchTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db::Table t(QStringLiteral("批表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("名称"), 20);
        t.unique({QStringLiteral("名称")});
        db::createTables(conn(), {t});
    }
    void TearDown() override {
        // Disarmed before the base tears down, so that a cut left behind by a test that stopped
        // early does not hit statements sent later.
        db::faults::cutAtStatement(0);
        DbTest::TearDown();
    }
    QStringList names() {
        return Query(QStringLiteral("SELECT 名称 FROM 批表 ORDER BY ID")).rows([](const Query& q) { return q.text(0); });
    }
    // BEGIN, a row alone, three rows in a batch, COMMIT.
    void save(const QStringList& batched) {
        // If a statement below throws, this object goes out of scope without commit() and the save
        // is undone. For three batched names the statements count as 1 for BEGIN, 2 for the row
        // alone, 3 to 5 for the batch and 6 for COMMIT; the cutting tests depend on these numbers.
        db::Transaction tx;
        Query(QStringLiteral("INSERT INTO 批表 (名称) VALUES (?)")).bind(QStringLiteral("头")).exec();
        db::Batch b;
        for (const QString& n : batched) b.add(QStringLiteral("INSERT INTO 批表 (名称) VALUES (?)")).bind(n);
        b.run();
        tx.commit();
    }
};

// Results are asked for by the order of add(), counted from 0. An UPDATE that meets no row is an
// answer of 0 rows and no failure, so the batch goes on to its last insert. A statement without
// RETURNING has an invalid returned value.
TEST_F(BatchTest, EachStatementAnswersItsRowsAndItsReturnedValue) {
    Query(QStringLiteral("INSERT INTO 批表 (名称) VALUES ('旧')")).exec();
    db::Transaction tx;
    db::Batch b;
    b.add(QStringLiteral("INSERT INTO 批表 (名称) VALUES (?) RETURNING ID")).bind(QStringLiteral("甲"));
    b.add(QStringLiteral("UPDATE 批表 SET 名称 = ? WHERE 名称 = ?")).bind(QStringLiteral("新")).bind(QStringLiteral("旧"));
    b.add(QStringLiteral("UPDATE 批表 SET 名称 = ? WHERE 名称 = ?")).bind(QStringLiteral("无")).bind(QStringLiteral("没有"));
    b.add(QStringLiteral("INSERT INTO 批表 (名称) VALUES (?) RETURNING ID")).bind(QStringLiteral("乙"));
    b.run();
    tx.commit();
    ASSERT_EQ(b.size(), 4);
    EXPECT_EQ(b.rowsAffected(1), 1);
    EXPECT_EQ(b.rowsAffected(2), 0);
    EXPECT_FALSE(b.returned(1).isValid());
    EXPECT_GT(b.returned(3).toLongLong(), b.returned(0).toLongLong());
    // The renamed row still stands first because the UPDATE leaves its ID as it was.
    EXPECT_EQ(names(), (QStringList{QStringLiteral("新"), QStringLiteral("甲"), QStringLiteral("乙")}));
}

// The second of the three batched names is already in the table. The row alone and the first
// batched row went in before the clash, so they show that the rollback covers the whole save and
// not just the refused statement.
TEST_F(BatchTest, AFailureMidBatchLeavesNothingOfTheSave) {
    Query(QStringLiteral("INSERT INTO 批表 (名称) VALUES ('乙')")).exec();
    try {
        save({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        ADD_FAILURE() << "a clash inside the batch reported success";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.description().toStdString();
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(names(), QStringList{QStringLiteral("乙")});
    // This save uses two names of the failed one again. Had either been kept, the unique column
    // would refuse it here.
    save({QStringLiteral("甲"), QStringLiteral("丙")});
    EXPECT_EQ(names(), (QStringList{QStringLiteral("乙"), QStringLiteral("头"), QStringLiteral("甲"), QStringLiteral("丙")}));
}

// The save is repeated with the cut moved one statement further each time. Whichever statement
// loses the connection, the caller gets the same message and the table stays empty.
TEST_F(BatchTest, TheSeamCutsAtEveryStatementOfABatch) {
    const QStringList three{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    // Zero arms no cut and starts the count of statements again, so those sent by the set-up are
    // not in the 6 expected below.
    db::faults::cutAtStatement(0);
    save(three);
    // An ASSERT, since the loop is built on this number: with another count, some cuts would miss
    // the save or some statements would never be cut.
    ASSERT_EQ(db::faults::statementsSent(), 6) << "BEGIN, the row alone, three batched, COMMIT";
    // names() must find an empty table after each cut, so the rows of the uncut save are removed
    // first.
    db::exec(QStringLiteral("DELETE FROM 批表"));
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        db::faults::cutAtStatement(n);
        try {
            save(three);
            ADD_FAILURE() << "the cut statement reported success";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.description(), db::connectionLostMessage());
        }
        EXPECT_TRUE(conn().lost());
        // Disarmed before names(), which is itself a statement and runs on a session opened anew
        // after the loss.
        db::faults::cutAtStatement(0);
        EXPECT_EQ(names(), QStringList()) << "nothing of the cut save kept";
    }
    // A full save after six lost sessions shows that no cut left anything behind that hinders the
    // next one: the row alone and three batched make four.
    save(three);
    EXPECT_EQ(names().size(), 4);
}

// BEGIN with a read, three rows sent with the COMMIT.
void saveClosedWithBatch(const QStringList& batched) {
    // The read is there for the BEGIN to travel with, and its answer is not used. With three names
    // the numbers are 1 for BEGIN, 2 for the read, 3 to 5 for the rows and 6 for COMMIT. The batch
    // is not run on its own, so nothing of it is sent before commitWith().
    db::Transaction tx;
    db::Reads reads;
    reads.add(QStringLiteral("SELECT COUNT(*) FROM 批表"));
    reads.run();
    db::Batch b;
    for (const QString& n : batched) b.add(QStringLiteral("INSERT INTO 批表 (名称) VALUES (?)")).bind(n);
    tx.commitWith(b);
}

TEST_F(BatchTest, RowsSentWithTheCommitAreCutAtEachStatementAndKeptOnlyWhenCommitted) {
    const QStringList three{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
    db::faults::cutAtStatement(0);
    saveClosedWithBatch(three);
    ASSERT_EQ(db::faults::statementsSent(), 6) << "BEGIN, the read, three rows, COMMIT";
    // The list holds the number at which each COMMIT was sent. It has to be 6, because the two
    // special cuts further down aim at the COMMIT by that number.
    ASSERT_EQ(db::faults::commitsSent(), QList<int>{6});
    db::exec(QStringLiteral("DELETE FROM 批表"));
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        db::faults::cutAtStatement(n);
        try {
            saveClosedWithBatch(three);
            ADD_FAILURE() << "the cut statement reported success";
        } catch (const db::Error& e) {
            EXPECT_EQ(e.description(), db::connectionLostMessage());
        }
        db::faults::cutAtStatement(0);
        // The rows and the COMMIT leave together, so a cut between them must not leave the
        // connection believing that a transaction is still open.
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(names(), QStringList()) << "nothing of the cut save kept";
    }
    // The COMMIT carried out and its answer lost: told saved, and kept.
    db::faults::cutAtStatement(6, db::faults::Cut::AnswerLost);
    // No try here: the save has to return normally although the answer was lost, and an exception
    // would fail the test.
    saveClosedWithBatch(three);
    db::faults::cutAtStatement(0);
    EXPECT_EQ(names(), three);
    // The COMMIT never taken: told not saved, and nothing kept.
    db::exec(QStringLiteral("DELETE FROM 批表"));
    // The same statement number as above with the opposite outcome: here the save must throw,
    // because telling the user it was saved would lose the rows silently.
    db::faults::cutAtStatement(6, db::faults::Cut::CommitNotTaken);
    try {
        saveClosedWithBatch(three);
        ADD_FAILURE() << "a COMMIT the server never took was told as saved";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description(), db::connectionLostMessage());
    }
    db::faults::cutAtStatement(0);
    EXPECT_EQ(names(), QStringList());
}

// The COMMIT is already on its way when the second row is refused. The server must not carry it
// out for the rows before the clash, and the caller must get the clash itself as the error, not a
// general failure to commit.
TEST_F(BatchTest, ARowRefusedWithTheCommitLeavesNothingAndIsItsOwnError) {
    Query(QStringLiteral("INSERT INTO 批表 (名称) VALUES ('乙')")).exec();
    try {
        saveClosedWithBatch({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        ADD_FAILURE() << "a clash sent with the COMMIT reported success";
    } catch (const db::Error& e) {
        EXPECT_TRUE(e.isUniqueViolation()) << e.description().toStdString();
        // The server answered with a refusal, so it is certain that nothing was saved; an unknown
        // outcome is for a COMMIT whose answer never came.
        EXPECT_FALSE(e.outcomeUnknown());
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_FALSE(conn().lost());
    EXPECT_EQ(names(), QStringList{QStringLiteral("乙")});
    saveClosedWithBatch({QStringLiteral("甲"), QStringLiteral("丙")});
    EXPECT_EQ(names(), (QStringList{QStringLiteral("乙"), QStringLiteral("甲"), QStringLiteral("丙")}));
}

// Here the server really ends the session instead of the seam pretending a loss, so the driver's
// own recognition of a broken connection is tested.
TEST_F(BatchTest, ASessionTheServerEndsMidBatchKeepsNothingAndIsOpenedAgain) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "the embedded file has no session to end";
    // The second of the three batched rows.
    db::faults::cutAtStatement(0);
    // The count began again just before, so within save() BEGIN is 1, the row alone 2 and the
    // batched rows 3, 4 and 5.
    db::faults::onStatement([](int n) {
        if (n == 4) testsupport::terminateSharedSession();
    });
    try {
        save({QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")});
        ADD_FAILURE() << "a save whose session ended reported success";
    } catch (const db::Error& e) {
        EXPECT_EQ(e.description(), db::connectionLostMessage());
    }
    // TearDown disarms only the cut, so the hook is removed here. Left in place, it would end
    // another session at the next fourth statement.
    db::faults::onStatement({});
    EXPECT_TRUE(conn().lost());
    EXPECT_EQ(names(), QStringList()) << "nothing of the save kept, and the next read opened the session again";
}

}  // namespace

namespace {

// The statement's refusal as the user sees it, or empty when it ran.
QString refusal(const std::function<void()>& statement) {
    // Only db::Error is turned into text; another kind of exception passes through and fails the
    // test. A statement that wrongly ran gives an empty text, which matches none of the messages
    // expected.
    try {
        statement();
    } catch (const db::Error& e) {
        return e.description();
    }
    return {};
}

TEST_F(PqDriverTest, ATextHoldingNulIsRefusedWholeBeforeAnythingIsSent) {
    db::exec(QStringLiteral("CREATE TABLE 备注表 (id SERIAL PRIMARY KEY, 备注 TEXT)"));
    // libpq takes text as C strings, which end at the first NUL. Sent as it is, this value would
    // be stored as its first part with no error at all.
    const QString cut = QStringLiteral("备注A") + QChar(0) + QStringLiteral("被截掉的部分");
    testsupport::PgProxy relay(connectionString());
    db::Connection c;
    c.open(relay.connectionString());
    const QString insert = QStringLiteral("INSERT INTO 备注表 (备注) VALUES (?)");
    const struct {
        const char* what;
        std::function<void()> statement;
        int trips;  // what goes out all the same: none, or a save's BEGIN and ROLLBACK
        bool read = false;
    } cases[] = {
        {"a bound value", [&] { Query(insert, c).bind(cut).exec(); }, 0},
        {"a bound value of a read", [&] { Query(QStringLiteral("SELECT id FROM 备注表 WHERE 备注 = ?"), c).bind(cut).exec(); }, 0,
         true},
        {"the statement's text", [&] { db::exec(QStringLiteral("INSERT INTO 备注表 (备注) VALUES ('%1')").arg(cut), c); }, 0},
        {"the text of a statement with values",
         [&] { Query(QStringLiteral("INSERT INTO 备注表 (备注) VALUES ('%1' || ?)").arg(cut), c).bind(QStringLiteral("乙")).exec(); },
         0},
        {"a value in a batch, after one without",
         [&] {
             // The NUL is in the second row, yet the first must not go out either: the batch is
             // checked before it is sent. The two trips are the BEGIN and the ROLLBACK made when
             // the transaction is left by the exception.
             db::Transaction tx(c);
             db::Batch b(c);
             b.add(insert).bind(QStringLiteral("甲"));
             b.add(insert).bind(cut);
             b.run();
             tx.commit();
         },
         2},
        {"a batch statement's text",
         [&] {
             db::Transaction tx(c);
             db::Batch b(c);
             b.add(insert).bind(QStringLiteral("甲"));
             // Here the NUL is in the SQL itself, so looking at bound values alone would not find
             // it.
             b.add(QStringLiteral("INSERT INTO 备注表 (备注) VALUES ('%1')").arg(cut));
             b.run();
             tx.commit();
         },
         2},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        relay.resetRoundTrips();
        // A read saves nothing: it is told that nothing was read.
        EXPECT_EQ(refusal(k.statement), k.read ? db::readNulCharacterMessage() : db::nulCharacterMessage());
        EXPECT_EQ(relay.roundTrips(), k.trips) << "the refused statement went out";
        // A refusal, not a lost session: the next statement runs on it.
        EXPECT_FALSE(c.lost());
        EXPECT_FALSE(c.inTransaction());
        // Runs after the trips were read, so it does not disturb them, and on the same connection,
        // which shows that the session still works.
        Query left(QStringLiteral("SELECT COUNT(*) FROM 备注表"), c);
        left.exec();
        EXPECT_EQ(db::scalar(left).toInt(), 0) << "nothing of it stored, not even cut short";
        // Should a case store something by mistake, it is removed here and not counted against the
        // next case.
        Query(QStringLiteral("DELETE FROM 备注表"), c).exec();
    }
    // The same text without its NUL is stored whole.
    Query(insert, c).bind(QStringLiteral("备注A被截掉的部分")).exec();
    Query back(QStringLiteral("SELECT 备注 FROM 备注表"), c);
    back.exec();
    EXPECT_EQ(db::scalar(back).toString(), QStringLiteral("备注A被截掉的部分"));
    c.close();
}

TEST_F(PqDriverTest, AStatementTheServerCancelsSaysSoInChineseAndKeepsTheSession) {
    db::exec(QStringLiteral("CREATE TABLE 行表 (id SERIAL PRIMARY KEY, 名称 TEXT)"));
    // Taken once for all cases: the cancelling session aims at this backend, and the same number
    // afterwards proves that the connection was not quietly opened again.
    const long long pid = conn().backendPid();
    // An administrator's cancel, from a session of its own: repeated until it
    // meets the sleeping statement.
    auto cancelFromAnotherSession = [&] {
        const auto cs = db::ConnectionString::parse(connectionString());
        QString host = cs.value(QStringLiteral("Data Source")), port = cs.value(QStringLiteral("Port"));
        // The port may follow the host after a comma: "db,5433" gives host "db" and port "5433". A
        // Port of its own wins, but the host is cut at the comma either way.
        if (const qsizetype comma = host.indexOf(u','); comma > 0) {
            if (port.isEmpty()) port = host.mid(comma + 1);
            host = host.left(comma);
        }
        // All five values go into one arg() call, so a "%1" inside a password is not taken for a
        // place to fill.
        const QString info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5")
                                 .arg(db::conninfoValue(host), db::conninfoValue(port.isEmpty() ? QStringLiteral("5432") : port),
                                      db::conninfoValue(cs.value(QStringLiteral("Initial Catalog"))),
                                      db::conninfoValue(cs.value(QStringLiteral("User ID"))),
                                      db::conninfoValue(cs.value(QStringLiteral("Password"))));
        // The thread outlives this call, so it takes its own copies of the connection text and the
        // pid; references to locals would dangle.
        return std::thread([info = info.toUtf8(), pid] {
            PGconn* admin = PQconnectdb(info.constData());
            // The cancel is called only for a row that passes the WHERE, so it cannot strike the
            // INSERT or the session while it is idle.
            const QByteArray sql = "SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE pid = " +
                                   QByteArray::number(pid) + " AND state = 'active' AND query LIKE '%pg_sleep%'";
            // 500 tries 10 ms apart are about five seconds of waiting, less than the ten-second
            // sleep. If the statement is never met the thread still ends, the sleep runs out and
            // the empty refusal fails the test.
            for (int i = 0; i < 500; ++i) {
                PGresult* r = PQexec(admin, sql.constData());
                const bool met = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
                // Freed on every turn and before the break; what is needed of the result has been
                // read by then.
                PQclear(r);
                if (met) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            PQfinish(admin);
        });
    };
    const struct {
        const char* what;
        bool byTimeOut;
        bool inSave;
    } cases[] = {
        {"a statement time-out, a read", true, false},
        {"a statement time-out, within a save", true, true},
        {"an administrator's cancel, a read", false, false},
        {"an administrator's cancel, within a save", false, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // The setting is in milliseconds, so the sleep is stopped after a tenth of a second. It is
        // made outside the save, where a rollback would take it back.
        if (k.byTimeOut) db::exec(QStringLiteral("SET statement_timeout = 100"));
        std::thread admin = k.byTimeOut ? std::thread() : cancelFromAnotherSession();
        const QString told = refusal([&] {
            if (!k.inSave) {
                db::exec(QStringLiteral("SELECT pg_sleep(10)"));
                return;
            }
            db::Transaction tx;
            Query(QStringLiteral("INSERT INTO 行表 (名称) VALUES (?)")).bind(QStringLiteral("甲")).exec();
            db::exec(QStringLiteral("SELECT pg_sleep(10)"));
            tx.commit();
        });
        // A std::thread destroyed while still joinable ends the program. In the time-out cases the
        // object holds no thread, and join() on it would throw.
        if (admin.joinable()) admin.join();
        // A read saved nothing: it is told that nothing was read.
        EXPECT_EQ(told, k.inSave ? db::statementCancelledMessage() : db::readCancelledMessage());
        EXPECT_FALSE(conn().lost()) << "a cancelled statement is no lost session";
        EXPECT_EQ(conn().backendPid(), pid);
        // Zero turns the limit off. It belongs to the session, which lives on, so it would
        // otherwise apply to the count below and to the cases after it.
        db::exec(QStringLiteral("SET statement_timeout = 0"));
        Query rows(QStringLiteral("SELECT COUNT(*) FROM 行表"));
        rows.exec();
        EXPECT_EQ(db::scalar(rows).toInt(), 0);
    }
}

}  // namespace
