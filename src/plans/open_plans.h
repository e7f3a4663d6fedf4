#pragma once
// How other windows open the plan windows. Each shows its window modally and
// returns when it closes; the results are table rows, nothing is handed back.
#include <QString>

namespace plans {

// The contract record's 收付款计划: the plan editor for the contract, the
// receipt plan when the category of the contract's type is "收款合同", the
// payment plan otherwise. The amount is the text the record shows; a start
// or end date that is empty (or no date) leaves the generation panel's date
// as it was. `browse` opens it read-only: the plan is shown, nothing of it
// can be changed.
void openPlanEditor(const QString& number, const QString& name, const QString& amount, const QString& startDate,
                    const QString& endDate, const QString& category, bool browse = false);

// The contract record's 设置履行计划: the performance plan in edit mode.
void openPerformancePlan(const QString& number, const QString& name);

// The contract list's 合同履行计划: the performance plan in check mode.
void checkPerformancePlan(const QString& number, const QString& name);

}  // namespace plans
