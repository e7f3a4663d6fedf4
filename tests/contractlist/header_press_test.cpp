#include <gtest/gtest.h>

#include "contractlist/contract_list_query.h"
#include "contractlist/grid_find_sort.h"
#include "platform/grid_model.h"

using namespace contractlist;

namespace {

// Four columns of 1000 twips after a fixed column of 500, one hidden column
// between them, and three contract rows numbered out of order.
struct SmallGrid {
    platform::GridModel g;
    SmallGrid() {
        g.setCols(6);
        g.setRows(4);
        g.setFixedRows(1);
        g.setFixedCols(1);
        const int widths[] = {500, 1000, 1000, 0, 1000, 1000};
        const char* headers[] = {"序", "甲", "乙", "", "丙", "丁"};
        for (int c = 0; c < 6; ++c) {
            g.setColWidth(c, widths[c]);
            g.setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        }
        const char* amounts[] = {"1000.00", "900.00", "20.00"};
        for (int r = 1; r < 4; ++r) {
            g.setTextMatrix(r, 0, QString::number(9 - r));
            g.setTextMatrix(r, 1, QString::fromUtf8(amounts[r - 1]));
        }
    }
    QStringList column(int c) const {
        QStringList out;
        for (int r = 1; r < g.rows(); ++r) out << g.textMatrix(r, c);
        return out;
    }
};

}  // namespace

TEST(HeaderPress, TheColumnUnderThePointer) {
    SmallGrid s;
    struct Case { int leftCol; int x; int expected; };
    const Case cases[] = {
        {1, 0, 1},      // on the fixed column: the leftmost scrolled column
        {1, 499, 1},
        {1, 500, 1},
        {1, 1499, 1},
        {1, 1500, 2},
        {1, 2499, 2},
        {1, 2500, 4},   // the hidden column never matches
        {1, 4499, 5},
        {1, 4500, -1},  // right of the last column
        {4, 100, 4},    // scrolled: the fixed column stands for column 4
        {4, 1600, 5},
        {4, 2500, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(headerColumnAt(s.g, c.leftCol, c.x), c.expected) << c.leftCol << " " << c.x;
}

TEST(HeaderPress, ARightOfTheLastColumnRenumbersAndABodyPressDoesNothing) {
    SmallGrid s;
    const int header = s.g.rowHeight(0);
    EXPECT_FALSE(sortByHeaderPress(s.g, 1, 100, header));  // below the header row
    EXPECT_EQ(s.column(ColSerial), (QStringList{"8", "7", "6"}));

    EXPECT_TRUE(sortByHeaderPress(s.g, 1, 9000, 10));  // no column: nothing sorts, rows renumber
    EXPECT_EQ(s.column(ColSerial), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(s.column(1), (QStringList{"1000.00", "900.00", "20.00"}));
    for (int c = 0; c < s.g.cols(); ++c) EXPECT_FALSE(s.g.textMatrix(0, c).startsWith(kAscendingMark)) << c;

    // On the fixed column's header: the first scrolled column sorts, by value.
    EXPECT_TRUE(sortByHeaderPress(s.g, 1, 100, 10));
    EXPECT_EQ(s.g.textMatrix(0, 1), QStringLiteral("▼甲"));
    EXPECT_EQ(s.column(1), (QStringList{"20.00", "900.00", "1000.00"}));
    EXPECT_TRUE(sortByHeaderPress(s.g, 1, 100, 10));
    EXPECT_EQ(s.g.textMatrix(0, 1), QStringLiteral("▲甲"));
    EXPECT_EQ(s.column(1), (QStringList{"1000.00", "900.00", "20.00"}));
    EXPECT_EQ(s.column(ColSerial), (QStringList{"1", "2", "3"}));
}

TEST(HeaderPress, TheCurrentContractStaysCurrentWhereverTheSortPutsIt) {
    SmallGrid s;
    // Column 1 stands for the contract number here: each row is told apart by it.
    s.g.setRow(1);  // "1000.00"
    auto current = [&s] { return s.g.textMatrix(s.g.row(), 1); };

    ASSERT_TRUE(sortByHeaderPress(s.g, 1, 600, 10));  // ascending
    EXPECT_EQ(s.g.row(), 3);
    EXPECT_EQ(current(), QStringLiteral("1000.00"));
    EXPECT_EQ(s.g.rowSel(), s.g.row());
    EXPECT_EQ(s.g.col(), 1);  // the pressed column is current

    ASSERT_TRUE(sortByHeaderPress(s.g, 1, 600, 10));  // descending
    EXPECT_EQ(current(), QStringLiteral("1000.00"));
    EXPECT_EQ(s.g.row(), 1);

    // Sorting by another column and a press that sorts nothing keep it too.
    for (int r = 1; r < 4; ++r) s.g.setTextMatrix(r, 2, QString::number(r % 3));
    ASSERT_TRUE(sortByHeaderPress(s.g, 1, 1600, 10));
    EXPECT_EQ(s.column(2), (QStringList{"0", "1", "2"}));
    EXPECT_EQ(current(), QStringLiteral("1000.00"));
    EXPECT_EQ(s.g.col(), 2);
    ASSERT_TRUE(sortByHeaderPress(s.g, 1, 9000, 10));
    EXPECT_EQ(current(), QStringLiteral("1000.00"));
}
