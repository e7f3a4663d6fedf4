/*
 * Drives header sorting through simulated double clicks and reads the resulting row order back
 * from the id column. The press tells the sorter where it landed and the double click then makes
 * it sort, so both handlers have to be wired and the columns registered before a click has an
 * effect. The last test uses the collection without a grid and checks the errors it raises.
 */
#include <gtest/gtest.h>

#include "common/grid_sort_column.h"
#include "platform/grid.h"
#include "support/harness.h"

using platform::FlexGrid;

namespace {

// A grid laid out as the expiry reminder's: 0 the running number, 1 to 3
// contract texts, 4 the row id. Presses go to the sorter, a double click
// sorts, as the reminder wires them.
class HeaderSort : public ::testing::Test {
protected:
    void SetUp() override {
        grid.resize(700, 300);
        grid.show();
        grid.setCols(5);
        grid.setRows(4);
        // The columns disagree on the order, so the ids show which one was sorted by. Column 1
        // ascending gives 12, 11, 13 and column 3 gives 13, 11, 12. Column 2 also tells text from
        // number: 1000, 25, 900 as text, but 25, 900, 1000 as numbers.
        const char* rows[4][5] = {
            {"序", "名称", "金额", "排序", "id"},
            {"1", "b", "900", "2", "11"},
            {"2", "a", "1000", "3", "12"},
            {"3", "c", "25", "1", "13"},
        };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c) grid.setTextMatrix(r, c, QString::fromUtf8(rows[r][c]));
        // The sorter is given just the position, so it has to find the pressed cell through the
        // grid set below.
        grid.onMouseDown = [this](int, int, int x, int y) { sorter.MouseDown(x, y); };
        grid.onDblClick = [this] { sorter.Sort(); };
        sorter.Clear();
        sorter.setGrid(&grid);
    }
    void registerLikeTheReminder() {
        // With five columns this registers 1 to 3; columns 0 and 4 stay without a descriptor.
        // Order 7 is used on the first press and 8 on the next.
        for (int c = 1; c <= grid.cols() - 2; ++c) sorter.Add(c, true, 7, 8, std::nullopt);
    }
    QStringList ids() const {
        QStringList out;
        for (int r = 1; r < grid.rows(); ++r) out << grid.textMatrix(r, 4);
        return out;
    }

    FlexGrid grid;
    cColFlexGridSortColumn sorter;
};

}  // namespace

TEST_F(HeaderSort, PressesOnOneColumnAlternateItsOrders) {
    registerLikeTheReminder();
    grid.dblClickCell(0, 1);
    EXPECT_EQ(ids(), (QStringList{"12", "11", "13"})) << "a, b, c";
    grid.dblClickCell(0, 1);
    EXPECT_EQ(ids(), (QStringList{"13", "11", "12"})) << "c, b, a";
    grid.dblClickCell(0, 1);
    EXPECT_EQ(ids(), (QStringList{"12", "11", "13"}));
    EXPECT_EQ(grid.col(), 1);

    // Without a new press a further Sort goes on alternating.
    sorter.Sort();
    EXPECT_EQ(ids(), (QStringList{"13", "11", "12"}));
}

TEST_F(HeaderSort, EachColumnKeepsItsOwnAlternation) {
    registerLikeTheReminder();
    grid.dblClickCell(0, 2);  // text ascending: "1000" < "25" < "900"
    EXPECT_EQ(ids(), (QStringList{"12", "13", "11"}));
    grid.dblClickCell(0, 3);
    EXPECT_EQ(ids(), (QStringList{"13", "11", "12"}));
    // The sort by column 3 in between does not reset column 2, which goes on to its second order:
    // "900", "25", "1000" as text.
    grid.dblClickCell(0, 2);
    EXPECT_EQ(ids(), (QStringList{"11", "13", "12"})) << "column 2 now descending";
}

TEST_F(HeaderSort, PressesOutsideSortableHeadersLeaveTheRows) {
    registerLikeTheReminder();
    const QStringList before = ids();
    grid.dblClickCell(2, 1);  // below the header
    EXPECT_EQ(ids(), before);
    grid.dblClickCell(0, 0);  // the first column
    EXPECT_EQ(ids(), before);
    grid.dblClickCell(0, 4);  // no descriptor
    EXPECT_EQ(ids(), before);
    EXPECT_FALSE(sorter.HasItem(4));
    EXPECT_FALSE(sorter.HasItem(0));
    EXPECT_TRUE(sorter.HasItem(3));
}

TEST_F(HeaderSort, AnUnsortableColumnSaysSo) {
    sorter.Add(1, false, 7, 8, std::nullopt);
    const QStringList before = ids();
    testsupport::Boxes boxes;
    boxes.expect(QStringLiteral("Column is not sortable"));
    grid.dblClickCell(0, 1);
    EXPECT_EQ(ids(), before);
    // The refused press records no order, so a later check of the last order still reads 0.
    EXPECT_EQ(sorter.Item(1).lastSortOrder(), 0);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].title, platform::programTitle());
}

TEST_F(HeaderSort, AHiddenSortColumnGivesTheOrder) {
    sorter.Add(1, true, 7, 8, 3);
    EXPECT_EQ(sorter.Item(1).SortColumn(), 3);
    grid.dblClickCell(0, 1);
    EXPECT_EQ(ids(), (QStringList{"13", "11", "12"})) << "by column 3: 1, 2, 3";
    // The rows were ordered by column 3, yet the selection must end on the pressed column and not
    // on the hidden one.
    EXPECT_EQ(grid.col(), 1);
    EXPECT_EQ(grid.colSel(), 1);
}

TEST_F(HeaderSort, WithoutAnAlternateOrderEveryPressSortsTheSameWay) {
    sorter.Add(2, true, platform::SortNumericAscending, std::nullopt, std::nullopt);
    grid.dblClickCell(0, 2);
    EXPECT_EQ(ids(), (QStringList{"13", "11", "12"})) << "25, 900, 1000";
    // After the first sort row 1 holds id 13, so its 25 becomes 5000. Ascending again puts 13
    // last; an alternating order would have put it first.
    grid.setTextMatrix(1, 2, QStringLiteral("5000"));
    grid.dblClickCell(0, 2);
    EXPECT_EQ(ids(), (QStringList{"11", "12", "13"})) << "900, 1000, 5000";
}

TEST(SortColumnCollection, ErrorsNameTheRoutineTheyPassedThrough) {
    cColFlexGridSortColumn sorter;
    sorter.Add(1, true, 7, 8, std::nullopt);
    try {
        sorter.Add(1, true, 7, 8, std::nullopt);
        FAIL() << "registering a column twice must fail";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 457);
        // The routine's name is appended to the description, and to the source after a ">", so the
        // checks look at the endings and leave the leading text open.
        EXPECT_TRUE(e.description().endsWith(QStringLiteral(".  In cColFlexGridSortColumn::Add()")))
            << e.description().toStdString();
        EXPECT_TRUE(e.source().endsWith(QStringLiteral(">cColFlexGridSortColumn::Add()")));
    }
    try {
        sorter.Item(2);
        FAIL() << "an unregistered column has no item";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.number(), 5);
        EXPECT_TRUE(e.description().endsWith(QStringLiteral(".  In cColFlexGridSortColumn::Item()")));
    }
    sorter.Clear();
    EXPECT_FALSE(sorter.HasItem(1));
    // A duplicate raises an error, as above, and nothing here would catch it, so passing this line
    // shows that Clear released the column.
    sorter.Add(1, true, 7, 8, std::nullopt);  // free again after Clear
}
