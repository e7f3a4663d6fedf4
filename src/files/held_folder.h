#pragma once
// A folder the program shares with other software and takes files out of is
// held open from the moment it is checked, so that what is taken is taken
// from the folder that was checked, even when its name is pointed elsewhere
// meanwhile; and its entries are moved, never followed as links.
#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/types.h>

#include "files/described_error.h"
#include "files/file_claim.h"
#include "files/file_identity.h"
#include "files/file_naming.h"
#include "files/folder_place.h"
#include "files/unique_fd.h"

namespace platform {

// A folder that could not be opened, read or changed, named with the reason.
class FolderError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

// A file the program wrote into a held folder, told apart from whatever
// may come to stand under its name later: the file itself, held open so
// that no other file can take its device and inode, and what was written.
struct WrittenFile {
    QString name;
    QByteArray bytes;
    UniqueFd file;
};

class HeldFolder {
public:
    // Opens the folder `path` names (links in the path followed, as anyone
    // reaching the folder by that name would). Throws FolderError
    // ("路径未找到：…" when it names no folder).
    explicit HeldFolder(const QString& path);
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    const QString& path() const { return path_; }
    FolderId id() const { return id_; }
    // The folder held, as a place to compare with others.
    FolderPlace place() const { return {id_, QFile::encodeName(path_), {}}; }

    // The names of the entries that are not folders (links not followed).
    // Throws FolderError when the folder cannot be read.
    QStringList fileNames() const;

    // Moves the entries named into the folder `aside` inside this one, made
    // when missing; an entry is moved as it is (a link stays a link), and a
    // name already taken there is given "(1)", "(2)", … before its
    // extension, so that nothing is deleted or replaced. Throws FolderError,
    // naming the entry, when one cannot be moved (what was moved before it
    // stays moved), or when `aside` is something other than a folder.
    void setAside(const QStringList& names, const QString& aside);

    // Writes `bytes` as a new file `name` (mode as the umask allows), given
    // the name only where nothing stands under it (NewFile), so that nothing
    // is replaced: made whole first without the name where the file system
    // has the no-replace rename or links, so that another program never
    // finds it half-written; where it has neither, written into the file an
    // exclusive create made under the name, which a reader may see grow.
    // What stands under the name is set aside into `aside` first, as
    // setAside does. What killed writes left in the folder goes first.
    // Throws FolderError.
    WrittenFile writeNew(const QString& name, const QByteArray& bytes, const QString& aside);
    // The new file a document `name` is written into, made (what killed
    // writes left in the folder going first) before the document is, so
    // that what refuses it refuses an export before anything is spent on
    // it (a number taken). Throws FolderError naming the file `name`:
    // another process held each hidden file made, /proc is missing, or the
    // system's reason.
    std::unique_ptr<NewFile> newFile(const QString& name) const;
    // Writes the document into `file` (newFile), as writeNew does.
    WrittenFile writeNew(std::unique_ptr<NewFile> file, const QString& name, const QByteArray& bytes,
                         const QString& aside);
    // Deletes the file written, when it still stands under its name: the
    // same file, still holding what was written. Whatever else stands there
    // by then (the user's own file, the file its reader rewrote in place) is
    // left under its name, or set aside into `aside` should its name have
    // been taken meanwhile; so is the file written when the system refuses
    // to delete it. It is judged under a hidden name, claimed (FileClaim)
    // with whatever else was moved there until it is back or set aside, so
    // that no sweep takes it and no other take-back of it acts meanwhile; a
    // claim another holds on it for seconds (its reader's) leaves it where
    // it stands, told. Where the file held, or what was moved, can no longer
    // be looked at (a share calls it stale), what stands under the name may
    // be the document: it is left there and its place told. Throws
    // FolderError when a file that is not the one written cannot be left
    // under its name or set aside, naming where it stands.
    struct Removal {
        bool deleted = false;
        // Where the file written (or what may be it) still stands when it
        // was not deleted (its reader rewrote it, or the system refused),
        // for the user to delete by hand; empty when it is no longer in the
        // folder.
        QString leftAt;
    };
    Removal removeWritten(const WrittenFile& written, const QString& aside, const FileClaim::Pause& pause = {});

private:
    // Opens (makes when missing) the folder `aside` inside this one.
    int openAside(const QString& aside) const;
    // Moves the entry `from` into the folder `into` as `as`, or with a
    // counter where that name is taken: the name given, empty when `from`
    // was gone.
    QString moveInto(const QString& from, int into, const QString& as, const QString& asidePath) const;

    int fd_ = -1;
    QString path_;
    FolderId id_;
};

}  // namespace platform
