#include "receipts/receipt_lists.h"

#include "db/query.h"

namespace receipts {

QList<PaymentMethod> paymentMethods() {
    db::Query q(QStringLiteral("SELECT id, 收款方式 FROM 收款方式列表 ORDER BY id"));
    return q.rows([](const db::Query& row) { return PaymentMethod{row.text(1), row.toLongLong(0)}; });
}

QStringList staffNames(const QString& deptCode) {
    db::Query q(QStringLiteral("SELECT e.姓名 FROM 岗位信息new p JOIN 员工档案 e ON e.工号 = p.工号 "
                               "WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"));
    return q.bind(deptCode).rows([](const db::Query& row) { return row.text(0); });
}

int entryOfUser(const QStringList& names, const QString& userName) {
    const QString me = userName.trimmed();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].trimmed() == me) return int(i);
    return -1;
}

}  // namespace receipts
