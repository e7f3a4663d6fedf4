#pragma once
// Fitting grid columns to their texts quickly, for loads of many rows.
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QList>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>

#include "platform/twips.h"

namespace platform {

class GridModel;

// Widens a column to the text it must show. A text's width is the sum of
// its characters' advances in the grid's font, each measured once: shaping
// every cell of a large load as a whole text is what makes it slow. The
// advances keep their fractions of a pixel and a line's sum is rounded once,
// as a whole text's width is, so the two agree for texts without kerning.
// Texts with characters whose width depends on their neighbours (surrogate
// pairs, combining marks, joining scripts, tabs, format and control
// characters) are measured whole. Lines are measured apart, the widest
// counts; a carriage return is not drawn.
class ColumnFitter {
public:
    // Measures in the font the grid draws its cells with.
    explicit ColumnFitter(const platform::GridModel& grid);
    // Measures in another font (a window's, for grids fitted in it).
    explicit ColumnFitter(const QFont& font);
    // The text's own width in twips, without padding.
    int textTwips(QStringView text) { return pixels(text) * kTwipsPerPixel; }
    // The width in twips of the widest text in column c, without padding;
    // 0 for a grid without rows.
    int widestTwips(const platform::GridModel& grid, int c);
    // The column width (twips) the text needs: its width plus the padding.
    int neededTwips(const QString& text);
    // `width` grown to fit the text when it needs more, else `width`.
    int fit(const QString& text, int width);

    static constexpr int kPaddingTwips = 90;
    static constexpr int kTwipsPerPixel = platform::kTwipsPerPixel;

private:
    int pixels(QStringView text);
    int exactPixels(QStringView text) const;
    qint32 measure(QChar ch);
    QFontMetricsF fm_;
    QFontMetrics whole_;
    static constexpr qint32 kUnmeasured = -1;
    static constexpr qint32 kWholeText = -2;
    static constexpr qint32 kLineBreak = -3;
    static constexpr qint32 kNotDrawn = -4;
    // Advances in 1/64 pixel (the font engine's own unit) per UTF-16 unit,
    // in pages of 256 made on first use: a fitter made for one row is cheap.
    using Page = std::array<qint32, 256>;
    std::array<std::unique_ptr<Page>, 256> pages_;
};

// What a column asks of a grid's width: what its widest text needs, and
// whether it holds figures (numbers, amounts, dates), which are never cut.
struct ColumnClaim {
    int need = 0;
    bool figures = false;
};

// Shares `room` among columns, in the unit the claims are given in. Where
// every column can have its need, it has it, and what is left over goes to
// column `stretch` (none when it is -1). Where they cannot, a column of
// figures keeps its need and the text columns give way, the widest first,
// down to an even level, never below `floor` (nor their need): a text cut
// keeps its beginning, whereas a figure cut would read as another value.
// The widths may then still add up to more than the room, and the grid
// scrolls.
QList<int> shareColumnWidths(const QList<ColumnClaim>& claims, int room, int stretch, int floor);

}  // namespace platform
