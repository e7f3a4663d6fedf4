// Reads sent together: each answers as it would alone, the first failure
// ends the group, the fault seam still cuts at each read, and on a server
// the group costs one round trip.
#include <gtest/gtest.h>

#include <optional>

#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"
#include "support/pg_proxy.h"

using db::Query;

namespace {

// Three rows in a known order: one with a fraction and a leap day, one with NULL in both optional
// columns, one with a negative amount. The seam is disarmed in TearDown for the sake of the tests
// that follow.
class ReadsTest : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db::Table t(QStringLiteral("读表"));
        t.identity(QStringLiteral("ID"))
            .text(QStringLiteral("名称"), 20)
            .money(QStringLiteral("金额"))
            .date(QStringLiteral("日期"));
        db::createTables(conn(), {t});
        Query(QStringLiteral("INSERT INTO 读表 (名称, 金额, 日期) VALUES ('甲', 12.3456, '2024-02-29')")).exec();
        Query(QStringLiteral("INSERT INTO 读表 (名称, 金额, 日期) VALUES ('乙', NULL, NULL)")).exec();
        Query(QStringLiteral("INSERT INTO 读表 (名称, 金额, 日期) VALUES ('丙', -7, '2023-12-31')")).exec();
    }
    void TearDown() override {
        db::faults::cutAtStatement(0);
        DbTest::TearDown();
    }
    // The reads of the cases below, each with its values bound.
    struct Read {
        QString sql;
        QVariantList values;
    };
    // Between them the reads give several rows, a single count, no row at all, a row of only
    // NULLs, and a result chosen by a bound date, so a mix-up between answers in a group would
    // show.
    static QList<Read> reads() {
        return {
            {QStringLiteral("SELECT ID, 名称, 金额, 日期 FROM 读表 ORDER BY ID"), {}},
            {QStringLiteral("SELECT COUNT(*) FROM 读表 WHERE 名称 <> ?"), {QStringLiteral("乙")}},
            {QStringLiteral("SELECT 名称 FROM 读表 WHERE 名称 = ?"), {QStringLiteral("没有")}},
            {QStringLiteral("SELECT 金额, 日期 FROM 读表 WHERE 名称 = ?"), {QStringLiteral("乙")}},
            {QStringLiteral("SELECT 名称 FROM 读表 WHERE 日期 > ? ORDER BY 日期 DESC"), {QDate(2023, 1, 1)}},
        };
    }
    // What a query holds, row by row, as the windows read it.
    static QStringList answer(Query& q) {
        // Walks the query to its end, so an answer can be taken only once from each run. NULL is
        // written out as a word to keep it apart from an empty text.
        QStringList out;
        while (q.next()) {
            QStringList row;
            for (int c = 0; c < q.columnCount(); ++c)
                row << q.columnName(c).toLower() + u'=' + (q.isNull(c) ? QStringLiteral("NULL") : q.text(c));
            out << row.join(u'|');
        }
        return out;
    }
    static Query& bound(Query& q, const Read& r) {
        // Binds in the order of the placeholders and hands back the same query, so it serves both
        // a query of its own and one that a group holds.
        for (const QVariant& v : r.values) q.bind(v);
        return q;
    }
};

