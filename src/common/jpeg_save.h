#pragma once
// Pictures of payment documents saved as JPEG files.
#include <QString>

class QImage;

namespace ToJpg {

// Writes `picture` as a JPEG file at `fileName` with `quality` (0 to 100).
// True when the file was written; an empty picture gives false and no file.
bool SavePictureAsJpg(const QImage& picture, const QString& fileName, int quality);

}  // namespace ToJpg
