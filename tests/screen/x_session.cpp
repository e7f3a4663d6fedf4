/*
 * Runs a private X display with a window manager on it, and drives it from outside as a user, a
 * pager or another program would. XSession starts the server, learns its display number through a
 * pipe, starts the manager on that display and waits until it is ready; a step that fails leaves
 * its reason in failure_. XScreen then opens its own connection to the display, which its input,
 * grab and message methods share. Its waits read one event queue and drop what they don't match,
 * so a message must be awaited before another wait can swallow it. runDragSource is a small Qt
 * program that starts a drag when pressed and reports the outcome on its standard output.
 */
#include "x_session.h"

#include <QApplication>
#include <QDrag>
#include <QElapsedTimer>
#include <QMimeData>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xtest.h>

namespace testsupport {
namespace {

// Starts `argv` with DISPLAY set to `display` (when given), its output
// dropped and `keepFd` left open; it is killed when the test process dies.
pid_t spawn(const char* const argv[], const QByteArray& display, int keepFd = -1) {
    const pid_t pid = ::fork();
    // The parent leaves here, with -1 if the fork failed; stop() ignores such a pid. What follows
    // runs in the child, so setenv and the closed descriptors don't touch the test process.
    if (pid != 0) return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!display.isEmpty()) ::setenv("DISPLAY", display.constData(), 1);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // Without this the child would inherit the test's open files and sockets and keep them open
    // after the test closed them. With keepFd 6, descriptors 3 to 5 and 7 to 1023 are closed, the
    // spare one for /dev/null among them.
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd) ::close(fd);
    ::execvp(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
}

// Asks with SIGTERM, polls up to 100 times 20 ms, about two seconds, then kills. waitpid also
// reaps the child, so no zombie stays behind. Setting pid to -1 makes a second call harmless.
void stop(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        QThread::msleep(20);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// Reads at most one 32-bit unit, so a length of 4 means a value of the wanted type is there. A
// missing property, or one of another type, comes back with no bytes and counts as absent.
bool rootHas(xcb_connection_t* c, xcb_window_t root, const char* name, xcb_atom_t type, int length) {
    xcb_intern_atom_reply_t* a =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!a) return false;
    xcb_get_property_reply_t* p =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, a->atom, type, 0, 1), nullptr);
    const bool has = p && xcb_get_property_value_length(p) == length;
    free(p);
    free(a);
    return has;
}

// The window manager names itself on the root window as soon as it takes
// the screen, and its desktops only once it has read its settings and is
// about to manage windows: a window shown between the two was at times
// never shown at all.
bool managerUp(xcb_connection_t* c, xcb_window_t root) {
    return rootHas(c, root, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 4) &&
           rootHas(c, root, "_NET_CURRENT_DESKTOP", XCB_ATOM_CARDINAL, 4);
}

}  // namespace

