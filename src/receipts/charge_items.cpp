#include "receipts/charge_items.h"

#include "db/query.h"

namespace receipts {

QList<Office> loadOffices(const QString& deptCode) {
    db::Query q(QStringLiteral("SELECT o.GYD_DH, o.GYD_Name FROM 设置管理处 o "
                               "JOIN 职能部门new d ON d.职能部门编号 = o.对应部门代号 "
                               "WHERE o.对应部门代号 = ?"));
    q.bind(deptCode).exec();
    QList<Office> out;
    while (q.next()) out << Office{q.text(0), q.text(1)};
    return out;
}

ChargeItemCatalogue loadCatalogue(const QString& officeCode) {
    db::Query q(QStringLiteral("SELECT i.DH, i.XM, i.对应科目, i.收费类别, s.税率, s.应税科目, s.SKDH, s.SKXM "
                               "FROM SETUPSFXM i LEFT JOIN 税控盘收费项目设置 s ON s.DH = i.DH AND s.管理处 = ? "
                               "WHERE i.终止日期 IS NULL ORDER BY COALESCE(i.收费类别, ''), i.DH"));
    q.bind(officeCode).exec();
    ChargeItemCatalogue out;
    while (q.next()) {
        ChargeItem c;
        c.dh = q.text(0);
        c.xm = q.text(1);
        c.subject = q.text(2);
        c.category = q.text(3);
        c.ratePercent = q.dec(4).round(4, Decimal::Rounding::HalfAwayFromZero);
        c.taxSubject = q.text(5);
        c.skdh = q.text(6);
        c.skxm = q.text(7);
        out << c;
    }
    return out;
}

ItemRate 查找当前税率(const ChargeItemCatalogue& catalogue, const QString& code) {
    for (const ChargeItem& c : catalogue) {
        if (c.dh != code) continue;
        return {c.ratePercent.divide(Decimal(100), 4, Decimal::Rounding::HalfAwayFromZero), c.taxSubject, c.skdh,
                c.skxm, c.subject};
    }
    return {};
}

}  // namespace receipts
