#include "files/file_identity.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

bool standsAs(int dir, const QByteArray& name, const struct stat& file) {
    struct stat named;
    return ::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(named, file);
}

bool namedDespiteError(int dir, const QByteArray& name, const struct stat& file) {
    const int error = errno;
    if (standsAs(dir, name, file)) return true;
    errno = error;
    return false;
}

namespace {

// The handle types whose layout the kernel shares between file systems: an
// inode number and the generation the file was given with it.
constexpr int kInode32Generation = 0x01;        // ext2/3/4, tmpfs and others
constexpr int kInode32GenerationParent = 0x02;  // the same, with the folder's
constexpr int kInode64Generation = 0x81;        // FUSE, XFS
constexpr int kInode64GenerationParent = 0x82;  // the same, with the folder's

// The generation the handle of type `type` holding `bytes` carries; none
// for a layout of a file system's own (an NFS handle, which holds the
// server's handle whole), which is taken as given.
std::optional<quint32> generationOf(int type, const QByteArray& bytes) {
    qsizetype at = -1;
    if (type == kInode64Generation || type == kInode64GenerationParent)
        at = 8;
    // tmpfs puts the generation before a 64-bit inode number.
    else if (type == kInode32Generation && bytes.size() == 12)
        at = 0;
    else if (type == kInode32Generation || type == kInode32GenerationParent)
        at = 4;
    if (at < 0) return std::nullopt;
    quint32 generation = 0;
    if (bytes.size() < at + qsizetype(sizeof generation)) return 0;
    std::memcpy(&generation, bytes.constData() + at, sizeof generation);
    return generation;
}

}  // namespace

// A generation of 0 is what a file system that keeps none gives: the handle
// is then the inode number again, which FUSE's node is, and the next file
// made under the name takes that node.
bool tellsFilesApart(const MadeFile& made) {
    const qsizetype dot = made.handle.indexOf('.');
    if (dot <= 0) return false;
    bool typed = false;
    const int type = made.handle.left(dot).toInt(&typed);
    const QByteArray bytes = QByteArray::fromHex(made.handle.mid(dot + 1));
    return typed && !bytes.isEmpty() && generationOf(type, bytes).value_or(1) != 0;
}

std::optional<MadeFile> madeFileOf(int fd) {
    MadeFile made;
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &sx) == 0 &&
        (sx.stx_mask & STATX_INO)) {
        made.inode = ino_t(sx.stx_ino);
        made.born = (sx.stx_mask & STATX_BTIME) != 0;
        made.bornSeconds = sx.stx_btime.tv_sec;
        made.bornNanoseconds = sx.stx_btime.tv_nsec;
    } else {
        struct stat st;
        if (::fstat(fd, &st) != 0) return std::nullopt;
        made.inode = st.st_ino;
    }
    struct {
        struct file_handle head;
        unsigned char bytes[MAX_HANDLE_SZ];
    } handle;
    handle.head.handle_bytes = MAX_HANDLE_SZ;
    int mount = 0;
    if (::name_to_handle_at(fd, "", &handle.head, &mount, AT_EMPTY_PATH) == 0)
        made.handle = QByteArray::number(handle.head.handle_type) + '.' +
                      QByteArray(reinterpret_cast<const char*>(handle.head.f_handle), int(handle.head.handle_bytes)).toHex();
    if (!tellsFilesApart(made)) return std::nullopt;
    return made;
}

// Both the handle and the birth time: on ext4 a file made as another is
// deleted may take its inode number and, within the clock's tick, its birth
// time too, and only the handle's generation differs.
bool sameMadeFile(const MadeFile& recorded, const MadeFile& now) {
    return tellsFilesApart(recorded) && recorded.inode == now.inode && recorded.handle == now.handle &&
           recorded.born == now.born &&
           (!recorded.born ||
            (recorded.bornSeconds == now.bornSeconds && recorded.bornNanoseconds == now.bornNanoseconds));
}

bool isMadeFile(int fd, int parent, const MadeFile& made, struct stat& st) {
    struct stat folder;
    if (::fstat(fd, &st) != 0 || ::fstat(parent, &folder) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1 || st.st_dev != folder.st_dev)
        return false;
    const auto now = madeFileOf(fd);
    return now && sameMadeFile(made, *now);
}

