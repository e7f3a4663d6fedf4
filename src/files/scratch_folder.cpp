#include "files/scratch_folder.h"

#include <QFile>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/file_identity.h"
#include "files/hidden_names.h"
#include "files/sweep.h"

namespace platform {
namespace {

constexpr int kRandomLength = 6;

bool isScratchName(const QByteArray& entry, const QByteArray& prefix) {
    if (!entry.startsWith(prefix) || entry.size() != prefix.size() + kRandomLength) return false;
    for (qsizetype i = prefix.size(); i < entry.size(); ++i) {
        const char c = entry[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// The mark the program writes into the claim file of a scratch folder as it
// makes it: the folder's own identity (its inode number, with its birth
// time and the handle the file system gives it where it gives them). A
// name says nothing (a user's "contractmgr-backup" has the form), nor does
// a claim file's name or a constant text, which a copy of a folder carries
// too; no other folder, a copy included, holds this one's identity. Empty
// when the folder cannot be looked at.
QByteArray markOf(int folder) {
    struct stat st;
    if (::fstat(folder, &st) != 0) return {};
    QByteArray mark = "contractmgr scratch folder " + QByteArray::number(quint64(st.st_ino));
    if (const auto made = madeFileOf(folder)) {
        if (made->born)
            mark += ' ' + QByteArray::number(made->bornSeconds) + '.' + QByteArray::number(made->bornNanoseconds);
        if (!made->handle.isEmpty()) mark += ' ' + made->handle;
    }
    return mark + '\n';
}

// Whether the claim file of the folder `folder` is open on holds the
// folder's own mark: a folder the program made.
bool markedAsMade(int folder) {
    const QByteArray mark = markOf(folder);
    const UniqueFd held(::openat(folder, kClaimFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (mark.isEmpty() || !held || ::fstat(held.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != mark.size())
        return false;
    QByteArray text(mark.size(), Qt::Uninitialized);
    return ::pread(held.get(), text.data(), size_t(text.size()), 0) == text.size() && text == mark;
}

// The killed process's folder `entry` of `parent`, removed where the
// program made it and nothing holds it.
void removeIfKilled(int parent, const QByteArray& entry) {
    struct stat st;
    const UniqueFd folder = openLeftover(parent, entry, O_RDONLY | O_DIRECTORY, S_IFDIR, st);
    if (!folder || !markedAsMade(folder.get())) return;
    // Held while its maker lives; claimed here, it is nobody's.
    FileClaim claim;
    if (claimIfUnheld(folder.get(), claim) != Abandoned::Claimed || !standsAs(parent, entry, st)) return;
    if (clearFolder(folder.get()) && standsAs(parent, entry, st)) ::unlinkat(parent, entry.constData(), AT_REMOVEDIR);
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
    UniqueFd held(folder ? ::openat(folder.get(), kClaimFileName, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600)
                         : -1);
    // A claim another holds on a file just made: not this process's to use.
    FileClaim claim = held ? FileClaim::tryHold(held.get()) : FileClaim();
    // One that cannot be marked could never be swept once killed.
    const QByteArray mark = claim.holdsOff() ? markOf(folder.get()) : QByteArray();
    if (mark.isEmpty() || !writeWhole(held.get(), mark)) {
        if (held) ::unlinkat(folder.get(), kClaimFileName, 0);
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
    clearFolder(folder_.get());
    claim_.release();
    held_ = UniqueFd();
    ::rmdir(QFile::encodeName(path_).constData());
}

}  // namespace platform
