#include "statistics/plan_statistics.h"

#include "db/query.h"
#include "plans/plan_records.h"
#include "values/values.h"

#include <functional>

namespace statistics {

namespace {

// The contract columns 1 to 7 both runs share, as cell texts.
void contractCells(const db::Query& q, PlanStatCells& cells) {
    for (int c = 0; c < 5; ++c) cells[c + 1] = q.text(c);
    cells[6] = values::formatDate(q.date(5));
    cells[7] = values::formatDate(q.date(6));
}

QString plain(const db::Query& q, int c) { return q.isNull(c) ? QString() : q.dec(c).toString(-1); }
QString money(const db::Query& q, int c) { return values::format(q.dec(c), u"#0.00"); }
// A date bound as db::Query binds one: its text, NULL when it is not valid.
QVariant dateValue(const QDate& d) { return d.isValid() ? QVariant(values::formatDate(d)) : QVariant(); }

// Runs the query and makes a row of cells of each record: the contract
// columns here, the plan's own columns by `planCells`.
QList<PlanStatCells> statRows(const PlanStatQuery& built,
                              const std::function<void(const db::Query&, PlanStatCells&)>& planCells) {
    db::Query q(built.sql);
    for (const QVariant& v : built.binds) q.bind(v);
    return q.rows([&planCells](const db::Query& row) {
        PlanStatCells cells;
        contractCells(row, cells);
        cells[10] = values::formatDate(row.date(9));
        planCells(row, cells);
        return cells;
    });
}

const QString kContractColumns = QStringLiteral(
    "c.合同编号, c.合同名称, c.对方单位, t.合同类型, c.合同状态, c.合同生效日期, c.合同终止日期, c.合同金额, ");

// The plan rows of the period for one contract category and the listed
// departments, by contract, date and row; bound: from, to, the category,
// then the departments.
QString periodPlanRows(const QString& planTable, const QString& dateColumn, qsizetype departments) {
    return QStringLiteral("FROM %1 p INNER JOIN 合同信息 c ON p.合同编号 = c.合同编号 "
                          "INNER JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 "
                          "WHERE p.%2 >= ? AND p.%2 <= ? AND t.合同类别 = ? AND c.对应部门 IN (%3) "
                          "ORDER BY c.合同编号, p.%2, p.ID")
        .arg(planTable, dateColumn, db::placeholders(departments));
}

}  // namespace

PlanStatQuery receiptStatisticsQuery(const QStringList& departments, const QDate& from, const QDate& to) {
    const plans::PlanTable& t = plans::PlanTable::receipt();
    PlanStatQuery q;
    q.sql = QStringLiteral("SELECT ") + kContractColumns +
            plans::contractValidRecordSum(t, QStringLiteral("c.合同编号"),
                                          QStringLiteral("vp.收款日期 >= ? AND vp.收款日期 <= ?")) +
            QStringLiteral(", p.收款日期, p.收款金额, ") + plans::validRecordSum(t, QStringLiteral("p.ID")) +
            u' ' + periodPlanRows(QStringLiteral("合同收款计划表"), QStringLiteral("收款日期"), departments.size());
    const QVariant f = dateValue(from), to_ = dateValue(to);
    q.binds << f << to_ << f << to_ << QStringLiteral("收款合同");
    for (const QString& d : departments) q.binds << d;
    return q;
}

PlanStatQuery paymentStatisticsQuery(const QStringList& departments, const QDate& from, const QDate& to) {
    PlanStatQuery q;
    q.sql = QStringLiteral("SELECT ") + kContractColumns +
            plans::contractValidRecordSum(plans::PlanTable::payment(), QStringLiteral("c.合同编号")) +
            QStringLiteral(", p.付款日期, p.付款金额, p.余额 ") +
            periodPlanRows(QStringLiteral("合同付款计划表"), QStringLiteral("付款日期"), departments.size());
    q.binds << dateValue(from) << dateValue(to) << QStringLiteral("付款合同");
    for (const QString& d : departments) q.binds << d;
    return q;
}

QList<PlanStatCells> receiptStatistics(const QStringList& departments, const QDate& from, const QDate& to) {
    return statRows(receiptStatisticsQuery(departments, from, to), [](const db::Query& row, PlanStatCells& cells) {
        cells[8] = money(row, 7);
        cells[9] = money(row, 8);
        cells[11] = money(row, 10);
        // The balance is worked from the two amounts as shown, two places each.
        const Decimal planned = row.dec(10).round(2, Decimal::Rounding::HalfAwayFromZero);
        const Decimal received = row.dec(11).round(2, Decimal::Rounding::HalfAwayFromZero);
        cells[12] = (planned - received).toString(-1);
    });
}

QList<PlanStatCells> paymentStatistics(const QStringList& departments, const QDate& from, const QDate& to) {
    return statRows(paymentStatisticsQuery(departments, from, to), [](const db::Query& row, PlanStatCells& cells) {
        cells[8] = plain(row, 7);
        cells[9] = plain(row, 8);
        cells[11] = plain(row, 10);
        cells[12] = plain(row, 11);
    });
}

}  // namespace statistics