XSession::XSession() {
    int fds[2];
    if (::pipe(fds) != 0) {
        failure_ = QStringLiteral("no pipe");
        return;
    }
    const QByteArray fd = QByteArray::number(fds[1]);
    // A key held down repeats after a second and a half: a key held into a
    // wait repeats only once the wait's hold on input has begun (after its
    // first second), since Qt, on a busy machine, now and then takes a
    // repeat's release and press apart into a click of their own.
    const char* const server[] = {"Xvfb", "-displayfd", fd.constData(), "-screen", "0", "1024x768x24",
                                  "-nolisten", "tcp", "-ardelay", "1500", nullptr};
    // The server needs no DISPLAY, but it must keep the pipe's write end. The parent closes its
    // own copy next: then a server that dies leaves no writer, read returns 0 and the loop below
    // ends at once instead of waiting out its 30 seconds.
    server_ = spawn(server, {}, fds[1]);
    ::close(fds[1]);
    // Xvfb writes the display number it chose once it accepts clients.
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    QElapsedTimer since;
    since.start();
    while (!number.endsWith('\n') && since.elapsed() < 30000) {
        // A timeout just goes round again to check the clock. Bytes are taken singly until the
        // newline, which shows that the number is complete: "12" without it could be the start of
        // "123".
        if (::poll(&p, 1, 500) <= 0) continue;
        char ch;
        if (::read(fds[0], &ch, 1) != 1) break;
        number += ch;
    }
    ::close(fds[0]);
    // Also reached when Xvfb could not be run: the child exits with 127, which closes the pipe
    // before a newline came.
    if (!number.endsWith('\n')) {
        failure_ = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
        return;
    }
    // The bytes "99\n" become ":99", the form DISPLAY takes.
    display_ = ':' + number.trimmed();
    const char* const manager[] = {"openbox", "--sm-disable", nullptr};
    manager_ = spawn(manager, display_);
    xcb_connection_t* c = xcb_connect(display_.constData(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for, and the
    // object still has to be released.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        failure_ = QStringLiteral("cannot reach Xvfb on %1").arg(QString::fromLatin1(display_));
        return;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // This connection serves the wait alone. If the manager never starts, the loop runs its full
    // 30 seconds before failure_ is set.
    since.restart();
    bool up = false;
    while (!(up = managerUp(c, root)) && since.elapsed() < 30000) QThread::msleep(50);
    xcb_disconnect(c);
    if (!up) failure_ = QStringLiteral("openbox did not take the screen (is the openbox package installed?)");
}

XSession::~XSession() {
    // The manager goes first, since it is a client of the server and would otherwise lose its
    // display under it.
    stop(manager_);
    stop(server_);
}

XScreen::XScreen(const QByteArray& display) {
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    // Set after the error check, so the destructor disconnects a working connection or nothing.
    // The other methods use c_ without testing it, so they need a connection that succeeded.
    c_ = c;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    // The answers to a ping go to the root window, to whoever listens there
    // (Qt sends them to those who select StructureNotify on it).
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // The event mask is kept per client, so this doesn't disturb what the window manager has
    // selected on the root window.
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c_);
}

XScreen::~XScreen() {
    if (c_) xcb_disconnect(c_);
}

// Makes the atom if the server doesn't know it yet, and waits for the reply. Without a reply the
// result is XCB_ATOM_NONE.
xcb_atom_t XScreen::atom(const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The position in a geometry reply is relative to the parent, which may be the manager's frame, so
// the window's origin is translated to the root instead. An origin at (1, 20) in a borderless
// frame at (100, 50) gives (101, 70). A window that no longer exists gives a null rectangle.
QRect XScreen::geometry(xcb_window_t window) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
    QRect r;
    if (g && t) r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    free(g);
    free(t);
    return r;
}

// Reads from the root window, so the image holds what is visible there, overlapping windows
// included. An area reaching off the screen is an error to the server and gives a null image.
QImage XScreen::grab(const QRect& area) {
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c_,
        xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    if (!r) return {};
    // A 24-bit screen comes as 32 bits a pixel, blue first: QImage's RGB32.
    const int length = xcb_get_image_data_length(r);
    QImage image;
    // The length check proves there is no padding before rows are copied: 10 by 4 pixels must be
    // exactly 160 bytes. Another depth or layout leaves the image null.
    if (r->depth == 24 && length == area.width() * area.height() * 4) {
        image = QImage(area.size(), QImage::Format_RGB32);
        const uint8_t* data = xcb_get_image_data(r);
        for (int y = 0; y < area.height(); ++y)
            std::memcpy(image.scanLine(y), data + y * area.width() * 4, size_t(area.width()) * 4);
    }
    free(r);
    return image;
}

void XScreen::click(QPoint at) {
    // The pointer moves first, because a button event carries no position and lands wherever the
    // pointer is. The 0 after the event type makes the coordinates absolute.
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(at.x()), int16_t(at.y()), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
}

// Leaves the button down until release() is called with the same button; move() calls in between
// make a drag.
void XScreen::press(QPoint at, quint8 button) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(at.x()), int16_t(at.y()), 0);
    xcb_test_fake_input(c_, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
}

