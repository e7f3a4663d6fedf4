#pragma once
// Checks of the program's own waits on a machine that may be busy. A loaded
// machine (its processors shared three times over, its disk kept busy by
// others) adds seconds to any wait before the test sees it end; the program's
// bound stays what it is, and the check allows this much beyond it. A check
// that a wait ended early, because the program noticed something, gives the
// wait a bound far beyond that margin, so that "ended early" and "waited the
// whole bound" stay told apart however slow the machine is.
//
// A wall-clock check "within its bound and the margin" only says that the
// wait ends: a bound ten times too long fits inside the margin unless the
// bound itself is large beside it. So a check of how long a wait lasts either
// counts what the program did meanwhile (looks, calls, bytes read), reads the
// program's own figure of its wait, or gives the wait at least
// kMeasurableBound, which ten times over lies well beyond the bound and the
// margin on any machine.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <chrono>

namespace testsupport {

inline constexpr std::chrono::milliseconds kLoadMargin{30000};
// The least bound a wall-clock check of a wait's length may give the wait:
// ten times it (50 s) is still 15 s beyond it and the margin (35 s).
inline constexpr std::chrono::milliseconds kMeasurableBound{kLoadMargin / 6};
static_assert(10 * kMeasurableBound > kMeasurableBound + kLoadMargin + std::chrono::seconds(10));
// The same in whole seconds, for bounds the program is given in seconds.
inline constexpr int kMeasurableSeconds = int(kMeasurableBound.count() / 1000);
static_assert(kMeasurableSeconds * 1000 == kMeasurableBound.count());
// A bound the program is given where the test means the wait to end early:
// far beyond the margin, yet short enough that a wait that ignores what
// should end it fails its test within a minute or two.
inline constexpr std::chrono::milliseconds kFarBound{3 * kLoadMargin};
// The wall-clock net of a process a test starts and waits for (a script, the
// program itself, a converter): minutes beyond what a loaded machine takes,
// there only so that one that hangs still ends the test, and within the
// test's own net (see run_tests.h), so that the test says what hung.
inline constexpr int kProcessNetMs = 4 * 60 * 1000;
// The net of a child whose work takes a moment (a write, a claim): far
// beyond what a loaded machine takes, so that a child that never ends fails
// its test within minutes.
inline constexpr std::chrono::milliseconds kMomentNet{4 * kLoadMargin};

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
