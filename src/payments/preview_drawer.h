#pragma once
// A page drawer whose finished page is painted onto an image at the
// display's scale: the voucher preview draws with the printer's own code.
#include <QImage>
#include <QSizeF>

#include "platform/printer.h"

namespace payments {

class ImagePageDrawer : public platform::PageDrawer {
public:
    // A surface of `sizeMm` millimetres at `dotsPerInch`.
    ImagePageDrawer(const QSizeF& sizeMm, double dotsPerInch);
    // The first page of the last ended document; blank until one has ended.
    const QImage& image() const { return image_; }
    void clear();

protected:
    QSizeF dotsPerInch() const override;
    QSizeF printableDots(QPageLayout::Orientation o) const override;
    const QPaintDevice* measuringDevice() const override { return &image_; }
    void deliver(const QList<platform::PrintedPage>& pages) override;

private:
    double dpi_;
    QImage image_;
};

}  // namespace payments
