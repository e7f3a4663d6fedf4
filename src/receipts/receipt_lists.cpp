#include "receipts/receipt_lists.h"

#include "db/query.h"

namespace receipts {

QList<PaymentMethod> paymentMethods() {
    db::Query q(QStringLiteral("SELECT id, 收款方式 FROM 收款方式列表 ORDER BY id"));
    q.exec();
    QList<PaymentMethod> out;
    while (q.next()) out << PaymentMethod{q.text(1), q.toLongLong(0)};
    return out;
}

QStringList staffNames(const QString& deptCode) {
    db::Query q(QStringLiteral("SELECT e.姓名 FROM 岗位信息new p JOIN 员工档案 e ON e.工号 = p.工号 "
                               "WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"));
    q.bind(deptCode).exec();
    QStringList out;
    while (q.next()) out << q.text(0);
    return out;
}

int entryOfUser(const QStringList& names, const QString& userName) {
    const QString me = userName.trimmed();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (names[i].trimmed() == me) return int(i);
    return -1;
}

}  // namespace receipts
