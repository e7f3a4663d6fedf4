#pragma once
// Rows for the contract list's tests and benchmark: departments and their
// superior links, contract types, contracts, plan rows and receipt records.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "db/query.h"
#include "support/contract_builder.h"

namespace listseed {

inline void addDepartment(const QString& code, const QString& name, const QDate& ended = {}) {
    db::Query(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 终止日期) VALUES (?, ?, ?)"))
        .bind(code).bind(name).bind(ended).exec();
}

inline void addLink(const QString& code, const QVariant& superior, const QDate& from, const QDate& until = {}) {
    db::Query(QStringLiteral("INSERT INTO 上级部门new (职能部门编号, 上级部门编号, 起始日期, 终止日期) VALUES (?, ?, ?, ?)"))
        .bind(code).bind(superior).bind(from).bind(until).exec();
}

inline void addType(const QString& code, const QString& name, const QString& category,
                    const QString& subject = QString()) {
    db::Query(QStringLiteral("INSERT INTO 合同类型 (合同类型编号, 合同类型, 合同类别, 对应科目) VALUES (?, ?, ?, ?)"))
        .bind(code).bind(name).bind(category).bindTextOrNull(subject).exec();
}

inline void grantAllDepartments(const QString& dept, const QString& post) {
    db::Query(QStringLiteral("INSERT INTO 专项审核权限表 (类型, 部门代号, 岗位代号) VALUES ('合同管理', ?, ?)"))
        .bind(dept).bind(post).exec();
}

// A contract: number, type code, department and state; further columns by
// name. Returns its id.
struct Contract {
    Contract(QString number, QString type, QString dept, QVariant state = QStringLiteral("履行中"))
        : number(std::move(number)), type(std::move(type)), dept(std::move(dept)), state(std::move(state)) {}
    QString number;
    QString type;
    QString dept;
    QVariant state;
    QList<QPair<QString, QVariant>> more;

    Contract& set(const QString& col, const QVariant& v) {
        more.append({col, v});
        return *this;
    }
};

inline int addContract(const Contract& c) {
    testsupport::ContractBuilder b(c.number);
    b.type(c.type).department(c.dept).state(c.state);
    for (const auto& [col, v] : c.more) b.set(col, v);
    return b.insert();
}

// A plan row; an invalid balance is stored as Null. Returns its ID.
inline int addPlan(bool receipt, const QString& number, const QDate& due, const QString& amount,
                   const QVariant& balance) {
    return int(testsupport::addPlanRow(receipt ? testsupport::PlanSide::Receipt : testsupport::PlanSide::Payment,
                                       number, due, amount, balance));
}

inline void addReceipt(int planId, const QString& amount, int voided = 0) {
    db::Query(QStringLiteral("INSERT INTO 合同收款记录 (合同收款计划ID, 收款金额, 作废) VALUES (?, ?, ?)"))
        .bind(planId).bind(amount).bind(voided).exec();
}

}  // namespace listseed
