#include "platform/server_wait_window.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "db/wait.h"
#include "files/hidden_tries.h"
#include "platform/deferred.h"
#include "platform/form.h"
#include "platform/window_system_hold.h"

namespace platform {
namespace {

// The widget of the user's latest click or key: its window is the window of
// the action that follows, and a menu or box leads back to the window it
// belongs to. And the windows shown since, latest last: one of them over
// the action's window is where the user looks.
class ActionWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Shortcut:
            if (auto* w = qobject_cast<QWidget*>(o)) {
                last = w;
                shownSince.clear();
            }
            break;
        case QEvent::Show:
            if (auto* w = qobject_cast<QWidget*>(o); w && (w->isWindow() || dynamic_cast<Form*>(w))) {
                shownSince.removeIf([w](const QPointer<QWidget>& p) { return !p || p == w; });
                shownSince.append(w);
            }
            break;
        default: break;
        }
        return false;
    }
    QPointer<QWidget> last;
    QList<QPointer<QWidget>> shownSince;
};

bool isLineOrPopup(const QWidget* w) {
    return w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip ||
           w->objectName() == QLatin1String("serverWaitLine");
}

// The nearest window (a child window in the main window, or a window of its
// own) that holds `w` and is still shown.
QWidget* shownWindowOf(QWidget* w) {
    for (QWidget* p = w; p; p = p->parentWidget()) {
        if (!p->isVisible() || (p->isWindow() && isLineOrPopup(p))) continue;
        if (p->isWindow() || dynamic_cast<Form*>(p)) return p;
    }
    return nullptr;
}

bool within(const QWidget* w, const QWidget* ancestor) {
    for (; w; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// The window the user sees on top: a modal one, else the main window's
// active child, else the active window, else the last one shown.
QWidget* topWindow() {
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) return modal;
    if (QMdiArea* area = mdiArea(); area && area->isVisible())
        if (QMdiSubWindow* sub = area->activeSubWindow(); sub && sub->widget() && sub->widget()->isVisible())
            return sub->widget();
    if (QWidget* w = QApplication::activeWindow(); w && w->isVisible() && !isLineOrPopup(w)) return w;
    QWidget* last = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !isLineOrPopup(w)) last = w;
    return last;
}

// Whether the window system shows the window that holds `w`.
bool mapped(const QWidget* w) { return w && w->window()->testAttribute(Qt::WA_Mapped); }

QRect onScreen(const QWidget* w) {
    return w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

struct Shown {
    ActionWatch watch;
    QPointer<QLabel> line;
    bool on = false;
    int seconds = -1;
};

Shown& shown() {
    static Shown* s = new Shown;
    return *s;
}

// The latest window shown since the action began that lies over the
// action's window (the main window opened over the log-in window, a child
// window opened in the main window) and that the window system shows.
QWidget* openedOver(const QWidget* action) {
    const QRect under = onScreen(action);
    const QList<QPointer<QWidget>>& since = shown().watch.shownSince;
    for (auto it = since.crbegin(); it != since.crend(); ++it) {
        QWidget* w = *it;
        if (!w || w == action || within(action, w) || !w->isVisible() || isLineOrPopup(w) || !mapped(w)) continue;
        if (onScreen(w).intersects(under)) return w;
    }
    return nullptr;
}

// The line on the window the user sees, counting. A window that comes on
// top during the wait (one the window system shows only now) takes the
// line from the one it covers, the count going on.
void placeLine(Shown& s, int seconds) {
    QWidget* host = serverWaitWindow();
    const bool moved = host && (!s.line || s.line->parentWidget() != host);
    if (moved && s.line) {
        s.line->setParent(host);
    } else if (moved) {
        s.line = new QLabel(host);
        s.line->setObjectName(QStringLiteral("serverWaitLine"));
        s.line->setAutoFillBackground(true);
        s.line->setFrameShape(QFrame::Panel);
        s.line->setMargin(4);
    }
    if (!s.line || (seconds == s.seconds && !moved)) return;
    s.seconds = seconds;
    const db::WaitKind kind = db::Wait::kind();
    s.line->setText(kind == db::WaitKind::Connect    ? serverConnectLine(seconds)
                    : kind == db::WaitKind::FileLock ? fileLockWaitLine(seconds)
                                                     : serverWaitLine(seconds));
    s.line->adjustSize();
    const QWidget* w = s.line->parentWidget();
    s.line->move(0, std::max(0, w->height() - s.line->height()));
    s.line->show();
    s.line->raise();
}

// Keys let go during the wait whose presses controls took before it: each
// control lets go of its key without acting. A button pressed by Space is
// let go, as when the focus leaves it, and not clicked (its release would
// click it); it is told so (`released`, which may draw: the program's own
// handlers) once the wait is over, among the program's own deferred work.
// A date or number box is given the key's release, which does nothing
// there but end the stepping a held arrow key started.
void letGoOfKeys(const std::vector<LostKeyPress>& keys) {
    for (const LostKeyPress& k : keys) {
        if (auto* button = qobject_cast<QAbstractButton*>(k.control.data())) {
            if (!button->isDown()) continue;
            button->setDown(false);
            later(button, [button] { emit button->released(); });
        } else if (auto* box = qobject_cast<QAbstractSpinBox*>(k.control.data())) {
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers);
            QCoreApplication::sendEvent(box, &release);
        }
    }
}

