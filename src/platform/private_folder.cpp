#include "platform/private_folder.h"

#include <QFile>
#include <QRandomGenerator>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

#include "platform/file_naming.h"
#include "platform/replace_file.h"
#include "platform/system_text.h"

namespace platform {
namespace {

constexpr char kLockFile[] = "held";
constexpr char kWorkFolder[] = "work";
constexpr int kSuffixLength = 6;
// Private folders made before one stays ours long enough to be opened.
constexpr int kAttempts = 100;

QByteArray privateFolderName() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(kHiddenPrefix);
    for (int i = 0; i < kSuffixLength; ++i) s += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
    return s;
}

// Makes the lock file of the private folder `folder` is open on and claims
// it into `claim`; invalid (errno saying why) when it cannot be made or
// claimed. Takes the folder lock too, for the sweeps of earlier versions.
UniqueFd lockPrivateFolder(int folder, FileClaim& claim) {
    UniqueFd lock(::openat(folder, kLockFile, O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Writable whatever the umask: a sweep opens it for writing to claim it.
    if (!lock || ::fchmod(lock.get(), 0600) != 0) return UniqueFd();
    // A file system without locks holds nothing, and sweeps nothing either.
    claim = FileClaim::hold(lock.get());
    if (!claim.holdsOff()) {
        errno = claim.error();
        return UniqueFd();
    }
    ::flock(folder, LOCK_EX | LOCK_NB);
    return lock;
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
            if (fileGone(errno)) continue;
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

bool isPrivateFolderName(QByteArrayView entry) {
    const qsizetype prefix = qsizetype(sizeof kHiddenPrefix - 1);
    return entry.size() == prefix + kSuffixLength && entry.startsWith(kHiddenPrefix) &&
           std::all_of(entry.begin() + prefix, entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool privateFolderAbandoned(int folder) {
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    const UniqueFd lock(::openat(folder, kLockFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock) return errno == ENOENT;
    struct stat st;
    return ::fstat(lock.get(), &st) == 0 && S_ISREG(st.st_mode) && FileClaim::tryHold(lock.get()).held();
}

bool removePrivateFolder(int parent, const QByteArray& name, int folder, const struct stat& st) {
    return clearFolder(folder) && (!standsAs(parent, name, st) || removeEntry(parent, name, AT_REMOVEDIR));
}

}  // namespace platform
