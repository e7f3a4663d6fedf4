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

int wholeTwips(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text) * platform::kTwipsPerPixel;
}

}  // namespace

TEST(ColumnFitter, SummedWidthsEqualWholeTextWidthsInTheProgramsFont) {
    // Rounding each character to whole pixels before summing made long texts
    // a pixel per character off; the sum is rounded once, as a whole text is.
    for (double size : {9.0, 10.5, 12.0, 14.25}) {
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

TEST(ColumnFitter, MeasuresInTheFontTheGridDraws) {
    platform::GridModel grid;
    grid.setFontName(QStringLiteral("宋体"));  // not installed: drawn in the installed family
    grid.setFontSize(10.5);
    grid.setFontBold(true);
    ColumnFitter fit(grid);
    for (const QString& text : kPlainTexts) EXPECT_EQ(fit.textTwips(text), grid.textWidthTwips(text)) << qPrintable(text);
}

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
    EXPECT_EQ(fit.fit(QStringLiteral("合同名称"), 0), fit.neededTwips(QStringLiteral("合同名称")));
}
