#pragma once
// Fitting grid columns to their texts quickly, for loads of many rows.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringView>
#include <vector>

#include "platform/twips.h"

namespace platform {

class GridModel;

// Widens a column to the text it must show. A text's width is the sum of
// its characters' advances in the grid's font, each measured once: shaping
// every cell of a large load as a whole text is what makes it slow, and for
// the grids' texts the two differ by no more than kerning. Texts with
// surrogate pairs or combining marks are measured whole.
class ColumnFitter {
public:
    // Measures in the font the grid draws its cells with.
    explicit ColumnFitter(const platform::GridModel& grid);
    // Measures in another font (a window's, for grids fitted in it).
    explicit ColumnFitter(const QFont& font);
    // The text's own width in twips, without padding.
    int textTwips(QStringView text) { return pixels(text) * kTwipsPerPixel; }
    // The column width (twips) the text needs: its width plus the padding.
    int neededTwips(const QString& text);
    // `width` grown to fit the text when it needs more, else `width`.
    int fit(const QString& text, int width);

    static constexpr int kPaddingTwips = 90;
    static constexpr int kTwipsPerPixel = platform::kTwipsPerPixel;

private:
    int pixels(QStringView text);
    int exactPixels(QStringView text) const;
    QFontMetrics fm_;
    static constexpr qint16 kUnmeasured = -1;
    static constexpr qint16 kWholeText = -2;
    std::vector<qint16> advance_;  // per UTF-16 unit
};

}  // namespace platform
