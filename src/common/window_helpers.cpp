#include "common/window_helpers.h"

#include "platform/form.h"

#include <QFontMetrics>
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
    QWidget& placed = f && f->subWindow() ? *static_cast<QWidget*>(f->subWindow()) : form;
    QSize area;
    QPoint origin;
    if (QMdiArea* mdi = platform::mdiArea()) {
        area = mdi->viewport()->size();
    } else if (QScreen* screen = form.screen()) {
        area = screen->availableGeometry().size();
        origin = screen->availableGeometry().topLeft();
    } else {
        return;
    }
    placed.move(origin + centredPosition(area, placed.frameGeometry().size()));
}

void FitGridColWidth(platform::GridModel& grid, const QWidget& window) {
    const QFontMetrics fm(window.font());
    auto textWidth = [&](const QString& text) {
        int widest = 0;
        for (QStringView line : QStringView(text).split(u'\n')) {
            if (line.endsWith(u'\r')) line.chop(1);
            widest = std::max(widest, fm.horizontalAdvance(line.toString()));
        }
        return widest * platform::GridModel::kTwipsPerPixel;
    };
    for (int c = 0; c < grid.cols(); ++c) {
        if (grid.fixedAlignment(c) == platform::AlignGeneral) continue;
        int widest = 0;
        for (int r = 0; r < grid.rows(); ++r) widest = std::max(widest, textWidth(grid.textMatrix(r, c)) + 120);
        if (widest != 0) grid.setColWidth(c, widest);
    }
}

}  // namespace Module1
