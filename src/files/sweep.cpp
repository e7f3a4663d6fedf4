#include "files/sweep.h"

#include <QByteArray>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "files/file_claim.h"
#include "files/file_identity.h"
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

// A file under a passing name, or a taken document, that no write or
// take-back holds any more. False when the share refused to delete it.
bool removeKilledFile(int folder, const QByteArray& entry) {
    struct stat st;
    const UniqueFd file = openLeftover(folder, entry, O_RDWR, S_IFREG, st);
    if (!file) return true;
    const FileClaim claim = FileClaim::tryHold(file.get());
    return !claim.held() || !standsAs(folder, entry, st) || removeEntry(folder, entry, 0);
}

// A private folder no save holds any more. False when the share refused to
// delete what it holds.
bool removeKilledSave(int folder, const QByteArray& entry) {
    struct stat st;
    const UniqueFd save = openLeftover(folder, entry, O_RDONLY | O_DIRECTORY, S_IFDIR, st);
    return !save || removeIfAbandoned(folder, entry, save.get(), st);
}

}  // namespace

UniqueFd openLeftover(int folder, const QByteArray& entry, int flags, mode_t type, struct stat& st) {
    return openOwnEntry(folder, entry, flags, type, st, leftLongEnough);
}

Abandoned claimIfUnheld(int folder, FileClaim& claim) {
    const UniqueFd held(::openat(folder, kClaimFileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!held) return errno == ENOENT ? Abandoned::WithoutClaimFile : Abandoned::No;
    struct stat st;
    if (::fstat(held.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Abandoned::No;
    claim = FileClaim::tryHold(held.get());
    return claim.held() ? Abandoned::Claimed : Abandoned::No;
}

bool removeEntry(int folder, const QByteArray& name, int flags) {
    return ::unlinkat(folder, name.constData(), flags) == 0 || !deleteRefused(errno);
}

bool clearFolder(int folder) {
    for (const QByteArray& name : folderEntries(folder)) {
        struct stat st;
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode)) {
            if (!removeEntry(folder, name, 0)) return false;
            continue;
        }
        const UniqueFd inside(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inside) continue;
        for (const QByteArray& deeper : folderEntries(inside.get()))
            if (!removeEntry(inside.get(), deeper, 0)) return false;
        if (!removeEntry(folder, name, AT_REMOVEDIR)) return false;
    }
    return true;
}

void setSweepClock(SweepClock clock) { sweepClock() = std::move(clock); }

bool leftLongEnough(const struct stat& entry) {
    const time_t now = sweepClock() ? sweepClock()(entry) : ::time(nullptr);
    return std::max(entry.st_mtime, entry.st_ctime) <= now - kLeftoverAge;
}

void removeKilledLeftovers(int folder) {
    struct stat self;
    if (::fstat(folder, &self) != 0 || deletesRefusedIn(folder, fileIdOf(self))) return;
    // Only the program's own names are kept to be looked at: a shared
    // folder may hold many files.
    std::vector<std::pair<QByteArray, HiddenName>> hidden;
    forEachEntry(folder, [&](const char* name) {
        const HiddenName kind = hiddenNameOf(name);
        if (kind != HiddenName::None) hidden.emplace_back(name, kind);
    });
    // In the order of their names, beginning after the one the share last
    // kept here: what it will not delete is tried last, and every other
    // leftover has its turn before it.
    std::sort(hidden.begin(), hidden.end());
    const QByteArray kept = lastKeptIn(fileIdOf(self));
    const auto after = std::upper_bound(hidden.begin(), hidden.end(), kept,
                                        [](const QByteArray& name, const auto& e) { return name < e.first; });
    std::rotate(hidden.begin(), after, hidden.end());
    // Stopped at the first delete refused: on a share that keeps what it
    // cannot delete, a write tries one.
    for (const auto& [entry, kind] : hidden) {
        const bool removed = kind == HiddenName::PrivateFolder ? removeKilledSave(folder, entry) : removeKilledFile(folder, entry);
        if (!removed) return noteDeletes(folder, entry);
    }
}

}  // namespace platform
