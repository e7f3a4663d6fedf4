#pragma once
// Symbolic links the program follows itself, by what they hold, where the
// system does not follow them for it: a link under the name a file is saved
// by, a link to a folder not made yet. Each is read from the one link held
// open, so that its owner and its target are those of the same link, not of
// whatever the name leads to a moment later; a chain is followed no further
// than the system follows one; and only a link of the user's own is
// followed: whoever may write a folder could otherwise put there, under a
// name the user saves by or makes a folder by, a link to a place of his
// choosing, which the program would then write or make for the user.
#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

#include "platform/file_naming.h"

namespace platform {

// What stands under a name, its last link not followed.
struct NameEntry {
    bool exists = false;  // false too where the name cannot be reached
    mode_t type = 0;      // the S_IFMT bits
    uid_t owner = 0;
    // Where a link leads: a relative target taken from the link's own
    // folder, as the system takes it. Empty where it cannot be read whole.
    QString target;

    bool isLink() const { return exists && S_ISLNK(type); }
    // Whether the program may follow it: a link of the user's own.
    bool isOwn() const;
};
NameEntry readName(const QString& path);

// Whether a walk that has followed `followed` links may follow one more.
constexpr bool mayFollowLink(int followed) { return followed < kMaxLinks; }

// Who a user is, for a message: his name and number, or the number alone.
QString userText(uid_t uid);

}  // namespace platform
