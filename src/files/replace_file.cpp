#include "files/replace_file.h"
#include "files/file_access.h"
#include "files/file_identity.h"
#include "files/file_naming.h"
#include "files/links.h"
#include "files/private_folder.h"
#include "files/sweep.h"
#include "files/system_text.h"
#include "files/unique_fd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// The file a path names, as the system's bytes: a symbolic link is
// followed to the file it points to, which need not exist yet, so that that
// file is written and the link stays a link. Only a link of the user's own
// is followed, as the kernel follows links in a folder open to all: whoever
// may write a folder could otherwise put there, under the name a user saves
// by, a link to a file of that user's, which the save would write. A chain
// longer than the system follows, or a loop, is refused: the link where the
// walk stopped would be replaced by a file.
QByteArray linkedFile(const QString& chosen) {
    QByteArray path = QFile::encodeName(chosen);
    for (int links = 0;; ++links) {
        const NameEntry link = readName(path);
        if (!link.isLink()) return path;
        if (!link.isOwn())
            throw ReplaceError(QStringLiteral("“%1”是用户 %2 的符号链接，不是您自己的；本程序不跟随别人的链接写入，文件没有保存")
                                   .arg(shownPath(QFile::decodeName(path)), userText(link.owner)));
        if (!mayFollowLink(links) || link.target.isEmpty())
            throw ReplaceError(QStringLiteral("“%1”是过长或成环的符号链接，本程序不能写入").arg(shownPath(chosen)));
        path = link.target;
    }
}

// The folder of a file's path and the file's name in it.
std::pair<QByteArray, QByteArray> splitPath(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return {slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

// The groups this process acts with.
std::vector<gid_t> processGroups() {
    std::vector<gid_t> groups{::getegid()};
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        std::vector<gid_t> more(static_cast<size_t>(n));
        const int got = ::getgroups(n, more.data());
        if (got > 0) groups.insert(groups.end(), more.begin(), more.begin() + got);
    }
    return groups;
}

// The folder a file goes into, held for the whole save. One that may be
// written but not read is held all the same; its leftovers cannot be seen.
UniqueFd openFolder(const QByteArray& name, const QString& path) {
    UniqueFd folder(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder && errno == EACCES) folder = UniqueFd(::open(name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder) return folder;
    if (errno == ENOENT || errno == ENOTDIR)
        throw ReplaceError(QStringLiteral("文件夹“%1”不存在").arg(shownPath(path)));
    throw ReplaceError(QStringLiteral("无法在文件夹“%1”中写入文件：%2").arg(shownPath(path), systemReason()));
}

// The file written stands under no name of the user's: another program
// moved it away, deleted it or put its own file there once it was written.
ReplaceError movedAway(const QString& chosen) {
    return ReplaceError(QStringLiteral("保存时另一个程序移走或替换了文件“%1”；文件没有保存").arg(chosen));
}

// Writes what `source` (`sourceName` in the private folder) holds into the
// file `into` is open on, standing under `leaf` of `folder` (invalid, errno saying why,
// where it could not be opened), in its place: only while `ours` tells it
// for the program's own (what a killed save left there, or what the caller
// saw made there for this save), which holds nothing to keep. Recorded
// meanwhile as a save that writes into a file under the name records it;
// `recorded` runs once the record stands, before anything is written, and
// not where it could not be written: the records it would clear are then
// what tells a kill's leftover as the program's.
void writeInto(int source, const QByteArray& sourceName, int folder, int into, const QByteArray& leaf,
               const std::function<bool()>& ours, PrivateFolder& inside, const QString& chosen,
               const std::function<void()>& recorded = {}) {
    const auto failed = [&] { return ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason())); };
    if (into < 0) throw failed();
    if (!ours()) {
        errno = EEXIST;
        throw failed();
    }
    if (inside.recordNaming(leaf, sourceName, into) && recorded) recorded();
    struct stat written, whole;
    if (::ftruncate(into, 0) != 0 || !copyWhole(source, into) || ::fsync(into) != 0 ||
        ::fstat(into, &written) != 0 || ::fstat(source, &whole) != 0)
        throw failed();
    // Saved only where, after the last write, the name still leads to the
    // file written, whole: another program may have moved it away or put
    // its own file under the name since it was looked at, and the bytes
    // then stand under no name of the user's.
    if (!standsAs(folder, leaf, written) || written.st_size != whole.st_size) throw movedAway(chosen);
    inside.endNaming();
}

