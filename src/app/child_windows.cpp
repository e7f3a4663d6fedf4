/*
 * Ties the windows of separate subsystems together through tables of callables. wireChildWindows
 * fills the main window's table and the hand-offs of the contract list and the receipts, and
 * callers then reach a window through its entry. The lambdas ask platform::form for a window only
 * when they are invoked, so filling the table requests none.
 */
#include "app/child_windows.h"

#include "app/program.h"
#include "billquery/frm票据查询.h"
#include "bills/frm增值税发票打印.h"
#include "bills/frm开票项目设置.h"
#include "bills/frm自定义票据打印.h"
#include "contractlist/frm合同管理.h"
#include "contractlist/hand_offs.h"
#include "payments/frm合同付款处理.h"
#include "plans/open_plans.h"
#include "platform/form.h"
#include "receipts/frm合同收款.h"
#include "statistics/Frm合同到期提醒.h"
#include "statistics/frm合同到期处理.h"
#include "statistics/frm合同收付款统计.h"
#include "statistics/frm合同汇总统计.h"

namespace app {

ChildWindows& childWindows() {
    // Built on the first call and shared from then on, so entries filled at start are the ones
    // later callers find.
    static ChildWindows w;
    return w;
}

QString windowMenuText(const QString& caption, const QString& detail) {
    // Caption "合同管理" with detail "7" gives "合同管理 - 7"; an empty detail, or one equal to the
    // caption, leaves the caption alone.
    if (detail.isEmpty() || detail == caption) return caption;
    return caption + QStringLiteral(" - ") + detail;
}

void wireChildWindows() {
    childWindows().合同信息 = []() -> platform::Form& { return platform::form<frm合同管理>(); };
    contractlist::wire();
    contractlist::handOffs().performancePlan = plans::checkPerformancePlan;
    contractlist::handOffs().receipt = [](const auto& h) { receipts::openReceipt(h.number, h.name, h.department); };
    contractlist::handOffs().expiry = statistics::openExpiryHandling;
    childWindows().合同到期提醒 = []() -> platform::Form& { return platform::form<Frm合同到期提醒>(); };
    childWindows().合同收付款统计 = []() -> platform::Form& { return platform::form<frm合同收付款统计>(); };
    childWindows().合同汇总统计 = []() -> platform::Form& { return platform::form<frm合同汇总统计>(); };
    contractlist::handOffs().payment = payments::openPaymentWindow;
    receipts::billWindows().vatPrinter = bills::openVatInvoice;
    receipts::billWindows().itemSettings = bills::openItemSettings;
    receipts::billWindows().billQuery = billquery::openBillQuery;
    // The hand-off passes one argument, so the way to end the program is supplied here.
    receipts::billWindows().templatePrinter = [](const auto& p) { bills::openTemplatePrinter(p, app::endProgram); };
}

}  // namespace app