void XScreen::move(QPoint at) {
    xcb_test_fake_input(c_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, int16_t(at.x()), int16_t(at.y()), 0);
    xcb_flush(c_);
}

void XScreen::release(quint8 button) {
    xcb_test_fake_input(c_, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
}

// Searches the server's current keyboard map for a key that carries keysym, and maps a spare key
// to it if there is none. The map is read anew on each call, so a key added by an earlier call is
// found again, and keyUp() gets the code keyDown() used. Returns 0 without a reply, or with
// neither a match nor a spare key.
xcb_keycode_t XScreen::keycode(quint32 keysym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    // Both ends count: codes 8 to 255 make 248 keys.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r = xcb_get_keyboard_mapping_reply(
        c_, xcb_get_keyboard_mapping(c_, setup->min_keycode, uint8_t(count)), nullptr);
    if (!r) return 0;
    const int per = r->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    xcb_keycode_t found = 0;
    xcb_keycode_t spare = 0;
    for (int k = 0; k < count && !found; ++k) {
        bool empty = true;
        for (int i = 0; i < per; ++i) {
            // A match in any column counts, shifted ones included. The code alone doesn't select
            // that column, so the caller has to name the modifier that does.
            if (syms[k * per + i] == keysym) found = xcb_keycode_t(setup->min_keycode + k);
            empty = empty && syms[k * per + i] == 0;
        }
        // Remembers the first key without symbols, past the first nine of the map. With a lowest
        // code of 8, the earliest candidate is k = 9, code 17.
        if (empty && !spare && k > 8) spare = xcb_keycode_t(setup->min_keycode + k);
    }
    // A key the keyboard lacks (a dead key) is given a spare key code, as
    // xmodmap would: every client is told of the new map before the key.
    if (!found && spare) {
        // The symbol fills each column of the key, so it comes out the same whatever modifier is
        // held.
        std::vector<xcb_keysym_t> mapped(size_t(per), keysym);
        xcb_change_keyboard_mapping(c_, 1, spare, uint8_t(per), mapped.data());
        xcb_flush(c_);
        found = spare;
    }
    free(r);
    return found;
}

