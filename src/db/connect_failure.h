#pragma once
// What the user is told when a connection cannot be opened. The driver's
// text is English and names the server's internals; the user needs to know
// which part failed (the server not reached, the login refused, the
// database missing) to know whom to ask.
#include <QSqlDatabase>

#include "db/error.h"

namespace db {

// The failed open of `d` as an error: a Chinese sentence naming the server,
// user or database concerned, then "详细信息：" and the driver's own text.
// The password is never part of it (the driver does not repeat it).
Error connectFailure(const QSqlDatabase& d);

}  // namespace db
