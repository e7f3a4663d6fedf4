// A receipt and the deletion of its contract at the same moment, each on
// its own connection: either the receipt is written and the deletion
// refused, never a receipt against plan rows that are gone. Two stations
// receiving on the same plan row as they loaded it: the second is refused,
// never a row received twice.
#include <gtest/gtest.h>

#include <QDateTime>
#include <chrono>
#include <optional>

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

TEST_F(PlanRowRace, TwoReceiptsOnTheSameRowsInOtherOrdersBothGetWritten) {
    // SQLite lets one writer in at a time; row locks, and their order, are
    // the server's.
    if (db::Connection::shared().dialect().isSQLite()) GTEST_SKIP() << "row locks are PostgreSQL's";
    const qint64 second = receiptseed::plan(QStringLiteral("C1"), QDate(2024, 2, 10), QStringLiteral("600"));
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 0));
    // The other station records on the first row, then, a moment later and
    // in the same transaction, on the second; this station records a bill
    // whose lines name the second row before the first.
    std::promise<void> holding;
    std::atomic<bool> otherWritten{false};
    const QString cs = connectionString();
    const qint64 first = planId;
    std::thread station([&] {
        bool signalled = false;
        try {
            db::Connection c;
            c.open(cs);
            {
                db::Transaction t(c);
                receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000101"), {{first, Decimal(10)}}, at, c);
                holding.set_value();
                signalled = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000101"), {{second, Decimal(20)}}, at, c);
                t.commit();
                otherWritten = true;
            }
            c.close();
        } catch (...) {
            if (!signalled) holding.set_value();
        }
    });
    holding.get_future().wait();
    bool written = true;
    try {
        receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000102"),
                                       {{second, Decimal(30)}, {first, Decimal(40)}}, at);
    } catch (const db::Error& e) {
        written = false;
        ADD_FAILURE() << e.what();
    }
    station.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(otherWritten);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录")), 4);
}

TEST_F(PlanRowRace, AReceiptAfterTheDeletionIsRefused) {
    ASSERT_EQ(contract::deleteContract(QStringLiteral("C1")), contract::DeleteResult::Deleted);
    EXPECT_THROW(receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000101"),
                                                {{planId, Decimal(100)}}, QDateTime(QDate(2024, 3, 1), QTime(9, 0))),
                 receipts::PlanRowGone);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录")), 0);
}

// Each station loaded the row while it owed 600 and receives it all.
TEST_F(PlanRowRace, TheSecondStationOnTheRowAsItWasLoadedIsRefused) {
    const qint64 plan = planId;
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 0));
    const auto receive = [plan, at](const QString& number, db::Connection& c) {
        receipts::insertReceiptRecords(QStringLiteral("BK1"), number, {{plan, Decimal(600), Decimal(600)}}, at, c);
    };
    for (const bool meanwhile : {false, true}) {
        SCOPED_TRACE(meanwhile ? "other station still writing" : "other station done");
        db::exec(QStringLiteral("DELETE FROM 合同收款记录"));
        std::optional<receipts::PlanRowReceived> refused;
        const auto second = [&] {
            try {
                receive(QStringLiteral("00000102"), db::Connection::shared());
            } catch (const receipts::PlanRowReceived& e) {
                refused = e;
            }
        };
        {
            // The other station's write waits for nothing; this one waits
            // for it, on SQLite as on PostgreSQL, and then counts it.
            testsupport::HeldTransaction other(
                connectionString(),
                [&](db::Connection& c) {
                    receive(QStringLiteral("00000101"), c);
                    return true;
                },
                std::chrono::milliseconds(meanwhile ? 300 : 0));
            if (meanwhile) second();
            other.join();
            ASSERT_FALSE(other.failed());
        }
        if (!meanwhile) second();
        ASSERT_TRUE(refused.has_value());
        EXPECT_EQ(refused->planId(), planId);
        EXPECT_EQ(refused->message(QStringLiteral("2024-01-10")),
                  QStringLiteral("计划收款日期为 2024-01-10 的收款计划已被其他用户收款，现余额 0.00，本次收款没有保存！"
                                 "\n\n请按新的余额重新收款。"));
        EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录")), 1);
        EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 = '00000102'")), 0);
    }
}

TEST_F(PlanRowRace, WhatARowOwedDecidesNotWhatIsReceived) {
    // One station may receive more than a row owes; a voided record settles
    // nothing, so a row whose only record was voided owes all of it.
    const QDateTime at(QDate(2024, 3, 1), QTime(9, 0));
    receiptseed::record(planId, QStringLiteral("200"), 1);
    receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000101"),
                                   {{planId, Decimal(900), Decimal(600)}}, at);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 票据编号 = '00000101'")), 1);
    // Now it owes -300: a receipt prepared on the row at -300 is written,
    // one prepared on it at 600 is not.
    EXPECT_THROW(receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000102"),
                                                {{planId, Decimal(10), Decimal(600)}}, at),
                 receipts::PlanRowReceived);
    receipts::insertReceiptRecords(QStringLiteral("BK1"), QStringLiteral("00000103"),
                                   {{planId, Decimal(10), Decimal(-300)}}, at);
    EXPECT_EQ(countOf(QStringLiteral("SELECT COUNT(*) FROM 合同收款记录 WHERE 入库单编号 = 'BK1'")), 2);
}

}  // namespace
