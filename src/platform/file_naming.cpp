#include "platform/file_naming.h"

#include <QRandomGenerator>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cctype>
#include <ctime>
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
constexpr int kPrivateSuffixLength = 6;

// A file this process held is gone: removed, or on a share, stale.
bool fileGone(int error) { return error == ESTALE || error == ENOENT; }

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

// Where links are refused too: the name is taken by an empty file of the
// program's own, made under it only while it is free, and the whole file is
// renamed over that one. A reader never finds the file part-written, and a
// kill leaves at most that empty file under the name.
bool placeUnder(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
    struct stat st;
    if (::fstatat(fromDir, from.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EPERM;
        return false;
    }
    const UniqueFd held(::openat(toDir, to.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!held) return false;
    // Replaced only while the name still leads to the empty file made.
    const auto stillHeld = [&] {
        struct stat mine;
        return ::fstat(held.get(), &mine) == 0 && standsAs(toDir, to, mine);
    };
    if (!stillHeld()) {
        errno = EEXIST;
        return false;
    }
    if (::renameat(fromDir, from.constData(), toDir, to.constData()) == 0) return true;
    const int error = errno;
    if (stillHeld()) ::unlinkat(toDir, to.constData(), 0);
    errno = error;
    return false;
}

}  // namespace

bool standsAs(int dir, const QByteArray& name, const struct stat& file) {
    struct stat named;
    return ::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, file);
}

bool giveName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (!callMissing(errno)) return false;
    // A link fails, whatever the file system, where the name is taken; the
    // name `from` is no other program's to change meanwhile.
    if (::linkat(fromDir, from.constData(), toDir, to.constData(), 0) == 0) {
        // The file stands whole under its name: that is the outcome, whatever
        // the passing name does. Where the share lets files be made but not
        // deleted it stays, a second name of the same file, for a later
        // sweep; undoing the link would fail there too, and tell a document
        // its reader may already take as not written.
        if (::unlinkat(fromDir, from.constData(), 0) != 0)
            qWarning("A passing name could not be removed after its file was named, and is left: %s (%s)",
                     from.constData(), std::strerror(errno));
        return true;
    }
    if (errno == EEXIST || !linksRefused(errno)) return false;
    return placeUnder(fromDir, from, toDir, to);
}

