/*
 * Reads what stands under a name, and words a user for messages. Each early return in readName
 * keeps what was learned so far, so a link can exist with an empty target.
 */
#include "files/links.h"
#include "files/unique_fd.h"

#include <climits>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

namespace platform {

bool NameEntry::isOwn() const { return owner == ::geteuid(); }

NameEntry readName(const QByteArray& path) {
    NameEntry out;
    const UniqueFd held(::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!held || ::fstat(held.get(), &st) != 0) return out;
    out.exists = true;
    out.type = st.st_mode & S_IFMT;
    out.owner = st.st_uid;
    if (!S_ISLNK(st.st_mode)) return out;
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlinkat(held.get(), "", target.data(), size_t(target.size()));
    // A full buffer may hold a cut-off target, so it counts as unread.
    if (n <= 0 || n >= target.size()) return out;
    target.truncate(n);
    // "/a/b/link" holding "../c" gives "/a/b/../c".
    out.target = target.startsWith('/') ? target : path.left(path.lastIndexOf('/') + 1) + target;
    return out;
}

QString userText(uid_t uid) {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buf[4096];
    // An entry too long for `buf` makes the lookup fail, leaving the number alone.
    if (::getpwuid_r(uid, &entry, buf, sizeof buf, &found) == 0 && found)
        return QStringLiteral("%1（%2）").arg(QString::fromLocal8Bit(found->pw_name)).arg(uid);
    return QString::number(uid);
}

}  // namespace platform
