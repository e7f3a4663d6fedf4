#pragma once
// A save's private folder: made beside the file it replaces, named
// ".~contractmgr." and six letters or digits that say nothing of the file
// saved, closed to everyone else, and reached only through the descriptor
// held on it. What is saved is written in its folder "work" and renamed out
// of it. While the save runs it holds a claim (FileClaim) on the folder's
// file "held", open for writing (the only kind of file NFS locks
// exclusively): that claim is what tells another station's sweep the folder
// is in use. A save that takes over the file a killed save left under its
// name holds such a claim on that file itself until it has written there,
// so that no other station takes it over too however many records name it,
// and on that save's folder, so that no sweep takes the folder meanwhile.
//
// Stations of different versions may share a folder. A station of an
// earlier version holds its private folder by a lock on the folder itself
// and its sweep looks at that lock alone; so a save takes that lock as
// well where the file system grants it, and a sweep leaves a folder whose
// folder lock is held. Both go once no station of an earlier version writes
// into a folder the program shares.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <sys/stat.h>

#include "files/file_claim.h"
#include "files/file_identity.h"
#include "files/unique_fd.h"

namespace platform {

class PrivateFolder {
public:
    // Makes and locks a private folder in the folder `folder` is open on
    // (`folderPath`), for the save of the user's file `chosen`, which the
    // messages name. Throws ReplaceError.
    PrivateFolder(int folder, const QString& chosen, const QString& folderPath);
    // Removes the folder with what is left in it, while the name beside the
    // target still leads to it.
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // The folder what is saved is written in, and a name of it that leads
    // to the folder held whatever happens to the name beside the target.
    int fd() const { return work_.get(); }
    const QString& path() const { return path_; }

    // While the save writes into a file under the user's name `leaf` (made
    // there by the save where the share gives a name no other way, or left
    // there by a killed one), the folder records the name, the file
    // `source` in fd() whose bytes go there, and what tells the file `made`
    // is open on from any other (MadeFile): a kill leaves the folder with
    // the record, and the next save of that name knows what stands there as
    // the program's (takeKilledSave). Recorded only once the file exists,
    // so that a file another program made under the name first is never
    // named. endNaming clears the record once the file stands whole. A
    // record that cannot be written, or a file the file system gives
    // nothing to tell by, is logged and the save goes on: the record only
    // spares the user deleting by hand what a kill would leave. Whether the
    // record stands.
    bool recordNaming(const QByteArray& leaf, const QByteArray& source, int made);
    void endNaming();

private:
    friend class KilledSave;
    void release();

    int parent_;
    UniqueFd folder_;
    UniqueFd lock_;
    FileClaim claim_;
    UniqueFd work_;
    QByteArray name_;
    struct stat made_ {};
    QString path_;
};

// Removes the private folder `folder` is open on, standing under `name` in
// the folder `parent` is open on while that name still leads to it (`st`),
// where a killed save left it: no claim held on it, nor a lock on the folder
// itself. What it holds goes too, but a folder whose record names a file
// that still stands beside it part-written, as a killed save left it,
// stays: it is what tells the next save of that name that the file is the
// program's. False, with the rest left, at the first delete the share
// refuses.
bool removeIfAbandoned(int parent, const QByteArray& name, int folder, const struct stat& st);

// A killed save's file under the user's name, taken over by a save of
// that name: the file that save made there and left empty or part-written
// (or whole, killed as it ended), to be written over. While this lives the
// file itself is claimed (FileClaim), so that no other save takes it over
// too, however many records name it, and so is the killed save's private
// folder, so that no sweep takes it meanwhile.
class KilledSave {
public:
    KilledSave() = default;
    KilledSave(KilledSave&&) = default;
    KilledSave& operator=(KilledSave&&) = default;
    explicit operator bool() const { return bool(file_); }
    // The file taken over, open for writing: what is written goes into it,
    // through the description the claim is held on.
    int fd() const { return file_.get(); }
    // Whether the file taken over still stands under the name in the
    // folder it was found in, the very file the killed save made: one
    // link, this user's, on that folder's file system.
    bool isFile() const;
    // Once the save that writes into the file has recorded it (`writing`),
    // before it writes: clears every other record naming the file, the
    // killed save's and any other a kill kept, so that a kill of this save
    // leaves one record naming it.
    void forget(const PrivateFolder& writing) const;

private:
    friend KilledSave takeKilledSave(int folder, const QByteArray& leaf);
    UniqueFd folder_;
    FileClaim claim_;
    UniqueFd file_;
    FileClaim fileClaim_;
    int parent_ = -1;
    QByteArray leaf_;
    MadeFile made_;
};

// The killed save whose record, in a private folder of this user's in the
// folder `folder` is open on, names the file standing under `leaf`, as it
// still is (the very file it made, holding the start of what it was writing
// and no more), and which no running save or other taker holds, the file
// and the folder claimed; invalid when there is none. Where the file system
// keeps no locks, no taking can be told from another's, and none is made.
KilledSave takeKilledSave(int folder, const QByteArray& leaf);

}  // namespace platform