bool moveToOwnName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (!callMissing(errno)) return false;
    // A link takes the name only while it is free; it moves a file, a link
    // or a FIFO, not a folder.
    if (::linkat(fromDir, from.constData(), toDir, to.constData(), 0) == 0) {
        if (::unlinkat(fromDir, from.constData(), 0) == 0) return true;
        // Still under `from`, as the caller must take it: the second name
        // goes again, while it still leads to the same entry.
        const int error = errno;
        struct stat kept;
        if (::fstatat(fromDir, from.constData(), &kept, AT_SYMLINK_NOFOLLOW) == 0 && standsAs(toDir, to, kept) &&
            ::unlinkat(toDir, to.constData(), 0) != 0)
            qWarning("A second name could not be removed, and is left: %s (%s)", to.constData(), std::strerror(errno));
        errno = error;
        return false;
    }
    if (errno == EEXIST || !linksRefused(errno)) return false;
    // A folder, or a file system without links: no call moves without
    // replacing, so the name is looked at first.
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
        // Another station's sweep that took it for a kill's leftover before
        // it was locked has removed it (a share then calls the file stale):
        // another is made, and the write goes on.
        struct stat st;
        if (::fstat(made.get(), &st) != 0) {
            const int error = errno;
            if (fileGone(error)) continue;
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
    bool named;
    if (passing_.isEmpty()) {
        const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(file_.get());
        named = ::linkat(AT_FDCWD, unnamed.constData(), folder_, name.constData(), AT_SYMLINK_FOLLOW) == 0;
    } else {
        named = giveName(folder_, passing_, folder_, name);
    }
    // A share may answer a call it carried out with an error (a reply lost
    // and the call sent again): where the file stands under its name, it
    // is named.
    if (!named) {
        const int error = errno;
        struct stat mine;
        named = ::fstat(file_.get(), &mine) == 0 && standsAs(folder_, name, mine);
        if (!named) {
            errno = error;
            return false;
        }
    }
    if (passing_.isEmpty()) return true;
    passing_.clear();
    ::flock(file_.get(), LOCK_UN);  // named: its reader may lock it as it likes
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

QByteArray privateFolderName() {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray s(kPassingPrefix);
    for (int i = 0; i < kPrivateSuffixLength; ++i)
        s += kLetters[QRandomGenerator::system()->bounded(int(sizeof kLetters - 1))];
    return s;
}

bool isPrivateFolderName(const QByteArray& entry) {
    return entry.size() == qsizetype(sizeof kPassingPrefix - 1) + kPrivateSuffixLength && entry.startsWith(kPassingPrefix) &&
           std::all_of(entry.begin() + qsizetype(sizeof kPassingPrefix - 1), entry.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

UniqueFd holdPrivateFolder(int privateFolder) {
    UniqueFd held(::openat(privateFolder, kHeldFile, O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Writable whatever the umask: a sweep opens it for writing to lock it.
    if (!held || ::fchmod(held.get(), 0600) != 0) return UniqueFd();
    int locked;
    while ((locked = ::flock(held.get(), LOCK_EX)) != 0 && errno == EINTR) {}
    // A file system without locks holds nothing, and sweeps nothing either.
    if (locked != 0 && errno != ENOLCK && errno != EOPNOTSUPP) return UniqueFd();
    // A folder lock as well, which the program's earlier sweeps looked for.
    ::flock(privateFolder, LOCK_EX | LOCK_NB);
    return held;
}

void clearFolder(int folder) {
    for (const QByteArray& name : folderEntries(folder)) {
        if (::unlinkat(folder, name.constData(), 0) == 0 || (errno != EISDIR && errno != EPERM)) continue;
        const UniqueFd inside(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!inside) continue;
        for (const QByteArray& deeper : folderEntries(inside.get())) ::unlinkat(inside.get(), deeper.constData(), 0);
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
    }
}

namespace {

// A write's file or folder stands untouched a while before a sweep takes
// it: between making it and locking it, a write holds no lock yet. A clock
// of the share behind this station's makes a file look older; its maker
// then finds it gone and makes another.
constexpr time_t kLeftoverAge = 120;

bool stoodAWhile(const struct stat& st) { return st.st_mtime <= ::time(nullptr) - kLeftoverAge; }

// Whether no write holds `file`: its lock is free. The lock is asked on a
// file open for writing, the only kind NFS locks exclusively.
bool unheld(int file) { return ::flock(file, LOCK_EX | LOCK_NB) == 0; }

// The private folder `entry`, open as `held`, when no save holds it: its
// held file free (or never made, by a save killed before it could be), and
// the folder itself not locked, as earlier versions held it.
bool privateFolderUnheld(int held) {
    if (::flock(held, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    const UniqueFd lock(::openat(held, kHeldFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock) return errno == ENOENT;
    struct stat st;
    return ::fstat(lock.get(), &st) == 0 && S_ISREG(st.st_mode) && unheld(lock.get());
}

}  // namespace

void removeKilledWrites(int folder) {
    for (const QByteArray& entry : folderEntries(folder)) {
        const bool file = isPassingName(entry);
        if (!file && !isPrivateFolderName(entry)) continue;
        const UniqueFd held(::openat(folder, entry.constData(),
                                     (file ? O_RDWR : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st;
        if (!held || ::fstat(held.get(), &st) != 0 || (file ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) ||
            st.st_uid != ::geteuid() || !stoodAWhile(st) ||
            !(file ? unheld(held.get()) : privateFolderUnheld(held.get())) || !standsAs(folder, entry, st))
            continue;
        if (file) {
            ::unlinkat(folder, entry.constData(), 0);
        } else {
            clearFolder(held.get());
            ::unlinkat(folder, entry.constData(), AT_REMOVEDIR);
        }
    }
}

}  // namespace platform
