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
// that and its status-change time, which a rename sets). Housekeeping only:
// a leftover that cannot be removed stays for the next write to try. Where
// the share refuses a delete, no sweep tries another in that folder while
// what it kept stands there (a while at most), nor once a delete there is
// allowed again: such a share keeps them all, and a write's cost does not
// grow with what it keeps.
void removeKilledLeftovers(int folder);

// The clock a sweep judges an entry's age by (`entry` describing it): the
// system's, unless a test sets one; an empty function restores it.
using SweepClock = std::function<time_t(const struct stat& entry)>;
void setSweepClock(SweepClock clock);

}  // namespace platform
