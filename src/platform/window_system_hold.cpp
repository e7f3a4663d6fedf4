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
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>
#include <array>
#include <bitset>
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
        if (!on) return (e->response_type & ~0x80) == XCB_KEY_PRESS &&
                        repeatsDroppedRelease(static_cast<const xcb_key_press_event_t*>(message));
        switch (e->response_type & ~0x80) {
        case XCB_BUTTON_RELEASE:
            letGo(static_cast<const xcb_button_release_event_t*>(message)->detail);
            return true;
        case XCB_KEY_RELEASE: {
            const auto* k = static_cast<const xcb_key_release_event_t*>(message);
            keyLetGo.set(k->detail);
            letGoAt[k->detail] = k->time;
            return true;
        }
        case XCB_KEY_PRESS: {
            // The X server repeats a held key as a release and a press of
            // one time stamp: the key is still held.
            const auto* k = static_cast<const xcb_key_press_event_t*>(message);
            if (keyLetGo.test(k->detail) && letGoAt[k->detail] != k->time) keyPressedAgain.set(k->detail);
            keyLetGo.reset(k->detail);
            return true;
        }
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

    // The keys (by X key code) that, held when the hold began, were let go
    // during it: up now, or let go and pressed again. A key let go whose
    // repeated press is still on its way is down, and held.
    std::bitset<256> keysLetGo() const {
        std::bitset<256> lost = keyPressedAgain;
        xcb_query_keymap_reply_t* r = c ? xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr) : nullptr;
        if (!r) return lost | keyLetGo;
        for (int k = 0; k < 256; ++k)
            if (!(r->keys[k / 8] & (1u << (k % 8)))) lost.set(size_t(k));
        free(r);
        return lost;
    }

    // Starts a hold knowing of no key let go.
    void forgetKeys() {
        keyLetGo.reset();
        keyPressedAgain.reset();
        letGoAt.fill(XCB_CURRENT_TIME);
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
    // The press that repeats a held key, after a hold that dropped the
    // release paired with it (of the same time stamp) as it ended: the key
    // is still held, not pressed again, and Qt, not having seen the
    // release, would take the press for a new one.
    bool repeatsDroppedRelease(const xcb_key_press_event_t* k) {
        return std::exchange(letGoAt[k->detail], XCB_CURRENT_TIME) == k->time;
    }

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
    // The keys (by X key code) let go since the hold began and not pressed
    // since, those pressed again after being let go, and when each was last
    // let go.
    std::bitset<256> keyLetGo;
    std::bitset<256> keyPressedAgain;
    std::array<xcb_timestamp_t, 256> letGoAt{};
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
//
// A key works alike: Qt saw its press and never its release, so the
// control that took the press (a button pressed by Space) holds it, drawn
// pressed. No event ends a key's press without acting (its release clicks
// the button), so the control is named to the caller, who lets it go.
class LostPresses : public QObject {
public:
    // The key presses Qt handed to a control and has not seen let go, of
    // which those of the keys in `letGo` are taken.
    std::vector<LostKeyPress> takeKeys(const std::bitset<256>& letGo) {
        std::vector<LostKeyPress> lost;
        std::erase_if(keys_, [&](const LostKeyPress& k) {
            if (k.scanCode > 255 || !letGo.test(k.scanCode)) return !k.control;
            if (k.control) lost.push_back(k);
            repeating_.set(k.scanCode);
            return true;
        });
        return lost;
    }
    bool keysHeld() const { return !keys_.empty(); }

    void end(Qt::MouseButtons up) {
        if (handing_) {
            due_ |= up;
            return;
        }
        release(up);
    }

    // Follows the presses Qt hands on.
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
        case QEvent::KeyPress: {
            // Handed to the window first, then to the focused control.
            const auto* k = static_cast<const QKeyEvent*>(e);
            if (o->isWindowType()) {
                if (e == keyHanding_) return false;
                if (e->spontaneous() && takesForARepeat(*k)) {
                    pressAgain(o, *k);
                    return true;
                }
                keyHanding_ = e->spontaneous() && !k->isAutoRepeat() && k->nativeScanCode() ? e : nullptr;
                return false;
            }
            if (!o->isWidgetType() || std::exchange(keyHanding_, nullptr) != e) return false;
            forgetKey(k->nativeScanCode());
            keys_.push_back(LostKeyPress{o, k->key(), k->modifiers(), k->nativeScanCode()});
            return false;
        }
        case QEvent::KeyRelease: {
            const auto* k = static_cast<const QKeyEvent*>(e);
            if (!o->isWindowType() || !e->spontaneous()) return false;
            if (k->nativeScanCode() < 256) repeating_.reset(k->nativeScanCode());
            if (!k->isAutoRepeat()) forgetKey(k->nativeScanCode());
            return false;
        }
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
    // Qt's X11 plugin takes a key for repeating from the release and press
    // of one time stamp it saw until it sees the key's next release: a key
    // that repeated before a hold and was let go during it would have its
    // next press taken for a repeat, which a button or a date box ignores
    // or takes for a held key. That press is a new one.
    bool takesForARepeat(const QKeyEvent& k) {
        const quint32 code = k.nativeScanCode();
        if (code > 255 || !repeating_.test(code)) return false;
        repeating_.reset(code);
        return k.isAutoRepeat();
    }

    // Given to the window in its stead, as the new press it is (a press
    // Qt's shortcuts skipped as a repeat is matched again on its way).
    void pressAgain(QObject* window, const QKeyEvent& k) {
        QKeyEvent press(QEvent::KeyPress, k.key(), k.modifiers(), k.nativeScanCode(), k.nativeVirtualKey(),
                        k.nativeModifiers(), k.text(), false, ushort(k.count()));
        press.setTimestamp(k.timestamp());
        keyHanding_ = &press;
        QCoreApplication::sendEvent(window, &press);
        if (keyHanding_ == &press) keyHanding_ = nullptr;
    }

    void forgetKey(quint32 code) {
        std::erase_if(keys_, [code](const LostKeyPress& k) { return k.scanCode == code || !k.control; });
    }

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
    const QEvent* keyHanding_ = nullptr;
    std::vector<LostKeyPress> keys_;
    // The keys let go during the last hold whose next press Qt may take
    // for a repeat.
    std::bitset<256> repeating_;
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

void followWindowSystemEvents() {
    Hold& h = hold();
    if (h.filtering || !qGuiApp) return;
    h.input.learnX();
    qGuiApp->installNativeEventFilter(&h.input);
    h.presses.watch();
    h.filtering = true;
}

void holdWindowSystemEvents() {
    followWindowSystemEvents();
    Hold& h = hold();
    if (!h.input.on) {
        h.input.letGoMeanwhile = {};
        h.input.forgetKeys();
        h.input.refuseDragOver();
    }
    h.input.on = true;
    P::installWindowSystemEventHandler(&h.events);
    // Qt keeps the handler it has and says nothing of one it refused.
    if (P::eventHandler != &h.events)
        qFatal("platform/window_system_hold.cpp: another handler holds the window system's events; "
               "a wait on the server cannot keep the program's code from running inside it");
}

std::vector<LostKeyPress> releaseWindowSystemEvents() {
    Hold& h = hold();
    h.input.on = false;
    if (P::eventHandler != &h.events) return {};
    P::removeWindowSystemEventhandler(&h.events);
    h.events.giveBack();
    if (const Qt::MouseButtons held = QGuiApplication::mouseButtons())
        if (const Qt::MouseButtons up = held & (~h.input.pointerButtons() | h.input.letGoMeanwhile))
            h.presses.end(up);
    if (!h.presses.keysHeld()) return {};
    return h.presses.takeKeys(h.input.keysLetGo());
}

bool endsLostPress(const QMouseEvent& e) {
    return e.type() == QEvent::MouseButtonRelease && e.source() == Qt::MouseEventSynthesizedByApplication &&
           hold().presses.ending();
}

}  // namespace platform
