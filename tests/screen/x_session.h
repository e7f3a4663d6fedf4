#pragma once
// A private X server (Xvfb) with the openbox window manager on it, for the
// tests whose point only a real screen shows: what is drawn where, and what
// the window manager asks of the program. Both end with the session, or
// with the test process if it dies first.
#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <xcb/xcb.h>

namespace testsupport {

class XSession {
public:
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;
    // Empty once the server and its window manager are up; else what failed.
    const QString& failure() const { return failure_; }
    // The DISPLAY value naming the server.
    QByteArray display() const { return display_; }

private:
    QString failure_;
    QByteArray display_;
    int server_ = -1;
    int manager_ = -1;
};

// The test's own connection to the server, as another program on the same
// screen has: it sees the screen's pixels and the window system's answers,
// not the program's account of itself. Usable from one thread at a time.
class XScreen {
public:
    explicit XScreen(const QByteArray& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;
    bool ok() const { return c_ != nullptr; }

    // Where `window` is on the screen, in the root's coordinates.
    QRect geometry(xcb_window_t window);
    // The screen's pixels in `area` (root coordinates), as they show now.
    QImage grab(const QRect& area);
    // A press and release of the left button at `at`, through the server's
    // input, as a user's click: the window manager sees it too.
    void click(QPoint at);
    // The two halves of a click: a button (the left one unless told; 2 is
    // the middle one) pressed at `at`, and let go wherever the pointer is.
    void press(QPoint at, quint8 button = 1);
    void release(quint8 button = 1);
    // The pointer moved to `at` with whatever buttons are held.
    void move(QPoint at);
    // A press and release of the key that gives `keysym`, through the
    // server's input, with the key of `modifier` (a keysym too, 0 for none)
    // held meanwhile: typed into the window that has the input focus. A
    // keysym no key gives is given a spare key first.
    void key(quint32 keysym, quint32 modifier = 0);
    // The two halves of a key's press: the key held down, and let go.
    void keyDown(quint32 keysym);
    void keyUp(quint32 keysym);
    // Whether a key held down repeats (the X server's setting for every
    // key, as a user's keyboard settings make it).
    void keysRepeat(bool on);
    // What a pager or a task bar asks of the window manager: make `window`
    // the active one.
    void activate(xcb_window_t window);
    // A window of another program over `area`, shown or taken away.
    void cover(const QRect& area, quint32 rgb);
    void uncover();
    // What the window manager sends: "close this window", and "are you
    // alive?"; the latter is answered to the root window.
    void askToClose(xcb_window_t window);
    void ping(xcb_window_t window, quint32 stamp);
    // Whether the program answered the ping `stamp` for `window` within `ms`.
    bool pingAnswered(xcb_window_t window, quint32 stamp, int ms);
    // Another program dragging `text` over `window` to `at` (root
    // coordinates) and dropping it there, by the drag-and-drop protocol
    // (XDND), serving the text if it is asked for; what the target told
    // the source, each answer awaited up to `ms`. An answer with any flag or
    // action set counts as accepting: some sources (Qt's) read it so.
    struct DropAnswers {
        bool positionAnswered = false;
        bool positionAccepted = false;
        bool finished = false;
        bool dropAccepted = false;
    };
    DropAnswers dropText(xcb_window_t window, QPoint at, const QByteArray& text, int ms);

private:
    xcb_atom_t atom(const char* name);
    xcb_keycode_t keycode(quint32 keysym);
    void sendProtocol(xcb_window_t window, xcb_atom_t protocol, quint32 stamp);
    // Reads the server's events until `found` says one is what was awaited,
    // for up to `ms`.
    bool awaitEvent(int ms, const std::function<bool(xcb_generic_event_t*)>& found);
    // The next client message of `type` to `window` within `ms`, answering
    // requests for the selection `text` is offered as meanwhile.
    bool awaitMessage(xcb_window_t window, xcb_atom_t type, const QByteArray& text, int ms,
                      xcb_client_message_event_t* message);

    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_window_t cover_ = 0;
};

// Another program, a Qt one, whose window drags a text from wherever it is
// pressed (QDrag::exec), started as this test program with
// kDragSourceVariable set: it prints "ready X Y" once shown, X and Y the
// middle of its window on the screen, and "dropped N" when its drag ends, N
// the drop action QDrag::exec returned.
inline constexpr char kDragSourceVariable[] = "QL_SCREEN_DRAG_SOURCE";
int runDragSource(int argc, char** argv);

}  // namespace testsupport
