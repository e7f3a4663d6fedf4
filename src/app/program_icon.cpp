/*
 * Paints the program's picture, with the box and glyph in proportion to the side, and bundles five
 * sizes into one icon.
 */
#include "app/program_icon.h"

#include <QFont>
#include <QPainter>
#include <algorithm>

namespace app {

QPixmap programPicture(int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal inset = side / 24.0;
    const QRectF box(inset, inset, side - 2 * inset, side - 2 * inset);
    p.setBrush(QColor(0x2a, 0x5d, 0xa0));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, side / 6.0, side / 6.0);
    p.setPen(Qt::white);
    QFont f = p.font();
    // Integer arithmetic: side 16 gives 10 pixels, and the floor of 8 takes effect below side 12.
    f.setPixelSize(std::max(8, side * 2 / 3));
    f.setBold(true);
    p.setFont(f);
    p.drawText(box, Qt::AlignCenter, QStringLiteral("合"));
    return pm;
}

QIcon programIcon() {
    // Built on the first call, since pixmaps need the GUI application to exist.
    static const QIcon icon = [] {
        QIcon i;
        for (int side : {16, 24, 32, 48, 64}) i.addPixmap(programPicture(side));
        return i;
    }();
    return icon;
}

}  // namespace app
