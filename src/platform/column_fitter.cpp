/*
 * Works out how wide grid columns must be for their texts, and shares a limited width among
 * columns. The fitter sums cached advances per UTF-16 unit, measuring a unit when it is first met;
 * negative cache entries mark the units that need other handling, and one kind sends the whole
 * text to a slower measurement. The sharing function is separate and keeps no state.
 */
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

// Characters whose advance alone may not be what they take in a text.
bool measuresOnlyWhole(QChar ch) {
    switch (ch.category()) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return ch.joiningType() != QChar::Joining_None;
    }
}

// A width in 1/64 pixel to whole pixels, rounded as the font engine rounds
// a whole text's width.
int roundedPixels(qint64 units) { return int((units + 32) >> 6); }
}  // namespace

// The grid's font is read once, here; a fitter does not follow a later change of it.
ColumnFitter::ColumnFitter(const platform::GridModel& grid) : ColumnFitter(cellFont(grid)) {}
ColumnFitter::ColumnFitter(const QFont& font) : fm_(font), whole_(font) {
    Page& first = *(pages_[0] = std::make_unique<Page>());
    first.fill(kUnmeasured);
    // Both are control characters, which measure() would mark for whole-text measuring; set
    // beforehand, they never reach it.
    first[u'\n'] = kLineBreak;
    first[u'\r'] = kNotDrawn;  // the grid does not draw it
}

qint32 ColumnFitter::measure(QChar ch) {
    std::unique_ptr<Page>& page = pages_[ch.unicode() >> 8];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(kUnmeasured);
    }
    qint32& a = (*page)[ch.unicode() & 0xff];
    // Clamped at zero because a negative advance would be read back as one of the markers.
    a = measuresOnlyWhole(ch) ? kWholeText : std::max(0, qRound(fm_.horizontalAdvance(ch) * 64));
    return a;
}

int ColumnFitter::pixels(QStringView text) {
    qint64 line = 0, widest = 0;
    const char16_t* const end = text.utf16() + text.size();
    for (const char16_t* p = text.utf16(); p != end; ++p) {
        const char16_t u = *p;
        const Page* page = pages_[u >> 8].get();
        qint32 a = page ? (*page)[u & 0xff] : kUnmeasured;
        // Line ends and characters not measured yet are marked below zero,
        // so that a plain character costs one test.
        if (a < 0) {
            if (a == kLineBreak) {
                widest = std::max(widest, line);
                line = 0;
                continue;
            }
            if (a == kNotDrawn) continue;
            if (a == kUnmeasured) a = measure(QChar(u));
            // The sum so far is dropped, since the exact measurement starts again from the whole
            // text.
            if (a == kWholeText) return exactPixels(text);
        }
        line += a;
    }
    // The last line has no line break after it, so it is compared here. A sum of 100 units gives
    // (100 + 32) >> 6 = 2 pixels.
    return roundedPixels(std::max(widest, line));
}

int ColumnFitter::exactPixels(QStringView text) const {
    int widest = 0;
    QString shown = text.toString();
    shown.remove(u'\r');
    for (QStringView line : QStringView(shown).split(u'\n')) widest = std::max(widest, whole_.horizontalAdvance(line.toString()));
    return widest;
}

int ColumnFitter::widestTwips(const platform::GridModel& grid, int c) {
    int widest = 0;
    for (int r = 0; r < grid.rows(); ++r) widest = std::max(widest, textTwips(grid.textView(r, c)));
    return widest;
}

int ColumnFitter::neededTwips(const QString& text) { return pixels(text) * kTwipsPerPixel + kPaddingTwips; }

int ColumnFitter::fit(const QString& text, int width) { return std::max(width, neededTwips(text)); }

QList<int> shareColumnWidths(const QList<ColumnClaim>& claims, int room, int stretch, int floor) {
    QList<int> out;
    qint64 total = 0;
    for (const ColumnClaim& c : claims) {
        out << c.need;
        total += c.need;
    }
    if (total <= room) {
        if (stretch >= 0 && stretch < out.size()) out[stretch] += int(room - total);
        return out;
    }
    qint64 left = room;
    QList<qsizetype> texts;
    for (qsizetype i = 0; i < claims.size(); ++i) {
        if (claims[i].figures) left -= claims[i].need;
        else texts << i;
    }
    // The narrowest texts that fit under an even share keep their need; the
    // others are cut to what remains, shared evenly.
    std::stable_sort(texts.begin(), texts.end(), [&](qsizetype a, qsizetype b) { return claims[a].need < claims[b].need; });
    // Figures alone may exceed the room; the level is then 0 and the texts fall to the floor.
    left = std::max<qint64>(left, 0);
    for (qsizetype k = 0; k < texts.size(); ++k) {
        const qint64 open = texts.size() - k;
        // With 150 left for needs 30, 100 and 200, the first fits under 50 and leaves 120; 100
        // exceeds 60, so the last two get 60 each.
        if (claims[texts[k]].need <= left / open) {
            left -= claims[texts[k]].need;
            continue;
        }
        for (qsizetype j = k; j < texts.size(); ++j) {
            // The remainder goes out one unit at a time: 121 between two columns gives 61 and 60.
            const int level = int(left / open + (j - k < left % open ? 1 : 0));
            out[texts[j]] = std::min(claims[texts[j]].need, std::max(level, floor));
        }
        // The inner loop has already set every remaining text.
        break;
    }
    return out;
}

}  // namespace platform
