#include "common/window_helpers.h"

#include "platform/column_fitter.h"
#include "platform/form.h"

#include <algorithm>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

namespace Module1 {

QPoint centredPosition(const QSize& area, const QSize& window) {
    return {(area.width() - window.width()) / 2, (area.height() - window.height()) / 2};
}

void CenterForm(QWidget& form) {
    auto* f = dynamic_cast<platform::Form*>(&form);
    QMdiArea* mdi = platform::mdiArea();
    if (f && f->subWindow() && mdi) {
        // A child window larger than the client area keeps its title bar and
        // left edge in view rather than going off the top-left corner.
        QWidget& sub = *f->subWindow();
        const QPoint p = centredPosition(mdi->viewport()->size(), sub.frameGeometry().size());
        sub.move(std::max(p.x(), 0), std::max(p.y(), 0));
        return;
    }
    // A dialog centres over the main window's client area on the screen, then
    // is kept inside the screen's work area.
    QScreen* screen = mdi ? mdi->screen() : form.screen();
    if (!screen) return;
    const QRect work = screen->availableGeometry();
    const QRect over = mdi && mdi->isVisible()
                           ? QRect(mdi->viewport()->mapToGlobal(QPoint(0, 0)), mdi->viewport()->size())
                           : work;
    const QSize size = form.frameGeometry().size();
    QPoint p = over.topLeft() + centredPosition(over.size(), size);
    p.setX(std::clamp(p.x(), work.left(), std::max(work.left(), work.right() + 1 - size.width())));
    p.setY(std::clamp(p.y(), work.top(), std::max(work.top(), work.bottom() + 1 - size.height())));
    form.move(p);
}

void FitGridColWidth(platform::GridModel& grid, const QWidget& window) {
    platform::ColumnFitter fit(window.font());
    for (int c = 0; c < grid.cols(); ++c) {
        if (grid.fixedAlignment(c) == platform::AlignGeneral) continue;
        if (grid.rows() > 0) grid.setColWidth(c, fit.widestTwips(grid, c) + 120);
    }
}

}  // namespace Module1
