#pragma once
// Where a folder's name leads, and making it there. Folders the program
// shares with other software are compared as the file system's objects
// (device and inode): one folder under two names (a link, "..", a second
// mount of one share, a bind mount) is one folder, whatever its spellings.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <optional>
#include <sys/types.h>

#include "files/file_identity.h"

namespace platform {

using FolderId = FileId;

// The folder `path` names, links in it followed; nullopt when it names no
// folder (nothing, a file, or a place this user cannot reach).
std::optional<FolderId> folderId(const QString& path);

// Where a folder's name leads: the nearest folder on it that exists (`base`,
// reached by the name's own parents, links followed) and the names below it
// that do not exist yet, in order (none when the folder exists), as making
// the path would make them (makeFolder): a ".." over a name not made yet
// cancels it, and what follows a ".." back into `base` is followed from
// there; a link of the user's own to a folder not made yet (its target
// relative or absolute, through further links) is where its target will be
// made. Paths and names are the system's bytes, as links lead.
struct FolderPlace {
    FolderId base;
    QByteArray basePath;
    QByteArrayList missing;
};
// Why a folder's name leads nowhere a folder can be made.
struct Unplaced {
    enum class Kind {
        // An empty or a relative name, or one no folder on it can be reached
        // or made by.
        Unreachable,
        // Links round in a circle, or more than the system follows in one
        // path.
        TooManyLinks,
        // Through something other than a folder (a file, a device).
        NotAFolder,
        // Through another user's link to a folder not made yet: a folder is
        // made through a link only where the link is the user's own, as a
        // save follows links. Another user's link to a folder that exists
        // is followed as the system follows it (under its rules for links
        // in folders open to all): nothing is made through it.
        OthersLink,
    };
    Kind kind = Kind::Unreachable;
    // The name where the walk stopped: the link, or what is no folder.
    QString at;
    // The link's owner, for OthersLink.
    uid_t owner = 0;
    // The system's reason (an errno) where making a folder failed, 0 where
    // no call was refused.
    int error = 0;
};
// Nullopt where the name leads nowhere a folder can be made; `why`, when
// given, then says why. Placing and making the folder (makeFolder) are one
// walk, so that the folder placed is the one made.
std::optional<FolderPlace> folderPlace(const QString& path, Unplaced* why = nullptr);
// Makes the folder `path` names, where folderPlace places it: its names not
// made yet one after another, as QDir::mkpath makes them (a name a ".."
// passes over too), and a link to a folder not made yet by making its
// target, so that the path then leads to the folder made. False when it
// cannot, as where folderPlace places nothing (what was made before the
// failure stays), `why` then saying why; true when the folder exists
// already.
bool makeFolder(const QString& path, Unplaced* why = nullptr);
// The refusal of the folder `path` that could not be made, with the
// system's reason where a call refused it (`error`, an errno; 0 where none
// did).
QString folderNotMade(const QString& path, int error);
// One place: the same folder, or the same names below the same folder.
bool samePlace(const FolderPlace& a, const FolderPlace& b);
// Whether `outer` holds `inner` at any depth below it (not when it is that
// place itself). The folder of `inner` is walked up through its real
// parents, mounts crossed as the system crosses them, so a link or a mount
// inside `outer` that leads elsewhere is not held, and one elsewhere that
// leads inside is.
bool placeHolds(const FolderPlace& outer, const FolderPlace& inner);

}  // namespace platform
