#include "app/MDIForm1.h"
#include "platform/wait_cursor.h"

#include <QAction>
#include <QChildEvent>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QVBoxLayout>
#include <optional>

#include "app/approval_sync.h"
#include "app/banner.h"
#include "app/frmAbout.h"
#include "app/frmLogin.h"
#include "app/installation.h"
#include "app/menu_permissions.h"
#include "app/program.h"
#include "app/program_icon.h"
#include "app/super_user.h"
#include "common/error_box.h"
#include "common/permissions.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/deferred.h"
#include "platform/form.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "statistics/Frm合同到期提醒.h"
#include "statistics/department_scope.h"
#include "statistics/reminder_rules.h"

namespace {
using platform::WaitCursor;

// The main window's error box: "错误号：" n "\n错误描述：" d, title "提示".
void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::Numbered, QStringLiteral("提示"), platform::Icon::Information);
}
}  // namespace

MDIForm1::MDIForm1() {
    setWindowTitle(QStringLiteral("合同管理"));
    setWindowIcon(app::programIcon());
    resize(1024, 720);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    Picture1 = new app::Banner(central);
    MdiArea = new QMdiArea(central);
    layout->addWidget(Picture1);
    layout->addWidget(MdiArea, 1);
    setCentralWidget(central);
    MdiArea->viewport()->installEventFilter(this);
    platform::setMdiArea(MdiArea);
    // Queued, so that the title is set after the area has finished the change
    // (maximising the window in front, handing over from one that closed).
    QObject::connect(MdiArea, &QMdiArea::subWindowActivated, this, [this] { platform::later(this, [this] { updateTitle(); }); });

    buildMenus();
}

MDIForm1::~MDIForm1() {
    if (platform::mdiArea() == MdiArea) platform::setMdiArea(nullptr);
}

void MDIForm1::buildMenus() {
    auto add = [this](QAction* a, const QString& name, void (MDIForm1::*handler)()) {
        a->setObjectName(name);
        if (handler) QObject::connect(a, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
        menus_ << a;
        return a;
    };
    auto top = [this, add](const QString& name, const QString& caption) {
        QMenu* m = menuBar()->addMenu(caption);
        add(m->menuAction(), name, nullptr);
        return m;
    };

    QMenu* contracts = top(QStringLiteral("合同管理C"), QStringLiteral("合同管理"));
    add(contracts->addAction(QStringLiteral("合同信息")), QStringLiteral("合同信息"), &MDIForm1::合同信息_Click);

    QMenu* statistics = top(QStringLiteral("统计"), QStringLiteral("统计"));
    add(statistics->addAction(QStringLiteral("合同收付款统计")), QStringLiteral("合同收付款统计"),
        &MDIForm1::合同收付款统计_Click);
    add(statistics->addAction(QStringLiteral("合同到期提醒")), QStringLiteral("合同到期提醒"),
        &MDIForm1::合同到期提醒_Click);
    add(statistics->addAction(QStringLiteral("合同汇总统计")), QStringLiteral("合同汇总统计"),
        &MDIForm1::合同汇总统计_Click);

    add(menuBar()->addAction(QStringLiteral("其它模块")), QStringLiteral("其它模块"), &MDIForm1::其它模块_Click);

    QMenu* leave = top(QStringLiteral("退出系统"), QStringLiteral("退出系统"));
    add(leave->addAction(QStringLiteral("退出")), QStringLiteral("退出"), &MDIForm1::退出_Click);
    add(leave->addAction(QStringLiteral("注销")), QStringLiteral("注销"), &MDIForm1::注销_Click);

    // Not a granted menu: switching between open windows is everyone's.
    QMenu* windows = menuBar()->addMenu(QStringLiteral("窗口"));
    windows->setObjectName(QStringLiteral("窗口"));
    QObject::connect(windows, &QMenu::aboutToShow, this, [this, windows] { fillWindowMenu(*windows); });

    QMenu* about = top(QStringLiteral("关于"), QStringLiteral("关于"));
    add(about->addAction(QStringLiteral("关于软件")), QStringLiteral("关于软件"), &MDIForm1::关于软件_Click);
    add(about->addAction(QStringLiteral("联系我们")), QStringLiteral("联系我们"), &MDIForm1::联系我们_Click);
}

void MDIForm1::fillWindowMenu(QMenu& m) {
    m.clear();
    QObject::connect(m.addAction(QStringLiteral("层叠")), &QAction::triggered, MdiArea,
                     [this] { platform::cascadeChildWindows(*MdiArea); });
    QObject::connect(m.addAction(QStringLiteral("平铺")), &QAction::triggered, MdiArea,
                     [this] { platform::tileChildWindows(*MdiArea); });
    const QList<QMdiSubWindow*> open = MdiArea->subWindowList();
    if (!open.isEmpty()) m.addSeparator();
    int n = 0;
    for (QMdiSubWindow* sub : open) {
        if (!sub->isVisible()) continue;
        auto* f = dynamic_cast<platform::Form*>(sub->widget());
        QString detail = f ? f->windowMenuDetail() : QString();
        if (detail.isEmpty()) detail = openedFromMenu_.value(sub->widget());
        QAction* a = m.addAction(QStringLiteral("&%1 %2").arg(++n).arg(app::windowMenuText(sub->windowTitle(), detail)));
        a->setCheckable(true);
        a->setChecked(sub == MdiArea->activeSubWindow());
        QObject::connect(a, &QAction::triggered, MdiArea, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub) MdiArea->setActiveSubWindow(sub);
        });
    }
}

