/*
 * Writes test data with plain INSERT statements and reads it back for comparison. Most of the
 * helpers pass their values through exec(), while contracts and plan rows go through the shared
 * test support. The pieces are linked by keys the caller carries along: the id from addPlanRow
 * goes to addPayment and oneRowForm, and the id given to addRule goes to addRuleStep. The helpers
 * do not add the rows they refer to, so a test has to seed each one it needs.
 */
#pragma once
// Contracts, plan rows, staff, categories, subjects, approval rules and
// budgets written straight into the tables for the payment tests.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "db/query.h"
#include "payments/reimbursement.h"
#include "support/contract_builder.h"
#include "values/values.h"

namespace payseed {

// Values are bound to the question marks from left to right, so their order must follow the SQL.
// An empty QVariant stands for Null.
inline void exec(const QString& sql, const QVariantList& values = {}) {
    db::Query q(sql);
    for (const auto& v : values) q.bind(v);
    q.exec();
}

// The defaults describe a plain contract: tax not included, no rate, no supplement, plans not
// merged. A supplement takes both its flag and the number of its main contract.
inline void addContract(const QString& number, const QVariant& taxIncluded = 0, const QVariant& rate = QVariant(),
                        const QVariant& supplement = 0, const QVariant& main = QVariant(), const QVariant& merged = 0) {
    // The payment code reads only these columns: the rest stay NULL.
    testsupport::ContractBuilder(number)
        .name(QVariant())
        .state(QVariant())
        .set(QStringLiteral("是否含税"), taxIncluded)
        .set(QStringLiteral("约定税率"), rate)
        .set(QStringLiteral("补充"), supplement)
        .set(QStringLiteral("主合同编号"), main)
        .set(QStringLiteral("收付款计划合并"), merged)
        .insert();
}

// Returns the id of the new row. The amount is text, so it does not pass through a binary
// floating-point number.
inline long long addPlanRow(const QString& number, const QDate& date, const QString& amount) {
    return testsupport::addPlanRow(testsupport::PlanSide::Payment, number, date, amount);
}

// The record has a fixed past date and no voucher number, so it reduces what is open on the plan
// row without belonging to any form.
inline void addPayment(long long planId, const QString& amount, int voided = 0) {
    exec(QStringLiteral("INSERT INTO 合同付款记录 (合同付款计划ID, 付款日期, 付款金额, 作废) VALUES (?, ?, ?, ?)"),
         {planId, QDate(2020, 1, 1), amount, voided});
}

// The name is made from the code: 0200 becomes 部门0200, which tests expect to see in the window.
inline void addDepartment(const QString& code, const QVariant& category) {
    exec(QStringLiteral("INSERT INTO 职能部门new (职能部门编号, 职能部门名称, 职能部门类别代号) VALUES (?, ?, ?)"),
         {code, QStringLiteral("部门") + code, category});
}

inline void addStaff(const QString& staff, const QString& name) {
    exec(QStringLiteral("INSERT INTO 员工档案 (工号, 姓名) VALUES (?, ?)"), {staff, name});
}

// By default the post runs from 2000 with no end date. Its 岗位名称 is left unset; a test that shows
// post names inserts its own rows.
inline void addPost(const QString& post, const QString& department, const QString& staff, int head = 0,
                    const QDate& from = QDate(2000, 1, 1), const QVariant& until = QVariant()) {
    exec(QStringLiteral("INSERT INTO 岗位信息new (岗位代号, 职能部门代号, 工号, 部门主管, 起始日期, 终止日期) VALUES (?, ?, ?, ?, ?, ?)"),
         {post, department, staff, head, from, until});
}

// Sets the category on the subject itself and adds nothing to 科目类别对应科目, which the subject tree
// tests fill separately.
inline void addSubject(const QString& code, const QString& name, const QVariant& category = QVariant()) {
    exec(QStringLiteral("INSERT INTO 财务科目 (科目代号, 科目名称, 费用类别) VALUES (?, ?, ?)"), {code, name, category});
}

inline void addCategory(const QString& name, const QVariant& taxSubject = QVariant(), int ended = 0) {
    exec(QStringLiteral("INSERT INTO 科目类别 (类别, 税额科目, 终止) VALUES (?, ?, ?)"), {name, taxSubject, ended});
}

// The caller picks the id, which must be unique within a test. The path code is derived from it,
// so 7 gives P7, but steps refer to the id.
inline void addRule(int id, const QString& deptCategory, const QString& category, const QString& low,
                    const QString& high, const QVariant& head = 0) {
    exec(QStringLiteral("INSERT INTO 报销审批路径设置 (ID, 审批路径代号, 报销部门类别代号, 报销类别, 金额下限, 金额上限, 本部门主管审批) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?)"),
         {id, QStringLiteral("P%1").arg(id), deptCategory, category, low, high, head});
}

inline void addRuleStep(int rule, int number, const QString& department, const QString& post,
                        const QVariant& level = QVariant()) {
    exec(QStringLiteral("INSERT INTO 报销审批路径 (报销审批ID, 审批环节序号, 部门代号, 岗位代号, 层次) VALUES (?, ?, ?, ?, ?)"),
         {rule, number, department, post, level});
}

// The table name is placed into the SQL because a name cannot be bound as a value. Every row
// counts, voided ones included.
inline int count(const QString& table) {
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    q.exec();
    q.next();
    return q.toInt(0);
}

// Rows of a query as "a|b|c", Null as "-", amounts as the query gives them
// read through Decimal when the column is listed in `money`.
inline QStringList rows(const QString& sql, const QVariantList& values = {}, const QList<int>& money = {},
                        db::Connection& c = db::Connection::shared()) {
    // The query runs on the connection handed in, so a test can also read through a second one.
    db::Query q(sql, c);
    for (const auto& v : values) q.bind(v);
    q.exec();
    QStringList out;
    while (q.next()) {
        QStringList cells;
        // Inside this loop c is the column, counted from 0, and hides the connection of the same
        // name. Null is tested first, so an empty amount gives "-" even in a money column.
        for (int c = 0; c < q.columnCount(); ++c)
            cells << (q.isNull(c) ? QStringLiteral("-") : money.contains(c) ? values::money(q.dec(c)) : q.text(c));
        out << cells.join(u'|');
    }
    return out;
}

// A form paying `amount` on one plan row of HT-1, routed to one step: what
// the tests of two stations saving at once hand in.
inline payments::Reimbursement oneRowForm(long long planId, const Decimal& amount) {
    payments::Reimbursement r;
    r.handlingDepartment = QStringLiteral("0105");
    r.department = QStringLiteral("0200");
    r.expenseCategory = QStringLiteral("办公费");
    r.nature = QStringLiteral("非预算");
    r.paymentDate = QDate(2024, 1, 5);
    r.method = QStringLiteral("银行-网上银行");
    r.contractNumber = QStringLiteral("HT-1");
    r.amount = amount;
    r.subject = QStringLiteral("6601");
    r.invoiceAmount = amount;
    // The row amount, the form amount and the invoice amount are all the same figure, so the form
    // agrees with itself whatever amount is asked for.
    r.rows = {{planId, amount}};
    r.steps = {{1, QStringLiteral("0200"), QStringLiteral("P1"), QString()}};
    return r;
}

}  // namespace payseed
