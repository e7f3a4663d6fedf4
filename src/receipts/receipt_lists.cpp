/*
 * Reads the payment methods and a department's staff names, and finds a user among such names.
 * Each list has one function that adds its query to a caller's group, filling the list only when
 * the group runs, and one that runs the same query alone and returns the result.
 */
#include "receipts/receipt_lists.h"

#include "db/query.h"

namespace receipts {

void readPaymentMethods(db::Reads& reads, QList<PaymentMethod>& methods) {
    reads.addRows(QStringLiteral("SELECT id, 收款方式 FROM 收款方式列表 ORDER BY id"), methods,
                  [](const db::Query& row) { return PaymentMethod{row.text(1), row.toLongLong(0)}; });
}

QList<PaymentMethod> paymentMethods() {
    return db::readAlone<QList<PaymentMethod>>([](db::Reads& r, QList<PaymentMethod>& out) { readPaymentMethods(r, out); });
}

void readStaffNames(db::Reads& reads, const QString& deptCode, QStringList& names) {
    reads.addRows(QStringLiteral("SELECT e.姓名 FROM 岗位信息new p JOIN 员工档案 e ON e.工号 = p.工号 "
                                 "WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"),
                  names, [](const db::Query& row) { return row.text(0); })
        .bind(deptCode);
}

QStringList staffNames(const QString& deptCode) {
    return db::readAlone<QStringList>([&](db::Reads& r, QStringList& out) { readStaffNames(r, deptCode, out); });
}

// The first match wins, so somebody named once per post is found at the earliest one.
int entryOfUser(const QStringList& names, const QString& userName) {
    const QString me = userName.trimmed();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].trimmed() == me) return int(i);
    return -1;
}

}  // namespace receipts