QAction* MDIForm1::menu(const QString& name) const {
    for (QAction* a : menus_)
        if (a->objectName() == name) return a;
    return nullptr;
}

void MDIForm1::showMain() {
    show();
    raise();
    activateWindow();
    if (!loaded_) {
        loaded_ = true;
        Form_Load();
    }
}

void MDIForm1::Form_Load() {
    // The grants, the all-departments right, the synchronisation's list and
    // what the start-up reminder reads before its lists need no answer from
    // one another: they go together, and the reminder is handed what it
    // would read again.
    const Session& s = session();
    const bool granted = !s.SessionSuperUser;
    if (granted) app::disableGrantedMenus(menus_);
    QList<app::Grant> grants;
    QList<app::ApprovalSync::FinishedDocument> finished;
    statistics::ReminderOpeningReads reminder;
    try {
        db::Reads reads;
        if (granted) app::readGrants(reads, s.SessionPostCode, grants);
        app::ApprovalSync::readFinished(reads, finished);
        reminder.add(reads, s.SessionDeptCode, s.SessionPostCode);
        reads.run();
    } catch (const std::exception& e) {
        loadStepByStep(e);
        return;
    }
    if (granted) app::applyGrants(menus_, grants);
    try {
        app::ApprovalSync::carryOver(finished);
    } catch (const std::exception& e) {
        showError(e);
    }
    platform::unloadForm<frmLogin>();
    if (reminder.setting.enabled) showStartupReminder(&reminder);
}

void MDIForm1::loadStepByStep(const std::exception& failure) {
    // Which read of the group failed is not known: each step reads alone
    // again, so that the one that fails shows its box and the others go on
    // as they would after it. A session lost under the group read nothing
    // at all, and a read again would open a new one and hide the loss: it
    // is told as the first step's failure.
    const bool granted = !session().SessionSuperUser;
    const bool lost = db::sessionLost(failure);
    if (lost) showError(failure);
    if (granted && !lost) 权限设置();
    // Without grants to read, the synchronisation is the first step.
    if (granted || !lost) 行政合同审批同步();
    platform::unloadForm<frmLogin>();
    showStartupReminder();
}

void MDIForm1::权限设置() {
    app::disableGrantedMenus(menus_);
    try {
        // The all-departments right, constant for the log-in and asked for
        // by the reminder and the lists, goes with the grants.
        db::Reads reads;
        QList<app::Grant> grants;
        app::readGrants(reads, session().SessionPostCode, grants);
        permissions::readAllDepartmentsRight(reads, session().SessionDeptCode, session().SessionPostCode);
        reads.run();
        app::applyGrants(menus_, grants);
    } catch (const std::exception& e) {
        showError(e);
    }
}

void MDIForm1::行政合同审批同步() {
    try {
        app::ApprovalSync::run();
    } catch (const std::exception& e) {
        showError(e);
    }
}

void MDIForm1::处理附件(long long documentId, long long contractId) {
    app::ApprovalSync::copyAttachments(documentId, contractId);
}

void MDIForm1::showStartupReminder(const statistics::ReminderOpeningReads* read) {
    try {
        // Alone, the setting decides first; the window reads its own.
        if (!read && !statistics::readReminderSetting(session().SessionDeptCode, session().SessionPostCode).enabled)
            return;
        const app::WindowGetter& reminder = app::childWindows().合同到期提醒;
        if (!reminder) return;
        std::optional<Frm合同到期提醒::HandOver> handOver;
        if (read) handOver.emplace(*read);
        platform::Form& f = reminder();
        handOver.reset();
        f.setMaximisedWhenActive(true);
        f.showChild();
        Module1::CenterForm(f);
        f.activate();
    } catch (const std::exception& e) {
        showError(e);
    }
}

void MDIForm1::showChildWindow(const app::WindowGetter& window, const QString& menuCaption) {
    if (!window) return;
    WaitCursor wait;
    platform::Form& f = window();
    if (!openedFromMenu_.contains(&f))
        QObject::connect(&f, &QObject::destroyed, this, [this, w = static_cast<QWidget*>(&f)] { openedFromMenu_.remove(w); });
    openedFromMenu_[&f] = menuCaption;
    f.setMaximisedWhenActive(true);
    f.showChild();
    f.activate();
}

