#pragma once
// What of the window system's events a wait on the server lets run while it
// is shown. The wait keeps reading them, so that the windows are drawn and
// the window manager's ping is answered; of what they carry:
// - what the user gives (clicks, keys, the wheel, touch, a tablet, the close
//   box) is dropped, before an input method sees it, as a busy program that
//   shows a modal box drops it: the user gives it again on what the screen
//   shows after the wait (Qt drops the release of a press it never had, so
//   half a click never reaches a window either); a drag from another
//   program is refused too, its source told that the drop was not accepted
//   (a drag already over a window when the hold begins is told so then);
// - a press Qt had before the wait whose release came during it is ended
//   when the hold ends, with no click, even when the button was pressed
//   again meanwhile and is still held: its control is given a release away
//   from it, never a move with the button held (which would start a drag,
//   a selection, autoscroll or a divider's move), so it is not left pressed
//   nor the button counted held, and the later release clicks nothing; a
//   press Qt hands to its control only after the hold (the focus it moved
//   left a box whose handler waited) never reaches it;
// - a key Qt had seen pressed before the wait and that was let go during it
//   (or let go and pressed again, still held) is ended alike when the hold
//   ends: the control that took its press is named to the caller, which
//   lets it go without acting (a button pressed by Space is let go and not
//   clicked, a date box stops stepping), and its later release finds
//   nothing pressed; a key held across the whole wait is let go after it,
//   on what the screen shows;
// - a window made active or inactive, minimised or maximised, the
//   application's state and a request to quit are held (of the activations
//   the last) and given back, in that order, when the hold ends;
// - everything else (exposure, geometry, the window manager's messages, the
//   pointer entering and leaving windows) runs as usual: Qt's own layout and
//   painting.
// The part that reaches into Qt's private interface is built apart, in its
// own library, against the one Qt version it was checked with.

#include <QObject>
#include <QPointer>
#include <QtGlobal>
#include <vector>

class QMouseEvent;

namespace platform {

// A key's press Qt handed to `control` (the focused one then) before a
// hold, let go during it.
struct LostKeyPress {
    QPointer<QObject> control;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode = 0;
};

// Follows, from now on, what a hold needs to know of the time before it
// (the keys Qt saw pressed, a drag over a window): called once the
// application is made, before its first wait; the first hold calls it
// otherwise.
void followWindowSystemEvents();
// Starts the hold. Stops the program with a message when the window
// system's events cannot be taken (another handler holds them): a wait
// that let them through would run the program's code inside it.
void holdWindowSystemEvents();
// Ends the hold and gives back what was held; input given meanwhile is not.
// Returns the key presses let go during it, for the caller to end where
// the controls' kinds are known.
[[nodiscard]] std::vector<LostKeyPress> releaseWindowSystemEvents();

// Whether `e` is the release that ends, with the hold, a press let go
// during it: a handler that acts on any release of its press (a click
// handler of the program's own) only lets go of the press on it.
bool endsLostPress(const QMouseEvent& e);

}  // namespace platform
