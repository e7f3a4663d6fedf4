/*
 * Grows a grid to hold the texts of one row, measured in the grid's own font; the row is sized
 * after its columns.
 */
#include "common/grid_fit.h"

#include <QFont>
#include <QFontMetrics>

#include "platform/column_fitter.h"

namespace gridfit {
namespace {
constexpr int kHeightMargin = 40;  // twips

int textHeightTwips(const platform::GridModel& grid, const QString& text) {
    QFont f(grid.fontName());
    f.setPointSizeF(grid.fontSize());
    f.setBold(grid.fontBold());
    const int lines = int(text.count(u'\n')) + 1;
    // A text without a line break, even an empty one, counts as one line, and "a\nb" as two. Only
    // line breaks count, so a wrapped text is not measured.
    return lines * QFontMetrics(f).height() * platform::GridModel::kTwipsPerPixel;
}
}  // namespace

void widenColumns(platform::GridModel& grid, int r, int first, int last) {
    platform::ColumnFitter fit(grid);
    for (int c = first; c <= last; ++c) {
        const int wanted = fit.fit(grid.textMatrix(r, c), grid.colWidth(c));
        if (wanted != grid.colWidth(c)) grid.setColWidth(c, wanted);
    }
}

void fitRow(platform::GridModel& grid, int r, int first, int last) {
    widenColumns(grid, r, first, last);
    for (int c = first; c <= last; ++c) {
        const int wanted = textHeightTwips(grid, grid.textMatrix(r, c)) + kHeightMargin;
        if (grid.rowHeight(r) < wanted) grid.setRowHeight(r, wanted);
    }
}

}  // namespace gridfit
