#include "platform/jpeg.h"

#include <QImage>
#include <QImageWriter>
#include <QSaveFile>

namespace platform {

bool saveJpeg(const QImage& image, const QString& path, int quality) {
    if (image.isNull() || quality < 0 || quality > 100 || path.isEmpty()) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(quality);
    writer.setOptimizedWrite(false);
    writer.setProgressiveScanWrite(false);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace platform
