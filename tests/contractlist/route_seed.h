/*
 * Short helpers put rows straight into the tables the route windows read, and three readers turn
 * route and task rows back into strings that a test can compare in one line. Each call runs its
 * own statement through db::Query with bound values, so the helpers share no state beyond the
 * database. Flags go in as 1 or 0 and come back the same way, so a string such as "03|P03B|1|5|0"
 * shows exactly what is stored.
 */
#pragma once
// Posts, employees and route rows for the route windows' tests, beside the
// departments and contracts of list_seed.h.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "db/query.h"
#include "list_seed.h"

namespace routeseed {

inline void addEmployee(const QString& code, const QString& name) {
    db::Query(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, ?)")).bind(code).bind(name).exec();
}

// Holder, head and end date may be left out, which gives a plain current post. A post with a past
// end date, such as one ended on 2020-01-01, serves to show that the windows list current posts
// only.
inline void addPost(const QString& code, const QString& name, const QString& dept, const QString& holder = {},
                    bool head = false, const QDate& ended = {}) {
    db::Query(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 岗位名称, 职能部门代号, 工号, 部门主管, 终止日期) "
                             "VALUES (?, ?, ?, ?, ?, ?)"))
        .bind(code).bind(name).bind(dept).bindTextOrNull(holder).bind(head ? 1 : 0).bind(ended).exec();
}

// The category is always 付款合同; parallel fills 单级流转 and head fills 部门主管审批.
inline void addType(const QString& code, const QString& name, bool parallel, bool head) {
    db::Query(QStringLiteral("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 单级流转, 部门主管审批) "
                             "VALUES (?, ?, '付款合同', ?, ?)"))
        .bind(code).bind(name).bind(parallel ? 1 : 0).bind(head ? 1 : 0).exec();
}

inline void addTemplateStep(const QString& type, const QString& dept, const QString& post, int no, bool decision) {
    db::Query(QStringLiteral("INSERT INTO 合同类型流转路径设置 (合同类型编号, 部门编号, 岗位编号, 环节序号, 决策权) "
                             "VALUES (?, ?, ?, ?, ?)"))
        .bind(type).bind(dept).bind(post).bind(no).bind(decision ? 1 : 0).exec();
}

// RETURNING makes the insert yield one row, so next() must come before the ID is read. Tests that
// call swapSteps need this ID to name a step.
inline long long addRouteRow(const QString& number, const QString& dept, const QString& post, bool decision,
                             int no, bool single) {
    db::Query q(QStringLiteral("INSERT INTO 合同实际流转路径设置 (合同编号, 部门编号, 岗位编号, 决策权, 环节序号, 单级流转) "
                               "VALUES (?, ?, ?, ?, ?, ?) RETURNING ID"));
    q.bind(number).bind(dept).bind(post).bind(decision ? 1 : 0).bind(no).bind(single ? 1 : 0).exec();
    q.next();
    return q.toLongLong(0);
}

// The statement takes the step number before department and post, unlike the parameters, so the
// binds follow the column order. The decision flag is fixed at 0.
inline void addTask(const QString& number, const QString& dept, const QString& post, int no,
                    const QString& opinion = {}) {
    db::Query(QStringLiteral("INSERT INTO 合同流转信息表 (合同编号, 环节序号, 部门编号, 岗位编号, 决策权, 意见) "
                             "VALUES (?, ?, ?, ?, 0, ?)"))
        .bind(number).bind(no).bind(dept).bind(post).bindTextOrNull(opinion).exec();
}

// Route rows of a contract as "dept|post|decision|no|single", by ID.
inline QStringList routeRows(const QString& number) {
    db::Query q(QStringLiteral("SELECT 部门编号, 岗位编号, 决策权, 环节序号, 单级流转 FROM 合同实际流转路径设置 "
                               "WHERE 合同编号 = ? ORDER BY ID"));
    q.bind(number).exec();
    QStringList out;
    while (q.next())
        out << QStringList{q.text(0), q.text(1), QString::number(q.toInt(2)), QString::number(q.toInt(3)),
                           QString::number(q.toInt(4))}.join(u'|');
    return out;
}

// Route rows ordered as the approval takes them: "post:no".
inline QStringList routeOrder(const QString& number) {
    // Steps of a single-level route all carry number 0, so the ID settles their order and keeps
    // the result stable.
    db::Query q(QStringLiteral("SELECT 岗位编号, 环节序号 FROM 合同实际流转路径设置 WHERE 合同编号 = ? "
                               "ORDER BY 环节序号, ID"));
    q.bind(number).exec();
    QStringList out;
    while (q.next()) out << q.text(0) + u':' + QString::number(q.toInt(1));
    return out;
}

// Task rows of a contract as "dept|post|decision|no", by ID.
inline QStringList taskRows(const QString& number) {
    // The opinion is not part of the string, so answered and unanswered tasks look alike here.
    db::Query q(QStringLiteral("SELECT 部门编号, 岗位编号, 决策权, 环节序号 FROM 合同流转信息表 "
                               "WHERE 合同编号 = ? ORDER BY ID"));
    q.bind(number).exec();
    QStringList out;
    while (q.next())
        out << QStringList{q.text(0), q.text(1), QString::number(q.toInt(2)), QString::number(q.toInt(3))}.join(u'|');
    return out;
}

}  // namespace routeseed
