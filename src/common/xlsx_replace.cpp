// A workbook file replaced only by one that has been written whole and read
// back.
#include "common/xlsx_package_internal.h"
#include "platform/owner_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expat.h>
#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xlsx {
namespace {

// As many links as the system itself follows in one path.
constexpr int kMaxLinks = 40;

QString why() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The file a path names: a symbolic link is followed to the file it points
// to, which need not exist yet, so that that file is written and the link
// stays a link. A chain longer than the system follows, or a loop, is
// refused: the link where the walk stopped would be replaced by a file.
QString linkedFile(const QString& chosen) {
    QString path = chosen;
    for (int links = 0;; ++links) {
        struct stat st;
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        const QString next = QFileInfo(path).symLinkTarget();
        if (links == kMaxLinks || next.isEmpty())
            throw Error(QStringLiteral("“%1”是过长或成环的符号链接，本程序不能写入").arg(QDir::toNativeSeparators(chosen)));
        path = next;
    }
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

// The temporary files of exports into `fileName`: ".~<name>.XXXXXX".
bool isTempOf(const QString& entry, const QString& fileName) {
    const QString prefix = QStringLiteral(".~") + fileName + u'.';
    return entry.size() == prefix.size() + 6 && entry.startsWith(prefix);
}

// Removes what killed exports into `fileName` left in `dir`: a temporary file
// of that file that no running export holds locked. Housekeeping only: a
// leftover that cannot be removed stays for the next export to try.
void removeLeftovers(const QDir& dir, const QString& fileName) {
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (!isTempOf(entry, fileName)) continue;
        const QByteArray name = QFile::encodeName(dir.filePath(entry));
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(name.constData(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlink(name.constData());
        ::close(fd);
    }
}

// Opens a temporary file named `pattern` ("….XXXXXX") and locks it for as long
// as it stays open, so that another export sees it is being written.
std::unique_ptr<QTemporaryFile> lockedTemp(const QString& pattern, const QString& chosen) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        auto temp = std::make_unique<QTemporaryFile>(pattern);
        if (!temp->open())
            throw Error(QStringLiteral("无法在文件夹“%1”中写入文件：%2")
                            .arg(QDir::toNativeSeparators(QFileInfo(pattern).absolutePath()), temp->errorString()));
        // Made under the umask, which may leave even its owner no write
        // bit: the file is written by name after this.
        temp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (::flock(temp->handle(), LOCK_EX) != 0)
            throw Error(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, why()));
        // Another export may have taken it for a leftover before it was
        // locked: then it is gone from the folder and another is made.
        struct stat held, named;
        if (::fstat(temp->handle(), &held) == 0 && ::lstat(QFile::encodeName(temp->fileName()).constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return temp;
        temp->setAutoRemove(false);
    }
    throw Error(QStringLiteral("无法保存文件“%1”：临时文件被删除").arg(chosen));
}

}  // namespace

bool userMayWrite(uid_t uid, const std::vector<gid_t>& groups, uid_t fileUid, gid_t fileGid, mode_t mode) {
    if (uid == 0) return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (uid == fileUid) return (mode & S_IWUSR) != 0;
    if (std::find(groups.begin(), groups.end(), fileGid) != groups.end()) return (mode & S_IWGRP) != 0;
    return (mode & S_IWOTH) != 0;
}

std::unique_ptr<QTemporaryFile> tempBeside(const QString& temp) {
    return lockedTemp(temp.left(temp.size() - 6) + QStringLiteral("XXXXXX"), temp);
}

void saveThroughTemp(const QString& chosen, const std::function<void(const QString&)>& write) {
    const QString path = linkedFile(chosen);
    const QFileInfo target(path);
    if (target.fileName().isEmpty() || target.isDir()) throw Error(QStringLiteral("“%1”不是文件名").arg(chosen));
    struct stat old;
    const bool exists = ::stat(QFile::encodeName(path).constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) throw Error(QStringLiteral("“%1”不是文件名").arg(chosen));
    // A file this user may not write is not replaced through the folder.
    if (exists && !userMayWrite(::geteuid(), processGroups(), old.st_uid, old.st_gid, old.st_mode))
        throw Error(QStringLiteral("文件“%1”是只读的").arg(chosen));
    const QDir dir = target.absoluteDir();
    if (!dir.exists()) throw Error(QStringLiteral("文件夹“%1”不存在").arg(QDir::toNativeSeparators(dir.path())));
    removeLeftovers(dir, target.fileName());
    const auto temp = lockedTemp(dir.filePath(QStringLiteral(".~%1.XXXXXX").arg(target.fileName())), chosen);
    write(temp->fileName());
    const QByteArray tempName = QFile::encodeName(temp->fileName());
    // The temporary file is the owner's alone while it is written; in place
    // it belongs to whom the file it replaces belonged (the owner only when
    // the administrator writes it) and allows what it allowed, so that a
    // workbook shared by group stays shared; new, it allows what the umask
    // lets a new file allow.
    // Owner and mode are set through the open file, which must still be the
    // one under the temporary name: a file put there meanwhile (a link in a
    // folder others write) is not what gets them.
    struct stat made, named;
    if (::fstat(temp->handle(), &made) != 0 || ::lstat(tempName.constData(), &named) != 0 ||
        made.st_dev != named.st_dev || made.st_ino != named.st_ino)
        throw Error(QStringLiteral("无法保存文件“%1”：临时文件被替换").arg(chosen));
    if (exists) {
        const uid_t owner = ::geteuid() == 0 && made.st_uid != old.st_uid ? old.st_uid : uid_t(-1);
        if ((owner != uid_t(-1) || made.st_gid != old.st_gid) && ::fchown(temp->handle(), owner, old.st_gid) != 0)
            throw Error(QStringLiteral("无法让新文件保持“%1”原来的用户组（%2），文件没有改动").arg(chosen, why()));
        if (::fchmod(temp->handle(), old.st_mode & 07777) != 0)
            throw Error(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, why()));
    } else {
        temp->setPermissions(platform::newUserFilePermissions());
    }
    if (std::rename(tempName.constData(), QFile::encodeName(path).constData()) != 0)
        throw Error(QStringLiteral("无法保存文件“%1”：%2").arg(chosen, why()));
    temp->setAutoRemove(false);
}

