/*
 * Saves a generated picture with platform::saveJpeg and checks the file's size, format and
 * dimensions, then that refused input leaves no file behind.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/jpeg.h"

namespace {
// The fixed seed gives the same picture at each call, so lo and hi differ only by quality; noise
// compresses badly, which makes that difference show in the file size.
QImage noise() {
    QImage img(120, 80, QImage::Format_RGB32);
    QRandomGenerator gen(7);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, gen.generate() | 0xff000000u);
    return img;
}
}  // namespace

TEST(Jpeg, QualitySetsTheEncodingAndTheFileIsAJpeg) {
    QTemporaryDir dir;
    const QString lo = dir.filePath(QStringLiteral("lo.jpg")), hi = dir.filePath(QStringLiteral("hi.jpg"));
    ASSERT_TRUE(platform::saveJpeg(noise(), lo, 10));
    ASSERT_TRUE(platform::saveJpeg(noise(), hi, 100));
    EXPECT_LT(QFile(lo).size(), QFile(hi).size());
    QImageReader r(hi);
    EXPECT_EQ(r.format(), "jpeg");
    EXPECT_EQ(r.size(), QSize(120, 80));
    ASSERT_TRUE(platform::saveJpeg(noise(), lo, 0));
}

TEST(Jpeg, RefusalsLeaveNoFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.jpg"));
    // A null image and qualities just outside 0 to 100 are refused.
    EXPECT_FALSE(platform::saveJpeg(QImage(), path, 64));
    EXPECT_FALSE(platform::saveJpeg(noise(), path, -1));
    EXPECT_FALSE(platform::saveJpeg(noise(), path, 101));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(platform::saveJpeg(noise(), dir.filePath(QStringLiteral("missing/x.jpg")), 64));
}