void MDIForm1::合同信息_Click() { showChildWindow(app::childWindows().合同信息, QStringLiteral("合同信息")); }
void MDIForm1::合同收付款统计_Click() {
    showChildWindow(app::childWindows().合同收付款统计, QStringLiteral("合同收付款统计"));
}
void MDIForm1::合同到期提醒_Click() { showChildWindow(app::childWindows().合同到期提醒, QStringLiteral("合同到期提醒")); }
void MDIForm1::合同汇总统计_Click() { showChildWindow(app::childWindows().合同汇总统计, QStringLiteral("合同汇总统计")); }

void MDIForm1::其它模块_Click() { platform::msgBox(QStringLiteral("对不起，您不属于多模块系统。")); }

void MDIForm1::退出_Click() { app::endProgram(); }

void MDIForm1::关于软件_Click() {
    const bool loading = platform::loadedForm<frmAbout>() == nullptr;
    frmAbout& about = platform::form<frmAbout>();
    about.showChild();
    // Its load centres it; showing it again leaves it where the user put it.
    if (loading) Module1::CenterForm(about);
}

void MDIForm1::联系我们_Click() {
    const QString address = app::installation::value(app::installation::kWebPage);
    if (address.isEmpty()) {
        platform::msgBox(QStringLiteral("没有设置公司网址"), platform::Buttons::Ok, platform::Icon::Information);
        return;
    }
    if (!platform::openWithAssociatedProgram(address))
        platform::msgBox(QStringLiteral("无法打开网址：") + address, platform::Buttons::Ok,
                         platform::Icon::Information);
}

bool MDIForm1::closeChildWindows() {
    for (;;) {
        platform::Form* open = nullptr;
        for (QMdiSubWindow* sub : MdiArea->subWindowList()) {
            if (auto* f = dynamic_cast<platform::Form*>(sub->widget())) {
                open = f;
                break;
            }
        }
        if (!open) return true;
        QMdiSubWindow* sub = open->subWindow();
        open->close();
        // A window that refuses to close keeps its place; the log-out stops.
        if (sub && sub->widget() == open) return false;
    }
}

void MDIForm1::注销_Click() {
    if (!closeChildWindows()) return;
    frmLogin& login = platform::form<frmLogin>();
    login.Label2->hide();
    login.List1->hide();
    login.tag = QStringLiteral("切换");
    login.txtPassword->clear();
    Module1::CenterForm(login);
    login.showModal();
    if (app::programEnding()) return;
    权限设置();
}

QString MDIForm1::wantedTitle() const {
    const QString main = QStringLiteral("合同管理");
    QMdiSubWindow* sub = MdiArea ? MdiArea->activeSubWindow() : nullptr;
    QWidget* w = sub ? sub->widget() : nullptr;
    if (!w || !sub->isVisible()) return main;
    // Two windows may share a caption (both statistics windows read
    // 合同汇总统计); the menu that opened a window names it as the user knows it.
    QString name = openedFromMenu_.value(w);
    if (name.isEmpty()) {
        auto* f = dynamic_cast<platform::Form*>(w);
        name = app::windowMenuText(w->windowTitle(), f ? f->windowMenuDetail() : QString());
    }
    if (name.isEmpty()) return main;
    return main + QStringLiteral(" - [") + name + u']';
}

void MDIForm1::updateTitle() {
    const QString wanted = wantedTitle();
    if (windowTitle() != wanted) setWindowTitle(wanted);
}

void MDIForm1::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A maximised child writes its own caption into the frame's title, and
    // puts back what it found there when it is restored; the frame keeps
    // naming the window in front.
    if (event->type() == QEvent::WindowTitleChange) updateTitle();
}

void MDIForm1::paintBackground() {
    // Without the picture, or with one that cannot be read, the background
    // stays plain; nothing is said.
    const QPixmap picture(QDir(platform::programFolder()).filePath(QStringLiteral("MDI.BMP")));
    if (picture.isNull()) {
        MdiArea->setBackground(palette().brush(QPalette::Dark));
        return;
    }
    MdiArea->setBackground(picture.scaled(MdiArea->viewport()->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

bool MDIForm1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == MdiArea->viewport() && event->type() == QEvent::Resize) paintBackground();
    // A child that closes is hidden and removed later; the area names no new
    // active window until then, so the title follows the hiding itself.
    if (watched == MdiArea->viewport() && event->type() == QEvent::ChildPolished) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child()))
            sub->installEventFilter(this);
    }
    if (qobject_cast<QMdiSubWindow*>(watched) && event->type() == QEvent::Hide)
        platform::later(this, [this] { updateTitle(); });
    // The window in front renamed itself (a new record saved under its
    // number): the title follows at once, not at the next change of window.
    if (qobject_cast<QMdiSubWindow*>(watched) &&
        (event->type() == platform::nameChangeEvent() || event->type() == QEvent::WindowTitleChange))
        updateTitle();
    return QMainWindow::eventFilter(watched, event);
}

void MDIForm1::closeEvent(QCloseEvent* e) {
    e->accept();
    app::endProgram();
}

void MDIForm1::unload() {
    platform::FormRegistry::remove(this);
    if (platform::mdiArea() == MdiArea) platform::setMdiArea(nullptr);
    hide();
    deleteLater();
}
