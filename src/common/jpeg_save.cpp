/*
 * Hands the picture to the platform's JPEG writer and returns its result unchanged.
 */
#include "common/jpeg_save.h"

#include "platform/jpeg.h"

#include <QImage>

namespace ToJpg {

bool SavePictureAsJpg(const QImage& picture, const QString& fileName, int quality) {
    return platform::saveJpeg(picture, fileName, quality);
}

}  // namespace ToJpg
