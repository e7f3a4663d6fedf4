#pragma once
// What the waiting line of an opening first said, read by the program's own
// clock: the count of seconds it shows.
#include <QString>

#include "platform/server_wait_window.h"

namespace testsupport {

// Whether `line` is the opening's line after one second or more of the
// program's waiting and no more than `tookMs` (the wait as the test measured
// it, from before it began): shown neither at once nor after the wait. A busy
// machine may let the program first look after two seconds rather than one,
// never before the first.
inline bool shownAfterASecondWithin(const QString& line, qint64 tookMs) {
    for (qint64 seconds = 1; seconds * 1000 <= tookMs; ++seconds)
        if (line == platform::serverConnectLine(int(seconds))) return true;
    return false;
}

}  // namespace testsupport
