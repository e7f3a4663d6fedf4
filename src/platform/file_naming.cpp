#include "platform/file_naming.h"

#include <QRandomGenerator>
#include <QString>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr char kPassingPrefix[] = ".~contractmgr.";
constexpr char kTakenSuffix[] = ".taken";

// ".~contractmgr.<pid>.<random>", the form writes have always used.
QByteArray passingName() {
    return kPassingPrefix + QByteArray::number(qint64(::getpid())) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool isPassingName(const QByteArray& entry) {
    const qsizetype prefix = qsizetype(sizeof kPassingPrefix - 1);
    if (!entry.startsWith(kPassingPrefix)) return false;
    const qsizetype dot = entry.indexOf('.', prefix);
    if (dot <= prefix || dot == entry.size() - 1) return false;
    for (qsizetype i = prefix; i < entry.size(); ++i) {
        const char c = entry[i];
        const bool digit = c >= '0' && c <= '9';
        if (i < dot ? !digit : i > dot && !digit && !(c >= 'a' && c <= 'z')) return false;
    }
    return true;
}

// The kernel or the file system lacks the call, as opposed to refusing it
// for this file.
bool callMissing(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
// The file system refuses hard links (FAT, some SMB servers and FUSE
// mounts), or this one.
bool linksRefused(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Copies what `from` holds into `to` from its start.
bool copyWhole(int from, int to) {
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(from, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeWhole(to, QByteArrayView(buffer, n))) return false;
        at += n;
    }
}

// Where links are refused too: made under its name, which fails when the
// name is taken, and written there.
bool copyUnder(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, UniqueFd* made) {
    const UniqueFd source(::openat(fromDir, from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!source || ::fstat(source.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EPERM;
        return false;
    }
    UniqueFd copy(::openat(toDir, to.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!copy) return false;
    if (::fchmod(copy.get(), st.st_mode & 07777) != 0 || !copyWhole(source.get(), copy.get()) || ::fsync(copy.get()) != 0) {
        // Not left half-made under the name, when the name still leads to it.
        const int error = errno;
        struct stat mine, named;
        if (::fstat(copy.get(), &mine) == 0 && ::fstatat(toDir, to.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            sameFile(mine, named))
            ::unlinkat(toDir, to.constData(), 0);
        errno = error;
        return false;
    }
    ::unlinkat(fromDir, from.constData(), 0);
    if (made) *made = std::move(copy);
    return true;
}

}  // namespace

bool giveName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, UniqueFd* made) {
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (!callMissing(errno)) return false;
    // A link fails, whatever the file system, where the name is taken; the
    // name `from` is no other program's to change meanwhile.
    if (::linkat(fromDir, from.constData(), toDir, to.constData(), 0) == 0) {
        if (::unlinkat(fromDir, from.constData(), 0) == 0) return true;
        // Not left under two names: the link made goes again, while the
        // name still leads to the file.
        const int error = errno;
        struct stat kept, named;
        if (::fstatat(fromDir, from.constData(), &kept, AT_SYMLINK_NOFOLLOW) == 0 &&
            ::fstatat(toDir, to.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(kept, named))
            ::unlinkat(toDir, to.constData(), 0);
        errno = error;
        return false;
    }
    if (errno == EEXIST || !linksRefused(errno)) return false;
    return copyUnder(fromDir, from, toDir, to, made);
}

bool moveToOwnName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (!callMissing(errno)) return false;
    struct stat st;
    if (::fstatat(toDir, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(fromDir, from.constData(), toDir, to.constData()) == 0;
}

QByteArray takenName() { return passingName() + kTakenSuffix; }

NewFile::NewFile(int folder) : folder_(folder) {
    file_.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (file_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = passingName();
        UniqueFd made(::openat(folder, name.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!made) {
            if (errno == EEXIST) continue;
            return;
        }
        // Where the file system has no locks, nothing takes it for a
        // leftover either.
        while (::flock(made.get(), LOCK_EX) != 0 && errno == EINTR) {}
        // A write that took it for a kill's leftover before it was locked
        // has removed it: another is made.
        struct stat st;
        if (::fstat(made.get(), &st) != 0) {
            const int error = errno;
            ::unlinkat(folder, name.constData(), 0);
            errno = error;
            return;
        }
        if (st.st_nlink == 0) continue;
        file_ = std::move(made);
        passing_ = name;
        return;
    }
    errno = EEXIST;
}

NewFile::~NewFile() {
    if (!passing_.isEmpty()) ::unlinkat(folder_, passing_.constData(), 0);
}

bool NewFile::name(const QByteArray& name) {
    if (passing_.isEmpty()) {
        const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(file_.get());
        return ::linkat(AT_FDCWD, unnamed.constData(), folder_, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    }
    UniqueFd made;
    if (!giveName(folder_, passing_, folder_, name, &made)) return false;
    passing_.clear();
    if (made) file_ = std::move(made);
    else ::flock(file_.get(), LOCK_UN);  // named: its reader may lock it as it likes
    return true;
}

UniqueFd NewFile::release() {
    if (!passing_.isEmpty()) ::unlinkat(folder_, std::exchange(passing_, QByteArray()).constData(), 0);
    return std::move(file_);
}

std::vector<QByteArray> folderEntries(int folder) {
    std::vector<QByteArray> out;
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return out;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return out;
    }
    ::rewinddir(d);  // the copy shares the original's position
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.emplace_back(e->d_name);
    ::closedir(d);
    return out;
}

void removeKilledWrites(int folder) {
    for (const QByteArray& entry : folderEntries(folder)) {
        if (!isPassingName(entry)) continue;
        const UniqueFd held(::openat(folder, entry.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st, named;
        if (!held || ::fstat(held.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            ::flock(held.get(), LOCK_EX | LOCK_NB) != 0 ||
            ::fstatat(folder, entry.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(st, named))
            continue;
        ::unlinkat(folder, entry.constData(), 0);
    }
}

}  // namespace platform
