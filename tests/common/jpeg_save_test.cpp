/*
 * Saves a small picture, reads the file back as a JPEG, and checks that a null picture is refused
 * without leaving a file behind.
 */
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/jpeg_save.h"

TEST(SavePictureAsJpg, APictureBecomesAJpegFileAtThePath) {
    QTemporaryDir dir;
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    const QString path = dir.filePath(QStringLiteral("付款单_1.jpg"));
    ASSERT_TRUE(ToJpg::SavePictureAsJpg(picture, path, 64));
    QImageReader r(path);
    EXPECT_EQ(r.format(), "jpeg");
    // JPEG does not keep exact colours, so the size is compared and not the pixels.
    EXPECT_EQ(r.size(), QSize(200, 100));

    const QString none = dir.filePath(QStringLiteral("none.jpg"));
    EXPECT_FALSE(ToJpg::SavePictureAsJpg(QImage(), none, 64));
    EXPECT_FALSE(QFile::exists(none));
}
