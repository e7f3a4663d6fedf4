/*
 * Reads departments with their superiors and arranges them as a node list in which a superior
 * precedes the departments under it. Filling walks the listed rows and climbs through the lookup
 * for superiors not yet placed, adding nodes on the way back down.
 */
#include "contractlist/route_department_tree.h"

#include "db/query.h"
#include "platform/runtime_error.h"

namespace contractlist {

QList<DepartmentEntry> routeDepartmentRows(bool invoiceOnly, const QString& code) {
    QString sql = QStringLiteral(
        "SELECT d.职能部门编号, d.职能部门名称, l.上级部门编号 FROM 职能部门new d "
        "LEFT JOIN 上级部门new l ON d.职能部门编号 = l.职能部门编号 "
        "WHERE l.终止日期 IS NULL AND d.终止日期 IS NULL");
    if (invoiceOnly) sql += QStringLiteral(" AND d.发票领用 = 1");
    // Null means no restriction; an empty but non-null code still restricts the query to that
    // code.
    if (!code.isNull()) sql += QStringLiteral(" AND d.职能部门编号 = ?");
    sql += QStringLiteral(" ORDER BY d.职能部门编号");
    db::Query q(sql);
    if (!code.isNull()) q.bind(code);
    return q.rows([](const db::Query& row) { return DepartmentEntry{row.text(0), row.text(1), row.text(2)}; });
}

RouteDepartmentTree::RouteDepartmentTree(Lookup lookup) : lookup_(std::move(lookup)) {}

void RouteDepartmentTree::add(const DepartmentEntry& e, const QString& parentCode) {
    const QString key = routeDepartmentKey(e.code);
    index_.insert(key, int(nodes_.size()));
    nodes_.append({key, e.code + u' ' + e.name, parentCode.isEmpty() ? QString() : routeDepartmentKey(parentCode)});
}

QStringList RouteDepartmentTree::fill(const QList<DepartmentEntry>& listed) {
    QStringList leftOut;
    for (const DepartmentEntry& e : listed) {
        // A department with several links has several rows; the first one that can be placed
        // decides its superior.
        if (has(e.code)) continue;
        try {
            if (!e.superior.isEmpty() && !has(e.superior)) placeWithSuperiors(e.superior);
        } catch (const platform::RuntimeError& error) {
            leftOut << error.description();
            continue;
        }
        // Checked again because the climb may have placed this department itself, when the lookup
        // gives it another superior than this row does.
        if (!has(e.code)) add(e, e.superior);
    }
    return leftOut;
}

void RouteDepartmentTree::placeWithSuperiors(const QString& code) {
    if (has(code)) return;
    const std::optional<DepartmentEntry> e = lookup_(code);
    if (!e) throw platform::RuntimeError(3021, QStringLiteral("部门") + code + QStringLiteral("不存在、已终止或没有在用的上级部门"));
    if (!e->superior.isEmpty() && !has(e->superior)) {
        // Superior links are meant to form a tree; a circle would climb for
        // ever.
        if (climbing_.contains(code))
            throw platform::RuntimeError(5, QStringLiteral("部门") + code + QStringLiteral("的上级部门构成循环"));
        climbing_.insert(code);
        try {
            placeWithSuperiors(e->superior);
        } catch (...) {
            // A code left behind by a failed climb would make a later chain through it look like a
            // circle.
            climbing_.remove(code);
            throw;
        }
        climbing_.remove(code);
    }
    if (!has(code)) add(*e, e->superior);
}

}  // namespace contractlist
