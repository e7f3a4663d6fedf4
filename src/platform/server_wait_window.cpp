#include "platform/server_wait_window.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include "db/wait.h"
#include "platform/deferred.h"
#include "platform/form.h"

namespace platform {
namespace {

// The widget of the user's latest click or key: its window is the window of
// the action that follows, and a menu or box leads back to the window it
// belongs to.
class ActionWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Shortcut:
            if (auto* w = qobject_cast<QWidget*>(o)) last = w;
            break;
        default: break;
        }
        return false;
    }
    QPointer<QWidget> last;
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

// While a wait lets the window system's events through, those that would
// run the program's code are held: a window becoming active or inactive
// (activation and focus-out handlers, some of which run statements), a
// window minimised or maximised by the window manager, the application's
// state, a request to quit. They are given back to the window system's
// queue when the wait ends (of the activations the last), so Qt's idea of
// the active window, the focus and the windows' states catches up then,
// once. Input and close requests are user input, which the wait does not
// take from the window system's queue at all.
class HeldWindowEvents : public QWindowSystemEventHandler {
public:
    using Event = QWindowSystemInterfacePrivate::WindowSystemEvent;
    bool sendEvent(Event* e) override {
        using P = QWindowSystemInterfacePrivate;
        switch (e->type) {
        case P::ActivatedWindow: {
            const auto* a = static_cast<P::ActivatedWindowEvent*>(e);
            activated = Activation{a->activated, a->activated.isNull(), a->reason};
            return true;
        }
        case P::WindowStateChanged: {
            const auto* w = static_cast<P::WindowStateChangedEvent*>(e);
            states.push_back(WindowState{w->window, w->newState, w->oldState});
            return true;
        }
        case P::ApplicationStateChanged: {
            const auto* a = static_cast<P::ApplicationStateChangedEvent*>(e);
            state = std::make_pair(a->newState, a->forcePropagate);
            return true;
        }
        case P::ApplicationTermination:
            terminate = true;
            return true;
        default: return QWindowSystemEventHandler::sendEvent(e);
        }
    }
    void begin() { QWindowSystemInterfacePrivate::installWindowSystemEventHandler(this); }
    void end() {
        QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(this);
        using Queued = QWindowSystemInterface::AsynchronousDelivery;
        for (const WindowState& w : states)
            if (w.window) QWindowSystemInterface::handleWindowStateChanged<Queued>(w.window, w.now, w.was.toInt());
        // A window gone meanwhile is not made active; the program's leaving
        // the screen's focus is told as it came.
        if (activated && (activated->none || activated->window))
            QWindowSystemInterface::handleWindowActivated<Queued>(activated->window, activated->reason);
        if (state) QWindowSystemInterface::handleApplicationStateChanged<Queued>(state->first, state->second);
        if (terminate) QWindowSystemInterface::handleApplicationTermination<Queued>();
        states.clear();
        activated.reset();
        state.reset();
        terminate = false;
    }

private:
    struct Activation {
        QPointer<QWindow> window;
        bool none;
        Qt::FocusReason reason;
    };
    struct WindowState {
        QPointer<QWindow> window;
        Qt::WindowStates now;
        Qt::WindowStates was;
    };
    std::vector<WindowState> states;
    std::optional<Activation> activated;
    std::optional<std::pair<Qt::ApplicationState, bool>> state;
    bool terminate = false;
};

struct Shown {
    ActionWatch watch;
    HeldWindowEvents held;
    QPointer<QLabel> line;
    bool on = false;
    int seconds = -1;
};

Shown& shown() {
    static Shown* s = new Shown;
    return *s;
}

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
        s.held.end();
        releaseHeldCalls();
        // The input the wait left in the window system's queue is read as
        // soon as the event loop runs again, not when the next event comes.
        if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) d->wakeUp();
        return;
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (!s.on) {
        s.on = true;
        s.seconds = -1;
        s.held.begin();
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        if (QWidget* w = serverWaitWindow()) {
            s.line = new QLabel(w);
            s.line->setObjectName(QStringLiteral("serverWaitLine"));
            s.line->setAutoFillBackground(true);
            s.line->setFrameShape(QFrame::Panel);
            s.line->setMargin(4);
        }
    }
    const int seconds = elapsedMs / 1000;
    if (seconds != s.seconds && s.line) {
        s.seconds = seconds;
        s.line->setText(db::Wait::kind() == db::WaitKind::Connect ? serverConnectLine(seconds)
                                                                  : serverWaitLine(seconds));
        s.line->adjustSize();
        const QWidget* w = s.line->parentWidget();
        s.line->move(0, std::max(0, w->height() - s.line->height()));
        s.line->show();
        s.line->raise();
    }
    // The window system's events are delivered, and with them what Qt
    // queues to lay out and paint its widgets: the windows are drawn again
    // where anything uncovered them, and the window manager's ping is
    // answered. Input and close requests stay in the window system's queue,
    // timers do not fire, activation is held (above), and the program's own
    // deferred work is held by platform::later: nothing of the program's
    // runs inside the wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
}

}  // namespace

QString serverWaitLine(int seconds) {
    return QStringLiteral("正在等待数据库服务器…（已等待 %1 秒）").arg(seconds);
}

QString serverConnectLine(int seconds) {
    return QStringLiteral("正在连接数据库服务器…（已等待 %1 秒）").arg(seconds);
}

QWidget* serverWaitWindow() {
    QWidget* action = shownWindowOf(shown().watch.last);
    QWidget* top = topWindow();
    // A modal window opened over the action's window since is the one seen,
    // once it is on the screen: one the window system has not shown yet
    // when the wait is first told may never be before the wait ends, and
    // the line goes where the user still looks.
    const QWidget* modal = QApplication::activeModalWidget();
    const auto mapped = [](const QWidget* w) { return w && w->window()->testAttribute(Qt::WA_Mapped); };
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
    }
    db::setWaitObserver(observe);
}

}  // namespace platform
