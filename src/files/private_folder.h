#pragma once
// A save's private folder: made beside the file it replaces, named
// ".~contractmgr." and six letters or digits that say nothing of the file
// saved, closed to everyone else, and reached only through the descriptor
// held on it. What is saved is written in its folder "work" and renamed out
// of it. While the save runs it holds a claim (FileClaim) on the folder's
// file "held", open for writing (the only kind of file NFS locks
// exclusively): that claim is what tells another station's sweep the folder
// is in use.
//
// Stations of different versions may share a folder. A station of an
// earlier version holds its private folder by a lock on the folder itself
// and its sweep looks at that lock alone; so a save takes that lock as
// well where the file system grants it, and a sweep leaves a folder whose
// folder lock is held. Both go once no station of an earlier version writes
// into a folder the program shares.
#include <QByteArray>
#include <QString>
#include <sys/stat.h>

#include "files/file_claim.h"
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
    // there by a killed one), the folder records the name and the file
    // `source` in fd() whose bytes go there: a kill leaves the folder with
    // the record, and the next save of that name knows what stands there as
    // the program's (killedSaveOf). endNaming clears the record once the
    // file stands whole. A record that cannot be written is logged and the
    // save goes on: it only spares the user deleting by hand what a kill
    // would leave.
    void recordNaming(const QByteArray& leaf, const QByteArray& source);
    void endNaming();

private:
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
// that still stands beside it, as a killed save left it, stays: it is what
// tells the next save of that name that the file is the program's. False,
// with the rest left, at the first delete the share refuses.
bool removeIfAbandoned(int parent, const QByteArray& name, int folder, const struct stat& st);

// The private folder, in the folder `folder` is open on, of a killed save
// whose record names the file standing under `leaf`: what that save made
// there and left empty or part-written (a file of this user's holding the
// start of what the save was writing, and no more), to be written over.
// Invalid when there is none.
UniqueFd killedSaveOf(int folder, const QByteArray& leaf);
// Clears the record of the private folder `folder` is open on, once the
// file it names stands whole.
void forgetNaming(int folder);

}  // namespace platform