// The name the file being saved has in the private folder, where the
// writers open it by a name they are given as text: the user's name, made
// from its bytes where they read back as given, else with each byte that
// is not ASCII as "_" (a name that is not UTF-8, as GBK on a share mounted
// without its character set): never longer, and the extension kept where
// it is ASCII, by which a writer may choose the kind of file it writes.
QByteArray privateName(const QByteArray& leaf) {
    if (QFile::encodeName(QFile::decodeName(leaf)) == leaf) return leaf;
    QByteArray name = leaf;
    for (char& c : name)
        if (static_cast<unsigned char>(c) >= 0x80) c = '_';
    return name;
}

void replaceWith(const QString& chosen, const std::function<void(const QString&)>& write, Keep keep,
                 const struct stat* madeHere);

}  // namespace

QByteArray fileReplacedFor(const QString& path) { return linkedFile(path); }

bool mayReplace(const FileAccess& access) { return userMayWrite(::geteuid(), processGroups(), access); }

void writeWholeFile(const QString& file, const QByteArray& bytes, const QString& chosen) {
    const auto failed = [&] {
        return ReplaceError(QStringLiteral("写入文件“%1”出错：%2").arg(shownPath(chosen), systemReason()));
    };
    UniqueFd out(::open(QFile::encodeName(file).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (!out) throw failed();
    if (!writeWhole(out.get(), bytes)) throw failed();
    // A file system that keeps writes back may refuse them only now.
    if (::close(out.release()) != 0) throw failed();
}

void replaceFile(const QString& chosen, const std::function<void(const QString&)>& write, Keep keep) {
    replaceWith(chosen, write, keep, nullptr);
}

void replaceMadeFile(const QString& chosen, const struct stat& made, const std::function<void(const QString&)>& write,
                     Keep keep) {
    replaceWith(chosen, write, keep, &made);
}

namespace {

void replaceWith(const QString& chosen, const std::function<void(const QString&)>& write, Keep keep,
                 const struct stat* madeHere) {
    const auto [folderName, leaf] = splitPath(linkedFile(chosen));
    if (leaf.isEmpty()) throw ReplaceError(QStringLiteral("“%1”不是文件名").arg(chosen));
    const QString folderPath = QFileInfo(QFile::decodeName(folderName)).absoluteFilePath();
    const UniqueFd folder = openFolder(folderName, folderPath);
    struct stat old;
    const bool exists = ::fstatat(folder.get(), leaf.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !S_ISREG(old.st_mode)) throw ReplaceError(QStringLiteral("“%1”不是文件名").arg(chosen));
    FileAccess was;
    if (exists && !accessOf(folder.get(), leaf, was))
        throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
    // A file this user may not write is not replaced through the folder.
    if (exists && !mayReplace(was))
        throw ReplaceError(QStringLiteral("文件“%1”是只读的").arg(chosen));
    // What the new file is to give everyone, known before anything is made.
    // In place it belongs to whom the file it replaces belonged (the owner
    // only when the administrator writes it) and allows what, and whom, it
    // allowed, so that a file shared by group or by an entry stays shared.
    FileAccess access;
    if (keep == Keep::OwnerOnly) {
        access.mode = 0600;
    } else if (exists) {
        access = was;
        if (::geteuid() != 0) access.owner = uid_t(-1);
    } else {
        access = newFileAccess(folder.get());
    }
    removeKilledLeftovers(folder.get());
    PrivateFolder inside(folder.get(), chosen, folderPath);
    const QByteArray innerName = privateName(leaf);
    const QString inner = QFile::decodeName(innerName);
    {
        // Made here rather than by the writer, under the umask, which may
        // leave even its owner no bit to read it back with.
        const UniqueFd blank(::openat(inside.fd(), innerName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!blank || ::fchmod(blank.get(), 0600) != 0)
            throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
    }
    write(inside.path() + u'/' + inner);

    const UniqueFd made(::openat(inside.fd(), innerName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!made || ::fstat(made.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw ReplaceError(QStringLiteral("无法保存文件“%1”：文件没有写出").arg(chosen));
    switch (giveAccess(made.get(), access)) {
    case AccessNotGiven::None:
        break;
    case AccessNotGiven::OwnerOrGroup:
        if (exists && keep != Keep::OwnerOnly)
            throw ReplaceError(QStringLiteral("无法让新文件保持“%1”原来的用户组（%2），文件没有改动").arg(chosen, systemReason()));
        throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
    case AccessNotGiven::Entries:
        if (exists && keep != Keep::OwnerOnly)
            throw ReplaceError(QStringLiteral("无法让新文件保持“%1”原来的访问权限（%2），文件没有改动").arg(chosen, systemReason()));
        throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
    case AccessNotGiven::Mode:
        throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
    }
    // The file looked at is replaced, as a save does; a name that was free
    // is taken only while it still is, so that a file another program made
    // there meanwhile is not lost. Where the share can give the name only
    // by making a file under it and writing into it, the private folder
    // records that file once made, so that what a kill leaves there never
    // refuses the next save of the name.
    const auto recordMade = [&](int madeThere) { inside.recordNaming(leaf, innerName, madeThere); };
    const Naming named = exists ? ::renameat(inside.fd(), innerName.constData(), folder.get(), leaf.constData()) == 0
                                      ? Naming::Named
                                      : Naming::Failed
                                : giveName(inside.fd(), innerName, folder.get(), leaf, nullptr, recordMade);
    if (named == Naming::MovedAway) throw movedAway(chosen);
    if (named == Naming::Named || namedDespiteError(folder.get(), leaf, st)) {
        inside.endNaming();
        return;
    }
    if (named == Naming::NameTaken)
        throw ReplaceError(QStringLiteral("保存时另一个程序建立了文件“%1”，本程序没有覆盖它；文件没有保存").arg(chosen));
    // What a killed save left under the name holds nothing to keep: where
    // the share refuses to rename over it, the file is written into it.
    if (const int error = errno; exists && (error == EACCES || error == EPERM)) {
        // What the caller saw made under the name for this save holds
        // nothing to keep either, while it is still that file.
        if (madeHere && sameFile(old, *madeHere)) {
            const UniqueFd into(::openat(folder.get(), leaf.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            const auto stillMade = [&] {
                struct stat st;
                return ::fstat(into.get(), &st) == 0 && stillAsMade(st, *madeHere);
            };
            writeInto(made.get(), innerName, folder.get(), into.get(), leaf, stillMade, inside, chosen);
            return;
        }
        // The file and the killed save's folder stay claimed until the file
        // stands whole, so that no other save takes it over too.
        if (const KilledSave killed = takeKilledSave(folder.get(), leaf)) {
            writeInto(made.get(), innerName, folder.get(), killed.fd(), leaf, [&] { return killed.isFile(); }, inside, chosen,
                      [&] { killed.forget(inside); });
            return;
        }
        errno = error;
    }
    throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
}

}  // namespace

int renameRefusedBeside(const QString& chosen) {
    const auto [folderName, leaf] = splitPath(linkedFile(chosen));
    const QString folderPath = QFileInfo(QFile::decodeName(folderName)).absoluteFilePath();
    const UniqueFd folder = openFolder(folderName, folderPath);
    PrivateFolder inside(folder.get(), chosen, folderPath);
    for (const char* name : {"standing", "saved"}) {
        const UniqueFd made(::openat(inside.fd(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!made) throw ReplaceError(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, systemReason()));
    }
    return ::renameat(inside.fd(), "saved", inside.fd(), "standing") == 0 ? 0 : errno;
}

bool leftByKilledSave(const QString& path) {
    try {
        const auto [folderName, leaf] = splitPath(linkedFile(path));
        const UniqueFd folder(::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return folder && !leaf.isEmpty() && takeKilledSave(folder.get(), leaf);
    } catch (const ReplaceError&) {
        return false;  // a link the save itself refuses, saying why
    }
}

}  // namespace platform
