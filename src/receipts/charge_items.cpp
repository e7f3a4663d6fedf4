#include "receipts/charge_items.h"

#include "db/query.h"

namespace receipts {

QList<Office> loadOffices(const QString& deptCode) {
    db::Query q(QStringLiteral("SELECT o.GYD_DH, o.GYD_Name FROM 设置管理处 o "
                               "JOIN 职能部门new d ON d.职能部门编号 = o.对应部门代号 "
                               "WHERE o.对应部门代号 = ?"));
    return q.bind(deptCode).rows([](const db::Query& row) { return Office{row.text(0), row.text(1)}; });
}

ChargeItemCatalogue loadCatalogue(const QString& officeCode) {
    db::Query q(QStringLiteral("SELECT i.DH, i.XM, i.对应科目, i.收费类别, s.税率, s.应税科目, s.SKDH, s.SKXM "
                               "FROM SETUPSFXM i LEFT JOIN 税控盘收费项目设置 s ON s.DH = i.DH AND s.管理处 = ? "
                               "WHERE i.终止日期 IS NULL ORDER BY COALESCE(i.收费类别, ''), i.DH"));
    // The columns in the order of ChargeItem's members.
    return q.bind(officeCode).rows([](const db::Query& row) {
        return ChargeItem{row.text(0), row.text(1), row.text(2), row.text(3),
                          row.dec(4).round(4, Decimal::Rounding::HalfAwayFromZero), row.text(5), row.text(6), row.text(7)};
    });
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
