/*
 * Stands in for the C library's file calls in the whole test program, so that a test can make them
 * fail, answer as a network share would, or run a hook at an exact moment. The extern "C"
 * functions at the end are the doubles: each consults one global State and passes the call to the
 * system's function, found with dlsym, unless the State says otherwise. A FileCalls object
 * switches that State on, its methods fill it, and its end clears it. Files and folders are mostly
 * recognised by device and inode, so hooks work whichever path or descriptor the tested code uses.
 */
#include "support/file_calls.h"

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <climits>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <optional>
#include <utility>
#include <vector>

#include "files/file_naming.h"
#include "files/sweep.h"

namespace testsupport {
namespace {

// A name in a folder, known by the folder's device and inode whatever path
// or descriptor reaches it.
struct Place {
    // Device and inode are those of the folder, not of the entry, so a place can be named before
    // anything exists there and still holds after the entry is gone.
    dev_t device = 0;
    ino_t inode = 0;
    QByteArray leaf;
    // An empty leaf means that no place was given; `at` then matches nothing.
    bool set() const { return !leaf.isEmpty(); }
};

// All that a test has armed. Default values mean off: an error of 0, an empty name and an empty
// function each leave the call alone. A hook and the place or file it waits for are set together.
struct State {
    bool active = false;
    bool share = false;
    bool linksRefused = false;
    bool noReplace = false;
    bool noUnnamed = false;
    int renameError = 0;
    Place beforeRename;
    std::function<void()> renameAct;
    Place renameFrom;
    std::function<void()> renameFromAct;
    Place renamedFrom;
    std::function<void(const QByteArray&)> renamedFromAct;
    QByteArray statStart;
    int statError = 0;
    long calls = 0;
    Place before;
    std::function<void()> act;
    Place failing;
    int namingError = 0;
    QByteArray unlinkStart;
    int unlinkError = 0;
    int deleteError = 0;
    dev_t staleDevice = 0;
    ino_t staleInode = 0;
    int fstatError = 0;
    bool fstatOnce = false;
    Place created;  // the folder, and the start of the name
    std::function<void(int, const QByteArray&)> afterCreate;
    bool createdEvery = false;
    Place making;  // the folder; the name is not used
    std::function<void(const QByteArray&)> afterMake;
    dev_t truncateDevice = 0;
    ino_t truncateInode = 0;
    std::function<void()> truncateAct;
    dev_t claimDevice = 0;
    ino_t claimInode = 0;
    std::function<void()> claimAct;
    QByteArray syncPath;
    std::function<void(int)> syncAct;
    FileCalls::FileIds ids = FileCalls::FileIds::AsTheSystem;
    quint32 generation = 0;
    dev_t renumberedDevice = 0;
    ino_t renumberedInode = 0;
    // 0 means that no file is renumbered.
    ino_t renumberedAs = 0;
    std::optional<struct statx_timestamp> bornAs;
};

// Built at first use rather than at start-up, because a library's own initialisation may reach one
// of the doubles before this file's globals would be ready.
State& state() {
    static State s;
    return s;
}

// The system's fstat, for the double's own looks, which no test counts.
int systemFstat(int fd, struct stat* st) {
    using Fstat = int (*)(int, struct stat*);
    // RTLD_NEXT skips the double further down. A plain call would land in it, raise the count and
    // possibly get the error meant for the tested code.
    static const Fstat system = reinterpret_cast<Fstat>(::dlsym(RTLD_NEXT, "fstat"));
    return system(fd, st);
}

// Splits a path into its folder's identity and the last name: "/tmp/a/b.db" gives the device and
// inode of "/tmp/a" with leaf "b.db". For "/b.db" the part before the slash is empty, so "/" is
// looked up instead. The folder must exist when the hook is set, as it is looked up only now.
Place placeOf(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const qsizetype slash = name.lastIndexOf('/');
    struct stat st {};
    ::stat(slash <= 0 ? "/" : name.left(slash).constData(), &st);
    return {st.st_dev, st.st_ino, name.mid(slash + 1)};
}

// Whether `path` in `dir` names an entry of the folder `folder`; the
// entry's name in `leaf`.
bool inFolder(const Place& folder, int dir, const char* path, QByteArray& leaf) {
    const char* slash = std::strrchr(path, '/');
    leaf = QByteArray(slash ? slash + 1 : path);
    struct stat st {};
    // A bare name belongs to the folder behind `dir`, or to the working directory for AT_FDCWD.
    // The descriptor is looked at with systemFstat, so an error set by failFstat does not disturb
    // the match.
    const int got = slash ? ::stat(slash == path ? "/" : QByteArray(path, slash - path).constData(), &st)
                    : dir == AT_FDCWD ? ::stat(".", &st)
                                      : systemFstat(dir, &st);
    return got == 0 && st.st_dev == folder.device && st.st_ino == folder.inode;
}

// Whether (dir, path) names the place.
bool at(const Place& place, int dir, const char* path) {
    QByteArray leaf;
    // The cheap test for an unset place comes first and saves the folder lookup on calls for which
    // nothing is armed.
    return place.set() && inFolder(place, dir, path, leaf) && leaf == place.leaf;
}

// Counts a call taken over.
void counted() {
    State& s = state();
    // Without a living FileCalls nothing is counted.
    if (s.active) ++s.calls;
}

// The entry's own name, whatever folders `path` names before it.
QByteArray leafOf(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return QByteArray(slash ? slash + 1 : path);
}

// What the share does at a rename of `from` in `fromDir` onto `path` in
// `dir`, before it names: false, with errno, when the call is to fail.
bool renaming(int fromDir, const char* from, int dir, const char* path) {
    // The source's hook runs before the target's. Each is taken out of the State before it is
    // called, so it runs once, and a hook that itself renames the same entry does not start itself
    // again.
    State& s = state();
    if (!s.active) return true;
    if (at(s.renameFrom, fromDir, from)) {
        s.renameFrom = {};
        std::exchange(s.renameFromAct, {})();
    }
    if (at(s.beforeRename, dir, path)) {
        s.beforeRename = {};
        std::exchange(s.renameAct, {})();
    }
    // Comes after the hooks, so they run even when the rename is then refused. The error stays in
    // force for every later rename.
    if (s.renameError != 0) {
        errno = s.renameError;
        return false;
    }
    return true;
}

// What the share does once the entry `from` in `fromDir` was renamed to `to`.
int renamed(int got, int fromDir, const char* from, const char* to) {
    State& s = state();
    // `at` compares the folder and the name, not the entry, so it still recognises the source
    // although the rename has just taken it away.
    if (got != 0 || !s.active || !at(s.renamedFrom, fromDir, from)) return got;
    // The hook may make calls of its own; the caller is to find errno as the rename left it.
    const int error = errno;
    s.renamedFrom = {};
    std::exchange(s.renamedFromAct, {})(leafOf(to));
    errno = error;
    return got;
}

// What the share does at a call giving `path` in `dir` a name: false, with
// errno, when the call is to fail.
bool naming(int dir, const char* path) {
    State& s = state();
    if (!s.active) return true;
    // Runs once, and before the failure below is looked at, so a test can change the folder and
    // have the same call fail. The failure, unlike the hook, is not used up.
    if (at(s.before, dir, path)) {
        s.before = {};
        std::exchange(s.act, {})();
    }
    if (at(s.failing, dir, path)) {
        errno = s.namingError;
        return false;
    }
    return true;
}

// Runs the hook after an entry was made at `path` in `dir`.
void made(int dir, const char* path) {
    // This hook stays armed and runs for every entry made in the folder, so an entry it makes
    // there itself calls it again unless it guards against that.
    const State& s = state();
    if (!s.active || !s.afterMake) return;
    QByteArray leaf;
    if (!inFolder(s.making, dir, path, leaf)) return;
    const int error = errno;
    // A copy: the hook may set another.
    const auto act = s.afterMake;
    // Runs from the copy because replacing `s.afterMake` from inside would destroy the function
    // while it is running.
    act(leaf);
    errno = error;
}

template <typename F>
F real(const char* name) {
    // Looks the name up in the libraries after this program, which gives the system's function and
    // not the double of the same name.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Shared by openat and openat64; `which` only picks the system call to pass on to.
int openAt(const char* which, int dir, const char* path, int flags, mode_t mode) {
    using Open = int (*)(int, const char*, int, ...);
    static const Open openat = real<Open>("openat");
    static const Open openat64 = real<Open>("openat64");
    counted();
    const State& s = state();
    // O_TMPFILE contains the bit of O_DIRECTORY, so all its bits are compared; testing for any of
    // them would also refuse the plain opening of a folder.
    if (s.active && (s.share || s.noUnnamed) && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // Only O_CREAT together with O_EXCL is sure to give a new name. An open with O_CREAT alone may
    // find an existing file, so it meets no naming hook.
    const bool exclusive = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    if (exclusive && !naming(dir, path)) return -1;
    const int fd = (std::strcmp(which, "openat") == 0 ? openat : openat64)(dir, path, flags, mode);
    State& t = state();
    if (fd >= 0 && exclusive && t.active && t.afterCreate) {
        const char* slash = std::strrchr(path, '/');
        const QByteArray leaf(slash ? slash + 1 : path);
        struct stat folder {};
        // Only a bare name is matched for this hook; a path with a slash gets -1 and passes it by.
        // `made` below also looks at paths with folders in them.
        const int got = slash ? -1 : dir == AT_FDCWD ? ::stat(".", &folder) : systemFstat(dir, &folder);
        if (got == 0 && folder.st_dev == t.created.device && folder.st_ino == t.created.inode &&
            leaf.startsWith(t.created.leaf)) {
            // With `every` the hook stays for later files; otherwise it is taken out before it
            // runs, so a file it creates itself does not call it again.
            if (t.createdEvery)
                t.afterCreate(fd, leaf);
            else
                std::exchange(t.afterCreate, {})(fd, leaf);
        }
    }
    if (fd >= 0 && exclusive) made(dir, path);
    return fd;
}

mode_t modeOf(int flags, va_list args) {
    // Callers pass a mode only with O_CREAT or O_TMPFILE. Reading an argument that was not passed
    // is undefined, so the other opens get 0.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

}  // namespace

// Starts from an empty State, so nothing armed by an earlier test is left. For the same reason
// only one FileCalls may live at a time: a second would wipe out the settings of the first.
FileCalls::FileCalls() {
    state() = State{};
    state().active = true;
}

// Also clears `active`, after which the doubles hand each call on to the system.
FileCalls::~FileCalls() { state() = State{}; }

// As a share, unnamed files and RENAME_NOREPLACE are refused and flock turns into a lock through
// fcntl. Hard links are refused only with LinksRefused.
void FileCalls::asNetworkShare(Links links) {
    state().share = true;
    state().linksRefused = links == LinksRefused;
}

// Applies to each rename whatever its names, and 0 lifts it again.
void FileCalls::refuseRenames(int error) { state().renameError = error; }

// Has an effect only together with asNetworkShare, whose refusal of RENAME_NOREPLACE it takes
// back.
void FileCalls::withNoReplaceRename() { state().noReplace = true; }

// Refuses O_TMPFILE alone, leaving locks, links and renames as the system has them.
void FileCalls::refuseUnnamedFiles() { state().noUnnamed = true; }

// Waits for a rename onto `path`; beforeRenamingFrom waits for one away from it. Both can be armed
// for the same rename.
void FileCalls::beforeRenaming(const QString& path, std::function<void()> act) {
    state().beforeRename = placeOf(path);
    state().renameAct = std::move(act);
}

void FileCalls::beforeRenamingFrom(const QString& path, std::function<void()> act) {
    state().renameFrom = placeOf(path);
    state().renameFromAct = std::move(act);
}

void FileCalls::afterRenamingFrom(const QString& path, std::function<void(const QByteArray& to)> act) {
    state().renamedFrom = placeOf(path);
    state().renamedFromAct = std::move(act);
}

// Matches the start of the entry's own name in any folder, and only looks by name through fstatat;
// fstat on a descriptor and statx do not ask it.
void FileCalls::failStatAt(const QByteArray& nameStart, int error) {
    state().statStart = nameStart;
    state().statError = error;
}

// Attempts count, also those a double refuses. ftruncate and fsync are taken over but not counted.
long FileCalls::calls() const { return state().calls; }

// Naming here means renameat, renameat2, linkat and an exclusive create; making a folder does not
// run this hook.
void FileCalls::beforeNaming(const QString& path, std::function<void()> act) {
    state().before = placeOf(path);
    state().act = std::move(act);
}

void FileCalls::failNaming(const QString& path, int error) {
    state().failing = placeOf(path);
    state().namingError = error;
}

// Takes precedence over failUnlink and holds for every name, folders removed through unlinkat
// included.
void FileCalls::refuseDeletes(int error) { state().deleteError = error; }

void FileCalls::failUnlink(const QByteArray& nameStart, int error) {
    state().unlinkStart = nameStart;
    state().unlinkError = error;
}

void FileCalls::failFstat(const QString& path, int error) {
    struct stat st {};
    // A file that is not there leaves the State as it was, so the file has to exist before this is
    // called.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return;
    state().staleDevice = st.st_dev;
    state().staleInode = st.st_ino;
    state().fstatError = error;
}

void FileCalls::failFstatOnce(int fd, int error) {
    struct stat st {};
    const int saved = state().fstatError;
    // The look below goes through the double, which would answer with an error armed earlier for
    // this very file. That error is put aside for the one call and then put back.
    state().fstatError = 0;
    const int got = ::fstat(fd, &st);
    state().fstatError = saved;
    if (got != 0) return;
    state().staleDevice = st.st_dev;
    state().staleInode = st.st_ino;
    state().fstatError = error;
    state().fstatOnce = true;
}

void FileCalls::afterCreating(const QString& folder, const QByteArray& nameStart, std::function<void(int fd, const QByteArray& name)> act,
                              bool every) {
    state().createdEvery = every;
    struct stat st {};
    ::stat(QFile::encodeName(folder).constData(), &st);
    // The leaf holds the start of a name here, not a whole one, and openAt compares it with
    // startsWith; an empty start takes every file created in the folder.
    state().created = {st.st_dev, st.st_ino, nameStart};
    state().afterCreate = std::move(act);
}

void FileCalls::afterMaking(const QString& folder, std::function<void(const QByteArray& name)> act) {
    struct stat st {};
    ::stat(QFile::encodeName(folder).constData(), &st);
    // The leaf stays empty, so this place does not count as set; `made` therefore asks inFolder
    // directly and not `at`.
    state().making = {st.st_dev, st.st_ino, {}};
    state().afterMake = std::move(act);
}

namespace {

// The file standing now at `path`, which a hook is to know by its device
// and inode whatever name or descriptor reaches it later.
struct stat fileAt(const QString& path) {
    struct stat st {};
    // A hook for a missing file would never run and the test would pass without testing anything,
    // so the program stops here instead.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) qFatal("no file at %s", qPrintable(path));
    return st;
}

}  // namespace

// Follows the file, not the name: should the tested code rename it first, the hook still runs at
// its truncation, while a new file under the old name does not set it off.
void FileCalls::beforeTruncating(const QString& path, std::function<void()> act) {
    const struct stat st = fileAt(path);
    state().truncateDevice = st.st_dev;
    state().truncateInode = st.st_ino;
    state().truncateAct = std::move(act);
}

// Runs once, at the first exclusive lock granted on the file; a shared lock does not use it up.
void FileCalls::afterClaiming(const QString& path, std::function<void()> act) {
    const struct stat st = fileAt(path);
    state().claimDevice = st.st_dev;
    state().claimInode = st.st_ino;
    state().claimAct = std::move(act);
}

// `generation` shows only in the handles made up for the two FUSE kinds, where a different value
// makes the same inode number look like another file.
void FileCalls::withFileIds(FileIds ids, quint32 generation) {
    state().ids = ids;
    state().generation = generation;
}

// Only statx, and the FUSE handles built from it, show the new number; fstat and fstatat go on
// giving the real one. Without `born` the birth time stays the file's own.
void FileCalls::numberAs(const QString& path, ino_t inode, std::optional<struct statx_timestamp> born) {
    const struct stat st = fileAt(path);
    state().renumberedDevice = st.st_dev;
    state().renumberedInode = st.st_ino;
    state().renumberedAs = inode;
    state().bornAs = born;
}

void FileCalls::beforeSyncing(const QString& path, std::function<void(int fd)> act) {
    // Kept as text and compared with the path the kernel gives for the descriptor, so it must be
    // absolute and free of symbolic links.
    state().syncPath = QFile::encodeName(path);
    state().syncAct = std::move(act);
}

namespace {

// An entry as leftLongAgo left it: the time it last changed tells it from
// what comes under its name, or takes its number, later.
struct Aged {
    dev_t device;
    ino_t inode;
    struct timespec changed;
};
std::vector<Aged>& aged() {
    static std::vector<Aged> entries;
    return entries;
}

}  // namespace

// Access and modification times can be set back, but the change time cannot: setting the others
// makes it now. So the sweep's clock is moved instead. An entry marked at second 1000 gets
// modification time 400 and change time 1000, and the sweep judging it then reads 1600, which
// makes both at least 600 seconds old.
void leftLongAgo(const QString& path) {
    constexpr time_t kAgo = 600;
    const QByteArray name = QFile::encodeName(path);
    const struct timespec times[2] = {{::time(nullptr) - kAgo, 0}, {::time(nullptr) - kAgo, 0}};
    struct stat st;
    // Both calls treat a symbolic link as the entry itself, so a link can be aged without touching
    // its target.
    if (::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0 || ::lstat(name.constData(), &st) != 0)
        qFatal("cannot set the time of %s", qPrintable(path));
    // Recorded after utimensat, which itself moves the change time; a value read earlier would
    // never match.
    aged().push_back({st.st_dev, st.st_ino, st.st_ctim});
    // The sweeps' clock runs ahead by as much for these entries alone.
    platform::setSweepClock([](const struct stat& entry) {
        // Any later change that moves the change time ends the marking, and the entry is then
        // judged by the real clock.
        const bool marked = std::any_of(aged().begin(), aged().end(), [&](const Aged& a) {
            return a.device == entry.st_dev && a.inode == entry.st_ino && a.changed.tv_sec == entry.st_ctim.tv_sec &&
                   a.changed.tv_nsec == entry.st_ctim.tv_nsec;
        });
        return ::time(nullptr) + (marked ? kAgo : 0);
    });
}

}  // namespace testsupport

using testsupport::naming;
using testsupport::renaming;
using testsupport::state;

// Taken over for the whole test program; each goes to the system's own
// call unless a FileCalls lives.
extern "C" {

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    using Rename2 = int (*)(int, const char*, int, const char*, unsigned int);
    static const Rename2 system = testsupport::real<Rename2>("renameat2");
    testsupport::counted();
    // Refused before any hook is asked, so hooks armed for this name are still there for the
    // rename the caller may try next without the flag.
    if (state().active && state().share && !state().noReplace && (flags & RENAME_NOREPLACE)) {
        errno = EINVAL;
        return -1;
    }
    // The hooks for source and target run first, then the check for giving `to` a name; a refusal
    // by the first leaves the second unasked.
    if (!renaming(fromDir, from, toDir, to) || !naming(toDir, to)) return -1;
    return testsupport::renamed(system(fromDir, from, toDir, to, flags), fromDir, from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    using Rename = int (*)(int, const char*, int, const char*);
    static const Rename system = testsupport::real<Rename>("renameat");
    testsupport::counted();
    // The same order as in renameat2, so a test's hooks work whichever of the two calls the tested
    // code makes.
    if (!renaming(fromDir, from, toDir, to) || !naming(toDir, to)) return -1;
    return testsupport::renamed(system(fromDir, from, toDir, to), fromDir, from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    using Link = int (*)(int, const char*, int, const char*, int);
    static const Link system = testsupport::real<Link>("linkat");
    testsupport::counted();
    // Like the flag in renameat2, this refusal comes before the naming hook and does not use it
    // up.
    if (state().active && state().share && state().linksRefused) {
        errno = EPERM;
        return -1;
    }
    if (!naming(toDir, to)) return -1;
    return system(fromDir, from, toDir, to, flags);
}

// Whether an unlink of `path` is to fail, with errno set.
static bool unlinkRefused(const char* path) {
    // Sets errno itself, so the callers need only return -1. The general refusal is asked first,
    // then the one by the start of the name.
    const auto& s = state();
    if (s.active && s.deleteError != 0) {
        errno = s.deleteError;
        return true;
    }
    const char* slash = std::strrchr(path, '/');
    if (!s.active || s.unlinkStart.isEmpty() || !QByteArray(slash ? slash + 1 : path).startsWith(s.unlinkStart)) return false;
    errno = s.unlinkError;
    return true;
}

int unlinkat(int dir, const char* path, int flags) {
    using Unlink = int (*)(int, const char*, int);
    static const Unlink system = testsupport::real<Unlink>("unlinkat");
    testsupport::counted();
    return unlinkRefused(path) ? -1 : system(dir, path, flags);
}

int unlink(const char* path) {
    using Unlink = int (*)(const char*);
    static const Unlink system = testsupport::real<Unlink>("unlink");
    testsupport::counted();
    return unlinkRefused(path) ? -1 : system(path);
}

int ftruncate(int fd, off_t length) {
    using Truncate = int (*)(int, off_t);
    static const Truncate system = testsupport::real<Truncate>("ftruncate");
    auto& s = state();
    struct stat st {};
    // Uses systemFstat so that the look is not counted and a stale mark on the file does not hide
    // it. The hook runs while the file still has its old length.
    if (s.active && s.truncateAct && testsupport::systemFstat(fd, &st) == 0 && st.st_dev == s.truncateDevice &&
        st.st_ino == s.truncateInode)
        std::exchange(s.truncateAct, {})();
    return system(fd, length);
}

using FileIds = testsupport::FileCalls::FileIds;

int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* sx) {
    using Statx = int (*)(int, const char*, int, unsigned int, struct statx*);
    static const Statx system = testsupport::real<Statx>("statx");
    testsupport::counted();
    // The system answers first and its result is then altered, so a file that is missing still
    // fails in the ordinary way.
    const int got = system(dir, path, flags, mask, sx);
    const auto& s = state();
    if (got != 0 || !s.active) return got;
    // The match is on the real number, before it is replaced. statx gives the device in two
    // halves, which makedev joins for comparison with the st_dev kept by numberAs.
    if (s.renumberedAs != 0 && sx->stx_ino == s.renumberedInode &&
        makedev(sx->stx_dev_major, sx->stx_dev_minor) == s.renumberedDevice) {
        sx->stx_ino = s.renumberedAs;
        // A birth time is replaced only where the system gave one; otherwise the mask still says
        // there is none.
        if (s.bornAs && (sx->stx_mask & STATX_BTIME)) sx->stx_btime = *s.bornAs;
    }
    // Clearing the bit is how statx tells that a birth time is not known; the field itself keeps
    // its value. It comes last, so it also hides a time set through numberAs.
    if (s.ids == FileIds::Neither || s.ids == FileIds::FuseNodes) sx->stx_mask &= ~STATX_BTIME;
    return got;
}

int name_to_handle_at(int dir, const char* path, struct file_handle* handle, int* mount, int flags) {
    using Handle = int (*)(int, const char*, struct file_handle*, int*, int);
    static const Handle system = testsupport::real<Handle>("name_to_handle_at");
    testsupport::counted();
    const auto& s = state();
    if (!s.active || s.ids == FileIds::AsTheSystem) return system(dir, path, handle, mount, flags);
    // The remaining kinds have no handles at all, and the caller gets the error of a file system
    // that does not support them.
    if (s.ids != FileIds::FuseNodes && s.ids != FileIds::FuseNodesAndBirthTimes) {
        errno = EOPNOTSUPP;
        return -1;
    }
    // FUSE's layout: the node id's high and low halves, then the generation.
    struct statx sx;
    // The two calls have opposite defaults: name_to_handle_at does not follow a final symbolic
    // link unless told to, while statx follows it unless told not to.
    const int look = (flags & AT_EMPTY_PATH) | ((flags & AT_SYMLINK_FOLLOW) ? 0 : AT_SYMLINK_NOFOLLOW);
    // Goes through the double above, so a number given by numberAs appears in the handle too, and
    // the call adds a second one to the count.
    if (::statx(dir, path, look, STATX_INO, &sx) != 0) return -1;
    constexpr unsigned int kBytes = 3 * sizeof(quint32);
    // Tells the size needed, 12 bytes, along with the error, as the system call does; a caller may
    // ask with 0 first and come back with enough room.
    if (handle->handle_bytes < kBytes) {
        handle->handle_bytes = kBytes;
        errno = EOVERFLOW;
        return -1;
    }
    // For inode 0x100000002 the words are 1, 2 and the generation.
    const quint32 words[3] = {quint32(sx.stx_ino >> 32), quint32(sx.stx_ino), s.generation};
    std::memcpy(handle->f_handle, words, kBytes);
    handle->handle_bytes = kBytes;
    handle->handle_type = 0x81;
    *mount = 0;
    return 0;
}

int fsync(int fd) {
    using Sync = int (*)(int);
    static const Sync system = testsupport::real<Sync>("fsync");
    auto& s = state();
    if (s.active && s.syncAct) {
        char at[PATH_MAX];
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        // readlink puts no zero at the end, so the text is built from the length returned.
        const ssize_t n = ::readlink(link.constData(), at, sizeof at);
        // Runs before the real sync, with the descriptor still open, and only once.
        if (n > 0 && QByteArray(at, int(n)) == s.syncPath) std::exchange(s.syncAct, {})(fd);
    }
    return system(fd);
}

int mkdirat(int dir, const char* path, mode_t mode) {
    using Mkdir = int (*)(int, const char*, mode_t);
    static const Mkdir system = testsupport::real<Mkdir>("mkdirat");
    testsupport::counted();
    // Neither naming hooks nor failNaming are asked for folders; only the hook of afterMaking
    // runs, and only once the folder stands.
    const int got = system(dir, path, mode);
    if (got == 0) testsupport::made(dir, path);
    return got;
}

int mkdir(const char* path, mode_t mode) {
    using Mkdir = int (*)(const char*, mode_t);
    static const Mkdir system = testsupport::real<Mkdir>("mkdir");
    testsupport::counted();
    const int got = system(path, mode);
    // A relative path given to mkdir starts at the working directory, which is what AT_FDCWD says.
    if (got == 0) testsupport::made(AT_FDCWD, path);
    return got;
}

// Runs the hook after an exclusive lock was granted on `fd`.
static int claimed(int got, int fd, int operation) {
    auto& s = state();
    struct stat st {};
    // Runs only when the lock is held, so the hook sees what another process would see while the
    // caller has its claim. Shared locks and unlocking pass by.
    if (got != 0 || !(operation & LOCK_EX) || !s.active || !s.claimAct || testsupport::systemFstat(fd, &st) != 0 ||
        st.st_dev != s.claimDevice || st.st_ino != s.claimInode)
        return got;
    std::exchange(s.claimAct, {})();
    return got;
}

int flock(int fd, int operation) {
    using Flock = int (*)(int, int);
    static const Flock system = testsupport::real<Flock>("flock");
    testsupport::counted();
    const auto& s = state();
    if (!s.active || !s.share) return claimed(system(fd, operation), fd, operation);
    // A write lock through fcntl needs a descriptor open for writing, unlike a local flock. The
    // check makes code that claims a file opened read-only fail here as on a share.
    if (operation & LOCK_EX) {
        const int mode = ::fcntl(fd, F_GETFL);
        if (mode < 0 || (mode & O_PATH) || (mode & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
    }
    // As NFS's client does it: the whole file, its owner the open file
    // description.
    struct flock whole {};
    // Start and length stay 0, which covers the file to its end however it grows. The zeroed l_pid
    // is needed as well: open file description locks are refused without it.
    whole.l_type = (operation & LOCK_UN) ? F_UNLCK : (operation & LOCK_EX) ? F_WRLCK : F_RDLCK;
    whole.l_whence = SEEK_SET;
    // Only a lock asked for without LOCK_NB waits; unlocking never has to.
    return claimed(::fcntl(fd, (operation & LOCK_NB) || (operation & LOCK_UN) ? F_OFD_SETLK : F_OFD_SETLKW, &whole), fd,
                   operation);
}

// A descriptor of the file marked stale answers as a share answers then.
static int statFd(int (*system)(int, struct stat*), int fd, struct stat* st) {
    testsupport::counted();
    // The system is asked first because only its answer tells which file the descriptor belongs
    // to.
    const int got = system(fd, st);
    auto& s = state();
    if (got == 0 && s.active && s.fstatError != 0 && st->st_dev == s.staleDevice && st->st_ino == s.staleInode) {
        errno = s.fstatError;
        // A single failure set by failFstatOnce is used up here, so the next look at the same file
        // succeeds.
        if (std::exchange(s.fstatOnce, false)) s.fstatError = 0;
        return -1;
    }
    return got;
}

int fstat(int fd, struct stat* st) {
    using Fstat = int (*)(int, struct stat*);
    static const Fstat system = testsupport::real<Fstat>("fstat");
    return statFd(system, fd, st);
}

int fstat64(int fd, struct stat64* st) {
    using Fstat = int (*)(int, struct stat*);
    static const Fstat system = testsupport::real<Fstat>("fstat64");
    // The cast relies on both structures having the same layout, as they do on 64-bit Linux.
    return statFd(system, fd, reinterpret_cast<struct stat*>(st));
}

// A look by name at an entry marked answers as the share does then.
static int statAt(int (*system)(int, const char*, struct stat*, int), int dir, const char* path, struct stat* st,
                  int flags) {
    testsupport::counted();
    const auto& s = state();
    // Decided by the name before the system is asked, so the error also comes for an entry that
    // does not exist.
    if (s.active && !s.statStart.isEmpty() && testsupport::leafOf(path).startsWith(s.statStart)) {
        errno = s.statError;
        return -1;
    }
    return system(dir, path, st, flags);
}

int fstatat(int dir, const char* path, struct stat* st, int flags) {
    using Fstatat = int (*)(int, const char*, struct stat*, int);
    static const Fstatat system = testsupport::real<Fstatat>("fstatat");
    return statAt(system, dir, path, st, flags);
}

int fstatat64(int dir, const char* path, struct stat64* st, int flags) {
    using Fstatat = int (*)(int, const char*, struct stat*, int);
    static const Fstatat system = testsupport::real<Fstatat>("fstatat64");
    // Relies on the same equal layout as fstat64.
    return statAt(system, dir, path, reinterpret_cast<struct stat*>(st), flags);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    // The optional mode has to be read here, as the variable arguments cannot be handed on to
    // another variadic function as they are.
    const mode_t mode = testsupport::modeOf(flags, args);
    va_end(args);
    return testsupport::openAt("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = testsupport::modeOf(flags, args);
    va_end(args);
    return testsupport::openAt("openat64", dir, path, flags, mode);
}

}  // extern "C"
