#include "payments/attachments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "common/db_utility.h"
#include "common/jpeg_save.h"
#include "common/stored_file.h"
#include "db/query.h"
#include "files/owner_folder.h"
#include "files/regular_file.h"
#include "platform/settings.h"
#include "platform/twips.h"

namespace payments {
namespace {

constexpr int kCanvasWidth = 1024;
constexpr int kCanvasHeight = 768;
constexpr double kThumbWidth = 1125.0 / platform::kTwipsPerPixel;   // 75 pixels
constexpr double kThumbHeight = 845.0 / platform::kTwipsPerPixel;   // 56⅓ pixels
constexpr int kQuality = 64;

QImage blank(int w, int h) {
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QImage copyInto(const QImage& source, QImage target) {
    for (int y = 0; y < std::min(source.height(), target.height()); ++y)
        for (int x = 0; x < std::min(source.width(), target.width()); ++x) target.setPixel(x, y, source.pixel(x, y));
    return target;
}

QByteArray fileBytes(const QString& path) {
    QByteArray bytes;
    basDBUtility::FileToField(bytes, path);
    if (bytes.isEmpty()) throw std::runtime_error(("文件为空：" + path).toStdString());
    return bytes;
}

// The picture and thumbnail files for a stem that no earlier picture holds:
// two scans called 发票 from two folders must not end up in one file, since
// the first may still be listed for a form not yet saved. A name that is all
// suffix (".jpg") has no stem and takes a stand-in.
PictureFiles freePictureFiles(const QString& dir, QString stem) {
    if (stem.isEmpty()) stem = QStringLiteral("图片");
    const QDir folder(dir);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem : QStringLiteral("%1(%2)").arg(stem).arg(n);
        PictureFiles files{folder.filePath(name + QStringLiteral(".Jpg")), folder.filePath(name + QStringLiteral("图标.Jpg"))};
        if (!QFile::exists(files.picture) && !QFile::exists(files.thumbnail)) return files;
    }
}

}  // namespace

QImage reduceByBlocks(const QImage& source, int step, const QSize& box) {
    const int s = std::max(step, 1);
    QImage target = blank(box.width(), box.height());
    for (int x = 0, tx = 0; x <= source.width() - 1; x += s, ++tx) {
        for (int y = 0, ty = 0; y <= source.height() - 1; y += s, ++ty) {
            double r = 0, g = 0, b = 0;
            for (int i = 0; i < s; ++i) {
                if (x + i >= source.width() || y + i >= source.height()) break;
                const QRgb p = source.pixel(x + i, y + i);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
            if (tx >= target.width() || ty >= target.height()) continue;
            auto part = [s](double sum) { return int(std::nearbyint(sum / s)); };  // halves to even
            target.setPixel(tx, ty, qRgb(part(r), part(g), part(b)));
        }
    }
    return target;
}

QImage fitToCanvas(const QImage& picture) {
    const int w = picture.width(), h = picture.height();
    if (double(w) / h > 1) {
        if (w <= kCanvasWidth) return copyInto(picture, blank(w, h));
        const double r = double(w) / kCanvasWidth;
        return reduceByBlocks(picture, int(r), QSize(kCanvasWidth, int(h / r)));
    }
    if (h <= kCanvasHeight) return copyInto(picture, blank(w, h));
    const double r = double(h) / kCanvasHeight;
    return reduceByBlocks(picture, int(r), QSize(int(w / r), kCanvasHeight));
}

QImage thumbnailOf(const QImage& canvas) {
    const int cw = canvas.width(), ch = canvas.height();
    const int boxW = int(kThumbWidth), boxH = int(kThumbHeight);
    if (double(cw) / ch > 1) {
        const double r = cw / kThumbWidth;
        if (r > 1) return reduceByBlocks(canvas, int(r), QSize(boxW, int(ch / r)));
    } else {
        const double r = ch / kThumbHeight;
        if (r > 1) return reduceByBlocks(canvas, int(r), QSize(int(cw / r), boxH));
    }
    return copyInto(canvas, blank(boxW, boxH));
}

QString pictureStem(const QString& chosenPath) {
    return platform::safeBaseName(QFileInfo(chosenPath).fileName()).section(u'.', 0, 0);
}

std::optional<PictureFiles> storePicture(const QString& chosenPath) {
    // Read through the one checked descriptor, so a FIFO or a device under
    // the chosen name is refused instead of waited on or read as nothing; a
    // file larger than any picture the reader decodes is refused by its size
    // before it is read.
    const QImage picture =
        QImage::fromData(platform::readRegularFile(chosenPath, qint64(QImageReader::allocationLimit()) << 20));
    if (picture.isNull()) return std::nullopt;
    const QString dir = platform::ownerFolder(platform::programFolder(), QStringLiteral("MyPictureFile"));
    if (dir.isEmpty())
        throw std::runtime_error(QStringLiteral("无法建立图片文件夹“%1”，图片没有加入附件。")
                                     .arg(QDir::toNativeSeparators(QDir(platform::programFolder()).filePath(QStringLiteral("MyPictureFile"))))
                                     .toStdString());
    const PictureFiles files = freePictureFiles(dir, pictureStem(chosenPath));
    const QImage canvas = fitToCanvas(picture);
    for (const auto& [image, path] : {std::pair{canvas, files.picture}, std::pair{thumbnailOf(canvas), files.thumbnail}}) {
        if (ToJpg::SavePictureAsJpg(image, path, kQuality)) continue;
        // A picture without its thumbnail would be listed and stored half.
        QFile::remove(files.picture);
        throw std::runtime_error(
            QStringLiteral("图片文件“%1”保存失败，图片没有加入附件。").arg(QDir::toNativeSeparators(path)).toStdString());
    }
    return files;
}

StoredAttachment readAttachment(bool picture, const QString& path, const QString& thumbnail) {
    if (picture) return {QStringLiteral("Jpg"), fileBytes(path), fileBytes(thumbnail), path};
    return {path.section(u'.', -1), fileBytes(path), QByteArray(), path};
}

void refuseUnlessStorable(const QString& chosenPath) {
    platform::refuseUnlessRegular(chosenPath, storedfile::kMaxBytes);
}

bool attachmentTotalMatches(long long lineId, const Decimal& amount) {
    db::Query q(QStringLiteral("SELECT 金额 FROM 报销附件 WHERE 报销单明细ID = ?"));
    q.bind(lineId).exec();
    bool any = false;
    Decimal sum;  // summed exactly, not by SQLite's doubles
    while (q.next()) {
        any = true;
        if (!q.isNull(0)) sum += q.dec(0);
    }
    return any && sum == amount;
}

}  // namespace payments
