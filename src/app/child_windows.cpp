#include "app/child_windows.h"

#include "app/program.h"
#include "bills/frm自定义票据打印.h"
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
    receipts::billWindows().templatePrinter = [](const auto& p) { bills::openTemplatePrinter(p, app::endProgram); };
    // Waiting for their windows: 合同收付款统计, 合同到期提醒 and 合同汇总统计.
}

}  // namespace app
