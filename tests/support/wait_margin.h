#pragma once
// Checks of the program's own waits on a machine that may be busy. A loaded
// machine (its processors shared three times over, its disk kept busy by
// others) adds seconds to any wait before the test sees it end; the program's
// bound stays what it is, and the check allows this much beyond it. A check
// that a wait ended early, because the program noticed something, gives the
// wait a bound far beyond that margin, so that "ended early" and "waited the
// whole bound" stay told apart however slow the machine is.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <chrono>

namespace testsupport {

inline constexpr std::chrono::milliseconds kLoadMargin{30000};
// A bound the program is given where the test means the wait to end early.
inline constexpr std::chrono::milliseconds kFarBound{10 * kLoadMargin};
// The wall-clock net of a process a test starts and waits for (a script, the
// program itself, a converter): minutes beyond what a loaded machine takes,
// there only so that one that hangs still ends the test.
inline constexpr int kProcessNetMs = 10 * 60 * 1000;

// Bytes this process has read so far through read calls (the kernel's
// count, which a busy machine does not change): what a check of "refused
// before it was read" counts instead of time.
inline qint64 bytesReadSoFar() {
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
    return -1;
}

}  // namespace testsupport
