/*
 * Checks how wide a text is taken to be and how columns then divide a grid's width. ColumnFitter
 * is held against QFontMetrics measuring the whole text, and against GridModel's own measure, so a
 * fitted column agrees with what is drawn. Widths are in twips there, while shareColumnWidths is
 * tested with plain unitless numbers.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QStringList>

#include "platform/column_fitter.h"
#include "platform/fonts.h"
#include "platform/grid_model.h"

using platform::ColumnFitter;

namespace {

// What the grids show: names, counterparties, numbers, dates, amounts.
const QStringList kPlainTexts{
    QStringLiteral("合同名称很长的表头"),
    QStringLiteral("上海某某物业服务有限公司12"),
    QStringLiteral("中国工商银行上海分行第12支行"),
    QStringLiteral("HT-00001234"),
    QStringLiteral("2015-01-01"),
    QStringLiteral("1234567.89"),
    QStringLiteral("6222021000000001234"),
    QStringLiteral("Contract Amount (total)"),
    QStringLiteral("物业费 2026年1月 收款 1,200.00 元"),
    QStringLiteral("序"),
    QStringLiteral("1"),
};

// This is the reference value: horizontalAdvance returns whole pixels, so the text is rounded once
// and only then turned into twips.
int wholeTwips(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text) * platform::kTwipsPerPixel;
}

}  // namespace

TEST(ColumnFitter, SummedWidthsEqualWholeTextWidthsInTheProgramsFont) {
    // Rounding each character to whole pixels before summing made long texts
    // a pixel per character off; the sum is rounded once, as a whole text is.
    for (double size : {9.0, 10.5, 12.0, 14.25}) {
        // Bold and fractional sizes change the advance of the characters, so each combination gets
        // a fitter of its own, which then measures all the texts in turn.
        for (bool bold : {false, true}) {
            const QFont font = platform::makeFont(platform::fallbackFontFamily(), size, bold);
            ColumnFitter fit(font);
            for (const QString& text : kPlainTexts) {
                EXPECT_EQ(fit.textTwips(text), wholeTwips(font, text)) << qPrintable(text) << " " << size << " " << bold;
                EXPECT_EQ(fit.neededTwips(text), wholeTwips(font, text) + ColumnFitter::kPaddingTwips);
            }
        }
    }
}

// The fitter is built from the grid after its font is set, and must arrive at the same substitute
// font as the grid does.
TEST(ColumnFitter, MeasuresInTheFontTheGridDraws) {
    platform::GridModel grid;
    grid.setFontName(QStringLiteral("宋体"));  // not installed: drawn in the installed family
    grid.setFontSize(10.5);
    grid.setFontBold(true);
    ColumnFitter fit(grid);
    for (const QString& text : kPlainTexts) EXPECT_EQ(fit.textTwips(text), grid.textWidthTwips(text)) << qPrintable(text);
}

// In these texts the width is not simply the sum over the characters: a tab depends on where it
// starts, a combining mark sits on the letter before it, and a surrogate pair is two QChars but
// one character. With line breaks only the widest line counts.
TEST(ColumnFitter, LinesAndTextsThatOnlyMeasureWhole) {
    const QFont font = platform::makeFont(platform::fallbackFontFamily(), 9);
    ColumnFitter fit(font);
    struct Case {
        QString text, measuredAs;
        const char* why;
    };
    const Case cases[] = {
        {QStringLiteral("短\n合同名称很长\n中"), QStringLiteral("合同名称很长"), "the widest line"},
        {QStringLiteral("合同名称\r\n12"), QStringLiteral("合同名称"), "a carriage return is not drawn"},
        {QStringLiteral("a\tb"), QStringLiteral("a\tb"), "a tab goes to its stop"},
        {QStringLiteral("cafe\u0301"), QStringLiteral("cafe\u0301"), "a combining mark"},
        {QStringLiteral("\U00020000x"), QStringLiteral("\U00020000x"), "a surrogate pair"},
        {QStringLiteral("a\u00adb"), QStringLiteral("a\u00adb"), "a soft hyphen is not drawn"},
        {QString(), QString(), "an empty text"},
    };
    for (const Case& c : cases) EXPECT_EQ(fit.textTwips(c.text), wholeTwips(font, c.measuredAs)) << c.why;
    EXPECT_EQ(fit.fit(QStringLiteral("1"), 5000), 5000) << "a narrower text keeps the width";
    // Starting from 0 the width grows to the need with padding, not to the bare text width.
    EXPECT_EQ(fit.fit(QStringLiteral("合同名称"), 0), fit.neededTwips(QStringLiteral("合同名称")));
}

// How columns share a grid's width: a date or an amount keeps what it needs,
// the widest texts give way, and the room left goes to the column named.
TEST(ColumnWidths, FiguresStayWholeAndTheWidestTextsGiveWay) {
    using platform::ColumnClaim;
    // A stretch of -1 names no column; otherwise it is the index of the column that takes the room
    // left over.
    struct Case {
        const char* what;
        QList<ColumnClaim> claims;
        int room, stretch;
        QList<int> widths;
    };
    // The number is the width needed; true marks a figure that must not be cut, false a text that
    // may be.
    const ColumnClaim date{130, true}, name{150, false}, remark{40, false}, serial{20, true};
    // The four claims need 20 + 150 + 130 + 40 = 340. At 500 the spare 160 goes to the remarks,
    // making 200; at 300 the missing 40 comes off the name, making 110. With 330 for a date and
    // two texts, 200 is left and both are cut to 100; at 331 the first one gets the odd unit.
    const Case cases[] = {
        {"all fit: the rest to the remarks", {serial, name, date, remark}, 500, 3, {20, 150, 130, 200}},
        {"all fit, no column named: each its need", {serial, name, date, remark}, 500, -1, {20, 150, 130, 40}},
        {"exactly the room", {serial, name, date, remark}, 340, 3, {20, 150, 130, 40}},
        {"too narrow: the widest text is cut, the figures and the short text are not",
         {serial, name, date, remark}, 300, 3, {20, 110, 130, 40}},
        {"two long texts cut to one level", {date, name, {200, false}}, 330, -1, {130, 100, 100}},
        {"the level shares the odd unit", {date, name, {200, false}}, 331, -1, {130, 101, 100}},
        {"no room for texts: they keep the least a cut text shows, the grid scrolls",
         {date, date, name}, 250, -1, {130, 130, 30}},
        {"figures alone are never cut", {date, date}, 200, 0, {130, 130}},
    };
    // The last argument, 30, is the least width a cut text keeps. With two dates and a name in 250
    // the result adds up to 290, more than the room.
    for (const Case& c : cases)
        EXPECT_EQ(platform::shareColumnWidths(c.claims, c.room, c.stretch, 30), c.widths) << c.what;
}
