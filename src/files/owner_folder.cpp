#include "files/owner_folder.h"
#include "files/system_text.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/replace_file.h"
#include "files/unique_fd.h"

namespace platform {
namespace {

bool failed(QString* why, const QString& reason) {
    if (why) *why = reason;
    return false;
}

}  // namespace

QString ownerFolder(const QString& parent, const QString& name) {
    const QDir dir(parent);
    if (!dir.mkpath(name)) return {};
    const QString path = dir.filePath(name);
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) return {};
    return path;
}

bool writeOwnerFile(const QString& path, const QByteArray& bytes, FileWrite how, QString* why) {
    if (how == FileWrite::Append) {
        // Opened where it stands, never through a link put in its place; a
        // new file is made closed to others, an old one is closed before
        // anything more is added to it.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) return failed(why, systemReason());
        struct stat st;
        bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        QString reason = ok ? QString() : QStringLiteral("不是普通文件");
        if (ok && !(ok = ::fchmod(fd, 0600) == 0)) reason = systemReason();
        if (ok && !(ok = writeWhole(fd, bytes))) reason = systemReason();
        if (::close(fd) != 0 && ok) {
            ok = false;
            reason = systemReason();
        }
        return ok || failed(why, reason);
    }
    // Written beside the old file and renamed over it, as every file the
    // program replaces; closed to others from the start.
    try {
        replaceFile(path, [&](const QString& file) { writeWholeFile(file, bytes, path); }, Keep::OwnerOnly);
    } catch (const ReplaceError& e) {
        return failed(why, e.description());
    }
    return true;
}

}  // namespace platform
