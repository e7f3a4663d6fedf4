#pragma once
// The budget balance of a subject in a department's approved plan: planned
// months, approved adjustments, the department's reimbursement spending and
// its income vouchers, combined by the data source of the plan line.
#include <QString>
#include <optional>

#include "values/decimal.h"

namespace db {
class Reads;
}

namespace payments {

// "一月" … "十二月" for months 1 … 12.
QString monthName(int month);

// The subject's line in the department's approved plan of the year.
struct BudgetLine {
    QString plan;
    QString formula;   // 公式
    QString dataCode;  // 数据代号
};
std::optional<BudgetLine> approvedBudgetLine(const QString& department, int year, const QString& subject);
// The same read added to a group of reads: `line` holds it once it ran.
void readApprovedBudgetLine(db::Reads& reads, const QString& department, int year, const QString& subject,
                            std::optional<BudgetLine>& line);

// The balance of the plan line from January to `month` of `year` for the
// department; nullopt when the plan has no line for the subject.
std::optional<Decimal> budgetBalance(const QString& plan, const QString& subject, int year, int month,
                                     const QString& department);

// The budget the department may spend on the plan line from January to
// `month` of `year`: the planned months and approved adjustments, plus the
// credit of its income vouchers on the subject with the sign turned for an
// expense item (支出项); rounded to cents; 0 when the plan has no line for
// the subject. Throws for a month outside 1 … 12.
Decimal budgetAvailable(const QString& plan, const QString& subject, int year, int month, const QString& department);

// What the department has spent on the subject: the lines of its forms that
// were submitted (at any date) and count as spending; rounded to cents.
Decimal budgetUsed(const QString& subject, const QString& department);

// 1 … 12 for "一月" … "十二月", 0 for any other text.
int monthOfName(const QString& name);

}  // namespace payments
