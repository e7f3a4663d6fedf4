#include "app/child_windows.h"

#include "bills/frm增值税发票打印.h"
#include "bills/frm开票项目设置.h"
#include "contractlist/frm合同管理.h"
#include "contractlist/hand_offs.h"
#include "plans/open_plans.h"
#include "platform/form.h"
#include "receipts/frm合同收款.h"

namespace app {

ChildWindows& childWindows() {
    static ChildWindows w;
    return w;
}

void wireChildWindows() {
    childWindows().合同信息 = []() -> platform::Form& { return platform::form<frm合同管理>(); };
    contractlist::wire();
    contractlist::handOffs().performancePlan = plans::checkPerformancePlan;
    contractlist::handOffs().receipt = [](const auto& h) { receipts::openReceipt(h.number, h.name, h.department); };
    receipts::billWindows().vatPrinter = bills::openVatInvoice;
    receipts::billWindows().itemSettings = bills::openItemSettings;
    // Waiting for their windows: 合同收付款统计, 合同到期提醒 and 合同汇总统计.
}

}  // namespace app
