#pragma once
// DbConnectionString and the two procedures that put a new shared connection
// in place from it. The bill-void retry of the bill printer reconnects with
// ReopenConnection, so these live beside the other shared procedures rather
// than with the login window.
#include <QString>

#include "db/connection.h"

// The connection string the shared connection was (or is to be) opened with.
// Never shown or logged: it may hold a password.
QString& DbConnectionString();

// How long the program's sessions wait for other stations and give up on
// silent ones: per-user settings of application "Quenlo2011", section
// "DBTimeouts" (LockWaitSeconds, IdleInTransactionSeconds,
// KeepaliveIdleSeconds, KeepaliveIntervalSeconds, KeepaliveCount); a missing
// key, or one that is not a whole number above zero, keeps its default, and
// one above the most its key takes is taken as that most
// (db::SessionBounds::bounded).
db::SessionBounds sessionBoundsFromSettings();
// Makes every connection from now on take its bounds from the settings as
// they are when it opens (the login, a reopen, a reconnect after a lost
// session), so that a value changed while the program runs counts from its
// next connection. The program calls it at its start.
void boundSessionsBySettings();

namespace Connection {

// Opens the shared connection from DbConnectionString (connect time-out 30
// seconds, no command time-out). On failure shows "错误信息：" + description
// (title "信息文本") and returns false; the shared connection is then closed.
bool OpenConnection();

// The same without a result; a failure shows the description alone and the
// caller's next statement fails.
void ReopenConnection();

}  // namespace Connection
