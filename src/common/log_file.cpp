/*
 * Writes a text as a GBK log file in the program folder and turns a failed write into an exception
 * carrying the path and reason.
 */
#include "common/log_file.h"

#include "files/owner_folder.h"
#include "platform/settings.h"

#include <QDir>
#include <QStringEncoder>
#include <stdexcept>

namespace logfile {

QString writeGbk(const QString& prefix, const QDateTime& at, const QString& text, Mode mode) {
    // Calls with the same prefix within one second share a path: Append then adds to the file,
    // Replace overwrites it.
    const QString path = QDir(platform::programFolder())
                             .filePath(prefix + at.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".Log"));
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    QString why;
    if (!platform::writeOwnerFile(path, bytes,
                                  mode == Mode::Append ? platform::FileWrite::Append : platform::FileWrite::Replace, &why))
        throw std::runtime_error(QStringLiteral("无法写入日志文件 %1：%2").arg(path, why).toStdString());
    return path;
}

}  // namespace logfile
