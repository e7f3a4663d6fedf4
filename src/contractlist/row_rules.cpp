/*
 * Decides from a contract row's texts, and from the window's tag, what the list offers: messages,
 * captions, whether deletion is enabled and which departments may be chosen. It works on values
 * only, so the windows apply the results themselves.
 */
#include "contractlist/row_rules.h"

#include "contractlist/department_tree.h"
#include "values/values.h"

namespace contractlist {

RowSelection selectRow(const RowCells& row) {
    RowSelection s;
    s.departmentCode = row[ColDepartmentCode];
    s.departmentText = row[ColDepartmentCode] + u' ' + row[ColDepartmentName];
    s.command7Caption = command7CaptionFor(row[ColCategory]);
    if (row[ColState] == u"签约中") {
        const QString head = row[ColNumber] + u' ' + row[ColName];
        // The end of the route is tested first, since a result counts only after it. Only the
        // exact text "False" means refused; anything else, even empty, reads as passed.
        if (row[ColRouteEnded].isEmpty()) s.message = head + QStringLiteral("会签之中，请等待会签结果");
        else if (row[ColRoutePassed] == u"False") s.message = head + QStringLiteral("会签没有通过");
        else s.message = head + QStringLiteral("会签通过，你可以修改合同状态。");
    }
    s.deleteEnabled = row[ColState] == u"未提交";
    return s;
}

MoneyWindow moneyWindowFor(const QString& category) {
    // Any other category, including an empty one, goes to receipts.
    return category == u"付款合同" ? MoneyWindow::Payment : MoneyWindow::Receipt;
}

QString command7CaptionFor(const QString& category) {
    return moneyWindowFor(category) == MoneyWindow::Payment ? kPaymentCaption : kReceiptCaption;
}

bool submittedOrRouted(const RowCells& row) {
    return !row[ColRouteEnded].isEmpty() || !row[ColSubmitted].isEmpty();
}

NodeClick nodeClickScope(const QString& windowTag, const DepartmentTree& tree, const QString& nodeKey,
                         const QString& sessionDeptCode) {
    if (windowTag.isEmpty()) return NodeClick::Ignore;
    // A tag with a nonzero leading number lifts the restriction to the user's own department and
    // those below it.
    if (!values::leadingNumber(windowTag).isZero()) return NodeClick::Choose;
    return tree.isWithin(nodeKey, departmentKey(sessionDeptCode)) ? NodeClick::Choose : NodeClick::Refuse;
}

}  // namespace contractlist
