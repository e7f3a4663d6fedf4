#pragma once
// Folders the program shares with other software, and takes files out of,
// are compared as the file system's objects (device and inode): one folder
// under two names (a link, "..", a second mount of one share, a bind mount)
// is one folder, whatever its spellings. A folder files are taken out of is
// held open from the moment it is checked, so that what is taken is taken
// from the folder that was checked, even when its name is pointed elsewhere
// meanwhile; and its entries are moved, never followed as links.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

#include "platform/described_error.h"

namespace platform {

// A folder that could not be opened, read or changed, named with the reason.
class FolderError : public DescribedError {
public:
    using DescribedError::DescribedError;
};

struct FolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderId&) const = default;
};

// The folder `path` names, links in it followed; nullopt when it names no
// folder (nothing, a file, or a place this user cannot reach).
std::optional<FolderId> folderId(const QString& path);

// Where a folder's name leads: the nearest folder on it that exists (`base`,
// reached by the name's own parents, links followed) and the names below it
// that do not exist yet, in order (none when the folder exists).
struct FolderPlace {
    FolderId base;
    QString basePath;
    QStringList missing;
};
// Nullopt for an empty or a relative path, or when no folder on it can be
// reached.
std::optional<FolderPlace> folderPlace(const QString& path);
// One place: the same folder, or the same names below the same folder.
bool samePlace(const FolderPlace& a, const FolderPlace& b);
// Whether `outer` holds `inner` at any depth below it (not when it is that
// place itself). The folder of `inner` is walked up through its real
// parents, mounts crossed as the system crosses them, so a link or a mount
// inside `outer` that leads elsewhere is not held, and one elsewhere that
// leads inside is.
bool placeHolds(const FolderPlace& outer, const FolderPlace& inner);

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
    FolderPlace place() const { return {id_, path_, {}}; }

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

private:
    int fd_ = -1;
    QString path_;
    FolderId id_;
};

}  // namespace platform
