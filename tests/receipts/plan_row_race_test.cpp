// A receipt and the deletion of its contract at the same moment, each on
// its own connection: either the receipt is written and the deletion
// refused, never a receipt against plan rows that are gone.
#include <gtest/gtest.h>

#include <QDateTime>
#include <chrono>

#include "contract/contract_store.h"
#include "db/query.h"
#include "receipt_seed.h"
#include "receipts/receipt_records.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

namespace {

int countOf(const QString& sql) {
    db::Query q(sql);
    q.exec();
    return db::scalar(q).toInt();
}

class PlanRowRace : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        receiptseed::organisation();
        planId = receiptseed::plan(QStringLiteral("C1"), QDate(2024, 1, 10), QStringLiteral("600"));
    }
    qint64 planId = 0;
};

TEST_F(PlanRowRace, AContractDeletedWhileAReceiptIsWrittenIsRefused) {
    // The receipt's station writes its record and holds its transaction
    // open a moment; the deletion comes meanwhile.
    const qint64 plan = planId;
    testsupport::HeldTransaction station(
        connectionString(),
        [plan](db::Connection& c) {
            receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000101"), {{plan, Decimal(100)}},
                                           QDateTime(QDate(2024, 3, 1), QTime(9, 0)), c);
            return true;
        },
        std::chrono::milliseconds(300));
    contract::DeleteResult result = contract::DeleteResult::Deleted;
    bool refusedByTheDatabase = false;
    try {
        result = contract::deleteContract(QStringLiteral("C1"));
    } catch (const db::Error&) {
        // SQLite, whose write transactions are not queued behind each other
        // unless begun immediately, refuses the later one outright.
        refusedByTheDatabase = true;
    }
    station.join();
    ASSERT_FALSE(station.failed());
    if (!refusedByTheDatabase) {
        EXPECT_EQ(result, contract::DeleteResult::HasRecords);
    }
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同信息 WHERE 合同编号 = 'C1'")), 1);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款计划表 WHERE 合同编号 = 'C1'")), 1);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录")), 1);
}

TEST_F(PlanRowRace, AReceiptAfterTheDeletionIsRefused) {
    ASSERT_EQ(contract::deleteContract(QStringLiteral("C1")), contract::DeleteResult::Deleted);
    EXPECT_THROW(receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000101"),
                                                {{planId, Decimal(100)}}, QDateTime(QDate(2024, 3, 1), QTime(9, 0))),
                 receipts::PlanRowGone);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录")), 0);
}

}  // namespace
