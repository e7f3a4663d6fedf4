#include "payments/budget.h"

#include <QDate>
#include <QStringList>
#include <stdexcept>

#include "db/query.h"
#include "values/values.h"

namespace payments {
namespace {

const QStringList kMonths = {QStringLiteral("一月"), QStringLiteral("二月"), QStringLiteral("三月"),
                             QStringLiteral("四月"), QStringLiteral("五月"), QStringLiteral("六月"),
                             QStringLiteral("七月"), QStringLiteral("八月"), QStringLiteral("九月"),
                             QStringLiteral("十月"), QStringLiteral("十一月"), QStringLiteral("十二月")};

Decimal orZero(const db::Query& q, int col) { return q.isNull(col) ? Decimal(0) : q.dec(col); }

}  // namespace

QString monthName(int month) { return kMonths.value(month - 1); }

void readApprovedBudgetLine(db::Reads& reads, const QString& department, int year, const QString& subject,
                            std::optional<BudgetLine>& line) {
    reads.add(QStringLiteral("SELECT p.计划编号, d.公式, d.数据代号 FROM 预算详细 d JOIN 预算计划 p ON p.计划编号 = d.计划编号 "
                             "WHERE p.部门代号 = ? AND p.年度 = ? AND d.科目代码 = ? AND p.审核通过 = 1 "
                             "AND p.审核完成日期 IS NOT NULL"),
              [&line](db::Query& q) {
                  line.reset();
                  if (q.next())
                      line = BudgetLine{q.text(0), q.isNull(1) ? QString() : q.text(1), q.isNull(2) ? QString() : q.text(2)};
              })
        .bind(department)
        .bind(year)
        .bind(subject);
}

std::optional<BudgetLine> approvedBudgetLine(const QString& department, int year, const QString& subject) {
    return db::readAlone<std::optional<BudgetLine>>(
        [&](db::Reads& r, std::optional<BudgetLine>& line) { readApprovedBudgetLine(r, department, year, subject, line); });
}

namespace {

// A reimbursement form counts as spending on the budget while it is approved
// or still in approval, not void, of a budgeted kind, not an allocation (分摊)
// and not returned by the cashier.
const QString kCountedForm = QStringLiteral(
    "((f.审批通过 = 1 AND f.审批日期 IS NOT NULL) OR (f.审批通过 = 0 AND f.审批日期 IS NULL)) "
    "AND f.作废日期 IS NULL AND f.报销类型 NOT IN ('其他', '非预算') AND f.报销单类型 <> '分摊' AND f.出纳退回 = 0");

// An income voucher counts once submitted, while it is not void and not
// refused; only lines whose subject is a 财务科目 row count.
const QString kCountedIncome = QStringLiteral(
    "l.科目代号 = ? AND v.收款部门编号 = ? AND v.凭证日期 >= ? AND v.凭证日期 < ? AND v.交审日期 IS NOT NULL "
    "AND v.作废日期 IS NULL AND (v.审批日期 IS NULL OR v.审批同意 = 1)");

struct PlanLine {
    Decimal planned;  // the months up to the one asked for; one Null month makes it 0
    QString source;   // 数据来源
};

// Each read below is added to a group of reads; what it gives is taken
// from its query once the group ran.
db::Query& addPlanLine(db::Reads& reads, const QString& plan, const QString& subject, int month) {
    if (month < 1 || month > 12) throw std::invalid_argument("month out of range");
    // The month columns come from the fixed list above; one Null among them
    // makes the planned sum Null, as the database adds them.
    return reads.add(QStringLiteral("SELECT %1, 数据来源 FROM 预算详细 WHERE 计划编号 = ? AND 科目代码 = ?")
                         .arg(kMonths.mid(0, month).join(QStringLiteral(" + "))))
        .bind(plan)
        .bind(subject);
}

std::optional<PlanLine> planLineOf(db::Query& line) {
    if (!line.next()) return std::nullopt;
    return PlanLine{orZero(line, 0), line.isNull(1) ? QString() : line.text(1)};
}

db::Query& addAdjustments(db::Reads& reads, const QString& plan, const QString& subject, int month) {
    db::Query& adj = reads.add(QStringLiteral("SELECT a.拟调整预算额, a.原预算金额 FROM 预算调整详细 a "
                                              "JOIN 预算调整审批单 s ON s.ID = a.预算调整ID WHERE s.预算计划编号 = ? AND s.是否通过 = 1 "
                                              "AND a.科目代码 = ? AND a.月份 IN (%1)")
                                   .arg(db::placeholders(month)));
    adj.bind(plan).bind(subject);
    for (const auto& m : kMonths.mid(0, month)) adj.bind(m);
    return adj;
}

Decimal adjustmentsOf(db::Query& adj) {
    Decimal sum;
    while (adj.next())
        if (!adj.isNull(0) && !adj.isNull(1)) sum += adj.dec(0) - adj.dec(1);
    return sum;
}

}  // namespace

std::optional<Decimal> budgetBalance(const QString& plan, const QString& subject, int year, int month,
                                     const QString& department) {
    if (month < 1 || month > 12) return std::nullopt;
    const QDate from(year, 1, 1);
    const QDate until = QDate(year, month, 1).addMonths(1);
    // The plan line, its adjustments, the spending and the income are read
    // together; without a line the others go unused.
    db::Reads reads;
    db::Query& lineRead = addPlanLine(reads, plan, subject, month);
    db::Query& adjustments = addAdjustments(reads, plan, subject, month);
    db::Query& spent = reads.add(QStringLiteral("SELECT l.金额 FROM 报销单明细 l JOIN 报销单表 f ON f.报销单ID = l.报销单ID "
                                                "WHERE l.科目代号 = ? AND f.部门代号 = ? AND f.报批日期 >= ? AND f.报批日期 < ? AND ") +
                                 kCountedForm);
    spent.bind(subject).bind(department).bind(from).bind(until);
    db::Query& income = reads.add(QStringLiteral("SELECT l.贷方金额, l.借方金额 FROM 收入凭证明细 l JOIN 收入凭证 v ON v.ID = l.凭证ID "
                                                 "WHERE l.科目代号 IN (SELECT 科目代号 FROM 财务科目) AND ") +
                                  kCountedIncome);
    income.bind(subject).bind(department).bind(from).bind(until);
    reads.run();

    const auto line = planLineOf(lineRead);
    if (!line) return std::nullopt;
    const Decimal adjusted = adjustmentsOf(adjustments);
    Decimal spending;
    while (spent.next())
        if (!spent.isNull(0)) spending += spent.dec(0);
    Decimal credit, debit;
    while (income.next()) {
        if (!income.isNull(0)) credit += income.dec(0);
        if (!income.isNull(1)) debit += income.dec(1);
    }

    const QString& source = line->source;
    if (source == u"支出预算" || source == u"代收代付") return line->planned + adjusted + credit - spending - debit;
    if (source == u"收入预算") return line->planned + adjusted + spending - credit;
    return Decimal(0);
}

Decimal budgetAvailable(const QString& plan, const QString& subject, int year, int month, const QString& department) {
    db::Reads reads;
    db::Query& lineRead = addPlanLine(reads, plan, subject, month);
    db::Query& adjustments = addAdjustments(reads, plan, subject, month);
    db::Query& income = reads.add(QStringLiteral("SELECT l.贷方金额, s.支出项 FROM 收入凭证明细 l JOIN 收入凭证 v ON v.ID = l.凭证ID "
                                                 "JOIN 财务科目 s ON s.科目代号 = l.科目代号 WHERE ") +
                                  kCountedIncome);
    income.bind(subject).bind(department).bind(QDate(year, 1, 1)).bind(QDate(year, month, 1).addMonths(1));
    reads.run();
    const auto line = planLineOf(lineRead);
    if (!line) return Decimal(0);
    const Decimal adjusted = adjustmentsOf(adjustments);
    Decimal credit;
    while (income.next()) {
        if (income.isNull(0)) continue;
        // An expense item's credit lowers what may be spent.
        const bool expense = !income.isNull(1) && income.toInt(1) == 1;
        credit += expense ? -income.dec(0) : income.dec(0);
    }
    return (line->planned + adjusted + credit).round(2, Decimal::Rounding::HalfAwayFromZero);
}

Decimal budgetUsed(const QString& subject, const QString& department) {
    db::Query spent(QStringLiteral("SELECT l.金额 FROM 报销单明细 l JOIN 报销单表 f ON f.报销单ID = l.报销单ID "
                                   "WHERE l.科目代号 = ? AND f.部门代号 = ? AND f.报批日期 IS NOT NULL AND ") +
                    kCountedForm);
    return spent.bind(subject).bind(department).columnSum().round(2, Decimal::Rounding::HalfAwayFromZero);
}

int monthOfName(const QString& name) { return int(kMonths.indexOf(name)) + 1; }

}  // namespace payments
