#include "files/held_folder.h"
#include "files/file_claim.h"
#include "files/file_identity.h"
#include "files/file_naming.h"
#include "files/hidden_names.h"
#include "files/hidden_tries.h"
#include "files/sweep.h"
#include "files/system_text.h"
#include "files/unique_fd.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// "a.XML" with a counter: "a(1).XML".
QString counted(const QString& name, int n) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString counter = QStringLiteral("(%1)").arg(n);
    return dot > 0 ? name.left(dot) + counter + name.mid(dot) : name + counter;
}

}  // namespace

HeldFolder::HeldFolder(const QString& path) : path_(path) {
    fd_ = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        if (path.isEmpty() || errno == ENOENT || errno == ENOTDIR)
            throw FolderError(QStringLiteral("路径未找到：%1").arg(shownPath(path)));
        throw FolderError(QStringLiteral("无法打开目录 %1：%2").arg(shownPath(path), systemReason()));
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        const QString why = systemReason();
        ::close(fd_);
        throw FolderError(QStringLiteral("无法打开目录 %1：%2").arg(shownPath(path), why));
    }
    id_ = fileIdOf(st);
}

HeldFolder::~HeldFolder() {
    if (fd_ >= 0) ::close(fd_);
}

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), id_(other.id_) {}

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept {
    std::swap(fd_, other.fd_);
    std::swap(path_, other.path_);
    std::swap(id_, other.id_);
    return *this;
}

QStringList HeldFolder::fileNames() const {
    // A descriptor of its own: reading moves its position.
    const int listed = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!dir) {
        const QString why = systemReason();
        if (listed >= 0) ::close(listed);
        throw FolderError(QStringLiteral("无法读取目录 %1：%2").arg(shownPath(path_), why));
    }
    QStringList out;
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        bool folder = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            folder = ::fstatat(fd_, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        }
        if (!folder) out << QFile::decodeName(name);
        errno = 0;
    }
    const int readErrno = errno;
    ::closedir(dir);
    if (readErrno != 0) {
        errno = readErrno;
        throw FolderError(QStringLiteral("无法读取目录 %1：%2").arg(shownPath(path_), systemReason()));
    }
    return out;
}

