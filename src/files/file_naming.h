#pragma once
// Giving a file its name in a folder other programs write too (an exchange
// folder, a user's folder), and telling files apart, in one place for every
// writer of the program. A new file never takes a name by replacing what
// stands there: the kernel's no-replace rename does it where the file system
// has it, a hard link where it has not (as on NFS, SMB and most FUSE
// mounts: a link fails when the name is taken), and where links are refused
// too the file is written into a file made under the name by an exclusive
// create. The outcome follows where the file stands: once it stands whole
// under its name it is named, whatever a later step could not tidy.
#include <QByteArray>
#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "files/file_claim.h"
#include "files/unique_fd.h"

namespace platform {

// A file as the file system knows it, whatever its names: two paths (links,
// "..", a second mount of one share) lead to one file when they give one.
struct FileId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileId&) const = default;
};
inline FileId fileIdOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }
inline bool sameFile(const struct stat& a, const struct stat& b) { return fileIdOf(a) == fileIdOf(b); }
// Whether the entry `name` in folder `dir` (a link not followed) is the
// file `file` describes: what a call reported, or what came there since,
// judged by where the file stands.
bool standsAs(int dir, const QByteArray& name, const struct stat& file);

// A share may answer a call it carried out with an error (a reply lost and
// the call sent again): the file `file` describes is named all the same
// where it stands under `name`. errno is kept when it does not.
bool namedDespiteError(int dir, const QByteArray& name, const struct stat& file);

// ESTALE has one meaning throughout: the file a call went through (the one
// a descriptor is open on, or the one a name led to when the share looked
// it up) is gone from the share. It never tells what a name holds now: a
// look by name answered so may hide the very file the program looks for.
// A file a call was made on through its descriptor is gone: removed, or on
// a share, stale.
inline bool fileGone(int error) { return error == ESTALE || error == ENOENT; }
// A name holds nothing: only ENOENT says so.
inline bool nameFree(int error) { return error == ENOENT; }

// A new file the program writes in the folder `folder` is open on, with no
// name another program looks for until it is whole: unnamed where the file
// system allows, else under a hidden passing name of this process's,
// claimed while it lives so that no other write takes it for a kill's
// leftover. The passing name goes once the file is named or given up,
// unless the share refuses to delete it; then it stays for a later sweep.
class NewFile {
public:
    // Invalid (errno saying why) when no file could be made. A passing file
    // another station's sweep removed before it was claimed (the share
    // calls it stale) is made again for a few seconds at most, and not once
    // the share refuses to delete the one made: at most one is left then.
    explicit NewFile(int folder);
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    explicit operator bool() const { return bool(file_); }
    // The file being written. Where the document is written into a file
    // made under its name (the file system has neither the no-replace
    // rename nor links, or the share refuses the rename), name() leaves a
    // different file here: the one standing under the name.
    int fd() const { return file_.get(); }

    // Gives the file, once whole, the name `name` in its folder, never
    // replacing what stands there: false with errno EEXIST when the name is
    // taken (the file keeps no name of its own then, and may be named
    // again), another errno when the system refuses. True whenever the file
    // stands under the name, though a call said otherwise.
    bool name(const QByteArray& name);
    // The file, named or not, for its holder to keep.
    UniqueFd release();

private:
    int folder_;
    UniqueFd file_;
    FileClaim claim_;
    QByteArray passing_;
};

// Gives the file standing under `from` in folder `fromDir`, a name no other
// program uses (a passing name, a name in a folder of the program's own),
// the name `to` in folder `toDir` on the same file system, never replacing
// what stands there; the name `from` goes, or, where the share lets files
// be made but not deleted, stays beside it (logged): the file stands under
// `to` all the same. False with errno EEXIST when `to` is taken. A way the
// share lacks or refuses for the file is one way fewer: where neither the
// no-replace rename nor a link takes the name, what the file holds is
// written into a new file under `to`, which `rewritten` then receives: the
// file that stands under the name is that one. Only where that is refused
// too does it fail, errno saying why. `made`, when given, is told once the
// exclusive create has made that file, with its descriptor, before anything
// is written into it: a kill may leave it empty or part-written under the
// name. A create that fails tells nothing: what stands under the name then
// is another's.
using MadeUnderName = std::function<void(int made)>;
bool giveName(int fromDir, const QByteArray& from, int toDir, const QByteArray& to, UniqueFd* rewritten = nullptr,
              const MadeUnderName& made = {});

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

// The names in the folder `folder` is open on, "." and ".." left out, each
// given to `visit`, or all of them; none when it cannot be read.
void forEachEntry(int folder, const std::function<void(const char* name)>& visit);
std::vector<QByteArray> folderEntries(int folder);

// What the program's last delete in the folder `folder` is open on met:
// `kept` names the entry the share would not delete, none where the delete
// was allowed. While that entry stands there (for a while at most), and no
// delete there has been allowed since, no sweep there tries a delete.
void noteDeletes(int folder, const QByteArray& kept);
// Whether a failed delete was refused by the file system for the file (as
// opposed to the file being gone, or the call failing on its way).
bool deleteRefused(int error);
// Whether the share refused the program's last delete in the folder
// `folder` is open on (`id`), and what it kept still stands there: no sweep
// there tries a delete then.
bool deletesRefusedIn(int folder, const FileId& id);
// The name of the entry a delete in the folder `id` was last refused for,
// however long ago (empty when none was): a sweep there begins after it,
// so that one entry the system will not delete keeps only itself, and the
// other leftovers of the folder are each tried in their turn.
QByteArray lastKeptIn(const FileId& id);

}  // namespace platform
