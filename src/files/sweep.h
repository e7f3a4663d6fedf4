#pragma once
// The sweep of the hidden names killed writes, saves and take-backs leave in
// a folder others share.
#include <functional>
#include <sys/stat.h>
#include <ctime>

namespace platform {

// Removes what killed writes, saves and take-backs of this user left in the
// folder `folder` is open on, and nothing else, however it is named: files
// under a passing or a taken name and private folders that no running one
// holds claimed (FileClaim) and that have stood under that name a while, so
// that a write between making its file and claiming it is never swept by
// another station's, nor a file moved under a hidden name a moment ago (a
// rename keeps a file's content time, so the age is taken from the later of
// that and its status-change time, which a rename sets). Each entry is
// looked at by name first: another user's, or one too young, is never
// opened. Housekeeping only: a leftover that cannot be removed stays for
// the next write to try. The sweep stops at the first delete the share
// refuses, and no sweep there tries another while what it kept stands
// there, for a while at most, and until a delete there is allowed again
// (the program's own passing name removed): such a share keeps them all,
// and a write's cost does not grow with what it keeps. The next sweep
// begins after the entry last kept, so that one the system will not delete
// (an immutable file) keeps only itself.
void removeKilledLeftovers(int folder);

// Whether the entry `entry` describes has stood under its name long enough
// to be taken for a leftover: the later of its content and status-change
// times is that long ago, by the sweep's clock.
bool leftLongEnough(const struct stat& entry);

// The clock a sweep judges an entry's age by (`entry` describing it): the
// system's, unless a test sets one; an empty function restores it.
using SweepClock = std::function<time_t(const struct stat& entry)>;
void setSweepClock(SweepClock clock);

}  // namespace platform
