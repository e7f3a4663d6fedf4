// SQLite keeps NUMERIC values as doubles; sums over money must still come out
// to the cent, the same as on PostgreSQL.
#include <gtest/gtest.h>

#include "db/query.h"
#include "db/schema.h"
#include "support/db_fixture.h"

using db::Query;

namespace {
// Takes the parsed value without a check, so the text must be a valid number.
Decimal dec(const char* text) { return Decimal::parse(QString::fromUtf8(text)).value(); }

// Keeps amounts in named groups, so one test can hold several independent sums in a single table.
class ExactSum : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        db::Table t(QStringLiteral("金额表"));
        t.identity(QStringLiteral("ID")).text(QStringLiteral("组"), 10).money(QStringLiteral("金额")).integer(QStringLiteral("件数"));
        db::createTables(conn(), {t});
    }
    // `rows` rows of one amount in one group, written in a single statement.
    void fill(const QString& group, int rows, const QString& amount) {
        // The recursive part counts from 1 up to the first bound value, so 3 gives i = 1, 2, 3 and
        // one row for each. The values are bound in the order row count, group, amount, and the
        // cast turns the amount's text into a number.
        Query q(QStringLiteral("INSERT INTO 金额表 (组, 金额, 件数) WITH RECURSIVE n(i) AS "
                               "(SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                               "SELECT ?, CAST(? AS NUMERIC(18,4)), 1 FROM n"));
        q.bind(rows).bind(group).bind(amount).exec();
    }
    // Leaves the piece count NULL; a null variant writes a NULL amount.
    void add(const QString& group, const QVariant& amount) {
        Query q(QStringLiteral("INSERT INTO 金额表 (组, 金额) VALUES (?, ?)"));
        q.bind(group);
        if (amount.isNull()) q.bindNull();
        else q.bind(Decimal::parse(amount.toString()).value());
        q.exec();
    }
    // The expression is pasted into the statement and the group is bound. An aggregate without
    // GROUP BY returns one row even when nothing matches, so next() must succeed for an unknown
    // group too.
    QVariant sumOf(const QString& expr, const QString& group) {
        Query q(QStringLiteral("SELECT %1 FROM 金额表 WHERE 组 = ?").arg(expr));
        q.bind(group).exec();
        EXPECT_TRUE(q.next());
        return q.value(0);
    }
};
}  // namespace

TEST_F(ExactSum, LargeColumnsOfOneAmountAddUpToTheCent) {
    struct Case { const char* group; int rows; const char* amount; const char* total; };
    // 100000 times 99999.99 is 9999999000.00, and 5000 times 12345678.91 is 61728394550.00. Adding
    // that many doubles one by one could drift away from these totals.
    const Case cases[] = {
        {"A", 100000, "99999.99", "9999999000.00"},
        {"B", 5000, "12345678.91", "61728394550.00"},
    };
    // Both groups are filled before either is summed, so each sum also has to leave out the
    // other's rows.
    for (const auto& c : cases) fill(QString::fromUtf8(c.group), c.rows, QString::fromUtf8(c.amount));
    for (const auto& c : cases) {
        const QString g = QString::fromUtf8(c.group);
        EXPECT_EQ(Decimal::fromVariant(sumOf(QStringLiteral("SUM(金额)"), g)), dec(c.total)) << c.group;
        EXPECT_EQ(Decimal::fromVariant(sumOf(QStringLiteral("COALESCE(SUM(金额), 0)"), g)), dec(c.total)) << c.group;
    }
    // The same through GROUP BY, as the statistics ask for it.
    Query q(QStringLiteral("SELECT 组, SUM(金额), COUNT(*) FROM 金额表 GROUP BY 组 ORDER BY 组"));
    q.exec();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dec(1), dec("9999999000.00"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.dec(1), dec("61728394550.00"));
}

TEST_F(ExactSum, NullsIntegersComparisonsAndRunningTotalsBehaveAsOnTheServer) {
    for (const char* a : {"0.1", "0.2", "-0.3"}) add(QStringLiteral("零"), QString::fromUtf8(a));
    add(QStringLiteral("空"), QVariant());
    add(QStringLiteral("空"), QVariant());

    // 0.1 + 0.2 - 0.3 is zero, not a rounding residue, so an equality holds.
    Query zero(QStringLiteral("SELECT 组 FROM 金额表 GROUP BY 组 HAVING SUM(金额) = 0"));
    zero.exec();
    ASSERT_TRUE(zero.next());
    EXPECT_EQ(zero.text(0), QStringLiteral("零"));
    EXPECT_FALSE(zero.next());
    // Neither group counts: 零 sums to exactly 0, and 空 sums to NULL, for which the comparison is
    // not true. As doubles, 0.1 + 0.2 - 0.3 would leave a tiny positive rest and give 1.
    Query positive(QStringLiteral("SELECT COUNT(*) FROM (SELECT 组 FROM 金额表 GROUP BY 组 HAVING SUM(金额) > 0) x"));
    positive.exec();
    EXPECT_EQ(db::scalar(positive).toInt(), 0);

    EXPECT_TRUE(sumOf(QStringLiteral("SUM(金额)"), QStringLiteral("空")).isNull()) << "all NULL sums to NULL";
    EXPECT_TRUE(sumOf(QStringLiteral("SUM(金额)"), QStringLiteral("无")).isNull()) << "no rows sums to NULL";

    // Added after the HAVING checks, since its positive sum would change their results. Three rows
    // of 7 with one piece each give 3 pieces and an amount of 21.
    fill(QStringLiteral("整"), 3, QStringLiteral("7"));
    EXPECT_EQ(sumOf(QStringLiteral("SUM(件数)"), QStringLiteral("整")).toLongLong(), 3);
    EXPECT_EQ(Decimal::fromVariant(sumOf(QStringLiteral("SUM(金额 * 件数)"), QStringLiteral("整"))), Decimal(21));

    Query running(QStringLiteral("SELECT SUM(金额) OVER (ORDER BY ID) FROM 金额表 WHERE 组 = ? ORDER BY ID"));
    running.bind(QStringLiteral("零")).exec();
    QList<Decimal> steps;
    while (running.next()) steps << running.dec(0);
    // The steps are 0.1, then 0.1 + 0.2 = 0.3, then 0.3 - 0.3 = 0, each of them exact.
    EXPECT_EQ(steps, (QList<Decimal>{dec("0.1"), dec("0.3"), Decimal()}));
}

TEST_F(ExactSum, TotalOnTheEmbeddedFileIsExactAndZeroWhenEmpty) {
    if (testsupport::usePostgres()) GTEST_SKIP() << "TOTAL is SQLite's own";
    for (const char* a : {"0.1", "0.2"}) add(QStringLiteral("零"), QString::fromUtf8(a));
    EXPECT_EQ(Decimal::fromVariant(sumOf(QStringLiteral("TOTAL(金额)"), QStringLiteral("零"))), dec("0.3"));
    // For a group without rows TOTAL gives zero, where SUM gives NULL.
    const QVariant none = sumOf(QStringLiteral("TOTAL(金额)"), QStringLiteral("无"));
    EXPECT_FALSE(none.isNull());
    EXPECT_TRUE(Decimal::fromVariant(none).isZero());
}
