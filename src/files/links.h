#pragma once
// Symbolic links the program follows itself, by what they hold, where the
// system does not follow them for it: a link under the name a file is saved
// by, a link to a folder not made yet. Each is read from the one link held
// open, so that its owner and its target are those of the same link, not of
// whatever the name leads to a moment later; a chain is followed no further
// than the system follows one; and a file is written, or a folder made,
// through a link only where the link is the user's own: whoever may write a
// folder could otherwise put there, under a name the user saves by or makes
// a folder by, a link to a place of his choosing, which the program would
// then write or make for the user. Another user's link to a folder that
// exists is followed as the system follows it, under its rules for links
// in folders open to all; the program never makes a folder through it.
// Names and targets are the system's bytes, followed and compared as they
// are: a target that is not UTF-8 (a name in GBK on a share mounted without
// its character set) would lead elsewhere once decoded.
#include <QByteArray>
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// What stands under a name, its last link not followed.
struct NameEntry {
    bool exists = false;  // false too where the name cannot be reached
    mode_t type = 0;      // the S_IFMT bits
    uid_t owner = 0;
    // Where a link leads: a relative target taken from the link's own
    // folder, as the system takes it. Empty where it cannot be read whole.
    QByteArray target;

    bool isLink() const { return exists && S_ISLNK(type); }
    // Whether the program may follow it: a link of the user's own.
    bool isOwn() const;
};
NameEntry readName(const QByteArray& path);

// As many links as the system itself follows in one path (MAXSYMLINKS).
inline constexpr int kMaxLinks = 40;
// Whether a walk that has followed `followed` links may follow one more.
constexpr bool mayFollowLink(int followed) { return followed < kMaxLinks; }

// Who a user is, for a message: his name and number, or the number alone.
QString userText(uid_t uid);

}  // namespace platform
