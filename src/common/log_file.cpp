#include "common/log_file.h"

#include "platform/settings.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <stdexcept>

namespace logfile {

QString writeGbk(const QString& prefix, const QDateTime& at, const QString& text, Mode mode) {
    const QString path = QDir(platform::programFolder())
                             .filePath(prefix + at.toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(".Log"));
    QFile f(path);
    const auto fail = [&] {
        throw std::runtime_error(QStringLiteral("无法写入日志文件 %1：%2").arg(path, f.errorString()).toStdString());
    };
    if (!f.open(QIODevice::WriteOnly | (mode == Mode::Append ? QIODevice::Append : QIODevice::Truncate))) fail();
    QStringEncoder gbk("GBK");
    const QByteArray bytes = gbk.encode(text);
    if (f.write(bytes) != bytes.size()) fail();
    return path;
}

}  // namespace logfile