// Timers and sockets wait for the end; whatever else the event loop has is
// read.
constexpr QEventLoop::ProcessEventsFlags kLetThrough = QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;

void observe(int elapsedMs) {
    Shown& s = shown();
    if (elapsedMs < 0) {
        if (!s.on) return;
        s.on = false;
        // Gone from the screen now, before whatever box tells the outcome.
        if (s.line) {
            QWidget* host = s.line->parentWidget();
            s.line->hide();
            s.line->deleteLater();
            s.line = nullptr;
            if (host && host->isVisible()) host->repaint();
        }
        QGuiApplication::restoreOverrideCursor();
        // The hold and the held calls go however the last look ends.
        struct Release {
            ~Release() {
                const std::vector<LostKeyPress> keys = releaseWindowSystemEvents();
                releaseHeldCalls();
                letGoOfKeys(keys);
                // What the hold gave back is read as soon as the event loop
                // runs again, not when the next event comes.
                if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
            }
        } release;
        // A last look, the hold still on, so that input given since the
        // previous one (up to a tenth of a second of it) is dropped too and
        // none survives the wait. The wait still counts as observed
        // meanwhile, so the program's deferred calls are held as during it.
        QCoreApplication::processEvents(kLetThrough);
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!s.on) {
        s.on = true;
        s.seconds = -1;
        holdWindowSystemEvents();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    placeLine(s, elapsedMs / 1000);
    // The window system's events are delivered, and with them what Qt
    // queues to lay out and paint its widgets: the windows are drawn again
    // where anything uncovered them, and the window manager's ping is
    // answered. The user's input is read too, and dropped by the hold, from
    // the wait's start (platform/window_system_hold.h); timers do not fire,
    // and the program's own deferred work is held by platform::later:
    // nothing of the program's runs inside the wait.
    QCoreApplication::processEvents(kLetThrough);
}

}  // namespace

QString serverWaitLine(int seconds) {
    return QStringLiteral("正在等待数据库服务器…（已等待 %1 秒）").arg(seconds);
}

QString fileLockWaitLine(int seconds) {
    return QStringLiteral("正在等待另一个程序放开文件…（已等待 %1 秒）").arg(seconds);
}

QString serverConnectLine(int seconds) {
    return QStringLiteral("正在连接数据库服务器…（已等待 %1 秒）").arg(seconds);
}

QWidget* serverWaitWindow() {
    QWidget* action = shownWindowOf(shown().watch.last);
    if (action)
        if (QWidget* over = openedOver(action)) return over;
    QWidget* top = topWindow();
    // A modal window opened over the action's window since is the one seen,
    // once it is on the screen: one the window system has not shown yet
    // when the wait is first told may never be before the wait ends, and
    // the line goes where the user still looks.
    const QWidget* modal = QApplication::activeModalWidget();
    if (action && modal && modal->isVisible() && !within(action, modal) && mapped(modal)) action = nullptr;
    for (QWidget* w : {action, top})
        if (mapped(w)) return w;
    return action ? action : top;
}

void showServerWaits() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Installed again it would be told twice; removed first, it is once.
        qApp->removeEventFilter(&shown().watch);
        qApp->installEventFilter(&shown().watch);
        followWindowSystemEvents();
    }
    db::setWaitObserver(observe);
    // Hidden files a save or write makes again after another process locked
    // them (a few seconds at most, each a dozen round trips on a slow share)
    // are waited for as another program's lock is.
    static thread_local std::vector<std::unique_ptr<db::Wait>> tries;
    showTriesBy({[] { tries.push_back(std::make_unique<db::Wait>(db::WaitKind::FileLock)); },
                 [] { db::Wait::tick(); },
                 [] {
                     if (!tries.empty()) tries.pop_back();
                 }});
}

}  // namespace platform