bool unchangedSince(const struct stat& now, const struct stat& seen) {
    return sameFile(now, seen) && now.st_ctim.tv_sec == seen.st_ctim.tv_sec && now.st_ctim.tv_nsec == seen.st_ctim.tv_nsec;
}

bool emptyOwnFile(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_size == 0 && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

bool stillAsMade(const struct stat& now, const struct stat& made) { return emptyOwnFile(now) && unchangedSince(now, made); }

void forEachEntry(int folder, const std::function<void(const char* name)>& visit) {
    const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* d = ::fdopendir(copy);
    if (!d) {
        ::close(copy);
        return;
    }
    ::rewinddir(d);  // the copy shares the original's position
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) visit(e->d_name);
    ::closedir(d);
}

std::vector<QByteArray> folderEntries(int folder) {
    std::vector<QByteArray> out;
    forEachEntry(folder, [&](const char* name) { out.emplace_back(name); });
    return out;
}

namespace {

// The folders where the share refused the program's last delete: the
// entry it kept, and when. While that entry stands there the share still
// keeps what it is given; once it is gone, or the folder is another that
// took the first one's number, the sweeps try again.
struct Refusal {
    FileId folder;
    QByteArray kept;
    FileId keptId;
    std::chrono::steady_clock::time_point at;
};
struct Refusals {
    std::mutex mutex;
    std::vector<Refusal> folders;
    // The entry each folder last kept, kept on after the refusal is
    // forgotten: where the next sweep there begins. The latest few folders.
    std::vector<std::pair<FileId, QByteArray>> lastKept;
};
constexpr size_t kFoldersRemembered = 64;
Refusals& refusals() {
    static Refusals r;
    return r;
}
// How long a refusal holds off the sweeps at most.
constexpr std::chrono::minutes kRefusalKept(10);

}  // namespace

bool deletesRefusedIn(int folder, const FileId& id) {
    Refusals& r = refusals();
    const std::lock_guard hold(r.mutex);
    const auto refusal = std::find_if(r.folders.begin(), r.folders.end(), [&](const Refusal& f) { return f.folder == id; });
    if (refusal == r.folders.end()) return false;
    struct stat kept;
    if (std::chrono::steady_clock::now() - refusal->at < kRefusalKept &&
        ::fstatat(folder, refusal->kept.constData(), &kept, AT_SYMLINK_NOFOLLOW) == 0 && fileIdOf(kept) == refusal->keptId)
        return true;
    r.folders.erase(refusal);
    return false;
}

bool deleteRefused(int error) { return error == EPERM || error == EACCES || error == EROFS; }

void noteDeletes(int folder, const QByteArray& kept) {
    struct stat self, st;
    if (::fstat(folder, &self) != 0) return;
    const bool stands = !kept.isEmpty() && ::fstatat(folder, kept.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    Refusals& r = refusals();
    const std::lock_guard hold(r.mutex);
    std::erase_if(r.folders, [&](const Refusal& f) { return f.folder == fileIdOf(self); });
    if (!stands) return;
    r.folders.push_back({fileIdOf(self), kept, fileIdOf(st), std::chrono::steady_clock::now()});
    std::erase_if(r.lastKept, [&](const auto& k) { return k.first == fileIdOf(self); });
    if (r.lastKept.size() >= kFoldersRemembered) r.lastKept.erase(r.lastKept.begin());
    r.lastKept.emplace_back(fileIdOf(self), kept);
}

QByteArray lastKeptIn(const FileId& id) {
    Refusals& r = refusals();
    const std::lock_guard hold(r.mutex);
    const auto k = std::find_if(r.lastKept.begin(), r.lastKept.end(), [&](const auto& e) { return e.first == id; });
    return k == r.lastKept.end() ? QByteArray() : k->second;
}

void forgetRefusedDeletes() {
    Refusals& r = refusals();
    const std::lock_guard hold(r.mutex);
    r.folders.clear();
    r.lastKept.clear();
}

}  // namespace platform
