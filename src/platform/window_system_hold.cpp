#include "platform/window_system_hold.h"

#include <QtGlobal>
// The window system's event queue has no public hook: the handler below
// takes Qt's private one, whose event classes and delivery (what a handler
// that returns true leaves undone, which events count as user input) change
// between versions. Built against another Qt, this file must be checked
// against that version's qpa/qwindowsysteminterface_p.h and
// qwindowsysteminterface.cpp before the version here is changed.
#if QT_VERSION != QT_VERSION_CHECK(6, 4, 2)
#error "platform/window_system_hold.cpp was written for Qt 6.4.2's private window-system interface"
#endif

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>
#include <private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <xcb/xcb.h>

namespace platform {
namespace {

using P = QWindowSystemInterfacePrivate;

// Holds what would run the program's code (activation and focus-out
// handlers, some of which run statements; a window's state; the
// application's state; quitting) and drops the user's input that reaches
// Qt's queue (the close box, and whatever a platform other than X11 gives).
class HeldEvents : public QWindowSystemEventHandler {
public:
    bool sendEvent(P::WindowSystemEvent* e) override {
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
        // The pointer entering or leaving a window only moves Qt's idea of
        // what lies under it; nothing of the program's handles it.
        case P::Enter:
        case P::Leave: break;
        default:
            if (e->type & P::UserInputEvent) return true;
            break;
        }
        return QWindowSystemEventHandler::sendEvent(e);
    }

    // Queued again, in the order they came: Qt's idea of the windows'
    // states, the active window and the focus catches up once.
    void giveBack() {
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

// On X11 the user's input is dropped as the X server gives it, before the
// xcb plugin hands a key to the input method: an input method (compose,
// ibus, fcitx) types its text into the focused control directly, past Qt's
// queue, and one that answers later would type it after the wait. A drag
// from another program (the XDND protocol's messages) is refused here too:
// Qt hands a drag and a drop to the widgets at once, past its queue.
class DroppedInput : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* e = static_cast<xcb_generic_event_t*>(message);
        if ((e->response_type & ~0x80) == XCB_CLIENT_MESSAGE)
            followDrag(static_cast<const xcb_client_message_event_t*>(message));
        if (!on) return false;
        switch (e->response_type & ~0x80) {
        case XCB_BUTTON_RELEASE:
            letGo(static_cast<const xcb_button_release_event_t*>(message)->detail);
            return true;
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
        case XCB_BUTTON_PRESS:
        case XCB_MOTION_NOTIFY: return true;
        case XCB_GE_GENERIC: return xinput(static_cast<const xcb_ge_generic_event_t*>(message));
        case XCB_CLIENT_MESSAGE: return refusedDrop(static_cast<xcb_client_message_event_t*>(message));
        default: return false;
        }
    }

    // Learns how the X server tags the input extension's events and names
    // the drag's messages, once.
    void learnX() {
        if (asked) return;
        asked = true;
        // Only the xcb platform gives its events as xcb's (the offscreen
        // one may answer for X11 without a connection).
        if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
        auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        c = x11 ? x11->connection() : nullptr;
        if (!c) return;
        static const char name[] = "XInputExtension";
        xcb_query_extension_reply_t* r =
            xcb_query_extension_reply(c, xcb_query_extension(c, sizeof name - 1, name), nullptr);
        if (r && r->present) xinputOpcode = r->major_opcode;
        free(r);
        xdndEnter = atom("XdndEnter");
        xdndPosition = atom("XdndPosition");
        xdndStatus = atom("XdndStatus");
        xdndDrop = atom("XdndDrop");
        xdndFinished = atom("XdndFinished");
        xdndLeave = atom("XdndLeave");
        const xcb_setup_t* setup = xcb_get_setup(c);
        if (const xcb_screen_iterator_t s = xcb_setup_roots_iterator(setup); s.rem) root = s.data->root;
    }

    // The mouse buttons the X server holds down now (all of them when it
    // cannot say).
    Qt::MouseButtons pointerButtons() const {
        if (!c || !root) return Qt::AllButtons;
        xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        if (!r) return Qt::AllButtons;
        Qt::MouseButtons held;
        if (r->mask & XCB_KEY_BUT_MASK_BUTTON_1) held |= Qt::LeftButton;
        if (r->mask & XCB_KEY_BUT_MASK_BUTTON_2) held |= Qt::MiddleButton;
        if (r->mask & XCB_KEY_BUT_MASK_BUTTON_3) held |= Qt::RightButton;
        free(r);
        return held;
    }

