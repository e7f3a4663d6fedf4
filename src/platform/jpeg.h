#pragma once
// JPEG files written from images with a quality value.
#include <QString>

class QImage;

namespace platform {

// Writes `image` as a baseline JPEG file at `path` with `quality` (0 to 100),
// readable by its owner only: pictures are written into the program folder.
// False, with no file left behind, for an empty image, a quality outside 0 to
// 100 or a file that cannot be written; an existing file is replaced only by a
// complete new one.
bool saveJpeg(const QImage& image, const QString& path, int quality);

}  // namespace platform