void XScreen::key(quint32 keysym, quint32 modifier) {
    // Both codes are looked up before anything is pressed, since a lookup may itself change the
    // keyboard map. The modifier then encloses the key: down first, up last. A modifier of 0 means
    // none.
    const xcb_keycode_t code = keycode(keysym);
    const xcb_keycode_t held = modifier ? keycode(modifier) : 0;
    if (held) xcb_test_fake_input(c_, XCB_KEY_PRESS, held, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    if (held) xcb_test_fake_input(c_, XCB_KEY_RELEASE, held, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
}

void XScreen::keyDown(quint32 keysym) {
    xcb_test_fake_input(c_, XCB_KEY_PRESS, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
}

void XScreen::keyUp(quint32 keysym) {
    xcb_test_fake_input(c_, XCB_KEY_RELEASE, keycode(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c_);
}

// Sets the repeat mode of the whole keyboard, so it holds for the other clients of the display too
// and lasts until changed again.
void XScreen::keysRepeat(bool on) {
    const quint32 mode = on ? XCB_AUTO_REPEAT_MODE_ON : XCB_AUTO_REPEAT_MODE_OFF;
    xcb_change_keyboard_control(c_, XCB_KB_AUTO_REPEAT_MODE, &mode);
    xcb_flush(c_);
}

void XScreen::activate(xcb_window_t window) {
    xcb_client_message_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    // The message names the window to activate but is sent to the root window, where the redirect
    // mask below brings it to the window manager.
    e.window = window;
    e.type = atom("_NET_ACTIVE_WINDOW");
    // Asked by a pager, which the window manager obeys at once.
    e.data.data32[0] = 2;
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
}

void XScreen::cover(const QRect& area, quint32 rgb) {
    // Removes the previous cover first, as cover_ remembers a single window and the old one could
    // no longer be destroyed by uncover().
    uncover();
    cover_ = xcb_generate_id(c_);
    // Placed where asked, as a menu or a tooltip of another program is.
    const quint32 values[] = {rgb, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover_, root_, int16_t(area.x()), int16_t(area.y()),
                      uint16_t(area.width()), uint16_t(area.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c_, cover_);
    xcb_flush(c_);
}

void XScreen::uncover() {
    if (!cover_) return;
    xcb_destroy_window(c_, cover_);
    xcb_flush(c_);
    // Zero means there is no cover, which makes a repeated call do nothing.
    cover_ = 0;
}

void XScreen::sendProtocol(xcb_window_t window, xcb_atom_t protocol, quint32 stamp) {
    xcb_client_message_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = protocol;
    e.data.data32[1] = stamp;
    // A ping comes back addressed to the root window, so this copy is what tells pingAnswered()
    // which window replied.
    e.data.data32[2] = window;
    // With an empty event mask the message goes to the client that created the window, whatever
    // events it has selected.
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    xcb_flush(c_);
}

void XScreen::askToClose(xcb_window_t window) { sendProtocol(window, atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME); }

void XScreen::ping(xcb_window_t window, quint32 stamp) { sendProtocol(window, atom("_NET_WM_PING"), stamp); }

// Hands queued events to found until it returns true, the time runs out or the connection breaks.
// Events it turns down are freed and gone for later waits. With ms at 0 it returns false without
// reading anything.
bool XScreen::awaitEvent(int ms, const std::function<bool(xcb_generic_event_t*)>& found) {
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < ms) {
        xcb_generic_event_t* e = xcb_poll_for_event(c_);
        if (!e) {
            if (xcb_connection_has_error(c_)) return false;
            QThread::msleep(5);
            continue;
        }
        // The event is freed right after the call, so found must copy whatever it wants to keep.
        const bool done = found(e);
        free(e);
        if (done) return true;
    }
    return false;
}

bool XScreen::pingAnswered(xcb_window_t window, quint32 stamp, int ms) {
    const xcb_atom_t ping = atom("_NET_WM_PING");
    return awaitEvent(ms, [&](xcb_generic_event_t* e) {
        // The top bit marks an event sent by a client rather than made by the server. A ping's
        // answer arrives as 161, and clearing the bit gives 33, a client message.
        if ((e->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
        auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
        // The stamp tells this answer from a late one to an earlier ping, so successive pings need
        // different stamps.
        return m->window == root_ && m->format == 32 && m->data.data32[0] == ping && m->data.data32[1] == stamp &&
               m->data.data32[2] == window;
    });
}

// Waits for a client message of the given type to window and serves requests for the dragged text
// meanwhile. The target may ask for the text before it reports that it has finished, so a wait
// that ignored those requests could stall both sides. message is written only when the result is
// true.
bool XScreen::awaitMessage(xcb_window_t window, xcb_atom_t type, const QByteArray& text, int ms,
                           xcb_client_message_event_t* message) {
    return awaitEvent(ms, [&](xcb_generic_event_t* e) {
        const int kind = e->response_type & ~0x80;
        if (kind == XCB_CLIENT_MESSAGE) {
            auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
            if (m->window != window || m->type != type) return false;
            *message = *m;
            return true;
        }
        if (kind != XCB_SELECTION_REQUEST) return false;
        // The target reads what is dropped: the text, in whatever of the
        // offered types it asked for.
        auto* r = reinterpret_cast<xcb_selection_request_event_t*>(e);
        // Older clients may name no property; by convention the target's name then serves as the
        // property.
        const xcb_atom_t property = r->property ? r->property : r->target;
        xcb_change_property(c_, XCB_PROP_MODE_REPLACE, r->requestor, property, r->target, 8, uint32_t(text.size()),
                            text.constData());
        xcb_selection_notify_event_t n;
        std::memset(&n, 0, sizeof n);
        // Sent after the property is written, because this notice tells the requestor that the
        // data can be read.
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r->time;
        n.requestor = r->requestor;
        n.selection = r->selection;
        n.target = r->target;
        n.property = property;
        xcb_send_event(c_, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        xcb_flush(c_);
        // Serving the text is not the message waited for, and the target may ask again for another
        // type, so the wait goes on.
        return false;
    });
}

// Plays the source side of a drag from another program: enter, position, drop, with a wait of up
// to ms after each of the last two. The point is in root coordinates. The two waits have separate
// time limits, so a silent target costs about twice ms.
XScreen::DropAnswers XScreen::dropText(xcb_window_t window, QPoint at, const QByteArray& text, int ms) {
    DropAnswers answers;
    // An unmapped window that gives the target an address for its answers and owns the selection
    // holding the text. It must own the selection before the first message, as the target may
    // request the data from then on.
    const xcb_window_t source = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, source, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(c_, source, atom("XdndSelection"), XCB_CURRENT_TIME);
    const auto send = [&](const char* type, std::initializer_list<quint32> data) {
        xcb_client_message_event_t e;
        std::memset(&e, 0, sizeof e);
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = atom(type);
        int i = 0;
        // A client message has room for five values; those not given stay zero from the memset.
        for (const quint32 d : data) e.data.data32[i++] = d;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(c_);
    };
    constexpr quint32 kVersion = 5;
    // The version sits in the top byte, 5 << 24 being 83886080. The lowest bit stays clear, which
    // says that the three types listed here are the whole offer.
    send("XdndEnter", {source, kVersion << 24, atom("text/plain;charset=utf-8"), atom("UTF8_STRING"),
                       atom("text/plain")});
    // The point is packed into one value, x in the upper half: (300, 200) gives 300 * 65536 + 200
    // = 19661000.
    send("XdndPosition", {source, 0, quint32(at.x()) << 16 | quint32(at.y()), XCB_CURRENT_TIME,
                          atom("XdndActionCopy")});
    xcb_client_message_event_t m;
    answers.positionAnswered = awaitMessage(source, atom("XdndStatus"), text, ms, &m);
    // m is filled in only when an answer came, so the && must come before any look at its data.
    // The same holds for dropAccepted below.
    answers.positionAccepted = answers.positionAnswered && (m.data.data32[1] != 0 || m.data.data32[4] != 0);
    send("XdndDrop", {source, 0, XCB_CURRENT_TIME});
    answers.finished = awaitMessage(source, atom("XdndFinished"), text, ms, &m);
    answers.dropAccepted = answers.finished && (m.data.data32[1] != 0 || m.data.data32[2] != 0);
    // Kept until the target has finished or the time is up, since destroying the window also gives
    // up the selection the text is read from.
    xcb_destroy_window(c_, source);
    xcb_flush(c_);
    return answers;
}

namespace {

// Starts a drag on the press itself, without waiting for the pointer to move. exec() runs its own
// event loop and returns when the drag is over, so the result is printed and the program quits
// after a single drag.
class DragSource : public QWidget {
protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setText(QStringLiteral("外来"));
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction | Qt::MoveAction);
        // The number is Qt's drop action: 0 when the drop was ignored, 1 for a copy, 2 for a move.
        std::printf("dropped %d\n", int(done));
        // Output to a pipe is buffered in blocks, so without the flush a reader would not see the
        // line until the program ended.
        std::fflush(stdout);
        QCoreApplication::quit();
    }
};

}  // namespace

int runDragSource(int argc, char** argv) {
    QApplication app(argc, argv);
    DragSource w;
    w.setGeometry(760, 480, 200, 160);
    w.show();
    // Placed by the window manager and drawn by then.
    QTimer::singleShot(800, &w, [&w] {
        // Asked of the window rather than computed, as the manager may have placed it elsewhere.
        // If it stands where requested, the centre (99, 79) gives "ready 859 559", the point to
        // press to start the drag.
        const QPoint middle = w.mapToGlobal(w.rect().center());
        std::printf("ready %d %d\n", middle.x(), middle.y());
        std::fflush(stdout);
    });
    return app.exec();
}

}  // namespace testsupport
