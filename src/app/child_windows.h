#pragma once
// The windows of other subsystems that the main window shows from its menu
// and at start-up. Each entry gives the window's one instance; it is filled
// where that window's subsystem is wired in (wireChildWindows), so wiring a
// window is one line there. An empty entry leaves its menu doing nothing.
#include <QString>
#include <functional>

namespace platform {
class Form;
}

namespace app {

using WindowGetter = std::function<platform::Form&()>;

struct ChildWindows {
    WindowGetter 合同信息;        // frm合同管理, the contract list
    WindowGetter 合同收付款统计;  // frm合同收付款统计
    WindowGetter 合同到期提醒;    // Frm合同到期提醒, also shown at start-up
    WindowGetter 合同汇总统计;    // frm合同汇总统计
};
ChildWindows& childWindows();

// A window's entry in the main window's window list: its caption, and what
// tells it apart (a record's number, the menu that opened it) when there is
// something the caption does not already say.
QString windowMenuText(const QString& caption, const QString& detail);

// Fills the entries whose windows exist; the program calls it once at start.
void wireChildWindows();

}  // namespace app
