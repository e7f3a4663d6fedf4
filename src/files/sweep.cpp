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

// The leftover `entry` of `folder`, opened with `flags`, where a sweep may
// take it: an entry of the type `type`, this user's (openOwnEntry), that
// has stood under that name for kLeftoverAge. Whether a running write holds
// it each kind asks of its own claim.
UniqueFd openLeftover(int folder, const QByteArray& entry, int flags, mode_t type, struct stat& st) {
    return openOwnEntry(folder, entry, flags, type, st, leftLongEnough);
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
