#include "platform/owner_folder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <sys/stat.h>

namespace platform {
namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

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
        QFile f(path);
        // A new file is made closed to others; an old one is closed before
        // anything more is added to it.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append, kOwnerFile)) return failed(why, f.errorString());
        if (!f.setPermissions(kOwnerFile)) return failed(why, f.errorString());
        if (f.write(bytes) != bytes.size() || !f.flush()) return failed(why, f.errorString());
        f.close();
        if (f.error() != QFileDevice::NoError) return failed(why, f.errorString());
        return true;
    }
    // The file written aside takes the old file's permissions; it is closed
    // before it gets its name.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return failed(why, f.errorString());
    if (!f.setPermissions(kOwnerFile)) {
        const QString reason = f.errorString();
        f.cancelWriting();
        return failed(why, reason);
    }
    if (f.write(bytes) != bytes.size()) {
        const QString reason = f.errorString();
        f.cancelWriting();
        return failed(why, reason);
    }
    if (!f.commit()) return failed(why, f.errorString());
    return true;
}

QFileDevice::Permissions newUserFilePermissions() {
    unsigned mask = 0;
    bool found = false;
    // Read where the kernel shows it: setting the umask to learn it would
    // change it for every thread of the program meanwhile.
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
    }
    if (!found) {
        mask = ::umask(022);
        ::umask(mode_t(mask));
    }
    using P = QFileDevice;
    const struct { unsigned bit; P::Permission permission; } bits[] = {
        {0400, P::ReadOwner}, {0200, P::WriteOwner}, {0040, P::ReadGroup},
        {0020, P::WriteGroup}, {0004, P::ReadOther}, {0002, P::WriteOther},
    };
    P::Permissions out;
    for (const auto& b : bits)
        if (!(mask & b.bit)) out |= b.permission;
    return out;
}

}  // namespace platform
