#include "platform/column_fitter.h"

#include <algorithm>

#include "platform/fonts.h"
#include "platform/grid_model.h"

namespace platform {

namespace {
QFont cellFont(const GridModel& grid) {
    QFont f(installedFontFamily(grid.fontName()));
    f.setPointSizeF(grid.fontSize());
    f.setBold(grid.fontBold());
    return f;
}
}  // namespace

ColumnFitter::ColumnFitter(const platform::GridModel& grid) : fm_(cellFont(grid)), advance_(0x10000, kUnmeasured) {}
ColumnFitter::ColumnFitter(const QFont& font) : fm_(font), advance_(0x10000, kUnmeasured) {}

int ColumnFitter::pixels(QStringView text) {
    int line = 0, widest = 0;
    for (QChar ch : text) {
        if (ch == u'\n') {
            widest = std::max(widest, line);
            line = 0;
            continue;
        }
        if (ch == u'\r') continue;  // the grid does not draw it
        qint16& a = advance_[ch.unicode()];
        if (a == kUnmeasured) {
            // Pairs and combining marks only measure right as a whole text.
            a = ch.isSurrogate() || ch.isMark() ? kWholeText
                                                : qint16(std::clamp(fm_.horizontalAdvance(ch), 0, 0x7fff));
        }
        if (a == kWholeText) return exactPixels(text);
        line += a;
    }
    return std::max(widest, line);
}

int ColumnFitter::exactPixels(QStringView text) const {
    int widest = 0;
    QString shown = text.toString();
    shown.remove(u'\r');
    for (QStringView line : QStringView(shown).split(u'\n')) widest = std::max(widest, fm_.horizontalAdvance(line.toString()));
    return widest;
}

int ColumnFitter::neededTwips(const QString& text) { return pixels(text) * kTwipsPerPixel + kPaddingTwips; }

int ColumnFitter::fit(const QString& text, int width) { return std::max(width, neededTwips(text)); }

}  // namespace platform
