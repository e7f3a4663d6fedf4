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
#include <QByteArrayView>
#include <QString>
#include <sys/stat.h>

#include "platform/file_claim.h"
#include "platform/unique_fd.h"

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

bool isPrivateFolderName(QByteArrayView entry);

// Whether the private folder `folder` is open on was left by a killed save:
// no claim held on its file "held" (or none made, by a save killed before it
// could make it), nor a lock on the folder itself.
bool privateFolderAbandoned(int folder);

// Removes what the private folder `folder` is open on holds and, while the
// name `name` in the folder `parent` is open on still leads to it (`st`),
// the folder itself. False, with the rest left, at the first delete the
// share refuses.
bool removePrivateFolder(int parent, const QByteArray& name, int folder, const struct stat& st);

}  // namespace platform
