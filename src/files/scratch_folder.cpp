#include "files/scratch_folder.h"

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_identity.h"
#include "files/sweep.h"

namespace platform {
namespace {

// The file a live folder's process holds claimed.
constexpr char kHeld[] = "held";
constexpr int kRandomLength = 6;

bool isScratchName(const QByteArray& entry, const QByteArray& prefix) {
    if (!entry.startsWith(prefix) || entry.size() != prefix.size() + kRandomLength) return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Removes the files the folder `folder` is open on holds (one level: a
// library's passing files), leaving anything else.
void removeFilesIn(int folder) {
    for (const QByteArray& name : folderEntries(folder)) {
        struct stat st;
        if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(folder, name.constData(), 0);
    }
}

// The killed process's folder `entry` of `parent`, removed where nothing
// holds it.
void removeIfKilled(int parent, const QByteArray& entry) {
    struct stat named;
    if (::fstatat(parent, entry.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(named.st_mode) ||
        named.st_uid != ::geteuid() || !leftLongEnough(named))
        return;
    const UniqueFd folder(::openat(parent, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!folder || ::fstat(folder.get(), &st) != 0 || !sameFile(st, named)) return;
    const UniqueFd held(::openat(folder.get(), kHeld, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (held) {
        struct stat heldSt;
        if (::fstat(held.get(), &heldSt) != 0 || !S_ISREG(heldSt.st_mode)) return;
        // Held while its maker lives; claimed here, it is nobody's.
        const FileClaim claim = FileClaim::tryHold(held.get());
        if (!claim.held() || !standsAs(parent, entry, st)) return;
        removeFilesIn(folder.get());
    } else if (errno != ENOENT) {
        return;
    }
    // A folder without its claim file goes only empty: a live process of a
    // version that made none may still be using it.
    if (standsAs(parent, entry, st)) ::unlinkat(parent, entry.constData(), AT_REMOVEDIR);
}

}  // namespace

void removeKilledScratchFolders(const QString& parent, const QString& prefix) {
    const UniqueFd folder(::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return;
    const QByteArray start = QFile::encodeName(prefix);
    for (const QByteArray& entry : folderEntries(folder.get()))
        if (isScratchName(entry, start)) removeIfKilled(folder.get(), entry);
}

ScratchFolder::ScratchFolder(const QString& parent, const QString& prefix) {
    removeKilledScratchFolders(parent, prefix);
    QByteArray name = QFile::encodeName(parent + u'/' + prefix) + QByteArray(kRandomLength, 'X');
    if (!::mkdtemp(name.data())) return;
    const QString made = QFile::decodeName(name);
    UniqueFd folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd held(folder ? ::openat(folder.get(), kHeld, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600) : -1);
    // A claim another holds on a file just made: not this process's to use.
    FileClaim claim = held ? FileClaim::tryHold(held.get()) : FileClaim();
    if (!claim.holdsOff()) {
        if (held) ::unlinkat(folder.get(), kHeld, 0);
        ::rmdir(name.constData());
        return;
    }
    path_ = made;
    folder_ = std::move(folder);
    held_ = std::move(held);
    claim_ = std::move(claim);
}

ScratchFolder::~ScratchFolder() {
    if (!folder_) return;
    removeFilesIn(folder_.get());
    claim_.release();
    held_ = UniqueFd();
    ::rmdir(QFile::encodeName(path_).constData());
}

}  // namespace platform
