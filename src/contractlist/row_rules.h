#pragma once
// What the contract list does with a selected row: the department it moves
// to, the caption of the receipt/payment button, the note shown for a
// contract in signing, whether it may be deleted, and the node-click scope.
#include <QString>
#include <optional>

#include "contractlist/contract_list_query.h"

namespace contractlist {

inline const QString kPaymentCaption = QStringLiteral("合同付款处理");
inline const QString kReceiptCaption = QStringLiteral("合同收款处理");

struct RowSelection {
    QString departmentText;  // code, a blank, name
    QString departmentCode;
    QString command7Caption;
    std::optional<QString> message;  // shown for a contract in "签约中"
    bool deleteEnabled = false;
};
// RowCells holds the 25 texts of a grid row.
RowSelection selectRow(const RowCells& row);

// The window opened for the receipt/payment button: the current row's
// category decides, whatever the button's caption says.
enum class MoneyWindow { Receipt, Payment };
MoneyWindow moneyWindowFor(const QString& category);
// The receipt/payment button's caption for a row of that category; it
// follows the current row, so the caption always names the window opened.
QString command7CaptionFor(const QString& category);

// The list's own check before asking the database: a contract that has been
// submitted or whose route has ended is not deleted.
bool submittedOrRouted(const RowCells& row);

// A node click of the department tree: the window's tag carries the
// all-departments right ("" not looked up yet, "0" without, else with).
enum class NodeClick { Ignore, Refuse, Choose };
class DepartmentTree;
NodeClick nodeClickScope(const QString& windowTag, const DepartmentTree& tree, const QString& nodeKey,
                         const QString& sessionDeptCode);

}  // namespace contractlist
