#pragma once
// The calls that name and remove files, taken over in this process while a
// FileCalls lives: a test may make them answer as a network share (NFS,
// SMB/CIFS, most FUSE mounts) does, with no unnamed files (O_TMPFILE), no
// rename that refuses to replace (RENAME_NOREPLACE) and on some no hard
// links either; make a file appear just before a name is given; or make a
// call fail. Otherwise the calls reach the system unchanged.
#include <QString>
#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace testsupport {

class FileCalls {
public:
    FileCalls();
    ~FileCalls();
    FileCalls(const FileCalls&) = delete;
    FileCalls& operator=(const FileCalls&) = delete;

    enum Links { LinksWork, LinksRefused };
    // The calls a network share lacks fail as they fail there, and locks
    // follow NFS's rules: an exclusive lock is granted only on a file open
    // for writing (EBADF otherwise, a folder's included), and a `flock` is
    // an `fcntl` lock of the whole file owned by its open file description.
    void asNetworkShare(Links links = LinksWork);

    // Every rename fails with `error`, as on an SMB share without the right
    // to delete, which a rename needs.
    void refuseRenames(int error = EACCES);
    // The share has the rename that refuses to replace (SMB has it): it
    // answers it as it answers any rename, never as a call it lacks.
    void withNoReplaceRename();
    // The file system makes no unnamed files (O_TMPFILE), as a share does,
    // though its locks are the local disk's.
    void refuseUnnamedFiles();

    // Runs `act` once, at the first call about to give the name `path`
    // (a rename, a link or an exclusive create there), before the system
    // makes that call: another program's file made between a look at the
    // name and its naming.
    void beforeNaming(const QString& path, std::function<void()> act);
    // Runs `act` once, before the first rename onto `path`: another program
    // that moves what stands there aside and puts its own file there, between
    // a writer's last look and its rename.
    void beforeRenaming(const QString& path, std::function<void()> act);
    // Runs `act` once, before the first rename of the entry at `path` to
    // another name: another program that puts its own file there just
    // before the entry is taken from its name.
    void beforeRenamingFrom(const QString& path, std::function<void()> act);
    // Runs `act` with the new name once, right after the first rename of the
    // entry at `path` that succeeded: another station's work on what was
    // just moved, before the mover takes its next step.
    void afterRenamingFrom(const QString& path, std::function<void(const QByteArray& to)> act);
    // Every call giving the name `path` fails with `error`.
    void failNaming(const QString& path, int error);
    // Every unlink fails with `error`, as on a share that lets files be
    // made but not deleted; 0 lets them be deleted again.
    void refuseDeletes(int error = EPERM);
    // Every unlink of an entry whose name begins with `nameStart` fails
    // with `error`, whoever calls it (a library's own temporary files too).
    void failUnlink(const QByteArray& nameStart, int error);
    // Every fstat of a descriptor open on the file standing now at `path`
    // fails with `error`, as a share answers for a file another client
    // removed.
    void failFstat(const QString& path, int error);
    // Every look by name (fstatat) at an entry whose name begins with
    // `nameStart` fails with `error`, as a share answers for a name whose
    // handle has gone stale.
    void failStatAt(const QByteArray& nameStart, int error);
    // Runs `act` once (or after every such create, with `every`), with the
    // new descriptor, right after the first exclusive create in the folder
    // `folder` of a name beginning with `nameStart`: another station's work
    // between a create and what follows.
    void afterCreating(const QString& folder, const QByteArray& nameStart, std::function<void(int fd, const QByteArray& name)> act,
                       bool every = false);
    // Runs `act` with the entry's name right after each folder made in the
    // folder `folder` and each file made there by an exclusive create,
    // before the call that made it returns: another user's work on what a
    // save has just made, before the save takes its next step.
    void afterMaking(const QString& folder, std::function<void(const QByteArray& name)> act);
    // Runs `act` once, before the first ftruncate of a descriptor open on
    // the file standing now at `path`: a writer stopped as it begins to
    // write into a file in place.
    void beforeTruncating(const QString& path, std::function<void()> act);
    // Runs `act` once, right after the first exclusive lock (a `flock`)
    // granted on a descriptor open on the file standing now at `path`:
    // another program's work on a file a writer has just claimed, before
    // the writer takes its next step.
    void afterClaiming(const QString& path, std::function<void()> act);
    // Runs `act` once, with the descriptor, before the first fsync of a
    // descriptor open on whatever stands at `path` by then: a writer
    // stopped once all it writes is written, or made to look as if killed
    // on its way.
    void beforeSyncing(const QString& path, std::function<void(int fd)> act);
    // What the file system gives to tell a file by, besides its inode
    // number (statx's birth time, name_to_handle_at's handle).
    enum class FileIds {
        AsTheSystem,
        // Neither a birth time nor a handle, as some FUSE mounts.
        Neither,
        // A birth time and no handle, as an SMB share.
        BirthTimesOnly,
        // No birth time, and FUSE's handle: type 0x81, the node id (the
        // inode number as statx answers it: the name's node where inode
        // numbers are not passed on) and `generation`, which most FUSE
        // file systems leave 0.
        FuseNodes,
        // FUSE's handle, and the birth times the file system passes on.
        FuseNodesAndBirthTimes,
    };
    void withFileIds(FileIds ids, quint32 generation = 0);
    // The file standing now at `path` answers statx with the inode number
    // `inode`, and the birth time `born` where one is given: a file given
    // the number of one deleted before it, and made within the same tick
    // of the clock.
    void numberAs(const QString& path, ino_t inode, std::optional<struct statx_timestamp> born = std::nullopt);
    // The next fstat of a descriptor open on the file `fd` is open on fails
    // with `error`, once: the file's number may be given to the next file.
    static void failFstatOnce(int fd, int error);

    // The calls taken over (opens, creates, looks, locks, names, deletes)
    // made in this process since this FileCalls was made: what a call costs
    // on a share where each is a round trip.
    long calls() const;
};

// Sets the entry at `path` (not followed) as last written ten minutes ago,
// and as come under its name then, as the sweeps judge it (no call sets the
// time a rename gives): what a write, save or take-back killed that long
// since left, which the next write sweeps once no claim holds it. Until the
// entry is renamed or changed again: it is new there then.
void leftLongAgo(const QString& path);

}  // namespace testsupport