namespace internal {

bool isXmlPart(const QString& name) {
    return name.endsWith(QLatin1StringView(".xml"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1StringView(".rels"), Qt::CaseInsensitive);
}

// Why an XML part does not parse (as XML with namespaces); empty when it
// does. Read with expat, which reads a sheet of 100,000 rows in a fraction of
// the time the export takes to write it.
QString xmlProblem(const QByteArray& xml) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    if (!parser) throw std::bad_alloc();
    constexpr qsizetype chunk = 1 << 26;
    bool ok = true;
    qsizetype at = 0;
    do {
        const qsizetype n = std::min(chunk, xml.size() - at);
        ok = XML_Parse(parser, xml.constData() + at, int(n), at + n >= xml.size()) == XML_STATUS_OK;
        at += n;
    } while (ok && at < xml.size());
    const QString problem = ok ? QString()
                               : QStringLiteral("第%1行：%2")
                                     .arg(XML_GetCurrentLineNumber(parser))
                                     .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser))));
    XML_ParserFree(parser);
    return problem;
}

// Inflates every entry of a written zip against its checksum; the first
// entry that fails and why, or nothing.
std::optional<std::pair<QString, QString>> unreadableEntry(const QString& file) {
    unzFile zf = unzOpen64(QFile::encodeName(file).constData());
    if (!zf) return std::make_pair(QString(), QStringLiteral("目录无法读取"));
    std::optional<std::pair<QString, QString>> bad;
    std::vector<char> buf(1 << 18);
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK && !bad; rc = unzGoToNextFile(zf)) {
        unz_file_info64 fi;
        QByteArray raw(4096, '\0');
        if (unzGetCurrentFileInfo64(zf, &fi, raw.data(), uLong(raw.size()), nullptr, 0, nullptr, 0) != UNZ_OK) {
            bad = std::make_pair(QString(), QStringLiteral("目录无法读取"));
            break;
        }
        raw.truncate(qsizetype(std::min<quint64>(fi.size_filename, quint64(raw.size()))));
        const QString name = QString::fromUtf8(raw);
        if (unzOpenCurrentFile(zf) != UNZ_OK) {
            bad = std::make_pair(name, QStringLiteral("无法打开"));
            break;
        }
        int n;
        while ((n = unzReadCurrentFile(zf, buf.data(), unsigned(buf.size()))) > 0) {}
        const int closed = unzCloseCurrentFile(zf);
        if (n < 0) bad = std::make_pair(name, QStringLiteral("数据无法解压"));
        else if (closed == UNZ_CRCERROR) bad = std::make_pair(name, QStringLiteral("校验和不符"));
        else if (closed != UNZ_OK) bad = std::make_pair(name, QStringLiteral("无法读取"));
    }
    unzClose(zf);
    return bad;
}

}  // namespace internal

}  // namespace xlsx
