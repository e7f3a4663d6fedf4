/*
 * Fits one row of varied texts, including a two-line one and an empty one, in a regular and a bold
 * font, and compares the column widths with the grid's own text measurement. The fit may widen a
 * column but must leave a wider one alone.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "common/grid_fit.h"
#include "platform/grid_model.h"

using platform::GridModel;

TEST(GridFit, ColumnsWidenToTheRowsWholeTextsPlus90TwipsAndNeverNarrow) {
    // The cached character widths give the whole texts' widths in the grid's
    // own font (one that is not installed draws as the installed family).
    const QStringList texts{QStringLiteral("合同名称很长的一段文字"), QStringLiteral("HT-00001234"),
                            QStringLiteral("1234567.89"),          QStringLiteral("2026-12-14"),
                            QStringLiteral("第一行\n第二行更长一些"), QStringLiteral("短"),
                            QString()};
    for (bool bold : {false, true}) {
        GridModel grid;
        grid.setFontName(QStringLiteral("宋体"));
        grid.setFontSize(bold ? 10.5 : 9);
        grid.setFontBold(bold);
        grid.setCols(int(texts.size()) + 1);
        grid.setRows(2);
        for (int c = 0; c < texts.size(); ++c) {
            grid.setTextMatrix(1, c, texts[c]);
            grid.setColWidth(c, 300);
        }
        grid.setTextMatrix(1, int(texts.size()), QStringLiteral("不量"));  // beyond `last`
        grid.setColWidth(int(texts.size()), 50);

        gridfit::widenColumns(grid, 1, 0, int(texts.size()) - 1);
        // A text measuring 210 twips or less leaves the starting 300, since 210 + 90 = 300; a
        // wider one sets its own width plus 90.
        for (int c = 0; c < texts.size(); ++c)
            EXPECT_EQ(grid.colWidth(c), std::max(300, grid.textWidthTwips(texts[c]) + 90)) << qPrintable(texts[c]);
        // The margin alone is 90, so a width still at 50 proves this column was not fitted.
        EXPECT_EQ(grid.colWidth(int(texts.size())), 50);

        grid.setTextMatrix(1, 0, QStringLiteral("1"));
        const int wide = grid.colWidth(0);
        gridfit::fitRow(grid, 1, 0, 0);
        EXPECT_EQ(grid.colWidth(0), wide) << "a shorter text keeps the width";
    }
}
