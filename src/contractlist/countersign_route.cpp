/*
 * Moves a contract's approval route between the database and the editor. proposeRoute turns a
 * type's settings into steps, postEntries offers what can be picked for a department, and
 * submitRoute writes the edited steps back. Departments and posts travel as one text with the code
 * first; submitRoute cuts the code off again with firstWord, so nothing may be put before it.
 */
#include "contractlist/countersign_route.h"

#include <stdexcept>

#include "contract/approval_route.h"
#include "contract/contract_rules.h"
#include "contract/contract_store.h"
#include "db/connection.h"
#include "db/query.h"
#include "values/values.h"

namespace contractlist {

// "0102 经理 [张三]" gives "张三"; an entry ending in "[]" gives an empty name.
QString holderOfEntry(const QString& entry) {
    const qsizetype open = entry.indexOf(u'[');
    if (open < 0) return {};
    QString name = entry.mid(open + 1);
    if (name.endsWith(u']')) name.chop(1);
    return name;
}

ProposedRoute proposeRoute(const QString& typeText, const QString& userDeptCode, const QString& userDeptName) {
    ProposedRoute route;
    const QString typeName = contract::typeNameOf(typeText);

    // When several types share the name, the one with the lowest code decides the mode and whether
    // a head is asked for.
    db::Query type(QStringLiteral("SELECT 合同类型编号, 单级流转, 部门主管审批 FROM 合同类型 WHERE 合同类型 = ? "
                                  "ORDER BY 合同类型编号"));
    type.bind(typeName).exec();
    bool head = false;
    if (!type.next()) {
        route.parallel = true;
    } else {
        route.parallel = type.toInt(1) != 0;
        head = type.toInt(2) != 0;
    }

    if (head) {
        // Only the first current head post is taken. The LEFT JOIN keeps a post without a matching
        // employee.
        db::Query q(QStringLiteral(
            "SELECT p.岗位代号, p.岗位名称, e.姓名 FROM 岗位信息new p LEFT JOIN 员工档案 e ON p.工号 = e.工号 "
            "WHERE p.职能部门代号 = ? AND p.部门主管 = 1 AND p.终止日期 IS NULL ORDER BY p.岗位代号"));
        q.bind(userDeptCode).exec();
        if (q.next()) {
            // The head always has the decision right. The mark must end the holder text, as
            // isHeadStep and the editor recognise the step by it.
            route.steps.append({userDeptCode + u' ' + userDeptName, q.text(0) + u' ' + q.text(1),
                                q.text(2) + kHeadMark, true});
        }
    }

    // A template step needs its post and department rows to appear; the employee may be missing.
    db::Query t(QStringLiteral(
        "SELECT r.部门编号, r.岗位编号, r.决策权, d.职能部门名称, p.岗位名称, e.姓名 "
        "FROM 合同类型 ty "
        "INNER JOIN 合同类型流转路径设置 r ON ty.合同类型编号 = r.合同类型编号 "
        "INNER JOIN 岗位信息new p ON r.岗位编号 = p.岗位代号 "
        "INNER JOIN 职能部门new d ON r.部门编号 = d.职能部门编号 "
        "LEFT JOIN 员工档案 e ON p.工号 = e.工号 "
        "WHERE ty.合同类型 = ? ORDER BY r.环节序号"));
    route.steps.append(t.bind(typeName).rows([](const db::Query& row) {
        return CountersignStep{row.text(0) + u' ' + row.text(3), row.text(1) + u' ' + row.text(4), row.text(5),
                               row.toInt(2) != 0};
    }));
    return route;
}

QStringList postEntries(const QString& deptCode) {
    db::Query q(QStringLiteral("SELECT p.岗位代号, p.岗位名称, e.姓名 FROM 岗位信息new p "
                               "LEFT JOIN 员工档案 e ON p.工号 = e.工号 "
                               "WHERE p.职能部门代号 = ? ORDER BY p.岗位代号"));
    return q.bind(deptCode).rows([](const db::Query& row) {
        return row.text(0) + u' ' + row.text(1) + QStringLiteral(" [") + row.text(2) + u']';
    });
}

void submitRoute(const QString& number, const QList<CountersignStep>& steps, bool parallel, const QDateTime& at) {
    db::Transaction tx;
    // First: a contract submitted twice or deleted meanwhile gets no route.
    contract::markSubmitted(number, QStringLiteral("提交日期 = ?, 合同状态 = '审批中'"), {values::formatDateTime(at)});
    // The steps and the first tasks go to the server together.
    db::Batch batch;
    // Three sequential steps are stored as 1, 2, 3; three parallel ones all as 0. The tasks below
    // must carry the same numbers.
    for (int i = 0; i < steps.size(); ++i) {
        const CountersignStep& s = steps[i];
        batch.add(QStringLiteral("INSERT INTO 合同实际流转路径设置 (合同编号, 部门编号, 岗位编号, 决策权, 环节序号, 单级流转) "
                                 "VALUES (?, ?, ?, ?, ?, ?)"))
            .bind(number).bind(firstWord(s.department)).bind(firstWord(s.post)).bind(s.decision ? 1 : 0)
            .bind(parallel ? 0 : i + 1).bind(parallel ? 1 : 0);
    }
    // The minimum keeps an empty sequential route from reading steps[0].
    const int tasks = parallel ? int(steps.size()) : std::min<int>(1, int(steps.size()));
    for (int i = 0; i < tasks; ++i) {
        const CountersignStep& s = steps[i];
        batch.add(QStringLiteral("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 决策权) "
                                 "VALUES (?, ?, ?, ?, ?)"))
            .bind(number).bind(parallel ? 0 : 1).bind(firstWord(s.department)).bind(firstWord(s.post))
            .bind(s.decision ? 1 : 0);
    }
    // The batch has to run before the commit, so that the state change and the inserted rows stand
    // or fall together.
    batch.run();
    tx.commit();
}

}  // namespace contractlist
