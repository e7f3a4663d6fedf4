#include "files/private_folder.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "files/file_naming.h"
#include "files/hidden_names.h"
#include "files/replace_error.h"
#include "files/system_text.h"

namespace platform {
namespace {

// The file a running save holds claimed. Its name on disk stays "held":
// stations of earlier versions look for it by that name.
constexpr char kClaimFile[] = "held";
constexpr char kWorkFolder[] = "work";
// The record of the file a save writes into under the user's name.
constexpr char kNamingFile[] = "naming";
// Private folders made before one stays ours long enough to be opened.
constexpr int kAttempts = 100;

// Makes the lock file of the private folder `folder` is open on and claims
// it into `claim`; invalid (errno saying why) when it cannot be made or
// claimed. Takes the folder lock too, for the sweeps of earlier versions.
UniqueFd lockPrivateFolder(int folder, FileClaim& claim) {
    UniqueFd lock(::openat(folder, kClaimFile, O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Writable whatever the umask: a sweep opens it for writing to claim it.
    if (!lock || ::fchmod(lock.get(), 0600) != 0) return UniqueFd();
    // A file system without locks holds nothing, and sweeps nothing either.
    // Never waited for: a lock another holds on it means another process
    // opened it, and the folder is not this save's to use (errno EAGAIN).
    claim = FileClaim::tryHold(lock.get());
    if (!claim.holdsOff()) {
        errno = claim.outcome() == FileClaim::Outcome::Busy ? EAGAIN : claim.error();
        return UniqueFd();
    }
    ::flock(folder, LOCK_EX | LOCK_NB);
    return lock;
}

// The record of a save that writes into a file under the user's name: that
// name and the name of the file in "work" it writes from, as
// "<name>/<file>" (a name holds no slash).
struct Naming {
    QByteArray leaf;
    QByteArray source;
};
Naming recordOf(int folder) {
    const UniqueFd record(::openat(folder, kNamingFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!record || ::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 2 * NAME_MAX + 1) return {};
    QByteArray text(2 * NAME_MAX + 2, Qt::Uninitialized);
    const ssize_t n = ::pread(record.get(), text.data(), size_t(text.size()), 0);
    const qsizetype slash = n > 0 ? text.left(n).indexOf('/') : -1;
    if (slash <= 0 || slash == n - 1) return {};
    return {text.left(slash), text.mid(slash + 1, n - slash - 1)};
}

// The file the record `naming` of the private folder `folder` names, and
// the file standing under its name in the folder `parent` is open on, each
// open and described: only a regular file of this user's, no longer than
// the file written from.
struct Recorded {
    UniqueFd source, standing;
    struct stat sourceSt, standingSt;
};
std::optional<Recorded> recordedFiles(int folder, int parent, const Naming& naming) {
    if (naming.leaf.isEmpty()) return std::nullopt;
    const UniqueFd work(::openat(folder, kWorkFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!work) return std::nullopt;
    Recorded r{UniqueFd(::openat(work.get(), naming.source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)),
               UniqueFd(::openat(parent, naming.leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)),
               {},
               {}};
    if (!r.source || !r.standing || ::fstat(r.source.get(), &r.sourceSt) != 0 ||
        ::fstat(r.standing.get(), &r.standingSt) != 0 || !S_ISREG(r.sourceSt.st_mode) ||
        !S_ISREG(r.standingSt.st_mode) || r.standingSt.st_uid != ::geteuid() ||
        r.standingSt.st_size > r.sourceSt.st_size)
        return std::nullopt;
    return r;
}

// Whether the file `standing` holds the start of what `source` holds and
// nothing more: what a write from `source` killed on its way left.
bool holdsStartOf(int standing, int source, off_t size) {
    QByteArray a(1 << 16, Qt::Uninitialized), b(1 << 16, Qt::Uninitialized);
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(standing, a.data(), size_t(std::min<off_t>(a.size(), size - at)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        for (ssize_t got = 0; got < n;) {
            const ssize_t m = ::pread(source, b.data() + got, size_t(n - got), at + got);
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) return false;
            got += m;
        }
        if (std::memcmp(a.constData(), b.constData(), size_t(n)) != 0) return false;
        at += n;
    }
    return true;
}

// Deletes the entry `name` of `folder`: false when the share refuses it.
bool removeEntry(int folder, const QByteArray& name, int flags) {
    return ::unlinkat(folder, name.constData(), flags) == 0 || !deleteRefused(errno);
}

// Removes what the folder holds, and what its folders hold, one level down;
// false at the first delete the share refuses.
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

// Whether what stands under the name the record `naming` of the private
// folder `folder` names, in the folder `parent` is open on, is what a kill
// of that save would leave there.
bool leftoverStands(int folder, int parent, const Naming& naming) {
    const auto files = recordedFiles(folder, parent, naming);
    return files && holdsStartOf(files->standing.get(), files->source.get(), files->standingSt.st_size);
}

// Removes what the private folder `folder` is open on holds and, while the
// name `name` in the folder `parent` is open on still leads to it (`st`),
// the folder itself. A folder whose record names a file that still stands
// beside it, as a killed save left it, stays: it is what tells the next
// save of that name that the file is the program's. False, with the rest
// left, at the first delete the share refuses.
bool removePrivateFolder(int parent, const QByteArray& name, int folder, const struct stat& st) {
    // Kept while what it names may be a kill's leftover: whether it is, the
    // next save of that name reads.
    if (leftoverStands(folder, parent, recordOf(folder))) return true;
    return clearFolder(folder) && (!standsAs(parent, name, st) || removeEntry(parent, name, AT_REMOVEDIR));
}

// Whether the private folder `folder` is open on was left by a killed save:
// no claim held on its claim file (or none made, by a save killed before it
// could make it), nor a lock on the folder itself. The folder lock is taken
// and stays held on `folder` until it is closed, so that no sweep of an
// earlier version takes the folder while the caller removes or reuses it.
bool lockIfAbandoned(int folder) {
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    const UniqueFd lock(::openat(folder, kClaimFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock) return errno == ENOENT;
    struct stat st;
    return ::fstat(lock.get(), &st) == 0 && S_ISREG(st.st_mode) && FileClaim::tryHold(lock.get()).held();
}

}  // namespace

// Whoever may write the target's folder may move the private folder and put
// something else under its name; what is written still goes into the
// folder held, and is renamed out of it.
PrivateFolder::PrivateFolder(int folder, const QString& chosen, const QString& folderPath) : parent_(folder) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QByteArray name = privateFolderName();
        if (::mkdirat(folder, name.constData(), 0700) != 0) {
            if (errno == EEXIST) continue;
            throw ReplaceError(QStringLiteral("无法在文件夹“%1”中写入文件：%2").arg(shownPath(folderPath), systemReason()));
        }
        // Between making and opening it, another folder or a link may have
        // been put in its place: only a folder of this user's is taken, and
        // then made closed to others whatever the umask left.
        UniqueFd made(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!made || ::fstat(made.get(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        if ((st.st_mode & 07777) != 0700 && ::fchmod(made.get(), 0700) != 0) continue;
        // Another station's sweep may have taken it for a leftover before it
        // was locked: then it is gone (on a share, stale), and another is
        // made.
        FileClaim claim;
        UniqueFd lock = lockPrivateFolder(made.get(), claim);
        if (!lock) {
            if (fileGone(errno) || errno == EAGAIN) continue;
            throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
        }
        if (::fstat(made.get(), &st) != 0 || st.st_nlink == 0) continue;
        if (::mkdirat(made.get(), kWorkFolder, 0700) != 0 && errno != EEXIST) {
            if (fileGone(errno)) continue;
            throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
        }
        UniqueFd work(::openat(made.get(), kWorkFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Writable by its owner whatever the umask left.
        if (!work || ::fchmod(work.get(), 0700) != 0) {
            if (fileGone(errno)) continue;
            throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
        }
        folder_ = std::move(made);
        lock_ = std::move(lock);
        claim_ = std::move(claim);
        work_ = std::move(work);
        name_ = name;
        made_ = st;
        // The writers open files by name; this name leads to the folder
        // held, whatever happens to the name beside the target.
        path_ = QStringLiteral("/proc/self/fd/%1").arg(work_.get());
        struct stat seen, working;
        if (::stat(QFile::encodeName(path_).constData(), &seen) != 0 || ::fstat(work_.get(), &working) != 0 ||
            !sameFile(seen, working)) {
            release();
            throw ReplaceError(QStringLiteral("无法保存文件“%1”：系统的 /proc 不可用").arg(chosen));
        }
        return;
    }
    throw ReplaceError(QStringLiteral("无法保存文件“%1”：临时文件夹一再被移走").arg(chosen));
}

PrivateFolder::~PrivateFolder() { release(); }

void PrivateFolder::release() {
    if (!folder_) return;
    // Closed before the files go, so that NFS has no open file to keep
    // under a name of its own in the folder.
    work_ = UniqueFd();
    claim_.release();
    lock_ = UniqueFd();
    // What it met tells the sweeps whether the share deletes files.
    noteDeletes(parent_, removePrivateFolder(parent_, name_, folder_.get(), made_) ? QByteArray() : name_);
    folder_ = UniqueFd();
}

void PrivateFolder::recordNaming(const QByteArray& leaf, const QByteArray& source) {
    UniqueFd record(::openat(folder_.get(), kNamingFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record || !writeWhole(record.get(), leaf + '/' + source) || ::close(record.release()) != 0)
        qWarning("A save could not record the file it writes under its name: %s (%s)", leaf.constData(),
                 std::strerror(errno));
}

void PrivateFolder::endNaming() { forgetNaming(folder_.get()); }

void forgetNaming(int folder) {
    // Emptied rather than removed: a share that refuses deletes lets a file
    // be written.
    const UniqueFd record(::openat(folder, kNamingFile, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!record && errno != ENOENT)
        qWarning("A save could not clear the record of the file it wrote (%s)", std::strerror(errno));
}

UniqueFd killedSaveOf(int folder, const QByteArray& leaf) {
    for (const QByteArray& entry : folderEntries(folder)) {
        if (hiddenNameOf(entry) != HiddenName::PrivateFolder) continue;
        UniqueFd save(::openat(folder, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat own;
        if (!save || ::fstat(save.get(), &own) != 0 || own.st_uid != ::geteuid()) continue;
        const Naming naming = recordOf(save.get());
        if (naming.leaf == leaf && leftoverStands(save.get(), folder, naming) && lockIfAbandoned(save.get()))
            return save;
    }
    return UniqueFd();
}

bool removeIfAbandoned(int parent, const QByteArray& name, int folder, const struct stat& st) {
    return !lockIfAbandoned(folder) || !standsAs(parent, name, st) || removePrivateFolder(parent, name, folder, st);
}

}  // namespace platform