    // A drag that came over a window before the hold and may be dropped
    // during it without another move: its source is told now that a drop
    // would be refused, since the answer it had (Qt's) may have taken it.
    void refuseDragOver() const {
        if (dragSource) answer(dragSource, dragTarget, xdndStatus);
    }

    bool on = false;
    // The mouse buttons let go since the hold began: one pressed again
    // meanwhile and still held ends the press Qt had all the same, since
    // that press was during the wait.
    Qt::MouseButtons letGoMeanwhile;

private:
    void letGo(quint32 button) {
        if (button == 1) letGoMeanwhile |= Qt::LeftButton;
        if (button == 2) letGoMeanwhile |= Qt::MiddleButton;
        if (button == 3) letGoMeanwhile |= Qt::RightButton;
    }

    bool xinput(const xcb_ge_generic_event_t* e) {
        if (!xinputOpcode || e->extension != xinputOpcode) return false;
        // The input extension's event types (XI2.h) that carry the user's
        // input; the pointer entering and leaving, and the devices' own
        // news, pass.
        enum { KeyPress = 2, ButtonRelease = 5, Motion = 6, TouchBegin = 18, TouchEnd = 20,
               GesturePinchBegin = 27, GestureSwipeEnd = 32 };
        const int kind = e->event_type;
        if (kind == ButtonRelease) {
            // A device event's button (XI2proto.h's xXIDeviceEvent: its
            // detail follows the type, the device and the time).
            quint32 detail = 0;
            std::memcpy(&detail, reinterpret_cast<const char*>(e) + 16, sizeof detail);
            letGo(detail);
        }
        return (kind >= KeyPress && kind <= Motion) || (kind >= TouchBegin && kind <= TouchEnd) ||
               (kind >= GesturePinchBegin && kind <= GestureSwipeEnd);
    }

    // The drag's position is answered "not here", and its drop "not
    // accepted", as the protocol has the source told; Qt sees neither. A
    // drop ends the drag for Qt as if it had left, so that a drag it was
    // told of before the wait ends with no drop.
    bool refusedDrop(xcb_client_message_event_t* e) const {
        if (!c || e->format != 32 || (e->type != xdndPosition && e->type != xdndDrop)) return false;
        answer(e->data.data32[0], e->window, e->type == xdndPosition ? xdndStatus : xdndFinished);
        if (e->type == xdndPosition) return true;
        e->type = xdndLeave;
        return false;
    }

    // Every word after the target's window 0: not accepted, no action, no
    // flag. A source may read any of the status's flags as a yes (Qt's
    // takes a non-zero word as "drop possible"); with an empty rectangle
    // it sends each move's position all the same.
    void answer(xcb_window_t source, xcb_window_t target, xcb_atom_t kind) const {
        xcb_client_message_event_t a;
        std::memset(&a, 0, sizeof a);
        a.response_type = XCB_CLIENT_MESSAGE;
        a.format = 32;
        a.window = source;
        a.type = kind;
        a.data.data32[0] = target;
        xcb_send_event(c, false, source, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&a));
        xcb_flush(c);
    }

    // The drag another program has over one of the program's windows, from
    // its entering to its leaving or drop.
    void followDrag(const xcb_client_message_event_t* e) {
        if (!c || e->format != 32) return;
        if (e->type == xdndEnter) {
            dragSource = e->data.data32[0];
            dragTarget = e->window;
        } else if ((e->type == xdndLeave || e->type == xdndDrop) && e->data.data32[0] == dragSource) {
            dragSource = 0;
        }
    }

    xcb_atom_t atom(const char* name) const {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, false, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    }

    bool asked = false;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    quint8 xinputOpcode = 0;
    xcb_atom_t xdndEnter = XCB_ATOM_NONE;
    xcb_atom_t xdndPosition = XCB_ATOM_NONE;
    xcb_atom_t xdndStatus = XCB_ATOM_NONE;
    xcb_atom_t xdndDrop = XCB_ATOM_NONE;
    xcb_atom_t xdndFinished = XCB_ATOM_NONE;
    xcb_atom_t xdndLeave = XCB_ATOM_NONE;
    xcb_window_t dragSource = 0;
    xcb_window_t dragTarget = 0;
};

