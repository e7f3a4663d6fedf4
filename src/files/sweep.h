#pragma once
// The sweep of the hidden names killed writes, saves and take-backs leave in
// a folder others share, and the steps every sweep of the program's folders
// takes (a save's private folders, an export's scratch folders): a leftover
// opened as it was looked at, claimed where no running process holds it,
// and emptied.
#include <QByteArray>
#include <functional>
#include <sys/stat.h>
#include <ctime>

#include "files/file_claim.h"
#include "files/unique_fd.h"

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

// The leftover `entry` of `folder`, opened with `flags` (never following a
// link), where a sweep may take it: an entry of the type `type`, this
// user's, that has stood under that name long enough (leftLongEnough).
// Looked at by name before it is opened, so that another user's entry, or
// one too young, costs one look and is never opened (on a slow share an
// open is a round trip or more); what was opened is what was looked at,
// still as old. `st` receives what it is, to be found under its name again
// (standsAs). Invalid otherwise. Whether a running process holds it each
// kind asks of its own claim.
UniqueFd openLeftover(int folder, const QByteArray& entry, int flags, mode_t type, struct stat& st);

// Whether the folder of the program's that `folder` is open on is held by
// no running process: its claim file (kClaimFileName), a regular file
// opened for writing, the one kind NFS locks (a lock on a folder fails
// there), is claimed into `claim` for as long as `claim` lives. No when
// another holds it, or where the file system keeps no locks (nothing can be
// told there, and nothing is taken); WithoutClaimFile when the folder has
// none (its maker killed before it made it).
enum class Abandoned { No, Claimed, WithoutClaimFile };
Abandoned claimIfUnheld(int folder, FileClaim& claim);

// Deletes the entry `name` of the folder `folder` is open on (`flags` as
// unlinkat takes them): false only when the share refuses it; one gone
// already is as good as removed.
bool removeEntry(int folder, const QByteArray& name, int flags);

// Removes what the folder `folder` is open on holds, and what its folders
// hold, one level down; false at the first delete the share refuses, with
// the rest left.
bool clearFolder(int folder);

}  // namespace platform
