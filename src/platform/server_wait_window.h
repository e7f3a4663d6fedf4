#pragma once
// While an action waits on the database server (or on the embedded file's
// write lock, or on a session being opened) for more than a second, the
// window of the action shows so and keeps repainting: the wait cursor, and
// a line "正在等待数据库服务器…（已等待 N 秒）" (or "正在连接数据库服务器…", or
// "正在等待另一个程序放开文件…" while an action waits for another program's
// lock on a file) at its foot. The window of the action is the one whose button, key or menu
// started it; when that window has closed meanwhile, the one the user now
// sees on top. A window of the program shown over it since the action began
// (the main window opened over the log-in window) is the one the user
// sees: it takes the line as soon as the window system shows it, during
// the wait too, the count going on. Every window of the program stays a live window meanwhile:
// the window system's events are delivered, so each is drawn again where
// anything uncovered it and the window manager's ping is answered.
//
// What runs inside the wait is Qt's own: laying out and painting the
// widgets, and a widget's resize and move handlers when the window manager
// changes a window. Those run in the middle of the waiting statement and
// must never reach the database (a statement attempted then is refused).
// Nothing else of the program's runs: timers and the program's deferred work
// (platform::later) wait, in their order, for the action to end and then run
// once; a change of the active window, a window's state, the application's
// state and a request to quit are held and given back at the end.
// What the user clicks or types from the start of a wait that shows itself
// to its end (the close box, a second 保存 included) is dropped, as a modal
// busy state drops it, whether or not a box then tells the outcome: it was
// given for a screen the action may have changed (platform/window_system_hold.h).
// A wait that ends within its first second shows nothing and drops nothing:
// what was given meanwhile runs after it, as typed ahead.
#include <QString>

class QWidget;

namespace platform {

// Makes every wait of the database layer show itself so, and the tries of
// a save or write that makes its hidden files again (platform::HiddenTries).
void showServerWaits();
// The line shown after `seconds` of waiting for an answer, and of waiting
// for a session to open.
QString serverWaitLine(int seconds);
QString serverConnectLine(int seconds);
// The line shown after `seconds` of waiting for another program to let go
// of a file the action works on.
QString fileLockWaitLine(int seconds);
// The window a wait starting now shows its line on (null when no window of
// the program is visible).
QWidget* serverWaitWindow();

}  // namespace platform
