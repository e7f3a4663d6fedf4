#include "app/child_windows.h"

#include "contractlist/frm合同管理.h"
#include "contractlist/hand_offs.h"
#include "payments/frm合同付款处理.h"
#include "plans/open_plans.h"
#include "platform/form.h"

namespace app {

ChildWindows& childWindows() {
    static ChildWindows w;
    return w;
}

void wireChildWindows() {
    childWindows().合同信息 = []() -> platform::Form& { return platform::form<frm合同管理>(); };
    contractlist::wire();
    contractlist::handOffs().performancePlan = plans::checkPerformancePlan;
    contractlist::handOffs().payment = payments::openPaymentWindow;
    // Waiting for their windows: 合同收付款统计, 合同到期提醒 and 合同汇总统计.
}

}  // namespace app
