#include "files/regular_file.h"
#include "files/system_text.h"

#include <QDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("文件夹");
    if (S_ISFIFO(mode)) return QStringLiteral("命名管道（FIFO）");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("设备");
    if (S_ISSOCK(mode)) return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

QString notRegular(mode_t mode) { return kindOf(mode) + QStringLiteral("，不是普通文件"); }


[[noreturn]] void refuse(const QString& path, const QString& reason) {
    throw UnreadableFile(QStringLiteral("无法读取文件“%1”：%2。").arg(shownPath(path), reason), reason);
}

// A size in the largest unit it reaches ("50 MB"); empty below 1 KB.
QString unitsText(qint64 bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    if (unit < 0) return QString();
    const QString rounded = QString::number(value, 'f', value < 10 ? 1 : 0);
    return rounded + u' ' + QLatin1StringView(units[unit]);
}

// Sizes as the user reads them: "52428800 字节（50 MB）".
QString sizeText(qint64 bytes, const QString& units) {
    return units.isEmpty() ? QStringLiteral("%1 字节").arg(bytes) : QStringLiteral("%1 字节（%2）").arg(bytes).arg(units);
}

// A file is judged by its size before any of it is read: one the reader
// will not hold in memory is refused at once, not read and then found too
// large. The file's size is given in units only where they tell it from
// the limit: a file one byte over would read as one at the limit.
void refuseOverLimit(const QString& path, qint64 size, qint64 limit) {
    if (size <= limit) return;
    const QString limitUnits = unitsText(limit);
    QString sizeUnits = unitsText(size);
    if (sizeUnits == limitUnits) sizeUnits.clear();
    refuse(path, QStringLiteral("文件太大：它有 %1，上限是 %2").arg(sizeText(size, sizeUnits), sizeText(limit, limitUnits)));
}

}  // namespace

int openRegularDescriptor(const QString& path, QString* why) {
    const auto failed = [why](const QString& reason) {
        if (why) *why = reason;
        return -1;
    };
    // Without O_NONBLOCK the open itself waits on a FIFO; the file's kind is
    // then judged on what was opened, so nothing put in its place between a
    // look and the open is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket does not open at all; it is named for what it is.
        const int error = errno;
        struct stat named {};
        if (::stat(QFile::encodeName(path).constData(), &named) == 0 && !S_ISREG(named.st_mode))
            return failed(notRegular(named.st_mode));
        return failed(systemReason(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        ::close(fd);
        return failed(S_ISREG(st.st_mode) ? systemReason(error) : notRegular(st.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool openRegularFile(QFile& file, QString* why) {
    const int fd = openRegularDescriptor(file.fileName(), why);
    if (fd < 0) return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (why) *why = file.errorString();
        ::close(fd);
        return false;
    }
    return true;
}

void refuseUnlessRegular(const QString& path, qint64 limit) {
    QString why;
    const int fd = openRegularDescriptor(path, &why);
    if (fd < 0) refuse(path, why);
    struct stat st {};
    const bool known = ::fstat(fd, &st) == 0;
    const int error = errno;
    ::close(fd);
    if (!known) refuse(path, systemReason(error));
    refuseOverLimit(path, st.st_size, limit);
}

QByteArray readRegularFile(const QString& path, qint64 limit) {
    QString why;
    const int fd = openRegularDescriptor(path, &why);
    if (fd < 0) refuse(path, why);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat before {};
    if (::fstat(fd, &before) != 0) refuse(path, systemReason(errno));
    const qint64 size = before.st_size;
    refuseOverLimit(path, size, limit);
    // One byte more than the size is asked for: a file that grew, or a kernel
    // file that says it is empty, shows itself by giving it.
    QByteArray bytes(qsizetype(size) + 1, Qt::Uninitialized);
    qint64 got = 0;
    while (got < qint64(bytes.size())) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuse(path, systemReason(errno));
        if (n == 0) break;
        got += n;
    }
    struct stat after {};
    if (got != size || ::fstat(fd, &after) != 0 || after.st_size != before.st_size)
        refuse(path, QStringLiteral("它在读取时大小有变化（或读到的与它的大小不符），请等它写完后再试"));
    bytes.truncate(qsizetype(size));
    return bytes;
}

bool isRegularOrMissing(const QString& path, QString* why) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT) return true;
        if (why) *why = systemReason(errno);
        return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    if (why) *why = notRegular(st.st_mode);
    return false;
}

}  // namespace platform
