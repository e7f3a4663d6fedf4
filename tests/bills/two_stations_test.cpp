// Two stations acting on the same bill at the same moment, each on its own
// connection: the one that comes second waits for the first and is then
// told the bill was taken, so exactly one of them is done.
#include <gtest/gtest.h>

#include <QDateTime>
#include <atomic>
#include <chrono>
#include <functional>

#include "bills/bill_register.h"
#include "db/query.h"
#include "platform/grid_model.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_records.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"
#include "support/held_transaction.h"

namespace {

using Action = std::function<void(db::Connection&)>;

struct Station {
    QString name;     // the payer its invoice is made out to
    QString userCode; // who voids
};

class BillTwoStations : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        receiptseed::organisation();
        receiptseed::bill("BK1", "00000104");
        items.setCols(receipts::items::kColumns);
        items.setFixedCols(0);
        items.setRows(2);
        items.setTextMatrix(1, receipts::items::Item, QStringLiteral("物业费"));
        items.setTextMatrix(1, receipts::items::Amount, QStringLiteral("100.00"));
    }

    static qint64 idOf(const QString& number) {
        db::Query q(QStringLiteral("SELECT ID FROM 票据 WHERE 入库单编号 = 'BK1' AND 票据编号 = ?"));
        q.bind(number).exec();
        return db::scalar(q).toLongLong();
    }

    Action complete(const QString& number, const Station& s) {
        const qint64 id = idOf(number);
        return [this, number, id, s](db::Connection& c) {
            receipts::BillIssue b;
            b.deptCode = QStringLiteral("02");
            b.contract = QStringLiteral("C1");
            b.billDate = b.receiptDate = QDate(2024, 3, 1);
            b.payer = s.name;
            b.amount = Decimal(100);
            receipts::completeVatInvoice(QStringLiteral("BK1"), number, id, b, items, c);
        };
    }
    static Action voidIt(const QString& number, const Station& s) {
        const qint64 id = idOf(number);
        return [id, s](db::Connection& c) {
            bills::voidMisprint(id, s.userCode, QDateTime(QDate(2024, 3, 1), QTime(9, 0)), false, c);
        };
    }

    // The other station, on a thread and connection of its own, acts first
    // and holds its transaction open a moment; this station acts meanwhile.
    // The acts read their bill's ID beforehand, as nothing of the shared
    // connection may be used on that thread. Returns whether each was done.
    std::pair<bool, bool> race(const Action& first, const Action& second) {
        std::atomic<bool> otherDone{false};
        testsupport::HeldTransaction other(
            connectionString(),
            [&](db::Connection& c) {
                try {
                    first(c);
                    otherDone = true;
                } catch (const receipts::BillNotFree&) {
                }
                return true;
            },
            std::chrono::milliseconds(300));
        bool mine = false;
        try {
            second(db::Connection::shared());
            mine = true;
        } catch (const receipts::BillNotFree&) {
        }
        other.join();
        EXPECT_FALSE(other.failed());
        return {otherDone, mine};
    }

    static QString column(const QString& number, const char* col) {
        db::Query q(QStringLiteral("SELECT %1 FROM 票据 WHERE 入库单编号 = 'BK1' AND 票据编号 = ?").arg(QString::fromUtf8(col)));
        q.bind(number).exec();
        return db::scalar(q).toString();
    }

    platform::GridModel items;
    const Station a{QStringLiteral("甲站"), QStringLiteral("E1")};
    const Station b{QStringLiteral("乙站"), QStringLiteral("E2")};
};

TEST_F(BillTwoStations, CompletingOrVoidingTheSameBillLeavesOneDoneAndTheOtherTold) {
    struct Case {
        const char* number;
        Action first, second;
        const char* col;     // what shows the first station's act
        QString expected;
    };
    const QList<Case> cases = {
        {"00000101", complete("00000101", b), complete("00000101", a), "付款人", b.name},
        {"00000102", voidIt("00000102", b), voidIt("00000102", a), "作废人", b.userCode},
        {"00000103", complete("00000103", b), voidIt("00000103", a), "付款人", b.name},
        {"00000104", voidIt("00000104", b), complete("00000104", a), "作废人", b.userCode},
    };
    for (const Case& c : cases) {
        const auto [otherDone, mineDone] = race(c.first, c.second);
        EXPECT_TRUE(otherDone) << c.number;
        EXPECT_FALSE(mineDone) << c.number;
        EXPECT_EQ(column(QString::fromLatin1(c.number), c.col), c.expected) << c.number;
    }
    // Only the completed invoices have item lines, one each.
    db::Query lines(QStringLiteral("SELECT COUNT(*) FROM 票据开票数据"));
    lines.exec();
    EXPECT_EQ(db::scalar(lines).toInt(), 2);
    EXPECT_TRUE(column(QStringLiteral("00000103"), "作废日期").isEmpty());
    EXPECT_TRUE(column(QStringLiteral("00000104"), "开票日期").isEmpty());
}

}  // namespace
