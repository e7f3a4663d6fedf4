/*
 * Paints the main window's title strip at any width from one picture rendered when the widget is
 * built. Each paint lays down the whole picture, then copies of a plain slice, then the picture's
 * right-hand end. These passes overlap, so their order matters. Lengths are in twips until px()
 * turns them into pixels.
 */
#include "app/banner.h"
#include "platform/twips.h"

#include <QLinearGradient>
#include <QPainter>

using platform::px;

namespace app {
namespace {
constexpr int kSliceStart = 8850;
constexpr int kSliceWidth = 300;
constexpr int kTail = 4000;
constexpr int kPictureWidth = kSliceStart + kTail;
constexpr int kHeight = 960;

// The picture: the title on the left, a plain band in the middle (any slice
// of it repeats seamlessly), a few rings on the right.
QPixmap makePicture() {
    QPixmap pm(px(kPictureWidth), px(kHeight));
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, pm.height());
    g.setColorAt(0, QColor(0x2a, 0x5d, 0xa0));
    g.setColorAt(1, QColor(0x12, 0x36, 0x66));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(20);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(px(600), 0, px(6000), pm.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("合同管理系统"));
    f.setPointSize(9);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(px(4800), 0, px(3600), pm.height() - 6), Qt::AlignBottom | Qt::AlignLeft,
               QStringLiteral("Quenlo"));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 90), 2));
    for (int i = 0; i < 4; ++i) {
        const int d = px(1500) - i * px(300);
        // The centre lies at 11450 twips and the largest radius is 750, so the rings begin at
        // 10700, clear of the slice, which ends at 9150.
        p.drawEllipse(QPoint(px(kSliceStart + 2600), pm.height() / 2), d / 2, d / 2);
    }
    return pm;
}
}  // namespace

QList<int> bannerSliceLefts(int bannerWidthTwips) {
    QList<int> out;
    // A width of 15000 gives the limit 11000 and copies at 9150, 9450 and so on to 10950. Counting
    // starts at 1 because the whole picture already shows the slice at 8850.
    for (int i = 1; i <= 10000 && kSliceWidth * i + kSliceStart < bannerWidthTwips - kTail; ++i)
        out << kSliceWidth * i + kSliceStart;
    return out;
}

Banner::Banner(QWidget* parent) : QWidget(parent), picture_(makePicture()) {
    setFixedHeight(px(kHeight));
}

void Banner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int h = height();
    p.drawPixmap(QRect(0, 0, picture_.width(), h), picture_);
    const QRect slice(px(kSliceStart), 0, px(kSliceWidth), picture_.height());
    for (int left : bannerSliceLefts(width() * platform::kTwipsPerPixel))
        p.drawPixmap(QRect(px(left), 0, slice.width(), h), picture_, slice);
    const QRect tail(px(kSliceStart), 0, picture_.width() - px(kSliceStart), picture_.height());
    // Drawn last, because the final copy may run past the tail's left edge: in the example above
    // to 11250, over an edge at 11000.
    p.drawPixmap(QRect(width() - px(kTail), 0, px(kTail), h), picture_, tail);
}

}  // namespace app
