#include "files/file_naming.h"

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <climits>
#include <ctime>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "files/file_access.h"
#include "files/file_identity.h"
#include "files/hidden_names.h"
#include "files/hidden_tries.h"

namespace platform {
namespace {

// The kernel or the file system lacks the call, as opposed to refusing it
// for this file.
bool callMissing(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }
// The share refuses the rename for this file (an SMB share without the right
// to delete, which a rename needs): a link or a file made under the name may
// still take the name.
bool renameRefused(int error) { return error == EACCES || error == EPERM; }
// The file system refuses hard links (FAT, some SMB servers and FUSE
// mounts), or this one.
bool linksRefused(int error) {
    return error == EPERM || error == EACCES || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Where the entry `name` of the folder `dir` is open on stands, for the log.
QByteArray entryPath(int dir, const QByteArray& name) {
    QByteArray folder(PATH_MAX, '\0');
    const ssize_t n = ::readlink(procName(dir).constData(), folder.data(), size_t(folder.size()));
    return n > 0 && n < folder.size() ? folder.left(n) + '/' + name : name;
}

// Where neither the no-replace rename nor a link can take the name, the
// file is made under it by an exclusive create, which never takes a name
// another file holds, and what `source` holds is written into it through
// the descriptor held: nothing is ever renamed over the name, so a file
// another program puts there meanwhile is never replaced. A reader may see
// it grow; a kill leaves it empty or part-written under the name, where an
// exchange's next write of that name sets it aside like any file standing
// there, and a save knows it as its own by what `told` recorded of the file
// the create made (a file another program made there first is never told).
// Once written it must still stand under the name, else it is not named
// (`movedAway` set), wherever another program moved it.
UniqueFd writeUnder(int source, int toDir, const QByteArray& to, const MadeUnderName& told, bool& movedAway) {
    struct stat st;
    if (::fstat(source, &st) != 0) return UniqueFd();
    if (!S_ISREG(st.st_mode)) {
        errno = EPERM;
        return UniqueFd();
    }
    UniqueFd made(::openat(toDir, to.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    if (!made) return UniqueFd();
    if (told) told(made.get());
    // The umask may only have narrowed the mode; a share that refuses the
    // change leaves it so.
    ::fchmod(made.get(), st.st_mode & 0777);
    struct stat written;
    if (!copyWhole(source, made.get()) || ::fsync(made.get()) != 0 || ::fstat(made.get(), &written) != 0) {
        const int error = errno;
        struct stat mine;
        if (::fstat(made.get(), &mine) == 0 && standsAs(toDir, to, mine) && ::unlinkat(toDir, to.constData(), 0) != 0)
            qWarning("A part-written file could not be removed, and is left: %s (%s)", entryPath(toDir, to).constData(),
                     std::strerror(errno));
        errno = error;
        return UniqueFd();
    }
    if (!standsAs(toDir, to, written)) {
        movedAway = true;
        return UniqueFd();
    }
    return made;
}

}  // namespace

bool copyWhole(int source, int to) {
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(source, chunk.data(), size_t(chunk.size()), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeWhole(to, QByteArrayView(chunk.constData(), n))) return false;
        at += n;
    }
}

Naming giveName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, UniqueFd* rewritten,
                const MadeUnderName& made) {
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return Naming::Named;
    if (errno == EEXIST) return Naming::NameTaken;
    if (!callMissing(errno) && !renameRefused(errno)) return Naming::Failed;
    // A link fails, whatever the file system, where the name is taken; the
    // name `from` is no other program's to change meanwhile.
    if (::linkat(fromDir, from.constData(), toDir, to.constData(), 0) != 0) {
        if (errno == EEXIST) return Naming::NameTaken;
        if (!linksRefused(errno)) return Naming::Failed;
        const UniqueFd source(::openat(fromDir, from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!source) return Naming::Failed;
        bool movedAway = false;
        UniqueFd written = writeUnder(source.get(), toDir, to, made, movedAway);
        if (movedAway) return Naming::MovedAway;
        if (!written) return errno == EEXIST ? Naming::NameTaken : Naming::Failed;
        if (rewritten) *rewritten = std::move(written);
    }
    // The file stands whole under its name: that is the outcome, whatever
    // the passing name does. Where the share lets files be made but not
    // deleted it stays, for a later sweep; undoing the naming would fail
    // there too, and tell a document its reader may already take as not
    // written.
    if (::unlinkat(fromDir, from.constData(), 0) != 0)
        qWarning("A passing name could not be removed after its file was named, and is left: %s (%s)",
                 entryPath(fromDir, from).constData(), std::strerror(errno));
    return Naming::Named;
}

bool moveToOwnName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to) {
    if (::renameat2(fromDir, from.constData(), toDir, to.constData(), RENAME_NOREPLACE) == 0) return true;
    // A rename refused for the entry ends the move, unlike a naming: every
    // other way (a link and the old name's removal, a rename after a look)
    // needs the right the share refused, and a link made where the old
    // name cannot go leaves a second name that cannot go either.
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
            qWarning("A second name could not be removed, and is left: %s (%s)", entryPath(toDir, to).constData(),
                     std::strerror(errno));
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

NewFile::NewFile(int folder) : folder_(folder) {
    file_.reset(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
    if (file_) {
        // Named through /proc once whole: refused now, before anything is
        // written, where that name leads nowhere.
        if (!procLeadsTo(file_.get())) {
            file_ = UniqueFd();
            unmade_ = {Unusable::NoProc, 0};
        }
        return;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        unmade_ = {Unusable::System, errno};
        return;
    }
    HiddenTries tries;
    unmade_ = {Unusable::System, EEXIST};
    while (tries.another()) {
        const QByteArray name = passingName();
        // Closed to other users until it is whole, where the share keeps
        // modes: nobody else opens it to lock it.
        UniqueFd made(::openat(folder, name.constData(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!made) {
            if (errno == EEXIST) continue;
            unmade_ = {Unusable::System, errno};
            return;
        }
        tries.step();
        // Where the file system has no locks, nothing takes it for a
        // leftover either. Never waited for: a lock another holds on a file
        // just made (a process that opened it, another station's sweep)
        // means it is not this write's to use, and another is made.
        FileClaim claim = FileClaim::tryHold(made.get());
        struct stat st;
        const bool seen = ::fstat(made.get(), &st) == 0;
        const int unseen = errno;
        if (seen && st.st_nlink > 0 && claim.holdsOff()) {
            file_ = std::move(made);
            claim_ = std::move(claim);
            passing_ = name;
            unmade_ = {};
            return;
        }
        tries.step();
        // Another station's sweep that took it for a kill's leftover before
        // it was claimed has removed it (a share then calls the file
        // stale): another is made, and the write goes on.
        const bool busy = seen && st.st_nlink > 0 && claim.outcome() == FileClaim::Outcome::Busy;
        // The wait shown between two calls may leave any error behind.
        unmade_ = !seen                ? Unmade{Unusable::System, unseen}
                  : st.st_nlink == 0  ? Unmade{Unusable::System, ESTALE}
                  : busy              ? Unmade{Unusable::HeldByAnother, 0}
                                      : Unmade{Unusable::System, claim.error()};
        claim.release();
        made = UniqueFd();
        if (seen && st.st_nlink == 0) continue;
        // The name is this process's alone, so it is removed by name
        // whatever a share says of the file, or whoever holds it open; where
        // the share keeps it, no other is made to be kept too. A share that
        // answers stale cannot say what the name holds: whatever stands
        // there is this process's passing file, left for a sweep.
        if (::unlinkat(folder, name.constData(), 0) != 0 && !nameFree(errno) && errno != ESTALE) {
            if (deleteRefused(errno)) noteDeletes(folder, name);
            return;
        }
        if (!busy && !(unmade_.why == Unusable::System && fileGone(unmade_.error))) return;
    }
}

NewFile::~NewFile() {
    if (!passing_.isEmpty()) ::unlinkat(folder_, passing_.constData(), 0);
}

Naming NewFile::name(const QByteArray& name) {
    // What any program's new file in the folder gives, now that it is
    // whole: a passing file was made closed to others, and not every kernel
    // gives an unnamed file all of it. A share that keeps no modes leaves it
    // as it is.
    giveAccess(file_.get(), newFileAccess(folder_));
    Naming named;
    if (passing_.isEmpty()) {
        named = ::linkat(AT_FDCWD, procName(file_.get()).constData(), folder_, name.constData(), AT_SYMLINK_FOLLOW) == 0
                    ? Naming::Named
                : errno == EEXIST ? Naming::NameTaken
                                  : Naming::Failed;
    } else {
        UniqueFd rewritten;
        named = giveName(folder_, passing_, folder_, name, &rewritten);
        // The file under the name is the one written there: it is what its
        // holder keeps and knows the document by.
        if (rewritten) file_ = std::move(rewritten);
    }
    if (named != Naming::Named) {
        const int error = errno;
        struct stat mine;
        if (::fstat(file_.get(), &mine) != 0 || !namedDespiteError(folder_, name, mine)) {
            errno = error;
            return named;
        }
    }
    if (passing_.isEmpty()) return Naming::Named;
    // Whether the passing name went tells the sweeps whether the share
    // deletes files.
    noteDeletes(folder_, passing_);
    passing_.clear();
    claim_.release();  // named: its reader may lock it as it likes
    return Naming::Named;
}

UniqueFd NewFile::release() {
    if (!passing_.isEmpty()) ::unlinkat(folder_, std::exchange(passing_, QByteArray()).constData(), 0);
    claim_.release();
    return std::move(file_);
}

mode_t newUserFileMode() {
    unsigned mask = 0;
    bool found = false;
    // Read where the kernel shows it: setting the umask to learn it would
    // change it for every thread of the program meanwhile.
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
    }
    if (!found) {
        mask = ::umask(022);
        ::umask(mode_t(mask));
    }
    return mode_t(0666 & ~mask);
}

}  // namespace platform
