#pragma once
// Replacing a file: a user's (a workbook, a print file, an attachment, a
// document for another program) or one the program keeps for itself. The
// new content is written whole in a private folder made beside the file and
// renamed over it, so that a failure or a kill leaves the old file as it
// was, and nothing is ever written by a name in the target's folder, where
// whoever may write that folder could put a link to another file.
#include <QString>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "files/file_access.h"
#include "files/replace_error.h"

namespace platform {

enum class Keep {
    // In place the file keeps its mode and group, and its owner when the
    // administrator writes it; new, it gets what the umask allows.
    OwnerGroupAndMode,
    // The program's own files: readable and writable by their owner alone.
    OwnerOnly,
};

// Replaces the file at `path` with what `write` writes to the file named by
// the path it is given, which lies in a folder of this process's alone
// (mode 0700, ".~contractmgr.XXXXXX" beside the file, locked while it is
// written) and is reached through the descriptor the process holds, not
// through the target's folder; it is there, empty and its owner's alone,
// for `write` to open or replace. `write` may make more files beside it. The
// file written gets its owner, group and mode through its descriptor and is
// renamed over the target as the last step; where no file stood under the
// name, it takes the name only while nothing does (giveName), and a file
// another program made there meanwhile is left as it is and the save
// refused.
//
// A symbolic link of the user's own is followed: the file it names is
// replaced and the link stays. Another user's link is refused, naming it and
// its owner, and so is a chain longer than the system follows, or a loop.
// Refuses a folder, a file this user may not write, and a missing folder.
// What killed saves and writes of this user left beside it, which no
// running one holds locked (removeKilledLeftovers), goes first; nothing else
// does. A
// refused save leaves nothing behind. Throws ReplaceError, or whatever
// `write` throws.
void replaceFile(const QString& path, const std::function<void(const QString& file)>& write,
                 Keep keep = Keep::OwnerGroupAndMode);

// As replaceFile, for a name under which the caller saw a file come into
// being for this very save: a print set-up dialog checks a new name by
// making the file and removing it again, which a share without the right
// to delete refuses. `made` is that file as it was seen then (empty, the
// user's, one link). Where the share refuses to rename over it, the whole
// document is written into it, as into a file the save made under the name
// itself; only while it is that very file, unchanged since (its change time
// too: a file removed hands its number on), still empty, the user's and
// with one link. Any other file is replaced as replaceFile replaces it.
void replaceMadeFile(const QString& path, const struct stat& made, const std::function<void(const QString& file)>& write,
                     Keep keep = Keep::OwnerGroupAndMode);

// Whether the share the file `path` names (a link of the user's own
// followed) lets a save rename its file over one standing there, as
// replaceFile does: tried on two files of a private folder made beside it,
// nothing of the user's touched. The system's error for the rename, 0 where
// it went; where it is refused, a save of a file standing there is refused
// too, so a caller that spends something first (a bill's number) asks
// before. Throws ReplaceError where the folder cannot be reached or the
// private folder made.
int renameRefusedBeside(const QString& path);

// Whether what stands under `path` (a link of the user's own followed) is
// the file a killed save of that name made there, holding the start of what
// it was writing: empty, part-written, or whole where the save was killed
// as it ended (takeKilledSave). The next save of the name writes in its
// place, whatever it holds, though it is not the kind of file the save
// would read.
bool leftByKilledSave(const QString& path);

// Writes `bytes` as the whole content of `file` (the one replaceFile gave);
// throws ReplaceError naming `chosen`, the user's file, with the system's
// reason when the write fails.
void writeWholeFile(const QString& file, const QByteArray& bytes, const QString& chosen);

// The file replaceFile writes for the name `path`, as the system's bytes:
// a link of the user's own followed to the file it names. Throws
// ReplaceError for what replaceFile refuses to follow (another user's link,
// a chain longer than the system follows, a loop).
QByteArray fileReplacedFor(const QString& path);

// Whether replaceFile would replace a file that gives `access` (accessOf)
// for this process: userMayWrite for the user and groups it acts with.
bool mayReplace(const FileAccess& access);


}  // namespace platform