int HeldFolder::openAside(const QString& aside) const {
    const QByteArray asideName = QFile::encodeName(aside);
    const QString asidePath = QDir(path_).filePath(aside);
    UniqueFd into(::openat(fd_, asideName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!into && errno == ENOENT) {
        if (::mkdirat(fd_, asideName.constData(), 0777) != 0 && errno != EEXIST)
            throw FolderError(folderNotMade(shownPath(asidePath), errno));
        into.reset(::openat(fd_, asideName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!into) {
        // A link or a file under that name is no folder of this one.
        if (errno == ENOTDIR || errno == ELOOP)
            throw FolderError(QStringLiteral("“%1”不是目录，无法把旧文件移入其中").arg(shownPath(asidePath)));
        throw FolderError(QStringLiteral("无法打开目录 %1：%2").arg(shownPath(asidePath), systemReason()));
    }
    return into.release();
}

QString HeldFolder::moveInto(const QString& from, int into, const QString& as, const QString& asidePath) const {
    const QByteArray fromName = QFile::encodeName(from);
    for (int n = 0; n < 10000; ++n) {
        const QString given = n == 0 ? as : counted(as, n);
        if (moveToOwnName(fd_, fromName, into, QFile::encodeName(given))) return given;
        if (errno == ENOENT) return {};  // gone meanwhile: nothing left to set aside
        if (errno != EEXIST)
            throw FolderError(QStringLiteral("无法把文件 %1 移入 %2：%3")
                                  .arg(shownPath(QDir(path_).filePath(from)), shownPath(asidePath), systemReason()));
    }
    throw FolderError(QStringLiteral("无法把文件 %1 移入 %2：同名文件太多")
                          .arg(shownPath(QDir(path_).filePath(from)), shownPath(asidePath)));
}

void HeldFolder::setAside(const QStringList& names, const QString& aside) {
    if (names.isEmpty()) return;
    const UniqueFd into(openAside(aside));
    for (const QString& name : names) moveInto(name, into.get(), name, QDir(path_).filePath(aside));
}

namespace {

// Whether the file written holds what was written and nothing more.
bool holdsWhatWasWritten(const WrittenFile& written) {
    struct stat st;
    if (::fstat(written.file.get(), &st) != 0 || st.st_size != written.bytes.size()) return false;
    QByteArray now(written.bytes.size() + 1, Qt::Uninitialized);
    qsizetype got = 0;
    for (;;) {
        const ssize_t n = ::pread(written.file.get(), now.data() + got, size_t(now.size() - got), got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += n;
        if (got == now.size()) break;
    }
    return got == written.bytes.size() && now.left(got) == written.bytes;
}

}  // namespace

std::unique_ptr<NewFile> HeldFolder::newFile(const QString& name) const {
    removeKilledLeftovers(fd_);
    auto file = std::make_unique<NewFile>(fd_);
    if (!*file)
        throw FolderError(QStringLiteral("无法写入文件 %1：%2")
                              .arg(shownPath(QDir(path_).filePath(name)), unmadeReason(file->unmade())));
    return file;
}

WrittenFile HeldFolder::writeNew(const QString& name, const QByteArray& bytes, const QString& aside) {
    return writeNew(newFile(name), name, bytes, aside);
}

WrittenFile HeldFolder::writeNew(std::unique_ptr<NewFile> file, const QString& name, const QByteArray& bytes,
                                 const QString& aside) {
    const QString target = QDir(path_).filePath(name);
    const auto failed = [&] {
        return FolderError(QStringLiteral("无法写入文件 %1：%2").arg(shownPath(target), systemReason()));
    };
    if (!writeWhole(file->fd(), bytes) || ::fsync(file->fd()) != 0) throw failed();
    const QByteArray to = QFile::encodeName(name);
    for (int attempt = 0;; ++attempt) {
        const Naming named = file->name(to);
        if (named == Naming::Named) break;
        if (named == Naming::Failed || attempt == 3) throw failed();
        // Another file stands under the name: it goes where the old
        // exchange files go, and the new one takes its place.
        setAside({name}, aside);
    }
    return {name, bytes, file->release()};
}

namespace {

// How long a take-back waits for another's claim on its document to go: a
// take-back of the same document, or its reader's own lock.
constexpr std::chrono::seconds kClaimWait(3);

}  // namespace

HeldFolder::Removal HeldFolder::removeWritten(const WrittenFile& written, const QString& aside,
                                              const FileClaim::Pause& pause) {
    const QByteArray name = QFile::encodeName(written.name);
    const QString namePath = QDir(path_).filePath(written.name);
    struct stat mine;
    // A share may call the file held stale (another client removed a name of
    // it): the program can then no longer tell its document from another
    // file, and whatever stands under the name, or cannot be looked at
    // there, may be the document: it stays, told.
    if (!written.file || ::fstat(written.file.get(), &mine) != 0) {
        struct stat st;
        const bool gone = ::fstatat(fd_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 && nameFree(errno);
        return {false, gone ? QString() : namePath};
    }
    // The file written, whatever it holds by now.
    const auto isWritten = [&](const QByteArray& entry) { return standsAs(fd_, entry, mine); };
    // Claimed while the take-back works on it, through a description of its
    // own (the one written may be shared with another process): no write's
    // sweep takes it for a killed take-back's leftover, and no other
    // take-back of it acts meanwhile. One held longer (its reader's) leaves
    // it where it stands, told.
    UniqueFd own(::open(procName(written.file.get()).constData(),
                        O_RDWR | O_CLOEXEC));
    const FileClaim claim = FileClaim::holdWithin(own ? own.get() : written.file.get(), kClaimWait, pause);
    if (!claim.holdsOff()) return {false, isWritten(name) ? namePath : QString()};
    if (!isWritten(name)) return {};
    // Taken from its name before it is judged: what is deleted is what was
    // judged, whatever comes under the name meanwhile.
    QByteArray taken;
    for (int n = 0;; ++n) {
        taken = takenName();
        if (moveToOwnName(fd_, name, fd_, taken)) break;
        if (errno == ENOENT) return {};
        // Not taken, so still under its name; what is not the file written
        // was never to be deleted.
        if (errno != EEXIST || n == 100) return {false, isWritten(name) ? namePath : QString()};
    }
    const QString takenPath = QDir(path_).filePath(QFile::decodeName(taken));
    // What was moved: the document, another file put under its name just
    // before, or what the share will not let the program look at, which may
    // be the document. Where the document stands is told to the user;
    // another file goes back unmentioned.
    struct stat entry;
    const bool looked = ::fstatat(fd_, taken.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
    if (!looked && nameFree(errno)) return {};
    const bool told = !looked || sameFile(entry, mine);
    // Another file is claimed too while it stands under the hidden name, so
    // that no sweep takes it for a leftover however long this takes.
    UniqueFd moved;
    FileClaim movedClaim;
    if (looked && !told && S_ISREG(entry.st_mode)) {
        moved.reset(::openat(fd_, taken.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (moved) movedClaim = FileClaim::tryHold(moved.get());
    }
    // The same file, which its reader may have rewritten in place.
    if (looked && told && holdsWhatWasWritten(written) && ::unlinkat(fd_, taken.constData(), 0) == 0) return {true, {}};
    // Back under its name, or beside the old files should the name have
    // been taken meanwhile: never left where nobody looks. A file goes back
    // only while the name is free; a folder, a link or a FIFO by a rename,
    // where nothing else moves it whole.
    const bool file = looked && S_ISREG(entry.st_mode);
    const Naming back = file ? giveName(fd_, taken, fd_, name)
                       : moveToOwnName(fd_, taken, fd_, name) ? Naming::Named
                       : errno == EEXIST                      ? Naming::NameTaken
                                                              : Naming::Failed;
    if (back == Naming::Named) return {false, told ? namePath : QString()};
    if (back != Naming::Failed) {
        const QString asidePath = QDir(path_).filePath(aside);
        try {
            const UniqueFd into(openAside(aside));
            const QString as = moveInto(QFile::decodeName(taken), into.get(), written.name, asidePath);
            return {false, told && !as.isEmpty() ? QDir(asidePath).filePath(as) : QString()};
        } catch (const FolderError&) {
            if (!told) throw;
        }
    } else if (!told) {
        throw FolderError(QStringLiteral("无法把文件 %1 改回原名 %2：%3").arg(shownPath(takenPath), shownPath(namePath), systemReason()));
    }
    return {false, takenPath};
}

}  // namespace platform
