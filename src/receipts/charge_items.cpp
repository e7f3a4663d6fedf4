/*
 * Reads a department's offices and an office's charge items, and looks up one item's rate in the
 * list that was read. The load functions wrap the read functions, so a lone read and a read inside
 * a caller's group run the same SQL. Results land in lists the caller owns, filled when the group
 * runs, so those lists have to outlive it. The combined read chains the catalogue to the offices,
 * since its office code is known once their rows are in.
 */
#include "receipts/charge_items.h"

#include <functional>

#include "db/query.h"
#include "values/values.h"

namespace receipts {

namespace {
// `then` runs inside the row handler, after the list is complete, so it can add reads that depend
// on the offices.
void readOfficesThen(db::Reads& reads, const QString& deptCode, QList<Office>& offices, std::function<void()> then) {
    reads.add(QStringLiteral("SELECT o.GYD_DH, o.GYD_Name FROM 设置管理处 o "
                             "JOIN 职能部门new d ON d.职能部门编号 = o.对应部门代号 "
                             "WHERE o.对应部门代号 = ?"),
              [&offices, then = std::move(then)](db::Query& row) {
                  offices.clear();
                  while (row.next()) offices.push_back(Office{row.text(0), row.text(1)});
                  if (then) then();
              })
        .bind(deptCode);
}
}  // namespace

void readOffices(db::Reads& reads, const QString& deptCode, QList<Office>& offices) {
    readOfficesThen(reads, deptCode, offices, {});
}

QList<Office> loadOffices(const QString& deptCode) {
    return db::readAlone<QList<Office>>([&](db::Reads& r, QList<Office>& out) { readOffices(r, deptCode, out); });
}

// The office test sits in the join condition; in the WHERE clause it would drop the items the
// office has no settings for.
void readCatalogue(db::Reads& reads, const QString& officeCode, ChargeItemCatalogue& catalogue) {
    // The columns in the order of ChargeItem's members.
    reads.addRows(QStringLiteral("SELECT i.DH, i.XM, i.对应科目, i.收费类别, s.税率, s.应税科目, s.SKDH, s.SKXM "
                                 "FROM SETUPSFXM i LEFT JOIN 税控盘收费项目设置 s ON s.DH = i.DH AND s.管理处 = ? "
                                 "WHERE i.终止日期 IS NULL ORDER BY COALESCE(i.收费类别, ''), i.DH"),
                  catalogue, [](const db::Query& row) {
                      return ChargeItem{row.text(0), row.text(1), row.text(2), row.text(3),
                                        row.dec(4).round(4, Decimal::Rounding::HalfAwayFromZero), row.text(5), row.text(6),
                                        row.text(7)};
                  })
        .bind(officeCode);
}

void readOfficesWithCatalogue(db::Reads& reads, const QString& deptCode, QList<Office>& offices,
                              ChargeItemCatalogue& catalogue) {
    // Cleared up front: without offices the second read is not added, and a catalogue left from an
    // earlier call would stay.
    catalogue.clear();
    readOfficesThen(reads, deptCode, offices, [&reads, &offices, &catalogue] {
        // The code as the window's office box gives it back.
        if (!offices.isEmpty()) readCatalogue(reads, values::firstWord(offices.front().text()), catalogue);
    });
}

ChargeItemCatalogue loadCatalogue(const QString& officeCode) {
    return db::readAlone<ChargeItemCatalogue>([&](db::Reads& r, ChargeItemCatalogue& out) { readCatalogue(r, officeCode, out); });
}

ItemRate 查找当前税率(const ChargeItemCatalogue& catalogue, const QString& code) {
    for (const ChargeItem& c : catalogue) {
        if (c.dh != code) continue;
        // The stored percent becomes a fraction here, so 5.125 gives 0.0513.
        return {c.ratePercent.divide(Decimal(100), 4, Decimal::Rounding::HalfAwayFromZero), c.taxSubject, c.skdh,
                c.skxm, c.subject};
    }
    return {};
}

}  // namespace receipts
