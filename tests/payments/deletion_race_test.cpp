// A payment and the deletion of its contract at the same moment, each on its
// own connection: either the payment is saved and the deletion refused, or
// the contract is gone and the payment refused; never payment records
// against plan rows that no longer exist.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "contract/contract_store.h"
#include "payment_seed.h"
#include "payments/reimbursement.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

using namespace payments;
using namespace payseed;

namespace {

class PaymentDeletionRace : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        addContract(QStringLiteral("HT-1"));
        plan = addPlanRow(QStringLiteral("HT-1"), QDate(2024, 1, 1), QStringLiteral("1000"));
    }

    Reimbursement form() const { return oneRowForm(plan, Decimal(300)); }

    static void save(const Reimbursement& r) {
        saveReimbursement(r, QStringLiteral("001"), QDate(2024, 1, 5), QDateTime(QDate(2024, 1, 5), QTime(9, 0)));
    }

    void expectContractKept(int records) {
        EXPECT_EQ(count(QStringLiteral("合同信息")), 1);
        EXPECT_EQ(count(QStringLiteral("合同付款计划表")), 1);
        EXPECT_EQ(count(QStringLiteral("合同付款记录")), records);
    }

    long long plan = 0;
};

TEST_F(PaymentDeletionRace, ADeletionWhileAPaymentIsSavedIsRefused) {
    // The payment is saved and its transaction held open a moment; the
    // deletion, on another station, comes meanwhile.
    std::promise<void> started;
    std::atomic<bool> failed{false};
    contract::DeleteResult result = contract::DeleteResult::Deleted;
    const QString cs = connectionString();
    std::future<void> go = started.get_future();
    std::thread other([&] {
        try {
            db::Connection c;
            c.open(cs);
            go.wait();
            result = contract::deleteContract(QStringLiteral("HT-1"), contract::DeleteScope::Any, c);
            c.close();
        } catch (...) {
            failed = true;
        }
    });
    {
        db::Transaction held;
        save(form());
        started.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        held.commit();
    }
    other.join();
    ASSERT_FALSE(failed);
    EXPECT_EQ(result, contract::DeleteResult::HasRecords);
    expectContractKept(1);
}

TEST_F(PaymentDeletionRace, APaymentWhileTheContractIsDeletedIsRefused) {
    // The deletion holds its transaction open a moment; the payment comes
    // meanwhile and finds its plan row gone once the deletion is through.
    testsupport::HeldTransaction other(connectionString(), [](db::Connection& c) {
        return contract::deleteContract(QStringLiteral("HT-1"), contract::DeleteScope::Any, c) ==
               contract::DeleteResult::Deleted;
    });
    bool gone = false;
    try {
        save(form());
    } catch (const PlanChanged& e) {
        gone = e.gone();
    }
    other.join();
    ASSERT_FALSE(other.failed());
    EXPECT_TRUE(gone);
    EXPECT_EQ(count(QStringLiteral("合同信息")), 0);
    EXPECT_EQ(count(QStringLiteral("合同付款计划表")), 0);
    EXPECT_EQ(count(QStringLiteral("合同付款记录")), 0);
    EXPECT_EQ(count(QStringLiteral("报销单表")), 0);
}

}  // namespace
