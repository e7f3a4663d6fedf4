#include "app/child_windows.h"

#include "platform/form.h"

namespace app {

ChildWindows& childWindows() {
    static ChildWindows w;
    return w;
}

void wireChildWindows() {
    // Waiting for their windows: 合同信息 (frm合同管理), 合同收付款统计,
    // 合同到期提醒 and 合同汇总统计. Each joins as one line, e.g.
    //   childWindows().合同信息 = []() -> platform::Form& { return platform::form<frm合同管理>(); };
}

}  // namespace app
