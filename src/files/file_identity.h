#pragma once
// Telling files apart, and what a folder holds and refuses to give up, in
// one place below naming, saving and sweeping: which file a name or a
// descriptor leads to, whether a file is the very one the program made,
// what the entries of a folder are, and where a share refused the
// program's deletes. Whatever decides what a name holds asks here, so that
// every writer and every sweep tells a file by one rule.
#include <QByteArray>
#include <QtGlobal>
#include <cerrno>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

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

// What tells a file a save made under the user's name from any other that
// comes to stand there later, on any station sharing the folder: its inode
// number (a file of the folder's own file system), the handle the file
// system gives it, which carries a generation number the next file given
// that inode number does not repeat, and its birth time where the file
// system gives one, all three matching. A birth time alone is no such
// thing: it is read from a clock that ticks every few milliseconds, and a
// file made within the same tick repeats it; nor is a handle that carries
// no generation (FUSE's, whose node belongs to the name more often than to
// the file).
struct MadeFile {
    ino_t inode = 0;
    bool born = false;
    qint64 bornSeconds = 0;
    quint32 bornNanoseconds = 0;
    // "<type>.<bytes in hex>"; empty when the file system gives none.
    QByteArray handle;
};
// Whether `made` holds what tells a file from a later one: a handle that
// carries a generation.
bool tellsFilesApart(const MadeFile& made);
// What the file system gives to tell the file `fd` is open on by; nothing
// when that tells it from no later file (tellsFilesApart).
std::optional<MadeFile> madeFileOf(int fd);
// Whether `now` is the file `recorded` describes: nothing is when
// `recorded` tells no file from a later one.
bool sameMadeFile(const MadeFile& recorded, const MadeFile& now);
// Whether the file `fd` is open on, standing in the folder `parent` is open
// on, is the file `made` describes as the program left it: a regular file
// of this user's with one link (another name of it would be written too),
// on the folder's own file system. `st` receives what the file is.
bool isMadeFile(int fd, int parent, const MadeFile& made, struct stat& st);

// Whether `now` is the file `seen` describes, unchanged since it was seen:
// the same file, its change time too (which any write, change of mode or
// new link moves), so that a file that took its number later is not it.
bool unchangedSince(const struct stat& now, const struct stat& seen);
// Whether `st` is what a create of a new file leaves: a regular file of
// this user's, empty, with one link.
bool emptyOwnFile(const struct stat& st);
// Whether `now` is the file `made` describes, as it was seen when it was
// made and nothing since: the same file (its change time too), empty, the
// user's, with one link. For a file another part of the program saw made
// and kept no MadeFile of (a print dialog's check of a new name): the
// change time tells it from a file that took its number later.
bool stillAsMade(const struct stat& now, const struct stat& made);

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
// Forgets every refused delete noted, for tests: the memory is kept by the
// folder's device and inode number, which a folder removed hands on to the
// next one made, so a test that counts a sweep's calls in a new folder
// starts from none.
void forgetRefusedDeletes();

}  // namespace platform
