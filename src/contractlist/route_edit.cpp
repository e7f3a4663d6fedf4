/*
 * Reads and changes the stored approval route of a contract. A single-level route keeps its steps
 * at number 0 and has a task row written or deleted along with each step, while a multi-level
 * route relies on consecutive step numbers, which deleting and swapping maintain. Each writing
 * function commits only at its end, so an early return or an exception leaves the route as it was.
 */
#include "contractlist/route_edit.h"

#include "db/connection.h"
#include "db/query.h"

namespace contractlist {

QList<RouteRow> loadRoute(const QString& number) {
    db::Query q(QStringLiteral(
        "SELECT r.ID, r.部门编号, d.职能部门名称, r.岗位编号, p.岗位名称, r.决策权, r.环节序号, r.单级流转 "
        "FROM 合同实际流转路径设置 r "
        "INNER JOIN 职能部门new d ON r.部门编号 = d.职能部门编号 "
        "INNER JOIN 岗位信息new p ON r.岗位编号 = p.岗位代号 "
        "WHERE r.合同编号 = ? ORDER BY r.环节序号, r.ID"));
    return q.bind(number).rows([](const db::Query& row) {
        return RouteRow{row.toLongLong(0), row.text(1), row.text(2), row.text(3), row.text(4), row.toInt(5) != 0,
                        row.toInt(6), row.toInt(7) != 0};
    });
}

std::optional<bool> routeIsSingleLevel(const QString& number) {
    db::Query q(QStringLiteral("SELECT 单级流转 FROM 合同实际流转路径设置 WHERE 合同编号 = ? ORDER BY ID"));
    q.bind(number).exec();
    if (!q.next()) return std::nullopt;
    return q.toInt(0) != 0;
}

std::optional<long long> addRouteStep(const QString& number, const QString& deptCode, const QString& postCode,
                                      bool decision, bool single, int stepNo) {
    db::Transaction tx;
    {
        // The post must belong to this department, not merely exist, so a valid post code paired
        // with another department is refused.
        db::Query known(QStringLiteral("SELECT 1 FROM 岗位信息new p INNER JOIN 职能部门new d "
                                       "ON p.职能部门代号 = d.职能部门编号 WHERE d.职能部门编号 = ? AND p.岗位代号 = ?"));
        known.bind(deptCode).bind(postCode).exec();
        if (!known.next()) return std::nullopt;
    }
    long long id = 0;
    {  // finished before the commit, which SQLite refuses while it is open
        db::Query q(QStringLiteral("INSERT INTO 合同实际流转路径设置 (合同编号, 部门编号, 岗位编号, 决策权, 环节序号, 单级流转) "
                                   "VALUES (?, ?, ?, ?, ?, ?) RETURNING ID"));
        q.bind(number).bind(deptCode).bind(postCode).bind(decision ? 1 : 0).bind(single ? 0 : stepNo)
            .bind(single ? 1 : 0).exec();
        q.next();
        id = q.toLongLong(0);
    }
    // Only a single-level step gets its task here; it carries step number 0 like the route row.
    if (single) {
        db::Query(QStringLiteral("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 决策权) "
                                 "VALUES (?, 0, ?, ?, ?)"))
            .bind(number).bind(deptCode).bind(postCode).bind(decision ? 1 : 0).exec();
    }
    tx.commit();
    return id;
}

void deleteSingleLevelStep(const QString& number, long long id, const QString& postCode) {
    db::Transaction tx;
    db::Query(QStringLiteral("DELETE FROM 合同实际流转路径设置 WHERE ID = ?")).bind(id).exec();
    // Matches by post alone, without the department, so the contract's tasks for that post go
    // whatever their department.
    db::Query(QStringLiteral("DELETE FROM 合同流转信息表 WHERE 合同编号 = ? AND 岗位编号 = ?"))
        .bind(number).bind(postCode).exec();
    tx.commit();
}

void deleteMultiLevelStep(const QString& number, long long id, int stepNo) {
    db::Transaction tx;
    db::Query(QStringLiteral("DELETE FROM 合同实际流转路径设置 WHERE ID = ?")).bind(id).exec();
    // Closes the gap: deleting step 2 of 1, 2, 3, 4 turns 3 and 4 into 2 and 3.
    db::Query(QStringLiteral("UPDATE 合同实际流转路径设置 SET 环节序号 = 环节序号 - 1 WHERE 合同编号 = ? AND 环节序号 > ?"))
        .bind(number).bind(stepNo).exec();
    tx.commit();
}

bool swapSteps(long long id, int stepNo, long long otherId, int otherStepNo) {
    db::Transaction tx;
    auto renumber = [](long long rowId, int from, int to) {
        // The old number in the condition detects a change made elsewhere: the update then hits no
        // row and the count is not 1.
        db::Query u(QStringLiteral("UPDATE 合同实际流转路径设置 SET 环节序号 = ? WHERE ID = ? AND 环节序号 = ?"));
        u.bind(to).bind(rowId).bind(from).exec();
        return u.rowsAffected() == 1;
    };
    if (!renumber(id, stepNo, otherStepNo)) return false;
    // A failure here comes after the first row was already renumbered; returning without the
    // commit is what keeps that half from being stored.
    if (!renumber(otherId, otherStepNo, stepNo)) return false;
    tx.commit();
    return true;
}

QStringList currentPostEntries(const QString& deptCode) {
    db::Query q(QStringLiteral("SELECT DISTINCT p.岗位代号, p.岗位名称 FROM 岗位信息new p "
                               "INNER JOIN 职能部门new d ON p.职能部门代号 = d.职能部门编号 "
                               "WHERE d.职能部门编号 = ? AND p.终止日期 IS NULL ORDER BY p.岗位代号"));
    return q.bind(deptCode).codeNameEntries();
}

MovePlan planMove(bool up, int position, int stepNo, int passed, int rows) {
    if (up) {
        // Steps up to the passed count are fixed, and the first open one cannot rise above them.
        // With 2 passed, step 3 stays and row 3 is selected, while step 4 at row 4 swaps with row
        // 3.
        if (stepNo <= passed + 1) return {false, 0, passed + 1};
        return {true, position - 1, position - 1};
    }
    // The last step has nothing below it: with 5 rows, step 5 stays selected.
    if (stepNo >= rows) return {false, 0, stepNo};
    return {true, position + 1, position + 1};
}

}  // namespace contractlist
