/*
 * Paints the first page of each delivered document onto an in-memory image, whose pixel size also
 * serves as the printable area whatever the orientation.
 */
#include "payments/preview_drawer.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace payments {

// Millimetres become pixels through inches: 210 mm at 96 dots per inch gives 794.
ImagePageDrawer::ImagePageDrawer(const QSizeF& sizeMm, double dotsPerInch)
    : dpi_(dotsPerInch),
      image_(int(std::lround(sizeMm.width() / 25.4 * dotsPerInch)), int(std::lround(sizeMm.height() / 25.4 * dotsPerInch)),
             QImage::Format_RGB32) {
    const int dpm = int(std::lround(dotsPerInch / 0.0254));
    image_.setDotsPerMeterX(dpm);
    image_.setDotsPerMeterY(dpm);
    clear();
}

void ImagePageDrawer::clear() { image_.fill(Qt::white); }

QSizeF ImagePageDrawer::dotsPerInch() const { return {dpi_, dpi_}; }

QSizeF ImagePageDrawer::printableDots(QPageLayout::Orientation) const { return QSizeF(image_.size()); }

void ImagePageDrawer::deliver(const QList<platform::PrintedPage>& pages) {
    // Clearing comes first, so an empty document leaves a blank image, not the previous page.
    clear();
    if (pages.isEmpty()) return;
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::Antialiasing);
    paintPage(painter, pages.first(), &image_);
}

}  // namespace payments
