#pragma once
// Who may read and write what the program writes for the user: a new file
// gives everyone what any program's new file in its folder gives, and a file
// the program replaces keeps what the file it replaces gave, as editors keep
// it when they save by rename. Every writer gives its file its access here,
// through the descriptor held, before the file takes its name.
#include <QByteArray>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// What a file gives: its owner, its group, its mode (permission bits with
// setuid, setgid and sticky) and its ACL entries, as the system stores them
// (the "system.posix_acl_access" attribute), empty where it has none beyond
// its mode. An owner or group of -1 is whoever made the file.
struct FileAccess {
    uid_t owner = uid_t(-1);
    gid_t group = gid_t(-1);
    mode_t mode = 0600;
    QByteArray acl;
};

// What any program's new file (asking read and write for all) gets in the
// folder `folder` is open on: the folder's group where the folder is setgid,
// else whichever the file system gives (-1); the folder's default ACL where
// it has one, else read and write for all but what the umask withholds.
FileAccess newFileAccess(int folder);

// What the entry `name` of the folder `folder` is open on (AT_FDCWD: `name`
// is a path) gives now, the entry not followed: false, errno saying why, when it cannot be looked at.
bool accessOf(int folder, const QByteArray& name, FileAccess& access);

// Gives the file `fd` is open on (made by this process) `access`: its owner
// and group where they differ, its ACL entries (any it was given by the
// folder it was made in go where `access` has none), then its mode, each
// whatever came before it was refused. The first part that could not be
// given, errno saying why.
enum class AccessNotGiven { None, OwnerOrGroup, Entries, Mode };
AccessNotGiven giveAccess(int fd, const FileAccess& access);

// Whether the user `uid`, acting with `groups`, may write a file that gives
// `access`: by its ACL entries where it has them, else the owner by the
// owner's bits, a member of the file's group by the group's, anyone else by
// the others'. The administrator may write any file but one marked
// read-only for everyone, which is not replaced behind its owner's back.
bool userMayWrite(uid_t uid, const std::vector<gid_t>& groups, const FileAccess& access);

// Closes a folder this user has just made (`st`) to everyone else, whatever
// the umask or its folder's default ACL left, keeping the setgid bit it took
// from its folder: what is made inside then takes the group that folder
// gives, and needs no change of group the user may not make. False, errno
// saying why, when the system refuses.
bool closeToOthers(int fd, const struct stat& st);

}  // namespace platform
