#pragma once
// What the contract browse window shows of one contract: its register
// fields, its receipt or payment plan with the settled amount and balance of
// each instalment, and its performance nodes. Read only.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "values/decimal.h"

namespace contractlist {

struct BrowsedContract {
    QString name;
    QString typeCode;
    QString category;  // 合同类别 of the type
    std::optional<QDate> signedOn, effective, end, stopped;
    QString term;  // 合同期限 as text, "" when empty
    QString unit;  // 字
    QString state;
    bool qualifiedSupplier = false;
    QString supplierCode;
    QString counterparty, bank, account;
    QString signatory, counterSignatory;
    std::optional<Decimal> amount;
    QString terms;
};

// The contract whose 合同编号 is the number as given, blanks included, with
// its type's category. Throws when there is none (or its type is missing)
// and on db::Error.
BrowsedContract loadBrowsedContract(const QString& number);

// Entries "code name" of every contract type, and of the current qualified
// suppliers of a department. Throw db::Error.
QStringList contractTypeEntries();
QStringList departmentSupplierEntries(const QString& deptCode);

struct BrowsedPlanRow {
    long long id = 0;
    std::optional<QDate> date;
    Decimal amount;
    std::optional<Decimal> balance;  // empty 余额
    QString subject;                 // 科目代号 of its records
};

// The plan of a "付款合同" or a "收款合同", by plan date; nothing for any
// other category. A plan row settled by several records is listed once with
// the least subject code among them. Throws db::Error.
QList<BrowsedPlanRow> loadBrowsedPlan(const QString& category, const QString& number);

// The total line under the plan grid.
QString planTotalLine(const QString& category, const QList<BrowsedPlanRow>& rows);
// The date cell of a row is marked while a balance is owed on or after its
// date.
bool isOverdue(const BrowsedPlanRow& row, const QDate& today);

struct BrowsedNode {
    long long id = 0;
    QString stage, requirement, completion, checker;
    std::optional<QDate> due, checked;
};
QList<BrowsedNode> loadBrowsedNodes(const QString& number);

// The end date a term gives from the effective date: n years, months or days
// ("年", "月", "日") added, the day of the month moved back to the end of a
// shorter month; a fractional term rounded half away from zero. Nothing for
// an empty term, an unknown unit, or a result outside 1000-01-01..9999-12-31.
std::optional<QDate> endFromTerm(const QDate& effective, const QString& termText, const QString& unit);

}  // namespace contractlist
