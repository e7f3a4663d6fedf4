#include "platform/held_folder.h"
#include "platform/unique_fd.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

QString reason() { return QString::fromLocal8Bit(std::strerror(errno)); }
QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

FolderId idOf(const struct stat& st) { return {st.st_dev, st.st_ino}; }

using Fd = UniqueFd;

// "a.XML" with a counter: "a(1).XML".
QString counted(const QString& name, int n) {
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString counter = QStringLiteral("(%1)").arg(n);
    return dot > 0 ? name.left(dot) + counter + name.mid(dot) : name + counter;
}

// Moves `from` in folder `src` to `to` in folder `dst`, never over an entry
// already there: false with errno EEXIST when `to` is taken.
bool renameNoReplace(int src, const QByteArray& from, int dst, const QByteArray& to) {
    if (::renameat2(src, from.constData(), dst, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system that cannot rename without replacing (some network
    // shares): the name is looked at first. Only another program racing the
    // program for that very name in the set-aside folder could be replaced.
    struct stat st;
    if (::fstatat(dst, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(src, from.constData(), dst, to.constData()) == 0;
}

}  // namespace

std::optional<FolderId> folderId(const QString& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return idOf(st);
}

std::optional<FolderPlace> folderPlace(const QString& path) {
    if (!path.startsWith(u'/')) return std::nullopt;
    // Up by the name's own parents, not the real ones: what is made there
    // later is made where the name leads.
    QString at = path;
    QStringList missing;
    for (;;) {
        while (at.size() > 1 && at.endsWith(u'/')) at.chop(1);
        if (const auto id = folderId(at)) {
            // Names below a folder that does not exist are only names.
            const QString tail = QDir::cleanPath(missing.join(u'/'));
            FolderPlace place{*id, at, {}};
            if (!missing.isEmpty() && tail != u'.') place.missing = tail.split(u'/');
            return place;
        }
        if (at == u'/') return std::nullopt;
        const qsizetype slash = at.lastIndexOf(u'/');
        missing.prepend(at.mid(slash + 1));
        at = slash == 0 ? QStringLiteral("/") : at.left(slash);
    }
}

bool samePlace(const FolderPlace& a, const FolderPlace& b) { return a.base == b.base && a.missing == b.missing; }

bool placeHolds(const FolderPlace& outer, const FolderPlace& inner) {
    if (!outer.missing.isEmpty()) {
        // Below a folder not made yet is only what is named below it.
        return outer.base == inner.base && inner.missing.size() > outer.missing.size() &&
               inner.missing.mid(0, outer.missing.size()) == outer.missing;
    }
    bool below = !inner.missing.isEmpty();  // the walk starts at a parent of the place
    Fd fd(::open(QFile::encodeName(inner.basePath).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0) return false;
    for (int depth = 0; depth < 4096; ++depth) {
        if (below && idOf(st) == outer.base) return true;
        fd.reset(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parent;
        // The root is its own parent.
        if (!fd || ::fstat(fd.get(), &parent) != 0 || idOf(parent) == idOf(st)) return false;
        st = parent;
        below = true;
    }
    return false;
}

HeldFolder::HeldFolder(const QString& path) : path_(path) {
    fd_ = path.isEmpty() ? -1 : ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        if (path.isEmpty() || errno == ENOENT || errno == ENOTDIR)
            throw FolderError(QStringLiteral("路径未找到：%1").arg(shown(path)));
        throw FolderError(QStringLiteral("无法打开目录 %1：%2").arg(shown(path), reason()));
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        const QString why = reason();
        ::close(fd_);
        throw FolderError(QStringLiteral("无法打开目录 %1：%2").arg(shown(path), why));
    }
    id_ = idOf(st);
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
        const QString why = reason();
        if (listed >= 0) ::close(listed);
        throw FolderError(QStringLiteral("无法读取目录 %1：%2").arg(shown(path_), why));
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
        throw FolderError(QStringLiteral("无法读取目录 %1：%2").arg(shown(path_), reason()));
    }
    return out;
}

void HeldFolder::setAside(const QStringList& names, const QString& aside) {
    if (names.isEmpty()) return;
    const QByteArray asideName = QFile::encodeName(aside);
    const QString asidePath = QDir(path_).filePath(aside);
    Fd into(::openat(fd_, asideName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!into && errno == ENOENT) {
        if (::mkdirat(fd_, asideName.constData(), 0777) != 0 && errno != EEXIST)
            throw FolderError(QStringLiteral("无法创建目录：%1（%2）").arg(shown(asidePath), reason()));
        into.reset(::openat(fd_, asideName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!into) {
        // A link or a file under that name is no folder of this one.
        if (errno == ENOTDIR || errno == ELOOP)
            throw FolderError(QStringLiteral("“%1”不是目录，无法把旧文件移入其中").arg(shown(asidePath)));
        throw FolderError(QStringLiteral("无法打开目录 %1：%2").arg(shown(asidePath), reason()));
    }
    for (const QString& name : names) {
        const QByteArray from = QFile::encodeName(name);
        bool moved = false;
        for (int n = 0; n < 10000 && !moved; ++n) {
            if (renameNoReplace(fd_, from, into.get(), QFile::encodeName(n == 0 ? name : counted(name, n)))) {
                moved = true;
            } else if (errno == ENOENT) {
                moved = true;  // gone meanwhile: nothing left to set aside
            } else if (errno != EEXIST) {
                throw FolderError(QStringLiteral("无法把文件 %1 移入 %2：%3")
                                      .arg(shown(QDir(path_).filePath(name)), shown(asidePath), reason()));
            }
        }
        if (!moved)
            throw FolderError(QStringLiteral("无法把文件 %1 移入 %2：同名文件太多")
                                  .arg(shown(QDir(path_).filePath(name)), shown(asidePath)));
    }
}

}  // namespace platform
