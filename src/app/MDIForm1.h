#pragma once
// The main window: a multiple-document frame with the banner, the module's
// menu and the background picture MDI.BMP. Its load applies the post's menu
// permissions, carries approval results into the contracts, closes the
// login window and shows the expiry reminder.
#include <QMainWindow>
#include <QHash>
#include <QMdiArea>
#include <exception>

#include "app/child_windows.h"

class QAction;
class QMenu;

namespace app {
class Banner;
}
namespace statistics {
struct ReminderOpeningReads;
}

class MDIForm1 : public QMainWindow {
public:
    MDIForm1();
    ~MDIForm1() override;

    // Shows the window and brings it to the front; the first showing runs
    // the load.
    void showMain();

    // MDIForm1.权限设置: the menu permissions of SessionPostCode.
    void 权限设置();
    // MDIForm1.行政合同审批同步 and MDIForm1.处理附件.
    void 行政合同审批同步();
    void 处理附件(long long documentId, long long contractId);

    // The menus by name (合同管理C, 合同信息, 统计, 合同收付款统计, 合同到期提醒,
    // 合同汇总统计, 其它模块, 退出系统, 退出, 注销, 关于, 关于软件, 联系我们), in
    // menu order; a top menu is its menu action.
    QAction* menu(const QString& name) const;
    const QList<QAction*>& menus() const { return menus_; }

    QMdiArea* MdiArea = nullptr;
    app::Banner* Picture1 = nullptr;

    void 合同信息_Click();
    void 合同收付款统计_Click();
    void 合同到期提醒_Click();
    void 合同汇总统计_Click();
    void 其它模块_Click();
    void 退出_Click();
    void 注销_Click();
    void 关于软件_Click();
    void 联系我们_Click();

    // Releases the one instance without ending the program.
    void unload();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Form_Load();
    void buildMenus();
    // Each step of the load reading alone, after the group of its reads
    // met `failure`.
    void loadStepByStep(const std::exception& failure);
    // Shows the reminder when its setting says so; with `read`, the setting
    // and scope read already (shown), handed to the window.
    void showStartupReminder(const statistics::ReminderOpeningReads* read = nullptr);
    // Shows a window of the menu; the menu's caption tells it apart in the
    // window list from another window of the same caption.
    void showChildWindow(const app::WindowGetter& window, const QString& menuCaption);
    // Closes every child window; false when one refused to close.
    bool closeChildWindows();
    void paintBackground();
    // The caption names the child window in front: "合同管理 - [name]".
    QString wantedTitle() const;
    void updateTitle();

    QList<QAction*> menus_;
    QHash<const QWidget*, QString> openedFromMenu_;
    void fillWindowMenu(QMenu& m);
    bool loaded_ = false;
};
