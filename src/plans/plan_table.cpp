#include "plans/plan_table.h"

#include <optional>

#include "db/query.h"
#include "values/values.h"

namespace plans {
namespace {

// One row's values ready to bind; nothing means Null.
struct PlanValues {
    std::optional<QDate> date;
    std::optional<Decimal> amount;
    std::optional<Decimal> balance;
    QString condition;
};

// The grid may hold a date in any form the editor, the load or a generator
// wrote ("2009-03-25", "2009-03-5", "2009/01/08"); all of them go in as a
// date. A text that is neither a date nor empty stops the save before
// anything is written.
PlanValues convert(const PlanTable& t, const PlanCells& c, int rowNumber) {
    auto bad = [&](const QString& column, const QString& text, const QString& what) {
        return PlanError(QStringLiteral("第%1行的%2“%3”不是%4，计划未保存").arg(rowNumber).arg(column, text, what));
    };
    PlanValues v;
    if (!c.date.isEmpty()) {
        v.date = values::parseDate(c.date);
        if (!v.date) throw bad(t.date, c.date, QStringLiteral("正确的日期"));
    }
    if (!c.amount.isEmpty()) {
        v.amount = values::parseNumber(c.amount);
        if (!v.amount) throw bad(t.amount, c.amount, QStringLiteral("数字"));
    }
    if (!c.balance.isEmpty()) {
        v.balance = values::parseNumber(c.balance);
        if (!v.balance) throw bad(t.balance, c.balance, QStringLiteral("数字"));
    }
    v.condition = c.condition;
    return v;
}

void bindValues(db::Query& q, const PlanValues& v) {
    if (v.date) q.bind(*v.date);
    else q.bindNull();
    if (v.amount) q.bind(*v.amount);
    else q.bindNull();
    if (v.balance) q.bind(*v.balance);
    else q.bindNull();
    q.bindTextOrNull(v.condition);
}

QString numberText(const db::Query& q, int col) { return q.isNull(col) ? QString() : q.dec(col).toString(); }

}  // namespace

const PlanTable& PlanTable::receipt() {
    static const PlanTable t{QStringLiteral("合同收款计划表"), QStringLiteral("收款日期"), QStringLiteral("收款金额"),
                             QStringLiteral("收款条件")};
    return t;
}

const PlanTable& PlanTable::payment() {
    static const PlanTable t{QStringLiteral("合同付款计划表"), QStringLiteral("付款日期"), QStringLiteral("付款金额"),
                             QStringLiteral("付款条件")};
    return t;
}

QList<PlanCells> loadPlan(const PlanTable& t, const QString& contractNo) {
    db::Query q(QStringLiteral("SELECT ID, %2, %3, %4, %5 FROM %1 WHERE 合同编号 = ? ORDER BY %2, ID")
                    .arg(t.table, t.date, t.amount, t.balance, t.condition));
    q.bind(contractNo).exec();
    QList<PlanCells> out;
    while (q.next()) {
        PlanCells c;
        c.id = QString::number(q.toLongLong(0));
        c.date = values::formatDate(q.date(1));
        c.amount = numberText(q, 2);
        c.balance = numberText(q, 3);
        c.condition = q.text(4);
        out << c;
    }
    return out;
}

QStringList savePlan(const PlanTable& t, const QString& contractNo, const QList<PlanCells>& rows) {
    QList<PlanValues> values;
    for (int i = 0; i < rows.size(); ++i) values << convert(t, rows[i], i + 1);

    const QString update = QStringLiteral("UPDATE %1 SET %2 = ?, %3 = ?, %4 = ?, %5 = ? WHERE ID = ?")
                               .arg(t.table, t.date, t.amount, t.balance, t.condition);
    const QString insert = QStringLiteral("INSERT INTO %1 (合同编号, %2, %3, %4, %5) VALUES (?, ?, ?, ?, ?) RETURNING ID")
                               .arg(t.table, t.date, t.amount, t.balance, t.condition);
    QStringList ids;
    db::Transaction tx;
    for (int i = 0; i < rows.size(); ++i) {
        if (!rows[i].id.isEmpty()) {
            bool isId = false;
            const long long id = rows[i].id.toLongLong(&isId);
            db::Query q(update);
            bindValues(q, values[i]);
            if (isId) q.bind(id).exec();
            if (!isId || q.rowsAffected() == 0)
                throw PlanError(QStringLiteral("第%1行的计划（ID %2）已不存在，计划未保存").arg(i + 1).arg(rows[i].id));
            ids << rows[i].id;
        } else {
            db::Query q(insert);
            q.bind(contractNo);
            bindValues(q, values[i]);
            q.exec();
            if (!q.next()) throw db::Error(0, QStringLiteral("新计划的 ID 未能读回"));
            ids << QString::number(q.toLongLong(0));
        }
    }
    tx.commit();
    return ids;
}

void deletePlanRow(const PlanTable& t, long long id) {
    db::Query(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(t.table)).bind(id).exec();
}

void deletePlan(const PlanTable& t, const QString& contractNo) {
    db::Query(QStringLiteral("DELETE FROM %1 WHERE 合同编号 = ?").arg(t.table)).bind(contractNo).exec();
}

}  // namespace plans
