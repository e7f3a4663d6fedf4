/*
 * Encodes an image as JPEG in memory, then hands the finished bytes to writeOwnerFile.
 */
#include "platform/jpeg.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "files/owner_folder.h"

namespace platform {

bool saveJpeg(const QImage& image, const QString& path, int quality) {
    if (image.isNull() || quality < 0 || quality > 100 || path.isEmpty()) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    // JPEG has no alpha channel, so the pixels are made plain RGB first; a failed encoding returns
    // before the path is touched.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) return false;
    return writeOwnerFile(path, bytes, FileWrite::Replace);
}

}  // namespace platform
