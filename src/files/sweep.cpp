#include "files/sweep.h"

#include <QByteArray>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "files/file_claim.h"
#include "files/file_naming.h"
#include "files/hidden_names.h"
#include "files/private_folder.h"
#include "files/unique_fd.h"

namespace platform {
namespace {

// A write's file or folder stands under its name a while before a sweep
// takes it: between making it and claiming it, a write holds no claim yet,
// and a take-back claims what it moved only once it stands under the
// hidden name. A clock of the share behind this station's makes a file
// look older; its maker then finds it gone and makes another.
constexpr time_t kLeftoverAge = 120;

SweepClock& sweepClock() {
    static SweepClock clock;
    return clock;
}

// The leftover `entry` of `folder`, opened with `flags`, where a sweep may
// take it: an entry of the type `type`, this user's, that has stood under
// that name for kLeftoverAge. Whether a running write holds it each kind
// asks of its own claim; `st` receives what the entry is, to be found under
// its name again.
UniqueFd openLeftover(int folder, const QByteArray& entry, int flags, mode_t type, struct stat& st) {
    UniqueFd leftover(::openat(folder, entry.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!leftover || ::fstat(leftover.get(), &st) != 0 || (st.st_mode & S_IFMT) != type || st.st_uid != ::geteuid())
        return UniqueFd();
    const time_t now = sweepClock() ? sweepClock()(st) : ::time(nullptr);
    if (std::max(st.st_mtime, st.st_ctime) > now - kLeftoverAge) return UniqueFd();
    return leftover;
}

// A file under a passing name, or a taken document, that no write or
// take-back holds any more. False when the share refused to delete it.
bool removeKilledFile(int folder, const QByteArray& entry) {
    struct stat st;
    const UniqueFd file = openLeftover(folder, entry, O_RDWR, S_IFREG, st);
    if (!file) return true;
    const FileClaim claim = FileClaim::tryHold(file.get());
    return !claim.held() || !standsAs(folder, entry, st) || ::unlinkat(folder, entry.constData(), 0) == 0 ||
           !deleteRefused(errno);
}

// A private folder no save holds any more. False when the share refused to
// delete what it holds.
bool removeKilledSave(int folder, const QByteArray& entry) {
    struct stat st;
    const UniqueFd save = openLeftover(folder, entry, O_RDONLY | O_DIRECTORY, S_IFDIR, st);
    return !save || removeIfAbandoned(folder, entry, save.get(), st);
}

}  // namespace

void setSweepClock(SweepClock clock) { sweepClock() = std::move(clock); }

void removeKilledLeftovers(int folder) {
    struct stat self;
    if (::fstat(folder, &self) != 0 || deletesRefusedIn(folder, fileIdOf(self))) return;
    // Only the program's own names are kept to be looked at: a shared
    // folder may hold many files.
    std::vector<QByteArray> files, saves;
    forEachEntry(folder, [&](const char* name) {
        switch (hiddenNameOf(name)) {
        case HiddenName::Passing:
        case HiddenName::Taken: files.emplace_back(name); break;
        case HiddenName::PrivateFolder: saves.emplace_back(name); break;
        case HiddenName::None: break;
        }
    });
    // Stopped at the first delete refused.
    for (const QByteArray& entry : files)
        if (!removeKilledFile(folder, entry)) return noteDeletes(folder, entry);
    for (const QByteArray& entry : saves)
        if (!removeKilledSave(folder, entry)) return noteDeletes(folder, entry);
}

}  // namespace platform
