#pragma once
// Bills of receipt contracts for the bill query tests: the receipt tests'
// organisation (department 02 财务部, contract C1, payment methods, staff),
// a second contract C2, and helpers that issue a bill against plan rows.
#include <QDate>
#include <QDateTime>

#include "common/session.h"
#include "db/query.h"
#include "receipts/receipt_seed.h"
#include "support/db_fixture.h"

namespace billqueryseed {

using namespace receiptseed;

inline QString one(const QString& sql, const QVariantList& binds = {}) {
    db::Query q(sql);
    for (const auto& b : binds) q.bind(b);
    q.exec();
    return db::scalar(q).toString();
}
inline int count(const QString& sql, const QVariantList& binds = {}) { return one(sql, binds).toInt(); }

class BillQueryDb : public SchemaDbTest {
protected:
    void SetUp() override {
        SchemaDbTest::SetUp();
        organisation();
        contract(QStringLiteral("C2"));
        p1 = plan("C1", QDate(2024, 1, 10), "600");
        p2 = plan("C1", QDate(2024, 2, 10), "600");
        q1 = plan("C2", QDate(2024, 1, 10), "900");
        saved_ = session();
        Session& s = session();
        s.SessionUserCode = QStringLiteral("E1");
        s.SessionUserName = QStringLiteral("张三");
        s.SessionDeptCode = QStringLiteral("02");
        s.SessionDeptName = QStringLiteral("财务部");
        s.SessionPostName = QStringLiteral("会计");
        s.SessionClosingDate.clear();
    }
    void TearDown() override {
        session() = saved_;
        SchemaDbTest::TearDown();
    }

    // A bill of department 02 issued on 2024-03-01 and received on 2024-03-02
    // (`more` overrides or adds columns), with a receipt record on each plan
    // row given.
    static void issued(const QString& book, const QString& number, const QList<qint64>& plans,
                       const Values& more = {}) {
        Values v{{"开票部门编号", "02"},
                 {"开票日期", QDate(2024, 3, 1)},
                 {"收款日期", QDate(2024, 3, 2)},
                 {"付款人", QStringLiteral("甲公司")},
                 {"金额", "1234.5"},
                 {"税额", "69.88"},
                 {"开票人", QStringLiteral("张三")},
                 {"收款人", QStringLiteral("张三")},
                 {"收款方式", QStringLiteral("现金")},
                 {"管理处", "G1"},
                 {"预开", 0}};
        for (const auto& [col, value] : more) {
            auto same = std::find_if(v.begin(), v.end(), [&](const auto& p) { return p.first == col; });
            if (same != v.end()) same->second = value;
            else v.append({col, value});
        }
        bill(book, number, v);
        for (qint64 p : plans) record(p, "100", 0, book, number);
    }

    static QString billColumn(const QString& number, const QString& col) {
        return one(QStringLiteral("SELECT %1 FROM 票据 WHERE 票据编号 = ?").arg(col), {number});
    }
    static bool billColumnIsNull(const QString& number, const QString& col) {
        return count(QStringLiteral("SELECT COUNT(*) FROM 票据 WHERE 票据编号 = ? AND %1 IS NULL").arg(col), {number}) == 1;
    }
    // The 作废 flags of the bill's records on plan row `plan`.
    static QString recordFlags(const QString& number, qint64 planId) {
        db::Query q(QStringLiteral("SELECT 作废 FROM 合同收款记录 WHERE 票据编号 = ? AND 合同收款计划ID = ?"));
        q.bind(number).bind(planId).exec();
        QStringList out;
        while (q.next()) out << q.text(0);
        return out.join(u',');
    }

    qint64 p1 = 0, p2 = 0, q1 = 0;

private:
    Session saved_;
};

}  // namespace billqueryseed
