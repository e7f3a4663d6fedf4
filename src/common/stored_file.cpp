/*
 * Compares the byte count read from a file with the length the database reports, NULL counting as
 * zero, and throws on a difference with the file name and both numbers in the message.
 */
#include "common/stored_file.h"

#include <QDir>
#include <stdexcept>

namespace storedfile {

void refuseUnlessStoredWhole(const QString& fileName, qint64 read, const QVariant& storedLength) {
    // An empty file is stored as NULL.
    const qint64 stored = storedLength.isNull() ? 0 : storedLength.toLongLong();
    if (stored == read) return;
    throw std::runtime_error(QStringLiteral("文件“%1”存入数据库后与读到的不符（读到 %2 字节，数据库中是 %3 字节），没有保存。")
                                 .arg(QDir::toNativeSeparators(fileName))
                                 .arg(read)
                                 .arg(stored)
                                 .toStdString());
}

}  // namespace storedfile
