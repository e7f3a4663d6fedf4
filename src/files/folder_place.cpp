#include "files/folder_place.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/links.h"
#include "files/system_text.h"
#include "files/unique_fd.h"

namespace platform {
namespace {

// The folder the system's bytes `path` name, links followed.
std::optional<FolderId> folderAt(const QByteArray& path) {
    struct stat st;
    if (path.isEmpty() || ::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return fileIdOf(st);
}

}  // namespace

std::optional<FolderId> folderId(const QString& path) { return folderAt(QFile::encodeName(path)); }

namespace {

// How many names a path is walked through at most, as deep as a path the
// system takes can go (PATH_MAX): folders found made meanwhile, parents
// walked up.
constexpr int kMaxPathNames = 4096;

// The name `name` in the folder `folder`.
QByteArray below(const QByteArray& folder, const QByteArray& name) {
    return (folder.endsWith('/') ? folder : folder + '/') + name;
}

// The nearest folder on `path` that exists, reached by the name's own
// parents (not the real ones: what is made there later is made where the
// name leads), and the names below it that do not exist, in order.
struct Nearest {
    FolderId id;
    QByteArray at;
    QByteArrayList missing;
};
std::optional<Nearest> nearestFolder(const QByteArray& path) {
    if (!path.startsWith('/')) return std::nullopt;
    QByteArray at = path;
    QByteArrayList missing;
    for (;;) {
        while (at.size() > 1 && at.endsWith('/')) at.chop(1);
        if (const auto id = folderAt(at)) return Nearest{*id, at, missing};
        if (at == "/") return std::nullopt;
        const qsizetype slash = at.lastIndexOf('/');
        missing.prepend(at.mid(slash + 1));
        at = slash == 0 ? QByteArray("/") : at.left(slash);
    }
}

// The rules by which a path is made, walked name by name: to place the
// folder (where it will be made) or to make it. Placing and making are one
// walk, so that a folder is compared where it will be made, and one that
// cannot be made cannot be placed. It goes by the system's bytes, as the
// system follows a path: a link's target that is not UTF-8 leads elsewhere
// once decoded.
class FolderWalk {
public:
    enum class Mode { Place, Make };
    explicit FolderWalk(Mode mode) : mode_(mode) {}

    std::optional<FolderPlace> to(QByteArray path) {
        for (;;) {
            const auto near = nearestFolder(path);
            if (!near) return stop(Unplaced::Kind::Unreachable, path);
            const QByteArrayList& missing = near->missing;
            FolderPlace place{near->id, near->at, {}};
            // Where the walk goes on from, afresh.
            std::optional<QByteArray> next;
            for (qsizetype i = 0; i < missing.size() && !next; ++i) {
                const QByteArray& name = missing[i];
                const QByteArray rest = missing.mid(i + 1).join('/');
                if (name.isEmpty() || name == ".") continue;
                // A ".." leads back to the folder the name before it is made
                // in; once back in the folder that exists, the rest leads
                // where the file system takes it (into folders that exist,
                // through links, above it).
                if (name == "..") {
                    // Only where the folder's own ".." cannot be reached.
                    if (place.missing.isEmpty()) return stop(Unplaced::Kind::Unreachable, path);
                    place.missing.removeLast();
                    if (place.missing.isEmpty()) next = below(near->at, rest);
                    continue;
                }
                // Below a folder not made yet nothing stands.
                if (!place.missing.isEmpty()) {
                    place.missing << name;
                    continue;
                }
                const QByteArray at = below(near->at, name);
                const NameEntry entry = readName(at);
                if (entry.isLink()) {
                    // A link to a folder not made yet: the folder is made
                    // where it leads, and the names after it below that,
                    // only where the link is the user's own. (A link to a
                    // folder that exists is followed by nearestFolder, as
                    // the system follows it, whoever's it is.)
                    if (!entry.isOwn()) return stop(Unplaced::Kind::OthersLink, at, entry.owner);
                    if (!mayFollowLink(links_) || entry.target.isEmpty())
                        return stop(Unplaced::Kind::TooManyLinks, at);
                    ++links_;
                    next = rest.isEmpty() ? entry.target : below(entry.target, rest);
                } else if (entry.exists) {
                    if (!S_ISDIR(entry.type)) return stop(Unplaced::Kind::NotAFolder, at);
                    // A folder made meanwhile (another station making the
                    // same path): the walk goes on from it.
                    if (++restarts_ > kMaxPathNames) return stop(Unplaced::Kind::Unreachable, at);
                    next = path;
                } else if (mode_ == Mode::Make) {
                    // Made one at a time, as a path is made (a name a ".."
                    // passes over too).
                    if (::mkdir(at.constData(), 0777) != 0 && errno != EEXIST)
                        return stop(Unplaced::Kind::Unreachable, at, 0, errno);
                    if (!folderAt(at)) return stop(Unplaced::Kind::Unreachable, at, 0, ENOTDIR);
                    next = path;
                } else {
                    place.missing << name;
                }
            }
            if (!next) return place;
            path = *next;
        }
    }

    Unplaced why;

private:
    std::optional<FolderPlace> stop(Unplaced::Kind kind, const QByteArray& at, uid_t owner = 0, int error = 0) {
        why = {kind, QFile::decodeName(at), owner, error};
        return std::nullopt;
    }

    Mode mode_;
    int links_ = 0;
    int restarts_ = 0;
};

}  // namespace

std::optional<FolderPlace> folderPlace(const QString& path, Unplaced* why) {
    FolderWalk walk(FolderWalk::Mode::Place);
    auto place = walk.to(QFile::encodeName(path));
    if (!place && why) *why = walk.why;
    return place;
}

bool makeFolder(const QString& path, Unplaced* why) {
    const QByteArray name = QFile::encodeName(path);
    FolderWalk walk(FolderWalk::Mode::Make);
    if (!walk.to(name)) {
        if (why) *why = walk.why;
        return false;
    }
    // Made, the name leads to a folder: something else under it leads no
    // further.
    if (folderAt(name)) return true;
    if (why) *why = {Unplaced::Kind::Unreachable, path};
    return false;
}

QString folderNotMade(const QString& path, int error) {
    if (error == 0) return QStringLiteral("无法创建目录：%1").arg(path);
    return QStringLiteral("无法创建目录：%1（%2）").arg(path, systemReason(error));
}

bool samePlace(const FolderPlace& a, const FolderPlace& b) { return a.base == b.base && a.missing == b.missing; }

bool placeHolds(const FolderPlace& outer, const FolderPlace& inner) {
    if (!outer.missing.isEmpty()) {
        // Below a folder not made yet is only what is named below it.
        return outer.base == inner.base && inner.missing.size() > outer.missing.size() &&
               inner.missing.mid(0, outer.missing.size()) == outer.missing;
    }
    bool below = !inner.missing.isEmpty();  // the walk starts at a parent of the place
    UniqueFd fd(::open(inner.basePath.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0) return false;
    for (int depth = 0; depth < kMaxPathNames; ++depth) {
        if (below && fileIdOf(st) == outer.base) return true;
        fd.reset(::openat(fd.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat parent;
        // The root is its own parent.
        if (!fd || ::fstat(fd.get(), &parent) != 0 || fileIdOf(parent) == fileIdOf(st)) return false;
        st = parent;
        below = true;
    }
    return false;
}

}  // namespace platform