// The reads run one by one first, and their answers are the measure for the group. The uses must
// run in the order of add(), since each appends its answer to the list compared.
TEST_F(ReadsTest, EachReadAnswersAsItDoesAloneAndTheUsesRunInOrder) {
    QList<QStringList> alone;
    for (const Read& r : reads()) {
        Query q(r.sql);
        bound(q, r).exec();
        alone << answer(q);
    }
    db::Reads group;
    QList<QStringList> together;
    QList<int> order;
    QList<Query*> queries;
    int i = 0;
    for (const Read& r : reads()) {
        // Copied for the use to keep, because i has moved on by the time run() calls it.
        const int n = i++;
        queries << &bound(group.add(r.sql, [&, n](Query& q) {
                              order << n;
                              together << answer(q);
                          }),
                          r);
    }
    EXPECT_TRUE(together.isEmpty()) << "no use runs before the reads are sent";
    group.run();
    EXPECT_EQ(order, (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(together, alone);
    // Holds only if the count gave exactly one row.
    EXPECT_EQ(alone[1], QStringList{alone[1].front()});
    // A group used again sends only what was added since.
    db::faults::cutAtStatement(0);
    // Added without a use: the reference returned by add() is read directly once run() is done.
    Query& more = group.add(QStringLiteral("SELECT 名称 FROM 读表 WHERE ID = (SELECT MIN(ID) FROM 读表)"));
    group.run();
    EXPECT_EQ(db::faults::statementsSent(), 1);
    ASSERT_TRUE(more.next());
    EXPECT_EQ(more.text(0), QStringLiteral("甲"));
    // Still five: the second run did not call the earlier uses again.
    EXPECT_EQ(order.size(), 5);
}

TEST_F(ReadsTest, AFailingReadEndsTheGroupWithItsErrorAndNoUseRuns) {
    // Both ways matter: in an open transaction PostgreSQL refuses everything after a failure until
    // the rollback, which happens here as tx is destroyed on leaving the try block.
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        int used = 0;
        try {
            std::optional<db::Transaction> tx;
            if (inTransaction) tx.emplace();
            db::Reads group;
            group.add(QStringLiteral("SELECT 名称 FROM 读表"), [&](Query&) { ++used; });
            group.add(QStringLiteral("SELECT 没有的列 FROM 读表"), [&](Query&) { ++used; });
            group.add(QStringLiteral("SELECT COUNT(*) FROM 读表"), [&](Query&) { ++used; });
            group.run();
            ADD_FAILURE() << "a failed read reported success";
        } catch (const db::Error& e) {
            EXPECT_FALSE(e.description().isEmpty());
        }
        // Not even the first read's use runs, though that read is sound: uses wait until the whole
        // round has been answered.
        EXPECT_EQ(used, 0);
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_FALSE(conn().lost());
        Query q(QStringLiteral("SELECT COUNT(*) FROM 读表"));
        q.exec();
        EXPECT_EQ(db::scalar(q).toInt(), 3) << "the connection reads on after the failure";
    }
}

TEST_F(ReadsTest, TheSeamCutsAtEachReadAndTheNextActionReconnects) {
    // The uses write to a local list by reference, which is sound because run() calls them before
    // the list is returned.
    auto readThree = [] {
        db::Reads group;
        QStringList names;
        for (const char* name : {"甲", "乙", "丙"})
            group.add(QStringLiteral("SELECT 名称 FROM 读表 WHERE 名称 = ?"), [&](Query& q) {
                     if (q.next()) names << q.text(0);
                 }).bind(QString::fromUtf8(name));
        group.run();
        return names;
    };
    db::faults::cutAtStatement(0);
    EXPECT_EQ(readThree(), (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    ASSERT_EQ(db::faults::statementsSent(), 3) << "each read counts as a statement";
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        db::faults::cutAtStatement(n);
        try {
            readThree();
            ADD_FAILURE() << "a cut read reported success";
        } catch (const db::Error& e) {
            // Nothing was being saved: the read says it did not read.
            EXPECT_EQ(e.description(), db::readLostMessage());
            EXPECT_TRUE(db::sessionLost(e));
        }
        // The count stops at the cut read, so the reads after it were not sent.
        EXPECT_EQ(db::faults::statementsSent(), n);
        EXPECT_TRUE(conn().lost());
        db::faults::cutAtStatement(0);
        EXPECT_EQ(readThree().size(), 3) << "the next action opened the session again";
        EXPECT_FALSE(conn().lost());
    }
}

// A group run again after it failed reads what it had not read, also the
// reads a use added before the failure; it never reports success with a
// read left unread.
TEST_F(ReadsTest, AGroupRunAgainAfterAFailureReadsWhatItHadNotRead) {
    // Statements 1 and 2 are the first round, 3 the read the second use adds.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        db::Reads group;
        // Starts at -1 so that a count never read is not mistaken for an empty table.
        int count = -1;
        QStringList names;
        group.add(QStringLiteral("SELECT COUNT(*) FROM 读表"), [&](Query& q) { count = db::scalar(q).toInt(); });
        group.add(QStringLiteral("SELECT ID FROM 读表 WHERE 名称 = ?"), [&](Query& q) {
                 ASSERT_TRUE(q.next());
                 // Added while run() is at work, this read needs the ID just answered and so goes
                 // out in a further round of the same run().
                 group.add(QStringLiteral("SELECT 名称 FROM 读表 WHERE ID = ?"), [&](Query& r) {
                          while (r.next()) names << r.text(0);
                      }).bind(q.toLongLong(0));
             }).bind(QStringLiteral("丙"));
        db::faults::cutAtStatement(n);
        EXPECT_THROW(group.run(), db::Error);
        db::faults::cutAtStatement(0);
        // After a cut at 1 or 2 no use has run and both reads are repeated. After a cut at 3 the
        // first round is done and only the added read is left. Exactly one name at the end shows
        // that no use ran twice and queued its read again.
        group.run();
        EXPECT_EQ(count, 3);
        EXPECT_EQ(names, QStringList{QStringLiteral("丙")});
    }
}

TEST_F(ReadsTest, AGroupOfReadsCostsOneRoundTripOnAServer) {
    if (!testsupport::usePostgres()) GTEST_SKIP() << "an embedded file has no link";
    testsupport::PgProxy relay(connectionString());
    db::Connection c;
    c.open(relay.connectionString());
    // Reset after opening, so that the log-in is not counted.
    relay.resetRoundTrips();
    db::Reads group(c);
    // These references are used after more reads were added and run, so the group must keep each
    // query at its place.
    Query& names = group.add(QStringLiteral("SELECT 名称 FROM 读表 ORDER BY ID"));
    Query& count = group.add(QStringLiteral("SELECT COUNT(*) FROM 读表 WHERE 金额 IS NULL"));
    Query& sum = group.add(QStringLiteral("SELECT 金额 FROM 读表 WHERE 名称 = ?")).bind(QStringLiteral("甲"));
    group.run();
    EXPECT_EQ(relay.roundTrips(), 1);
    int rows = 0;
    while (names.next()) ++rows;
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(db::scalar(count).toInt(), 1);
    ASSERT_TRUE(sum.next());
    EXPECT_EQ(sum.dec(0), Decimal::parse(QStringLiteral("12.3456")).value());

    // A read that needs another's answer goes in a second round, with the
    // others that wait for the first.
    relay.resetRoundTrips();
    // Two ID reads go in the first round, and their uses add two name reads that share the second:
    // two trips for four reads.
    db::Reads chained(c);
    QStringList got;
    for (const char* name : {"甲", "丙"})
        chained.add(QStringLiteral("SELECT ID FROM 读表 WHERE 名称 = ?"), [&](Query& q) {
                   ASSERT_TRUE(q.next());
                   chained.add(QStringLiteral("SELECT 名称 FROM 读表 WHERE ID = ?"), [&](Query& r) {
                              if (r.next()) got << r.text(0);
                          }).bind(q.toLongLong(0));
               }).bind(QString::fromUtf8(name));
    chained.run();
    EXPECT_EQ(relay.roundTrips(), 2);
    EXPECT_EQ(got, (QStringList{QStringLiteral("甲"), QStringLiteral("丙")}));
    c.close();
}

}  // namespace
