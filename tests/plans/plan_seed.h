/*
 * Each insert helper runs one statement that ends in RETURNING ID and hands that ID back, so a
 * test can name the row later. Table and column names come from the PlanTable passed in, which
 * lets the same helper serve both receipt and payment plans. storedPlan reads with its own SELECT
 * rather than through loadPlan, so a test of saving does not lean on the loading code.
 */
#pragma once
// Plan rows and performance nodes written straight into the tables, and read
// back, for the plan tests.
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "db/query.h"
#include "plans/plan_table.h"
#include "support/contract_builder.h"
#include "values/values.h"

namespace planseed {

inline long long addPlanRow(const plans::PlanTable& t, const QString& number, const QDate& date, const QVariant& amount,
                            const QVariant& balance = QVariant(), const QVariant& condition = QVariant()) {
    // Names cannot be bound as parameters, so they are put into the text; the values are bound,
    // and a default QVariant goes in as Null.
    db::Query q(QStringLiteral("INSERT INTO %1 (合同编号, %2, %3, 余额, %4) VALUES (?, ?, ?, ?, ?) RETURNING ID")
                    .arg(t.table, t.date, t.amount, t.condition));
    q.bind(number).bind(date).bind(amount).bind(balance).bind(condition).exec();
    // The returned ID is a result row, so the query must step onto it before column 0 can be read.
    q.next();
    return q.toLongLong(0);
}

// The contract row plan rows belong to.
inline void addContract(const QString& number) {
    testsupport::ContractBuilder(number).name(QVariant()).state(QStringLiteral("未提交")).insert();
}

inline long long addNode(const QString& number, const QString& stage, const QDate& due,
                         const QVariant& requirement = QVariant()) {
    db::Query q(QStringLiteral("INSERT INTO 合同履行计划表 (合同编号, 阶段, 要求, 时间节点) VALUES (?, ?, ?, ?) RETURNING ID"));
    q.bind(number).bind(stage).bind(requirement).bind(due).exec();
    q.next();
    return q.toLongLong(0);
}

// The contract's stored rows ordered by ID as "date|amount|balance|condition",
// Null as "-", amounts with two places.
inline QStringList storedPlan(const plans::PlanTable& t, const QString& number) {
    db::Query q(QStringLiteral("SELECT %1, %2, 余额, %3 FROM %4 WHERE 合同编号 = ? ORDER BY ID")
                    .arg(t.date, t.amount, t.condition, t.table));
    q.bind(number).exec();
    QStringList out;
    // The argument is a position in the SELECT list above: 1 is the amount, 2 the balance.
    auto money = [&](int c) { return q.isNull(c) ? QStringLiteral("-") : values::money(q.dec(c)); };
    while (q.next())
        out << QStringList{q.isNull(0) ? QStringLiteral("-") : values::formatDate(q.date(0)), money(1), money(2),
                           q.isNull(3) ? QStringLiteral("-") : q.text(3)}
                   .join(u'|');
    return out;
}

inline int countRows(const QString& table) {
    db::Query q(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
    q.exec();
    q.next();
    return q.toInt(0);
}

}  // namespace planseed
