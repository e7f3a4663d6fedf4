/*
 * Checks that an appended row goes below the existing ones, that the call returns its row number,
 * and that cells without a given text stay empty.
 */
#include <gtest/gtest.h>

#include "platform/grid_model.h"
#include "platform/grid_rows.h"

using namespace platform;

namespace {

QStringList rowTexts(const GridModel& g, int r) {
    QStringList out;
    for (int c = 0; c < g.cols(); ++c) out << g.textMatrix(r, c);
    return out;
}

}  // namespace

TEST(GridRows, NumberedRowsCountFromOneUnderTheFixedRowAndLeaveTheRestEmpty) {
    GridModel g;
    g.setCols(4);
    g.setRows(1);
    // The grid has only its header row, so the new row is number 1, and column 0 shows that
    // number.
    EXPECT_EQ(appendNumberedRow(g, {QStringLiteral("a"), QStringLiteral("b")}), 1);
    EXPECT_EQ(appendNumberedRow(g, {QStringLiteral("c")}), 2);
    EXPECT_EQ(g.rows(), 3);
    EXPECT_EQ(rowTexts(g, 1), (QStringList{"1", "a", "b", ""}));
    EXPECT_EQ(rowTexts(g, 2), (QStringList{"2", "c", "", ""}));
}

TEST(GridRows, APlainRowFillsFromTheFirstColumn) {
    GridModel g;
    g.setCols(3);
    g.setRows(2);
    EXPECT_EQ(appendRow(g, {QStringLiteral("x"), QStringLiteral("y")}), 2);
    EXPECT_EQ(rowTexts(g, 2), (QStringList{"x", "y", ""}));
}
