/*
 * Composes SQL fragments that sum or test the valid records of plan rows, and finds the contract
 * whose rows count. Table and column names come from PlanTable, so one text serves receipts and
 * payments. A caller first reads the key contract, then binds it to mergedPlanRows.
 */
#include "plans/plan_records.h"

#include "db/query.h"

namespace plans {

QString validRecord(const QString& alias) { return alias + QStringLiteral(".作废 = 0"); }

QString validRecordSum(const PlanTable& t, const QString& planId) {
    return QStringLiteral("(SELECT SUM(vr.%1) FROM %2 vr WHERE vr.%3 = %4 AND %5)")
        .arg(t.amount, t.records, t.recordLink, planId, validRecord(QStringLiteral("vr")));
}

// A condition such as "vp.ID <> ?" is appended as " AND vp.ID <> ?"; its binds follow those in
// contractNumber.
QString contractValidRecordSum(const PlanTable& t, const QString& contractNumber, const QString& rowCondition) {
    return QStringLiteral("(SELECT SUM(vr.%1) FROM %2 vr INNER JOIN %3 vp ON vr.%4 = vp.ID "
                          "WHERE vp.合同编号 = %5 AND %6%7)")
        .arg(t.amount, t.records, t.table, t.recordLink, contractNumber, validRecord(QStringLiteral("vr")),
             rowCondition.isEmpty() ? QString() : QStringLiteral(" AND ") + rowCondition);
}

QString hasValidRecord(const PlanTable& t, const QString& planId) {
    return QStringLiteral("EXISTS (SELECT 1 FROM %1 vr WHERE vr.%2 = %3 AND %4)")
        .arg(t.records, t.recordLink, planId, validRecord(QStringLiteral("vr")));
}

// UNION ALL takes the column names from the first SELECT, so both must list the columns in the
// same order.
QString mergedPlanRows(const PlanTable& t) {
    return QStringLiteral("(SELECT ID, %2, %3, 0 AS part FROM %1 WHERE 合同编号 = ? "
                          "UNION ALL "
                          "SELECT vp.ID, vp.%2, vp.%3, 1 AS part FROM %1 vp "
                          "JOIN 合同信息 vc ON vc.合同编号 = vp.合同编号 "
                          "WHERE vc.主合同编号 = ? AND vc.收付款计划合并 = 1)")
        .arg(t.table, t.date, t.amount);
}

// The callback keeps its own copy of number because it runs later. For supplement B of main
// contract A the key is A if merged, otherwise B.
void readKeyContract(db::Reads& reads, const QString& number,
                     std::function<void(const std::optional<QString>& key)> then) {
    reads.add(QStringLiteral("SELECT 补充, 主合同编号, 收付款计划合并 FROM 合同信息 WHERE 合同编号 = ?"),
              [then = std::move(then), number](db::Query& q) {
                  then(q.next() ? std::optional<QString>(keyContract(number, q.toInt(0) != 0, q.toInt(2) != 0, q.text(1)))
                                : std::nullopt);
              })
        .bind(number);
}

std::optional<QString> readKeyContract(const QString& number) {
    return db::readAlone<std::optional<QString>>([&](db::Reads& r, std::optional<QString>& key) {
        readKeyContract(r, number, [&key](const std::optional<QString>& k) { key = k; });
    });
}

}  // namespace plans
