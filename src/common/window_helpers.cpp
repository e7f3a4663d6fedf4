#include "common/window_helpers.h"

#include "platform/column_fitter.h"
#include "platform/form.h"

#include <algorithm>
#include <QApplication>
#include <QMargins>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

namespace Module1 {
namespace {
QMargins marginsOf(const QWidget& w) {
    const QRect f = w.frameGeometry(), g = w.geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// The frame the window manager puts around a dialog. Until the dialog has
// been shown its frame is not known; another shown window (the main window)
// has the same frame, and a placement without it lets the title bar or the
// bottom edge run off the screen.
QMargins frameOf(const QWidget& form) {
    const QMargins own = marginsOf(form);
    if (!own.isNull()) return own;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == &form || !w->isVisible() || (w->windowFlags() & Qt::FramelessWindowHint)) continue;
        if (w->windowType() != Qt::Window && w->windowType() != Qt::Dialog) continue;
        const QMargins m = marginsOf(*w);
        if (!m.isNull()) return m;
    }
    return {};
}
}  // namespace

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
    const QSize size = form.size().grownBy(frameOf(form));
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