// A button pressed before the wait and let go during it: Qt saw the press
// and never the release, so the control that took the press holds it
// (drawn pressed, a drag, a selection or a divider about to follow the
// pointer) and Qt counts the button held. The control is given a release
// away from every control, as if the user had let go outside the window:
// it lets go of the press and clicks nothing. Qt is told first that the
// pointer is there already: a release away from the pointer's last place
// would come after a move there with the button still held, which starts
// the very drags, selections and autoscroll the release is to prevent. The
// middle button's release is given as no button's, since a text box pastes
// on it wherever it is; a handler of the program's own that acts on any
// release of its press asks endsLostPress().
//
// A press Qt has not yet handed to its control when the hold ends (the
// focus it moved away first left a box whose handler waited) is ended as
// it reaches the control, in its stead: the control never takes it.
class LostPresses : public QObject {
public:
    void end(Qt::MouseButtons up) {
        if (handing_) {
            due_ |= up;
            return;
        }
        release(up);
    }

    // Follows the presses Qt hands on, from the first hold on.
    void watch() {
        if (watching_) return;
        qGuiApp->installEventFilter(this);
        watching_ = true;
    }

    bool ending() const { return ending_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            if (o->isWindowType()) {
                handing_ = e->spontaneous();
                return false;
            }
            if (!handing_ || !o->isWidgetType()) return false;
            handing_ = false;
            if (!due_) return false;
            release(std::exchange(due_, {}));
            // Taken here: neither the control nor its parents see it.
            e->accept();
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::MouseButtonDblClick:
            // A press that reached no control (a window that gave it to
            // none) is ended before what comes next.
            if (!o->isWindowType() || ending_) return false;
            handing_ = false;
            if (due_) release(std::exchange(due_, {}));
            return false;
        default: return false;
        }
    }

private:
    void release(Qt::MouseButtons up) {
        QPointer<QWindow> w = QGuiApplicationPrivate::currentMousePressWindow;
        if (!w) w = QGuiApplicationPrivate::currentMouseWindow;
        if (w) {
            using Now = QWindowSystemInterface::SynchronousDelivery;
            Qt::MouseButtons held = QGuiApplication::mouseButtons();
            const QPointF outside(-1, -1);
            const QPointF global = w->mapToGlobal(outside);
            QGuiApplicationPrivate::lastCursorPosition = global;
            ending_ = true;
            for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
                if (!(up & b) || !w) continue;
                held &= ~b;
                QWindowSystemInterface::handleMouseEvent<Now>(w, outside, global, held,
                                                              b == Qt::MiddleButton ? Qt::NoButton : b,
                                                              QEvent::MouseButtonRelease, Qt::NoModifier,
                                                              Qt::MouseEventSynthesizedByApplication);
            }
            ending_ = false;
        }
        // Set right even with no window left to be told.
        QGuiApplicationPrivate::mouse_buttons &= ~up;
        if (!QGuiApplicationPrivate::mouse_buttons) QGuiApplicationPrivate::currentMousePressWindow = nullptr;
    }

    bool watching_ = false;
    bool handing_ = false;
    bool ending_ = false;
    Qt::MouseButtons due_;
};

struct Hold {
    HeldEvents events;
    DroppedInput input;
    LostPresses presses;
    bool filtering = false;
};

Hold& hold() {
    static Hold* h = new Hold;
    return *h;
}

}  // namespace

void holdWindowSystemEvents() {
    Hold& h = hold();
    if (!h.filtering && qGuiApp) {
        h.input.learnX();
        qGuiApp->installNativeEventFilter(&h.input);
        h.presses.watch();
        h.filtering = true;
    }
    if (!h.input.on) {
        h.input.letGoMeanwhile = {};
        h.input.refuseDragOver();
    }
    h.input.on = true;
    P::installWindowSystemEventHandler(&h.events);
    // Qt keeps the handler it has and says nothing of one it refused.
    if (P::eventHandler != &h.events)
        qFatal("platform/window_system_hold.cpp: another handler holds the window system's events; "
               "a wait on the server cannot keep the program's code from running inside it");
}

void releaseWindowSystemEvents() {
    Hold& h = hold();
    h.input.on = false;
    if (P::eventHandler != &h.events) return;
    P::removeWindowSystemEventhandler(&h.events);
    h.events.giveBack();
    if (const Qt::MouseButtons held = QGuiApplication::mouseButtons())
        if (const Qt::MouseButtons up = held & (~h.input.pointerButtons() | h.input.letGoMeanwhile))
            h.presses.end(up);
}

bool endsLostPress(const QMouseEvent& e) {
    return e.type() == QEvent::MouseButtonRelease && e.source() == Qt::MouseEventSynthesizedByApplication &&
           hold().presses.ending();
}

}  // namespace platform
