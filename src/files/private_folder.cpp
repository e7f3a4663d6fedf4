#include "files/private_folder.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "files/file_access.h"
#include "files/file_identity.h"
#include "files/hidden_names.h"
#include "files/hidden_tries.h"
#include "files/replace_error.h"
#include "files/sweep.h"
#include "files/system_text.h"

namespace platform {
namespace {

constexpr char kWorkFolder[] = "work";
// The record of the file a save writes into under the user's name.
constexpr char kNamingFile[] = "naming";
// Makes the lock file of the private folder `folder` is open on and claims
// it into `claim`; invalid when it cannot be made (errno saying why) or
// claimed (claim.outcome() saying why: Busy where another process holds it).
// Takes the folder lock too, for the sweeps of earlier versions.
UniqueFd lockPrivateFolder(int folder, FileClaim& claim) {
    UniqueFd lock(::openat(folder, kClaimFileName, O_CREAT | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Writable whatever the umask: a sweep opens it for writing to claim it.
    if (!lock || ::fchmod(lock.get(), 0600) != 0) return UniqueFd();
    // A file system without locks holds nothing, and sweeps nothing either.
    // Never waited for: a lock another holds on it means another process
    // opened it, and the folder is not this save's to use.
    claim = FileClaim::tryHold(lock.get());
    if (!claim.holdsOff()) return UniqueFd();
    ::flock(folder, LOCK_EX | LOCK_NB);
    return lock;
}

// The record of a save that writes into a file under the user's name: that
// name, the name of the file in "work" it writes from, and what tells the
// file under the name (MadeFile), as
// "<name>/<file>/<inode>/<seconds>.<nanoseconds>/<type>.<handle>" ("-" for
// a part the file system does not give; a name holds no slash).
struct Naming {
    QByteArray leaf;
    QByteArray source;
    MadeFile made;
};
QByteArray recordText(const QByteArray& leaf, const QByteArray& source, const MadeFile& made) {
    return leaf + '/' + source + '/' + QByteArray::number(quint64(made.inode)) + '/' +
           (made.born ? QByteArray::number(made.bornSeconds) + '.' + QByteArray::number(made.bornNanoseconds)
                      : QByteArray("-")) +
           '/' + (made.handle.isEmpty() ? QByteArray("-") : made.handle);
}
constexpr qsizetype kRecordLimit = 2 * NAME_MAX + 1024;
// The record the private folder `folder` is open on holds; an empty leaf
// when there is none (cleared, or not one this version writes).
Naming recordOf(int folder) {
    const UniqueFd record(::openat(folder, kNamingFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!record || ::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kRecordLimit) return {};
    QByteArray text(kRecordLimit + 1, Qt::Uninitialized);
    const ssize_t n = ::pread(record.get(), text.data(), size_t(text.size()), 0);
    if (n <= 0 || n > kRecordLimit) return {};
    const QList<QByteArray> parts = text.left(n).split('/');
    if (parts.size() != 5 || parts[0].isEmpty() || parts[1].isEmpty()) return {};
    Naming naming{parts[0], parts[1], {}};
    bool ok = false;
    naming.made.inode = ino_t(parts[2].toULongLong(&ok));
    if (!ok) return {};
    if (parts[3] != "-") {
        const QList<QByteArray> born = parts[3].split('.');
        bool seconds = false, nanoseconds = false;
        if (born.size() != 2) return {};
        naming.made.born = true;
        naming.made.bornSeconds = born[0].toLongLong(&seconds);
        naming.made.bornNanoseconds = born[1].toUInt(&nanoseconds);
        if (!seconds || !nanoseconds) return {};
    }
    if (parts[4] != "-") naming.made.handle = parts[4];
    // An earlier version recorded a birth time alone, or a handle with no
    // generation, where nothing else was given: neither tells the file.
    if (!tellsFilesApart(naming.made)) return {};
    return naming;
}

// What stands under the name the record `naming` of the private folder
// `folder` names, in the folder `parent` is open on: the very file the
// save made there, holding the start of what it was writing and no more
// (part-written), or all of it (whole: the save was killed as it ended), or
// anything else.
enum class Standing { Other, PartWritten, Whole };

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

Standing standingOf(int folder, int parent, const Naming& naming) {
    if (naming.leaf.isEmpty()) return Standing::Other;
    const UniqueFd work(::openat(folder, kWorkFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!work) return Standing::Other;
    const UniqueFd source(::openat(work.get(), naming.source.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    const UniqueFd standing(::openat(parent, naming.leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat sourceSt, standingSt;
    if (!source || !standing || ::fstat(source.get(), &sourceSt) != 0 || !S_ISREG(sourceSt.st_mode) ||
        !isMadeFile(standing.get(), parent, naming.made, standingSt) || standingSt.st_size > sourceSt.st_size ||
        !holdsStartOf(standing.get(), source.get(), standingSt.st_size))
        return Standing::Other;
    return standingSt.st_size < sourceSt.st_size ? Standing::PartWritten : Standing::Whole;
}

// Removes what the private folder `folder` is open on holds and, while the
// name `name` in the folder `parent` is open on still leads to it (`st`),
// the folder itself. A folder whose record names a file that still stands
// beside it part-written, as a killed save left it, stays: it is what tells
// the next save of that name that the file is the program's. Once that file
// stands whole (the save was killed as it ended, or a later save wrote it),
// or is another, the record has nothing left to tell. False, with the rest
// left, at the first delete the share refuses.
bool removePrivateFolder(int parent, const QByteArray& name, int folder, const struct stat& st) {
    if (standingOf(folder, parent, recordOf(folder)) == Standing::PartWritten) return true;
    return clearFolder(folder) && (!standsAs(parent, name, st) || removeEntry(parent, name, AT_REMOVEDIR));
}

// Whether the private folder `folder` is open on was left by a killed save:
// no claim held on its claim file (claimed into `claim` as claimIfUnheld
// claims it, for as long as `claim` lives), nor a lock on the folder
// itself. The folder lock is taken too, for the sweeps of earlier versions,
// and stays held on `folder` until it is closed.
Abandoned claimIfAbandoned(int folder, FileClaim& claim) {
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return Abandoned::No;
    return claimIfUnheld(folder, claim);
}

// Whether the private folder `folder` is open on was left by a killed save,
// for a sweep: the claim goes again at once (NFS keeps a file that is open
// as it is deleted), the folder lock stays held on `folder` until it is
// closed, so that no sweep of an earlier version takes the folder while the
// caller removes it.
bool lockIfAbandoned(int folder) {
    FileClaim claim;
    return claimIfAbandoned(folder, claim) != Abandoned::No;
}

// Empties the record of the private folder `folder` is open on. Emptied
// rather than removed: a share that refuses deletes lets a file be written.
void forgetNaming(int folder) {
    const UniqueFd record(::openat(folder, kNamingFile, O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!record && errno != ENOENT)
        qWarning("A save could not clear the record of the file it wrote (%s)", std::strerror(errno));
}

// Calls `visit` with each private folder of this user's in the folder
// `folder` is open on whose record names `leaf`, open, and its record. Each
// is looked at and opened as openOwnEntry opens it, before anything in it
// is read: another user's entry, or a link named like a private folder,
// costs one look and is never followed. `visit` returns false to stop.
void forEachRecordOf(int folder, const QByteArray& leaf, const std::function<bool(UniqueFd save, const Naming&)>& visit) {
    for (const QByteArray& entry : folderEntries(folder)) {
        if (hiddenNameOf(entry) != HiddenName::PrivateFolder) continue;
        struct stat st;
        UniqueFd save = openOwnEntry(folder, entry, O_RDONLY | O_DIRECTORY, S_IFDIR, st);
        if (!save) continue;
        const Naming naming = recordOf(save.get());
        if (naming.leaf == leaf && !visit(std::move(save), naming)) return;
    }
}

}  // namespace

// Whoever may write the target's folder may move the private folder and put
// something else under its name; what is written still goes into the
// folder held, and is renamed out of it. A folder made and not used (gone,
// or another process locked its claim file as it appeared) is removed
// before the next is made, and so is one a refusal ends with.
PrivateFolder::PrivateFolder(int folder, const QString& chosen, const QString& folderPath) : parent_(folder) {
    HiddenTries tries;
    Unmade unmade{Unusable::Gone, 0};
    while (tries.another()) {
        const QByteArray name = privateFolderName();
        if (::mkdirat(folder, name.constData(), 0700) != 0) {
            if (errno == EEXIST) continue;
            throw ReplaceError(QStringLiteral("无法在文件夹“%1”中写入文件：%2").arg(shownPath(folderPath), systemReason()));
        }
        tries.step();
        // Between making and opening it, another folder or a link may have
        // been put in its place: only a folder of this user's is taken, and
        // then made closed to others whatever the umask left. What stands
        // there otherwise is not the folder made, and is left as it is.
        UniqueFd made(::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (!made) {
            // A folder of this user's still standing there is the one made,
            // which this process cannot open (no descriptor left): it goes
            // again, empty as it was made, and no other would fare better.
            const int error = errno;
            if (!fileGone(error) && ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) {
                ::unlinkat(folder, name.constData(), AT_REMOVEDIR);
                throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason(error)));
            }
        }
        if (!made || ::fstat(made.get(), &st) != 0 || st.st_uid != ::geteuid()) {
            unmade = {Unusable::Gone, 0};
            continue;
        }
        FileClaim claim;
        UniqueFd lock, work;
        // The folder made goes again, with what was made in it, while its
        // name still leads to it.
        const auto removeMade = [&] {
            const int error = errno;
            work = UniqueFd();
            claim.release();
            lock = UniqueFd();
            noteDeletes(folder, removePrivateFolder(folder, name, made.get(), st) ? QByteArray() : name);
            tries.step();
            errno = error;
        };
        const auto refused = [&] {
            const QString why = systemReason();
            removeMade();
            return ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, why));
        };
        if (!closeToOthers(made.get(), st)) {
            if (!fileGone(errno)) throw refused();
            unmade = {Unusable::Gone, 0};
            continue;
        }
        // Another station's sweep may have taken it for a leftover before it
        // was locked: then it is gone (on a share, stale), and another is
        // made. Another process that opened its claim file and locked it
        // has made it no longer this save's.
        lock = lockPrivateFolder(made.get(), claim);
        // The wait shown between two calls may leave any error behind.
        const int lockError = errno;
        tries.step();
        if (!lock) {
            if (claim.outcome() == FileClaim::Outcome::Busy) {
                unmade = {Unusable::HeldByAnother, 0};
                removeMade();
                continue;
            }
            errno = claim.outcome() == FileClaim::Outcome::Failed ? claim.error() : lockError;
            if (!fileGone(errno)) throw refused();
            unmade = {Unusable::Gone, 0};
            removeMade();
            continue;
        }
        if (::fstat(made.get(), &st) != 0 || st.st_nlink == 0) {
            unmade = {Unusable::Gone, 0};
            removeMade();
            continue;
        }
        if (::mkdirat(made.get(), kWorkFolder, 0700) != 0 && errno != EEXIST) {
            if (!fileGone(errno)) throw refused();
            unmade = {Unusable::Gone, 0};
            removeMade();
            continue;
        }
        work.reset(::openat(made.get(), kWorkFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Writable by its owner whatever the umask left.
        struct stat workSt;
        if (!work || ::fstat(work.get(), &workSt) != 0 || !closeToOthers(work.get(), workSt)) {
            if (!fileGone(errno)) throw refused();
            unmade = {Unusable::Gone, 0};
            removeMade();
            continue;
        }
        folder_ = std::move(made);
        lock_ = std::move(lock);
        claim_ = std::move(claim);
        work_ = std::move(work);
        name_ = name;
        made_ = st;
        // The writers open files by name; this name leads to the folder
        // held, whatever happens to the name beside the target.
        path_ = QFile::decodeName(procName(work_.get()));
        if (!procLeadsTo(work_.get())) {
            release();
            throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, procMissingReason()));
        }
        return;
    }
    if (unmade.why == Unusable::HeldByAnother)
        throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, unmadeReason(unmade)));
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

bool PrivateFolder::recordNaming(const QByteArray& leaf, const QByteArray& source, int made) {
    const auto file = madeFileOf(made);
    if (!file) {
        // Nothing would tell that file from another program's later: no
        // save takes it for its own then.
        forgetNaming(folder_.get());
        qWarning("The file system gives nothing to tell the file a save writes under its name by: %s", leaf.constData());
        return false;
    }
    UniqueFd record(::openat(folder_.get(), kNamingFile, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!record || !writeWhole(record.get(), recordText(leaf, source, *file)) || ::close(record.release()) != 0) {
        qWarning("A save could not record the file it writes under its name: %s (%s)", leaf.constData(),
                 std::strerror(errno));
        return false;
    }
    return true;
}

void PrivateFolder::endNaming() { forgetNaming(folder_.get()); }

KilledSave takeKilledSave(int folder, const QByteArray& leaf) {
    KilledSave taken;
    forEachRecordOf(folder, leaf, [&](UniqueFd save, const Naming&) {
        FileClaim claim;
        if (claimIfAbandoned(save.get(), claim) != Abandoned::Claimed) return true;
        // Read again once claimed: another taker may have written the file
        // whole and cleared the record meanwhile.
        const Naming naming = recordOf(save.get());
        if (naming.leaf != leaf || standingOf(save.get(), folder, naming) == Standing::Other) return true;
        // The file itself is claimed last, and decides: however many
        // records name it (a save killed as it took it over leaves its own
        // beside the one it took), one taker holds it. Another's claim on
        // it means another takes it over now, or another program uses it:
        // it is not this save's to take.
        UniqueFd file(::openat(folder, leaf.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        FileClaim fileClaim = file ? FileClaim::tryHold(file.get()) : FileClaim();
        if (!fileClaim.held()) return false;
        taken.folder_ = std::move(save);
        taken.claim_ = std::move(claim);
        taken.file_ = std::move(file);
        taken.fileClaim_ = std::move(fileClaim);
        taken.parent_ = folder;
        taken.leaf_ = leaf;
        taken.made_ = naming.made;
        return false;
    });
    return taken;
}

bool KilledSave::isFile() const {
    struct stat st;
    return file_ && isMadeFile(file_.get(), parent_, made_, st) && standsAs(parent_, leaf_, st);
}

void KilledSave::forget(const PrivateFolder& writing) const {
    if (!file_) return;
    struct stat own;
    if (::fstat(writing.folder_.get(), &own) != 0) return;
    // Every record naming the file but the writing save's own: the killed
    // save's, and any other a kill kept (a save killed as it took the file
    // over). With the file claimed, none of them is a running save's.
    forEachRecordOf(parent_, leaf_, [&](UniqueFd save, const Naming& naming) {
        struct stat st;
        if (sameMadeFile(naming.made, made_) && (::fstat(save.get(), &st) != 0 || !sameFile(st, own)))
            forgetNaming(save.get());
        return true;
    });
}

bool removeIfAbandoned(int parent, const QByteArray& name, int folder, const struct stat& st) {
    return !lockIfAbandoned(folder) || !standsAs(parent, name, st) || removePrivateFolder(parent, name, folder, st);
}

}  // namespace platform
