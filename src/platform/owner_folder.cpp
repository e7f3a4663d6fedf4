#include "platform/owner_folder.h"

#include <QDir>
#include <QFile>

#include "platform/replace_file.h"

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
    // Written beside the old file and renamed over it, as every file the
    // program replaces; closed to others from the start.
    try {
        replaceFile(
            path,
            [&](const QString& file) {
                QFile f(file);
                if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerFile) || f.write(bytes) != bytes.size() ||
                    !f.flush())
                    throw ReplaceError(f.errorString());
                f.close();
                if (f.error() != QFileDevice::NoError) throw ReplaceError(f.errorString());
            },
            Keep::OwnerOnly);
    } catch (const ReplaceError& e) {
        return failed(why, e.description());
    }
    return true;
}

}  // namespace platform
