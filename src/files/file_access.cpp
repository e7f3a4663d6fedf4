#include "files/file_access.h"

#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "files/file_naming.h"
#include "files/hidden_tries.h"
#include "files/unique_fd.h"

namespace platform {
namespace {

// POSIX ACLs as Linux stores them in a file's attributes: a version, then
// entries of a tag, permissions and a user or group id, little-endian.
constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";
constexpr quint32 kAclVersion = 2;
constexpr qsizetype kHeaderSize = 4, kEntrySize = 8;
enum Tag : quint16 { UserObj = 0x01, NamedUser = 0x02, GroupObj = 0x04, NamedGroup = 0x08, Mask = 0x10, Other = 0x20 };

// The file system keeps no ACLs, or none of this kind.
bool unsupported(int error) { return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS; }

// An attribute into `value`, `get` reading it into a buffer of a size (none
// asks the size): empty where the file has none or its file system keeps
// none. False, errno saying why, when it cannot be read.
template <typename Get>
bool readAttribute(const Get& get, QByteArray& value) {
    value.clear();
    // The attribute may grow between asking its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = get(nullptr, 0);
        if (size < 0) return errno == ENODATA || unsupported(errno);
        value.resize(size);
        const ssize_t n = get(value.data(), size_t(value.size()));
        if (n >= 0) {
            value.truncate(n);
            return true;
        }
        if (errno == ENODATA || unsupported(errno)) {
            value.clear();
            return true;
        }
        if (errno != ERANGE) return false;
    }
    errno = ERANGE;
    return false;
}

// The attribute `attr` of the file or folder `fd` is open on. One open only
// as a path (a folder the user may write but not read) has none to ask:
// it is asked of the name /proc gives it.
bool attributeOf(int fd, const char* attr, QByteArray& value) {
    if (readAttribute([&](void* to, size_t size) { return ::fgetxattr(fd, attr, to, size); }, value)) return true;
    if (errno != EBADF) return false;
    const QByteArray held = procName(fd);
    return readAttribute([&](void* to, size_t size) { return ::getxattr(held.constData(), attr, to, size); }, value);
}

// How many entries the ACL `acl` holds; -1 where it is none.
qsizetype entriesOf(const QByteArray& acl) {
    if (acl.size() < kHeaderSize || (acl.size() - kHeaderSize) % kEntrySize != 0 ||
        qFromLittleEndian<quint32>(acl.constData()) != kAclVersion)
        return -1;
    return (acl.size() - kHeaderSize) / kEntrySize;
}
quint32 idAt(const QByteArray& acl, qsizetype entry) {
    return qFromLittleEndian<quint32>(acl.constData() + kHeaderSize + entry * kEntrySize + 4);
}
quint16 tagAt(const QByteArray& acl, qsizetype entry) {
    return qFromLittleEndian<quint16>(acl.constData() + kHeaderSize + entry * kEntrySize);
}
quint16 permAt(const QByteArray& acl, qsizetype entry) {
    return qFromLittleEndian<quint16>(acl.constData() + kHeaderSize + entry * kEntrySize + 2);
}

// The ACL a new file asking `asked` gets from its folder's default ACL
// `defaults`, and its mode, as the kernel makes them: the owner's and
// others' entries, and the mask (the owning group's entry where there is no
// mask), keep only what was asked; named entries stay as they are, limited
// by the mask. Where only the owner's, group's and others' entries remain,
// the mode says it all and no ACL is kept. False for what is no ACL.
bool fromDefault(const QByteArray& defaults, mode_t asked, FileAccess& access) {
    const qsizetype entries = entriesOf(defaults);
    if (entries < 0) return false;
    bool hasMask = false, extended = false;
    for (qsizetype i = 0; i < entries; ++i) {
        hasMask = hasMask || tagAt(defaults, i) == Mask;
        extended = extended || tagAt(defaults, i) == NamedUser || tagAt(defaults, i) == NamedGroup;
    }
    QByteArray acl = defaults;
    int owner = -1, group = -1, other = -1;
    for (qsizetype i = 0; i < entries; ++i) {
        quint16 perm = permAt(defaults, i);
        switch (tagAt(defaults, i)) {
        case UserObj:
            owner = perm &= (asked >> 6) & 7;
            break;
        case GroupObj:
            if (!hasMask) group = perm &= (asked >> 3) & 7;
            break;
        case Mask:
            group = perm &= (asked >> 3) & 7;
            break;
        case Other:
            other = perm &= asked & 7;
            break;
        default:
            break;
        }
        qToLittleEndian<quint16>(perm, acl.data() + kHeaderSize + i * kEntrySize + 2);
    }
    if (owner < 0 || group < 0 || other < 0) return false;
    access.mode = mode_t(owner << 6 | group << 3 | other);
    access.acl = extended || hasMask ? acl : QByteArray();
    return true;
}

}  // namespace

