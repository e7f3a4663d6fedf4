// Two stations paying the same instalment at the same moment: another
// station's save holds the plan row while this one saves.
#include <gtest/gtest.h>

#include <chrono>

#include "payment_seed.h"
#include "payments/reimbursement.h"
#include "support/qt_print.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

using namespace payments;
using namespace payseed;

namespace {

// Another station's payment of `amount` on the plan row: recorded and the
// balance lowered, the row held until it commits about a second later.
bool otherStationPays(db::Connection& c, long long planId, const QString& amount) {
    db::Query pay(QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款日期, 付款金额, 凭证编号) VALUES (?, ?, ?, 'B')"), c);
    pay.bind(planId).bind(QDate(2024, 1, 5)).bind(amount).exec();
    db::Query lower(QStringLiteral("UPDATE 合同付款计划表 SET 余额 = 余额 - ? WHERE ID = ?"), c);
    lower.bind(amount).bind(planId).exec();
    return lower.rowsAffected() == 1;
}

}  // namespace

class PaymentTwoStations : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        // SQLite lets one writer at a time into the whole file; the race
        // needs row-level writers.
        if (!testsupport::usePostgres()) GTEST_SKIP() << "PostgreSQL only";
    }
};

TEST_F(PaymentTwoStations, TheSaveWaitsForTheOtherAndCountsItsPayment) {
    struct Case {
        const char* other;
        int mine;
        bool accepted;
        const char* balance;
    };
    // 30 + 50 of 100 both stand; 1000 + 1000 of 1000 lets only the first in.
    for (const Case& c : {Case{"30", 50, true, "20.00"}, Case{"1000", 1000, false, "0.00"}}) {
        SCOPED_TRACE(c.other);
        exec(QStringLiteral("DELETE FROM 合同付款记录"));
        exec(QStringLiteral("DELETE FROM 合同付款计划表"));
        addContract(QStringLiteral("HT-%1").arg(c.mine));
        const long long plan = addPlanRow(QStringLiteral("HT-%1").arg(c.mine), QDate(2024, 1, 1),
                                          c.mine == 50 ? QStringLiteral("100") : QStringLiteral("1000"));
        testsupport::HeldTransaction other(
            connectionString(),
            [plan, amount = QString::fromLatin1(c.other)](db::Connection& conn) {
                return otherStationPays(conn, plan, amount);
            },
            std::chrono::milliseconds(1000));
        bool accepted = true;
        try {
            saveReimbursement(oneRowForm(plan, Decimal(c.mine)), QStringLiteral("001"), QDate(2024, 1, 5),
                              QDateTime(QDate(2024, 1, 5), QTime(9, 0)));
        } catch (const PlanChanged&) {
            accepted = false;
        }
        other.join();
        ASSERT_FALSE(other.failed());
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(rows(QStringLiteral("SELECT 余额 FROM 合同付款计划表"), {}, {0}), (QStringList{QString::fromLatin1(c.balance)}));
    }
}
