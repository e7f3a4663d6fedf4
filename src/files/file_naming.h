#pragma once
// Giving a file its name in a folder other programs write too (an exchange
// folder, a user's folder), in one place for every writer of the program.
// A new file never takes a name by replacing what stands there: the
// kernel's no-replace rename does it where the file system has it, a hard
// link where it has not (as on NFS, SMB and most FUSE mounts: a link fails
// when the name is taken), and where links are refused too the file is
// written into a file made under the name by an exclusive create. The outcome follows where the file stands: once it stands whole
// under its name it is named, whatever a later step could not tidy.
#include <QByteArray>
#include <functional>

#include "files/file_claim.h"
#include "files/hidden_tries.h"
#include "files/unique_fd.h"

namespace platform {

// How a file given a name came out; Failed with errno saying why.
enum class Naming { Named, NameTaken, MovedAway, Failed };

// A new file the program writes in the folder `folder` is open on, with no
// name another program looks for until it is whole: unnamed where the file
// system allows, else under a hidden passing name of this process's,
// claimed while it lives so that no other write takes it for a kill's
// leftover. The passing name goes once the file is named or given up,
// unless the share refuses to delete it; then it stays for a later sweep.
class NewFile {
public:
    // Invalid (unmade() saying why) when no file could be made. A passing
    // file another process locked as it appeared, or another station's
    // sweep removed before it was claimed (the share calls it stale), is
    // made again within the bound of every hidden file (HiddenTries), each
    // removed before the next, and not once the share refuses to delete the
    // one made: at most one is left then. An unnamed file is refused where
    // /proc, by which it is named, is missing.
    explicit NewFile(int folder);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    explicit operator bool() const { return bool(file_); }
    const Unmade& unmade() const { return unmade_; }
    // The file being written. Where the document is written into a file
    // made under its name (the file system has neither the no-replace
    // rename nor links, or the share refuses the rename), name() leaves a
    // different file here: the one standing under the name.
    int fd() const { return file_.get(); }

    // Gives the file, once whole, the name `name` in its folder, never
    // replacing what stands there: NameTaken when the name is taken, or
    // MovedAway when what was written there went again (the file keeps no
    // name of its own then, and may be named again), Failed with errno
    // saying why when the system refuses. Named whenever the file stands
    // under the name, though a call said otherwise.
    Naming name(const QByteArray& name);
    // The file, named or not, for its holder to keep.
    UniqueFd release();

private:
    int folder_;
    UniqueFd file_;
    FileClaim claim_;
    QByteArray passing_;
    Unmade unmade_;
};

// Gives the file standing under `from` in folder `fromDir`, a name no other
// program uses (a passing name, a name in a folder of the program's own),
// the name `to` in folder `toDir` on the same file system, never replacing
// what stands there; the name `from` goes, or, where the share lets files
// be made but not deleted, stays beside it (logged): the file stands under
// `to` all the same. NameTaken when `to` is taken. A way the share lacks or
// refuses for the file is one way fewer: where neither the no-replace
// rename nor a link takes the name, what the file holds is written into a
// new file under `to`, which `rewritten` then receives: the file that
// stands under the name is that one, and MovedAway where, once written, it
// no longer stood there (another program moved it away, deleted it or put
// its own file there). Only where that is refused too does it fail
// (Failed, errno saying why). `made`, when given, is told once the
// exclusive create has made that file, with its descriptor, before
// anything is written into it: a kill may leave it empty or part-written
// under the name. A create that fails tells nothing: what stands under the
// name then is another's.
using MadeUnderName = std::function<void(int made)>;
Naming giveName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, UniqueFd* rewritten = nullptr,
                const MadeUnderName& made = {});

// The mode a new file the program makes for the user gets: read and write
// for all but what the user's umask withholds, as any program's new file.
mode_t newUserFileMode();

// Writes the whole of what `source` holds into `to`, from its start: false,
// errno saying why, when it cannot.
bool copyWhole(int source, int to);

// Moves the entry `from` (anything, a link moved as a link) to `to`, a name
// only the program gives (a passing name, a counted name in its set-aside
// folder), never replacing what stands there: false with errno EEXIST when
// `to` is taken. Where the file system cannot rename without replacing, a
// hard link takes the name; only a folder, or an entry on a file system
// that refuses links, is moved by a rename after a look at the name, since
// nothing else moves it whole: only a program racing this one for a name
// of its own could be replaced then. The entry is never copied or unlinked
// by a name that may lead elsewhere by then.
bool moveToOwnName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to);

}  // namespace platform