FileAccess newFileAccess(int folder) {
    FileAccess access;
    struct stat st;
    // Elsewhere the file system's own choice is the one any program's file
    // gets (a share may map every file to one group), and none is asked for.
    if (::fstat(folder, &st) == 0 && (st.st_mode & S_ISGID)) access.group = st.st_gid;
    QByteArray defaults;
    if (attributeOf(folder, kDefaultAcl, defaults) && !defaults.isEmpty() &&
        fromDefault(defaults, 0666, access))
        return access;
    access.mode = newUserFileMode();
    access.acl.clear();
    return access;
}

bool accessOf(int folder, const QByteArray& name, FileAccess& access) {
    struct stat st;
    const UniqueFd file(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file || ::fstat(file.get(), &st) != 0) {
        if (errno != EACCES) return false;
        // A file the user may write but not read is asked of by its name.
        const QByteArray named = folder == AT_FDCWD ? name : procName(folder) + '/' + name;
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !readAttribute([&](void* to, size_t size) { return ::lgetxattr(named.constData(), kAccessAcl, to, size); },
                           access.acl))
            return false;
    } else if (!attributeOf(file.get(), kAccessAcl, access.acl)) {
        return false;
    }
    access.owner = st.st_uid;
    access.group = st.st_gid;
    access.mode = st.st_mode & 07777;
    return true;
}

AccessNotGiven giveAccess(int fd, const FileAccess& access) {
    // Each part is given whatever came before it: a writer that goes on
    // where one is refused (a share that maps every file to one owner)
    // still gives its readers the mode. The first refused is told.
    AccessNotGiven notGiven = AccessNotGiven::None;
    int error = 0;
    const auto refused = [&](AccessNotGiven what) {
        if (notGiven != AccessNotGiven::None) return;
        notGiven = what;
        error = errno;
    };
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        refused(AccessNotGiven::OwnerOrGroup);
    } else {
        const uid_t owner = access.owner != uid_t(-1) && access.owner != st.st_uid ? access.owner : uid_t(-1);
        const gid_t group = access.group != gid_t(-1) && access.group != st.st_gid ? access.group : gid_t(-1);
        if ((owner != uid_t(-1) || group != gid_t(-1)) && ::fchown(fd, owner, group) != 0)
            refused(AccessNotGiven::OwnerOrGroup);
    }
    // Entries the file took from the folder it was made in are not the ones
    // it is to have.
    if (!access.acl.isEmpty() ? ::fsetxattr(fd, kAccessAcl, access.acl.constData(), size_t(access.acl.size()), 0) != 0
                              : ::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && !unsupported(errno))
        refused(AccessNotGiven::Entries);
    // After the entries, which set the mode's group bits from their mask: the
    // mode sets the mask again, to the same.
    if (::fchmod(fd, access.mode & 07777) != 0) refused(AccessNotGiven::Mode);
    errno = error;
    return notGiven;
}

bool userMayWrite(uid_t uid, const std::vector<gid_t>& groups, const FileAccess& access) {
    const mode_t mode = access.mode;
    if (uid == 0) return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (uid == access.owner) return (mode & S_IWUSR) != 0;
    const auto member = [&](gid_t group) { return std::find(groups.begin(), groups.end(), group) != groups.end(); };
    const qsizetype entries = access.acl.isEmpty() ? -1 : entriesOf(access.acl);
    if (entries < 0) return (mode & (member(access.group) ? S_IWGRP : S_IWOTH)) != 0;
    // As the kernel reads the entries: a user named by one goes by it, a
    // member of any group with an entry by whether one of them allows it,
    // both within the mask; anyone else by the others' entry.
    quint16 mask = 7;
    for (qsizetype i = 0; i < entries; ++i)
        if (tagAt(access.acl, i) == Mask) mask = permAt(access.acl, i);
    bool inGroup = false, groupWrites = false;
    for (qsizetype i = 0; i < entries; ++i) {
        const quint16 tag = tagAt(access.acl, i);
        const bool writes = (permAt(access.acl, i) & mask & 2) != 0;
        if (tag == NamedUser && idAt(access.acl, i) == uid) return writes;
        if ((tag == GroupObj && member(access.group)) || (tag == NamedGroup && member(gid_t(idAt(access.acl, i))))) {
            inGroup = true;
            groupWrites = groupWrites || writes;
        }
    }
    return inGroup ? groupWrites : (mode & S_IWOTH) != 0;
}

bool closeToOthers(int fd, const struct stat& st) {
    if ((st.st_mode & 0777) == 0700) return true;
    // A user not in the folder's group loses the setgid bit by any change of
    // mode: only the umask's narrowing the owner's own bits asks for one.
    return ::fchmod(fd, 0700 | (st.st_mode & S_ISGID)) == 0;
}

}  // namespace platform
