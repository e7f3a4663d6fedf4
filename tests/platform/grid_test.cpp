/*
 * Exercises the grid's model for texts, shape, sorting, merging, cell look and sizes, and the
 * shown widget for clicks, scrolling, tooltips and the width given to a very wide column. Most
 * tests set up a small grid, make one change and read the cells back; two random ones apply the
 * same changes to a plain table and compare the two after each step. The look setters and the sort
 * work from the current cell, so a test has to set row and column before it calls them. Sizes are
 * in twips, and the widget tests convert to pixels where they deal with Qt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QScreen>
#include <QToolTip>
#include <QFontMetrics>
#include <QStringList>

#include "platform/fonts.h"
#include "platform/grid.h"

using namespace platform;

namespace {

// A grid with one fixed header row "hdr" over the given texts in column 0,
// and no fixed column.
void fillColumn(GridModel& g, const QStringList& texts, int cols = 1) {
    // A new grid has one fixed column; without it, column 0 is an ordinary data column.
    g.setFixedCols(0);
    g.setCols(cols);
    g.setRows(int(texts.size()) + 1);
    g.setTextMatrix(0, 0, QStringLiteral("hdr"));
    for (int i = 0; i < texts.size(); ++i) g.setTextMatrix(i + 1, 0, texts[i]);
}

// Starts below the fixed rows, so the header is not in the result and the list can be compared
// directly with the expected order.
QStringList column(const GridModel& g, int c = 0) {
    QStringList out;
    for (int r = g.fixedRows(); r < g.rows(); ++r) out << g.textMatrix(r, c);
    return out;
}

// Runs f and returns the number of the RuntimeError it throws. 0 means that nothing was thrown, so
// an expected nonzero number also proves the throw; exceptions of other types pass through.
template <class F>
int errorNumber(F f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}

}  // namespace

TEST(GridModel, ResizingKeepsWhatRemainsAndEmptiesWhatIsNew) {
    GridModel g;
    EXPECT_EQ(g.rows(), 2);
    EXPECT_EQ(g.cols(), 2);
    EXPECT_EQ(g.fixedRows(), 1);
    EXPECT_EQ(g.fixedCols(), 1);

    g.setCols(3);
    g.setRows(4);
    g.setTextMatrix(1, 1, QStringLiteral("keep"));
    g.setTextMatrix(3, 2, QStringLiteral("drop"));
    g.setRowData(3, 77);
    // The current row is now the last one, 3 of 0 to 3. Cutting to three rows takes it away, so
    // the current row has to move to 2.
    g.setRow(3);
    g.setRows(3);
    EXPECT_EQ(g.row(), 2) << "the current row follows the last row";
    // Row 3 comes back after it was cut, and must be new: neither the text "drop" nor the data 77
    // may reappear.
    g.setRows(5);
    EXPECT_EQ(g.textMatrix(3, 2), QString());
    EXPECT_EQ(g.rowData(3), 0);
    EXPECT_EQ(g.textMatrix(1, 1), QStringLiteral("keep"));

    g.setTextMatrix(1, 2, QStringLiteral("x"));
    // The same for columns: column 2 is cut and added again, so its "x" is gone while column 1
    // keeps its text.
    g.setCols(2);
    g.setCols(3);
    EXPECT_EQ(g.textMatrix(1, 2), QString());
    EXPECT_EQ(g.textMatrix(1, 1), QStringLiteral("keep"));

    g.setRows(1);  // header only, as windows empty a grid
    EXPECT_EQ(g.rows(), 1);
    EXPECT_EQ(g.row(), 0);

    EXPECT_EQ(errorNumber([&] { g.setRows(0); }), kErrInvalidPropertyValue) << "fewer rows than fixed rows";
    // The grid now has one row and three columns, so row 1 and column 3 are each the first index
    // past the end.
    EXPECT_EQ(errorNumber([&] { g.textMatrix(1, 0); }), kErrSubscriptOutOfRange);
    EXPECT_EQ(errorNumber([&] { g.setTextMatrix(0, 3, {}); }), kErrSubscriptOutOfRange);
    // Two fixed rows would be more than the single row the grid has.
    EXPECT_EQ(errorNumber([&] { g.setFixedRows(2); }), kErrInvalidPropertyValue);
}

// Texts rewritten longer, shorter and empty while rows and columns come and
// go, sorted and cleared, read back as a plain table kept beside the grid
// says; enough of them that the grid moves its texts to new room many times.
TEST(GridModel, TextsSurviveRewritingResizingSortingAndClearing) {
    GridModel g;
    const int cols = 6;
    g.setFixedCols(0);
    g.setCols(cols);
    g.setRows(1);
    // Index r in want is grid row r, header included, so both sides use the same row numbers.
    std::vector<QStringList> want(1, QStringList(cols, QString()));
    const auto setCell = [&](int r, int c, const QString& t) {
        g.setTextMatrix(r, c, t);
        want[size_t(r)][c] = t;
    };
    // The row counts are compared first because the loop indexes want by the grid's rows and would
    // run past its end if the grid had more. A failed ASSERT leaves only this lambda; the test
    // itself goes on.
    const auto check = [&](const char* step, int round) {
        ASSERT_EQ(g.rows(), int(want.size())) << step;
        for (int r = 0; r < g.rows(); ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(g.textMatrix(r, c), want[size_t(r)][c]) << step << " in round " << round << " at " << r << "," << c;
    };
    // The fixed seed makes each run of the same build repeat the same steps, so a failure reported
    // by round and cell can be reproduced.
    std::uint32_t seed = 12345;
    // Gives a number from 0 to n - 1; n must be positive. The unsigned product may wrap, and the
    // low eight bits are dropped because in a generator of this kind they repeat after short
    // periods.
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    // About one text in five is empty; the others are the digits of i followed by 0 to 59 equal
    // letters, so that rewriting a cell makes its text longer as well as shorter.
    const auto text = [&](int i) {
        return next(5) == 0 ? QString() : QString::number(i) + QString(next(60), QChar(u'a' + next(26)));
    };

    for (int round = 0; round < 8; ++round) {
        // n runs from 300 to 899. From the second round on the grid still holds the rows of the
        // round before, so this may add rows or cut some.
        const int n = 300 + next(600);
        g.setRows(n);
        want.resize(size_t(n), QStringList(cols, QString()));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < cols; ++c) setCell(r, c, text(r));
        check("fill", round);
        for (int i = 0; i < 4000; ++i) setCell(next(n), next(cols), text(i));
        check("rewrite", round);

        // At least the header and one data row stay. That keeps the argument of next(kept - 1)
        // positive and makes removed a data row, from 1 to kept - 1.
        const int kept = 2 + next(n / 2);
        g.setRows(kept);
        want.resize(size_t(kept));
        check("fewer rows", round);
        const int removed = 1 + next(kept - 1);
        g.removeItem(removed);
        want.erase(want.begin() + removed);
        // Taken after the removal, at runs from 1 to rows(): the new row goes between others or,
        // at rows(), behind the last one.
        const int at = 1 + next(g.rows());
        // Nothing stands between the two tabs, so column 1 stays empty; columns 3 to 5 get no part
        // and are empty too.
        g.addItem(QStringLiteral("added\t\tthird"), at);
        want.insert(want.begin() + at, QStringList{QStringLiteral("added"), QString(), QStringLiteral("third"), {}, {}, {}});
        check("remove and add", round);

        // Columns 4 and 5 go and come back, and must then be empty in each row, the header
        // included.
        g.setCols(cols - 2);
        g.setCols(cols);
        for (QStringList& row : want) row[cols - 2] = row[cols - 1] = QString();
        check("fewer columns", round);

        // Column 1 becomes the key. No range of rows is selected, so the sort takes all data rows,
        // as the one on want does from begin() + 1.
        g.setCol(1);
        g.sort(SortStringAscending);
        // Stable, because many keys are equal, the empty ones above all: the grid matches only if
        // it keeps the order of rows with equal keys.
        std::stable_sort(want.begin() + 1, want.end(),
                         [](const QStringList& a, const QStringList& b) { return a[1].compare(b[1]) < 0; });
        check("sort", round);

        // True in rounds 2 and 5. The rows stay, so the next round writes into cells that were
        // emptied, not newly made.
        if (round % 3 == 2) {
            g.clear();
            for (QStringList& row : want) row = QStringList(cols, QString());
            check("clear", round);
        }
    }
}

// Whole rows written at once, among single cells written over them, rows
// cut and added: every cell reads back as last written.
TEST(GridModel, WholeRowsWrittenAtOnceMixWithSingleCells) {
    GridModel g;
    const int cols = 5;
    g.setFixedCols(0);
    g.setCols(cols);
    g.setRows(1);
    // Starts without rows although the grid has one; the resize to n evens this out before the
    // first check.
    std::vector<QStringList> want;
    std::uint32_t seed = 777;
    const auto next = [&](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    const auto text = [&] { return next(4) == 0 ? QString() : QString(next(40), QChar(u'a' + next(26))); };
    // Writes from none to cols texts. Cells to the right of the last text must become empty even
    // if they held something, which is why want is padded to cols entries.
    const auto setRow = [&](int r) {
        std::vector<QString> texts(size_t(next(cols + 1)));
        for (QString& t : texts) t = text();
        g.setRowTexts(r, texts);
        want[size_t(r)] = QStringList(texts.begin(), texts.end()) + QStringList(cols - int(texts.size()), QString());
    };
    const auto check = [&](const char* step) {
        ASSERT_EQ(g.rows(), int(want.size())) << step;
        for (int r = 0; r < g.rows(); ++r)
            for (int c = 0; c < cols; ++c) ASSERT_EQ(g.textMatrix(r, c), want[size_t(r)][c]) << step << " at " << r << "," << c;
    };

    for (int round = 0; round < 6; ++round) {
        const int n = 200 + next(400);
        g.setRows(n);
        want.resize(size_t(n), QStringList(cols, QString()));
        for (int r = 0; r < n; ++r) setRow(r);
        check("rows");
        // About one write in three replaces a whole row and the others a single cell, so each way
        // of writing meets texts left by the other.
        for (int i = 0; i < 3000; ++i) {
            const int r = next(n);
            if (next(3) == 0) {
                setRow(r);
            } else {
                const int c = next(cols);
                // The text goes into want first and is written from there, because a second call
                // of text() would give a different one.
                want[size_t(r)][c] = text();
                g.setTextMatrix(r, c, want[size_t(r)][c]);
            }
        }
        check("rows and cells");
        // From 1 to n, so the cut may leave the header alone or take nothing away.
        const int kept = 1 + next(n);
        g.setRows(kept);
        want.resize(size_t(kept));
        check("fewer rows");
    }

    // More texts than columns, or a row outside the grid: nothing is written.
    const std::vector<QString> tooMany(size_t(cols + 1), QStringLiteral("x"));
    // Six texts for five columns are refused, and so is row rows(), the first one past the end,
    // even with no texts to write.
    EXPECT_EQ(errorNumber([&] { g.setRowTexts(0, tooMany); }), 381);
    EXPECT_EQ(errorNumber([&] { g.setRowTexts(g.rows(), {}); }), 381);
    check("refused");
}

TEST(GridModel, SortSettings) {
    struct Case {
        int setting;
        QStringList in, out;
    };
    // String settings compare character by character, so "1000" comes before "25" and "25" before
    // "900", and capitals come before small letters unless case is ignored. In the generic cases "
    // 2 " counts as the number 2 in spite of its blanks, while the empty text is no number and is
    // compared as text, which puts it before "-3".
    const Case cases[] = {
        {SortNone, {"b", "a"}, {"b", "a"}},
        {SortNumericAscending, {"1000", "900", "25"}, {"25", "900", "1000"}},
        {SortNumericDescending, {"900", "1000", "25"}, {"1000", "900", "25"}},
        {SortStringAscending, {"900", "1000", "25"}, {"1000", "25", "900"}},
        {SortStringDescending, {"1000", "900", "25"}, {"900", "25", "1000"}},
        // Numeric reads the number a text begins with; no number counts as 0.
        {SortNumericAscending, {"12元", "3", "abc"}, {"abc", "3", "12元"}},
        // Generic: numbers by value when both cells are numbers, else text.
        {SortGenericAscending, {"b", "10", "9", "a"}, {"9", "10", "a", "b"}},
        {SortGenericDescending, {"b", "10", "9", "a"}, {"b", "a", "10", "9"}},
        {SortGenericAscending, {"1.5", " 2 ", "-3", ""}, {"", "-3", "1.5", " 2 "}},
        // Equal keys keep their order.
        {SortStringNoCaseAscending, {"b", "A", "a", "B"}, {"A", "a", "b", "B"}},
        {SortStringNoCaseDescending, {"b", "A", "a", "B"}, {"b", "B", "A", "a"}},
        {SortStringAscending, {"b", "A", "a", "B"}, {"A", "B", "a", "b"}},
        {SortStringDescending, {"b", "A", "a", "B"}, {"b", "a", "B", "A"}},
        {SortStringAscending, {"乙", "甲", "乙"}, {"乙", "乙", "甲"}},
    };
    for (const Case& tc : cases) {
        GridModel g;
        fillColumn(g, tc.in);
        // Only the row is set and no rowSel, so the sort takes all data rows, not row 1 alone.
        g.setRow(1);
        g.setCol(0);
        g.sort(tc.setting);
        EXPECT_EQ(column(g), tc.out) << "setting " << tc.setting << " on " << tc.in.join(u',').toStdString();
        // column() leaves out row 0, so the header needs a check of its own.
        EXPECT_EQ(g.textMatrix(0, 0), QStringLiteral("hdr"));
    }
}

TEST(GridModel, CustomSortAsksTheCallbackWithRowNumbersBeforeTheSort) {
    GridModel g;
    fillColumn(g, {"ccc", "a", "bb"});
    std::vector<int> seen;
    // Returns the difference of the lengths: "ccc" against "a" gives 2, and a positive result puts
    // the first row after the second. It reads the texts by row number during the sort, so the
    // rows must not move until the comparing is done.
    g.onCompare = [&](int r1, int r2) {
        seen.push_back(r1);
        seen.push_back(r2);
        return int(g.textMatrix(r1, 0).size() - g.textMatrix(r2, 0).size());
    };
    g.sort(SortCustom);
    EXPECT_EQ(column(g), (QStringList{"a", "bb", "ccc"}));
    // The data rows are 1 to 3; any other number would mean the header or a row that does not
    // exist.
    for (int r : seen) EXPECT_TRUE(r >= 1 && r <= 3) << r;

    g.onCompare = nullptr;
    g.sort(SortCustom);
    EXPECT_EQ(column(g), (QStringList{"a", "bb", "ccc"})) << "no callback leaves the rows";
    // An unknown setting is an error, while a custom sort without a callback is not.
    EXPECT_EQ(errorNumber([&] { g.sort(10); }), kErrInvalidPropertyValue);
}

TEST(GridModel, SortTakesRowToRowSelAndColToColSel) {
    GridModel g;
    fillColumn(g, {"f", "e", "d", "c", "b", "a"});
    g.setCol(0);
    g.setRow(2);
    g.setRowSel(4);
    // Rows 2 to 4 hold e, d, c and become c, d, e; f above them and b, a below them stay where
    // they are.
    g.sort(SortStringAscending);
    EXPECT_EQ(column(g), (QStringList{"f", "c", "d", "e", "b", "a"}));
    EXPECT_EQ(g.row(), 2);
    EXPECT_EQ(g.rowSel(), 4);

    // A range that starts in the fixed rows sorts only its data rows.
    g.setRow(0);
    g.setRowSel(3);
    // Of the range 0 to 3 only rows 1 to 3 are sorted: f, c, d become f, d, c.
    g.sort(SortStringDescending);
    EXPECT_EQ(g.textMatrix(0, 0), QStringLiteral("hdr"));
    EXPECT_EQ(column(g), (QStringList{"f", "d", "c", "e", "b", "a"}));

    // Several key columns, always left to right, also when colSel < col.
    GridModel k;
    fillColumn(k, {"y", "x", "y", "x"}, 2);
    const QStringList second{"1", "2", "2", "1"};
    for (int i = 0; i < second.size(); ++i) k.setTextMatrix(i + 1, 1, second[i]);
    k.setRow(1);
    k.setCol(1);
    k.setColSel(0);
    // The rows y1, x2, y2, x1 become x1, x2, y1, y2. With column 1 as the first key, as col 1 and
    // colSel 0 might suggest, they would be x1, y1, x2, y2.
    k.sort(SortStringAscending);
    EXPECT_EQ(column(k, 0), (QStringList{"x", "x", "y", "y"}));
    EXPECT_EQ(column(k, 1), (QStringList{"1", "2", "1", "2"}));
}

TEST(GridModel, RowDataLookAndTicksMoveWithTheirRowColumnSettingsStay) {
    GridModel g;
    fillColumn(g, {"a", "c", "b"}, 2);
    // The data is the rank of each row's text: a is 1, b is 2, c is 3. After the sort it tells
    // which row has come where.
    g.setRowData(1, 1);
    g.setRowData(2, 3);
    g.setRowData(3, 2);
    g.setRow(1);
    g.setCol(1);
    // The red goes to the current cell (1, 1), in row "a"; the tick and the height below go to row
    // 2, which is "c".
    g.setCellBackColor(Qt::red);
    g.setTicked(2, 1, true);
    g.setRowHeight(2, 600);
    g.setColWidth(0, 500);
    g.setColAlignment(0, AlignRightCenter);

    // Makes column 0 the key again, as the colour needed column 1. Row "c" then moves from 2 to 1
    // with its tick and height, and "a" from 1 to 3 with its red cell.
    g.setCol(0);
    g.sort(SortStringDescending);  // c, b, a
    EXPECT_EQ(column(g), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(g.rowData(1), 3);
    EXPECT_EQ(g.rowData(2), 2);
    EXPECT_EQ(g.rowData(3), 1);
    EXPECT_TRUE(g.isTicked(1, 1));
    EXPECT_FALSE(g.isTicked(2, 1));
    EXPECT_EQ(g.rowHeight(1), 600);
    EXPECT_EQ(g.cellStyle(3, 1).backColor, QColor(Qt::red));
    EXPECT_FALSE(g.cellStyle(1, 1).backColor.isValid());
    EXPECT_EQ(g.colWidth(0), 500);
    EXPECT_EQ(g.colAlignment(0), AlignRightCenter);
}

TEST(GridModel, VerticalMergingFollowsTheModeAndTheColumnFlags) {
    // Columns: 0 running number (not mergeable), 1 department, 2 contract,
    // 3 remark (not mergeable), 4 marker.
    GridModel g;
    g.setCols(5);
    g.setRows(5);
    const char* data[4][5] = {
        {"1", "D1", "C1", "x", " "},
        {"2", "D1", "C1", "y", " "},
        {"3", "D2", "C1", "z", " "},
        {"4", "D2", "C2", "z", " "},
    };
    // data[0] goes to grid row 1, since row 0 is the header.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) g.setTextMatrix(r + 1, c, QString::fromUtf8(data[r][c]));
    g.setMergeCol(1, true);
    g.setMergeCol(2, true);
    g.setMergeCol(4, true);
    g.setTextMatrix(0, 1, QStringLiteral("D1"));  // header equal to the first row

    EXPECT_FALSE(g.mergedWithAbove(2, 1)) << "merging is off until a mode is set";

    g.setMergeCells(MergeFree);
    EXPECT_TRUE(g.mergedWithAbove(2, 1));
    EXPECT_FALSE(g.mergedWithAbove(3, 1));
    EXPECT_TRUE(g.mergedWithAbove(3, 2)) << "free: C1 continues across the department change";
    EXPECT_FALSE(g.mergedWithAbove(4, 3)) << "column 3 is not mergeable";
    EXPECT_FALSE(g.mergedWithAbove(1, 1)) << "a header never merges with data";
    // The marker is a blank, not an empty text, and equal blanks merge like other equal texts.
    EXPECT_TRUE(g.mergedWithAbove(4, 4));

    // Now a cell merges with the one above only if the flagged columns to its left merge in that
    // row too. In row 3, D2 below D1 stops column 1, and with it C1 below C1 in column 2 and the
    // blanks in column 4.
    g.setMergeCells(MergeRestrictColumns);
    EXPECT_TRUE(g.mergedWithAbove(2, 2));
    EXPECT_FALSE(g.mergedWithAbove(3, 2)) << "restricted: column 1 does not merge there";
    EXPECT_TRUE(g.mergedWithAbove(2, 4)) << "the unflagged column 3 does not restrict";
    EXPECT_FALSE(g.mergedWithAbove(3, 4));
    EXPECT_FALSE(g.mergedWithAbove(4, 2)) << "C1 / C2";
    EXPECT_FALSE(g.mergedWithAbove(4, 4)) << "column 2 does not merge there";
}

TEST(GridModel, HorizontalMergingInFlaggedRows) {
    GridModel g;
    g.setFixedCols(0);
    // A new grid has two rows, so two fixed rows are accepted even before setRows adds the data
    // row.
    g.setFixedRows(2);
    g.setCols(3);
    g.setRows(3);
    const char* heads[2][3] = {{"P", "P", "R"}, {"x", "x", "R"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) g.setTextMatrix(r, c, QString::fromUtf8(heads[r][c]));
    g.setTextMatrix(2, 0, QStringLiteral("same"));
    g.setTextMatrix(2, 1, QStringLiteral("same"));
    g.setMergeRow(0, true);
    g.setMergeCells(MergeFree);
    EXPECT_TRUE(g.mergedWithLeft(0, 1));
    EXPECT_FALSE(g.mergedWithLeft(0, 2));
    EXPECT_FALSE(g.mergedWithLeft(1, 1)) << "row 1 is not flagged";
    // Both cells of row 2 read "same", but equal texts are not enough without the row's flag.
    EXPECT_FALSE(g.mergedWithLeft(2, 1));

    g.setMergeRow(1, true);
    // Row 0 now reads P, Q, R and no longer merges at column 1. The free mode still merges x, x in
    // row 1; the restricted mode below does not.
    g.setTextMatrix(0, 1, QStringLiteral("Q"));
    EXPECT_TRUE(g.mergedWithLeft(1, 1));
    g.setMergeCells(MergeRestrictRows);
    EXPECT_FALSE(g.mergedWithLeft(1, 1)) << "restricted: the flagged row above does not merge there";
}

TEST(GridModel, CellLookGoesToTheCurrentCellOrTheWholeSelection) {
    GridModel g;
    g.setRows(4);
    g.setCols(4);
    g.setRow(1);
    g.setCol(1);
    // The selection covers rows 1 and 2 in columns 1 and 2, while the current cell remains (1, 1).
    g.setRowSel(2);
    g.setColSel(2);

    g.setCellBackColor(QColor(224, 224, 224));
    EXPECT_EQ(g.cellStyle(1, 1).backColor, QColor(224, 224, 224));
    EXPECT_FALSE(g.cellStyle(2, 2).backColor.isValid()) << "single fill touches the current cell only";

    // From here on the setters, and setText too, write to all four selected cells.
    g.setFillStyle(FillRepeat);
    g.setCellForeColor(Qt::blue);
    g.setCellFontBold(true);
    g.setCellFontName(QStringLiteral("黑体"));
    g.setCellFontSize(12);
    g.setText(QStringLiteral("合计"));
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= 2; ++c) {
            const CellStyle s = g.cellStyle(r, c);
            EXPECT_EQ(s.foreColor, QColor(Qt::blue)) << r << "," << c;
            EXPECT_TRUE(s.fontBold);
            EXPECT_EQ(s.fontName, QStringLiteral("黑体"));
            EXPECT_EQ(s.fontSize, 12);
            EXPECT_EQ(g.textMatrix(r, c), QStringLiteral("合计"));
        }
    // Row 3 lies just below the selection. A cell whose look was never set reports invalid colours
    // and the grid's own font name.
    const CellStyle outside = g.cellStyle(3, 1);
    EXPECT_FALSE(outside.foreColor.isValid());
    EXPECT_FALSE(outside.fontBold);
    EXPECT_EQ(outside.fontName, g.fontName());
    EXPECT_EQ(g.textMatrix(3, 1), QString());
    EXPECT_TRUE(g.cellFontBold());

    // The fill still repeats, so this reset reaches (2, 2) as well, and the tick set next reaches
    // (2, 1).
    g.setCellForeColor(QColor());
    EXPECT_FALSE(g.cellStyle(2, 2).foreColor.isValid()) << "an invalid colour gives the grid's back";

    g.setCellTicked(true);
    EXPECT_TRUE(g.isTicked(2, 1));
    EXPECT_FALSE(g.isTicked(3, 1));

    EXPECT_EQ(g.cellStyle(0, 1).alignment, AlignLeftCenter) << "fixed cells follow fixedAlignment";
    EXPECT_EQ(g.cellStyle(1, 0).alignment, AlignLeftCenter);
    EXPECT_EQ(g.cellStyle(3, 3).alignment, AlignGeneral);
    // Leaves the selection for a single cell whose alignment has just been seen to be the general
    // one.
    g.setRow(3);
    g.setCol(3);
    g.setCellAlignment(AlignCenterCenter);
    EXPECT_EQ(g.cellAlignment(), AlignCenterCenter);
    EXPECT_EQ(errorNumber([&] { g.setCellAlignment(10); }), kErrInvalidPropertyValue);
}

TEST(GridModel, AddItemAndRemoveItem) {
    GridModel g;
    g.setFixedCols(0);
    g.setCols(3);
    g.setRows(1);
    g.addItem(QStringLiteral("1\t甲\t100"));
    g.setRowData(1, 11);
    // Inserted at 1, this pushes the first row down to 2. It has two parts for three columns, so
    // its last cell is empty.
    g.addItem(QStringLiteral("0\t乙"), 1);
    // Without an index the row goes to the end, here as row 3.
    g.addItem(QStringLiteral("a\tb\tc\td"));
    ASSERT_EQ(g.rows(), 4);
    EXPECT_EQ(g.textMatrix(1, 1), QStringLiteral("乙"));
    EXPECT_EQ(g.textMatrix(1, 2), QString());
    EXPECT_EQ(g.textMatrix(2, 1), QStringLiteral("甲"));
    EXPECT_EQ(g.rowData(2), 11) << "the data moves down with its row";
    EXPECT_EQ(g.textMatrix(3, 2), QStringLiteral("c")) << "parts beyond the last column are dropped";
    EXPECT_EQ(errorNumber([&] { g.addItem(QStringLiteral("x"), 9); }), kErrSubscriptOutOfRange);

    g.removeItem(1);
    EXPECT_EQ(g.rows(), 3);
    EXPECT_EQ(g.textMatrix(1, 1), QStringLiteral("甲"));
    EXPECT_EQ(g.rowData(1), 11);
    // The three rows are 0 to 2: row 0 is fixed and cannot go, and 3 is past the end.
    EXPECT_EQ(errorNumber([&] { g.removeItem(0); }), kErrSubscriptOutOfRange) << "fixed row";
    EXPECT_EQ(errorNumber([&] { g.removeItem(3); }), kErrSubscriptOutOfRange);
    // The lower row goes first; after removing row 1 there would be no row 2 left to remove.
    g.removeItem(2);
    g.removeItem(1);
    EXPECT_EQ(g.rows(), 1) << "the last data row can go, leaving the header";
}

// Enough rows that the row array takes memory of its own kind: growing it a
// row at a time, sorting, cutting and growing it again keeps every row's
// texts, data and look.
TEST(GridModel, AGridOfManyRowsKeepsThemThroughGrowthSortAndCuts) {
    constexpr int n = 70000;
    GridModel g;
    g.setFixedCols(0);
    g.setCols(2);
    g.setRows(1);
    for (int i = 0; i < n; ++i) {
        // Column 0 repeats every 1000 rows, so 70 rows share each key. Column 1 and the row data
        // both hold i, by which a row can be recognised after the sort.
        g.addItem(QString::number(i % 1000) + QStringLiteral("\t") + QString::number(i));
        g.setRowData(g.rows() - 1, i);
    }
    // Row 5 was the fifth one added, so its i is 4; the bold cell is looked for by that number
    // later.
    g.setRow(5);
    g.setCol(1);
    g.setCellFontBold(true);
    // The bold was set in column 1, so the key has to be put back to column 0.
    g.setCol(0);
    g.sort(SortNumericDescending);
    ASSERT_EQ(g.rows(), n + 1);
    // Takes rows 1, 998, 1995 and so on. The row data gives i, from which both texts follow: for i
    // = 1234 they must be "234" and "1234".
    for (int r = 1; r <= n; r += 997) {
        const std::int64_t i = g.rowData(r);
        ASSERT_EQ(g.textMatrix(r, 0), QString::number(i % 1000)) << r;
        ASSERT_EQ(g.textMatrix(r, 1), QString::number(i)) << r;
        // Row 1 has only the header above it, so the order is compared from the second sample on.
        if (r > 1) ASSERT_GE(g.textMatrix(r - 1, 0).toInt(), g.textMatrix(r, 0).toInt()) << r;
    }
    // All data rows are searched, since a bold cell left behind or copied would make the count
    // differ from 1.
    int bold = 0;
    for (int r = 1; r <= n; ++r) {
        if (!g.cellStyle(r, 1).fontBold) continue;
        ++bold;
        EXPECT_EQ(g.rowData(r), 4) << "the look moved with its row";
    }
    EXPECT_EQ(bold, 1);

    // Rows 0 to 9 are kept. Growing again gives rows up to n - 1, and those from 10 on must not
    // bring back what was cut.
    g.setRows(10);
    g.setRows(n);
    EXPECT_EQ(g.textMatrix(9, 1), QString::number(g.rowData(9)));
    EXPECT_EQ(g.textMatrix(10, 1), QString()) << "rows grown again are new";
    EXPECT_EQ(g.rowData(n - 1), 0);
}

TEST(GridModel, ClearEmptiesTextsAndLookButKeepsTheShape) {
    GridModel g;
    g.setCols(3);
    g.setRows(3);
    g.setTextMatrix(0, 1, QStringLiteral("头"));
    g.setTextMatrix(2, 2, QStringLiteral("x"));
    g.setRowData(2, 9);
    g.setColWidth(2, 2000);
    g.setRow(2);
    g.setCol(2);
    g.setCellBackColor(Qt::yellow);
    g.setCellTicked(true);
    // The pixels are left unset; all the test needs is a picture that is not null.
    g.setCellPicture(QImage(4, 4, QImage::Format_RGB32));
    g.clear();
    EXPECT_EQ(g.rows(), 3);
    EXPECT_EQ(g.cols(), 3);
    EXPECT_EQ(g.textMatrix(0, 1), QString());
    EXPECT_EQ(g.textMatrix(2, 2), QString());
    // These three read the current cell, which was set to (2, 2) above before the colour, tick and
    // picture were given.
    EXPECT_FALSE(g.cellBackColor().isValid());
    EXPECT_FALSE(g.cellTicked());
    EXPECT_TRUE(g.cellPicture().isNull());
    // Row data and column widths are neither text nor look, so they outlast the clear.
    EXPECT_EQ(g.rowData(2), 9);
    EXPECT_EQ(g.colWidth(2), 2000);
}

TEST(GridModel, FormatStringSetsColumnsHeadersAlignmentAndWidths) {
    GridModel g;
    // Bars separate the columns. A leading ^, < or > centres the column or aligns it left or
    // right, and is not part of the header text. Nothing follows the last bar, which still makes a
    // fourth column, empty and with general alignment.
    g.setFormatString(QStringLiteral("^序|<合同编号    |>金额|"));
    ASSERT_EQ(g.cols(), 4);
    EXPECT_EQ(g.textMatrix(0, 0), QStringLiteral("序"));
    EXPECT_EQ(g.textMatrix(0, 1), QStringLiteral("合同编号    "));
    EXPECT_EQ(g.textMatrix(0, 2), QStringLiteral("金额"));
    EXPECT_EQ(g.textMatrix(0, 3), QString());
    EXPECT_EQ(g.colAlignment(0), AlignCenterCenter);
    EXPECT_EQ(g.colAlignment(1), AlignLeftCenter);
    EXPECT_EQ(g.colAlignment(2), AlignRightCenter);
    EXPECT_EQ(g.colAlignment(3), AlignGeneral);
    EXPECT_GT(g.colWidth(1), g.textWidthTwips(QStringLiteral("合同编号"))) << "the blanks widen the column";
    EXPECT_GT(g.colWidth(1), g.colWidth(2));
}

TEST(GridModel, RowHeightsAndColumnWidthsInTwips) {
    GridModel g;
    EXPECT_EQ(g.colWidth(0), GridModel::kDefaultColWidth);
    EXPECT_GE(g.rowHeight(1), GridModel::kDefaultRowHeight);
    // The minimum gives 300 to a row without a height of its own; the 690 set next lies above it
    // and is used as it is.
    g.setRowHeightMin(300);
    EXPECT_EQ(g.rowHeight(1), 300);
    g.setRowHeight(1, 690);
    EXPECT_EQ(g.rowHeight(1), 690);
    g.setColWidth(1, 0);
    EXPECT_EQ(g.colWidth(1), 0) << "width 0 hides a column";
    // Column -1 stands for all columns, so this also brings back column 1, which was hidden by
    // width 0.
    g.setColWidth(-1, 45);
    EXPECT_EQ(g.colWidth(0), 45);
    EXPECT_EQ(g.colWidth(1), 45);
}

TEST(FlexGrid, HeaderPressSelectsTheColumnAndEventsComeInOrder) {
    FlexGrid g;
    g.resize(600, 300);
    g.show();
    g.setCols(4);
    g.setRows(6);
    // All callbacks write to one list, so the test sees the order between different events and not
    // just that each one came.
    QStringList events;
    int downX = -1, downY = -1;
    g.onMouseDown = [&](int button, int, int x, int y) {
        events << QStringLiteral("down%1").arg(button);
        downX = x;
        downY = y;
    };
    g.onMouseUp = [&](int button, int, int, int) { events << QStringLiteral("up%1").arg(button); };
    g.onEnterCell = [&] { events << "enter"; };
    g.onRowColChange = [&] { events << "rowcol"; };
    g.onSelChange = [&] { events << "sel"; };
    g.onClick = [&] { events << "click"; };
    g.onDblClick = [&] { events << "dbl"; };
    g.onHeaderClick = [&](int c) { events << QStringLiteral("header%1").arg(c); };

    // Pressing the header of column 2 selects its data cells, rows 1 to 5. The selection events
    // come between press and release, and the header event follows the plain click.
    g.clickCell(0, 2);
    EXPECT_EQ(events, (QStringList{"down1", "enter", "rowcol", "sel", "up1", "click", "header2"}));
    EXPECT_LE(downY, g.rowHeight(0));
    EXPECT_GT(downX, g.colWidth(0) + g.colWidth(1));
    EXPECT_EQ(g.row(), 1);
    EXPECT_EQ(g.rowSel(), 5);
    EXPECT_EQ(g.col(), 2);
    EXPECT_EQ(g.colSel(), 2);

    events.clear();
    // The second press reports "dbl" in place of another "down1", and a second release follows.
    // The cell was entered by the first press, so the selection events come only once.
    g.dblClickCell(3, 1);
    EXPECT_EQ(events, (QStringList{"down1", "enter", "rowcol", "sel", "up1", "click", "dbl", "up1"}));
    EXPECT_EQ(g.row(), 3);
    EXPECT_EQ(g.rowSel(), 3);

    events.clear();
    g.clickCell(4, 0);  // the fixed column selects the row's data cells
    EXPECT_EQ(g.row(), 4);
    EXPECT_EQ(g.col(), 1);
    EXPECT_EQ(g.colSel(), 3);

    events.clear();
    // The current row is still 4 from the click before, so a press on row 2 that selected anything
    // would show.
    g.clickCell(2, 2, FlexGrid::RightButton);
    EXPECT_EQ(events, (QStringList{"down2", "up2"})) << "the right button neither selects nor clicks";
    EXPECT_EQ(g.row(), 4);
}

TEST(FlexGrid, CurrentCellGeometryInTwipsScrollsTheCellIntoView) {
    FlexGrid g;
    g.resize(400, 200);
    g.show();
    g.setCols(3);
    g.setRows(100);
    g.setColWidth(-1, 1500);
    int scrolled = 0;
    g.onScroll = [&] { ++scrolled; };
    g.setRow(50);
    g.setCol(2);
    // Setting row and column alone does not scroll.
    EXPECT_FALSE(g.rowIsVisible(50));
    const int frame = g.viewport()->x() * GridModel::kTwipsPerPixel;
    // Asking for the cell's position is what scrolls it into view, so the checks that follow
    // depend on this call. The position counts from the grid's own edge, hence the frame; two
    // columns of 1500 twips lie to the left.
    EXPECT_EQ(g.cellLeft(), frame + 2 * 1500);
    EXPECT_TRUE(g.rowIsVisible(50));
    EXPECT_EQ(g.topRow(), 50);
    EXPECT_EQ(scrolled, 1);
    // Row 50 is now the top row, so it stands directly under the header.
    EXPECT_EQ(g.cellTop(), g.viewport()->y() * GridModel::kTwipsPerPixel + g.rowHeight(0));
    EXPECT_EQ(g.cellWidth(), 1500);
    EXPECT_EQ(g.cellHeight(), g.rowHeight(50));

    g.setRows(10);  // shrinking pulls the top row back
    g.setTopRow(1);
    EXPECT_EQ(g.topRow(), 1);
}

TEST(GridModel, AFontThatIsNotInstalledMeasuresAsTheInstalledOne) {
    // The grid draws such a font in the installed CJK family; widths fitted
    // to its texts must be measured in the same family.
    GridModel g;
    g.setFontName(QStringLiteral("宋体"));
    g.setFontSize(9);
    const QString date = QStringLiteral("2026-12-14");
    // QFontMetrics gives whole pixels and the factor turns them into twips, so the two sides can
    // be compared exactly.
    EXPECT_EQ(g.textWidthTwips(date),
              QFontMetrics(platform::makeFont(QStringLiteral("宋体"), 9)).horizontalAdvance(date) * GridModel::kTwipsPerPixel);
}

TEST(FlexGrid, TheTooltipOfALongCutTextWrapsToTheScreenSoAllOfItCanBeRead) {
    FlexGrid g;
    g.resize(600, 200);
    g.show();
    g.setCols(3);
    g.setRows(2);
    QStringList groups;
    // Sixty names of 9 or 10 characters, joined by blanks, make 650 characters, enough for the
    // length asserted below.
    for (int i = 1; i <= 60; ++i) groups << QStringLiteral("示范物业第%1分公司").arg(i);
    const QString name = groups.join(u' ');
    ASSERT_GE(name.size(), 500);
    g.setTextMatrix(1, 1, name);
    // The model's width would hold the whole name, but a very wide column is shown narrower, so
    // the text is cut and gets a tooltip.
    g.setColWidth(1, g.textWidthTwips(name) + 90);
    QCoreApplication::processEvents();

    const QString tip = g.cellToolTip(1, 1);
    // Wrapping may add line breaks only; without them the tip must equal the name, blanks
    // included.
    EXPECT_EQ(QString(tip).remove(u'\n'), name);
    const QRect screen = g.screen()->availableGeometry();
    // Measured in the tooltip's own font, which need not be the grid's.
    const QFontMetrics fm(QToolTip::font());
    const QStringList lines = tip.split(u'\n');
    EXPECT_GT(lines.size(), 1);
    for (const QString& line : lines) EXPECT_LT(fm.horizontalAdvance(line), screen.width()) << line.toStdString();
    // Lines break between the groups, not inside one.
    for (const QString& line : lines.mid(0, lines.size() - 1)) EXPECT_TRUE(line.endsWith(u' ')) << line.toStdString();

    // As shown: the tooltip lies within the screen.
    g.setRow(1);
    g.setCol(1);
    // The cell's position is in twips from the grid's edge. It is turned into pixels, moved 5
    // pixels into the cell and mapped to the viewport, which receives the event.
    const QPoint at = g.viewport()->mapFrom(&g, QPoint(g.cellLeft() / GridModel::kTwipsPerPixel + 5,
                                                       g.cellTop() / GridModel::kTwipsPerPixel + 5));
    // Sending the event directly shows the tooltip at once, without waiting for a resting mouse.
    QHelpEvent help(QEvent::ToolTip, at, g.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(g.viewport(), &help);
    QWidget* shown = nullptr;
    // QToolTip does not hand out its window, so it is found among the top-level widgets by the
    // name of Qt's internal class.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible()) shown = w;
    ASSERT_TRUE(shown);
    EXPECT_TRUE(screen.contains(shown->geometry())) << shown->width() << " wide on a screen " << screen.width();
    // The tooltip belongs to the whole application and would otherwise still be showing after this
    // test.
    QToolTip::hideText();
}

TEST(FlexGrid, AVeryWideColumnIsShownNoWiderThanHalfTheGridAndItsTextIsInTheTooltip) {
    FlexGrid g;
    g.resize(600, 200);
    g.show();
    g.setCols(4);
    g.setRows(3);
    const QString longName = QString(500, QChar(u'名'));
    g.setTextMatrix(1, 1, longName);
    g.setTextMatrix(2, 1, QStringLiteral("短名称"));
    // Sets all columns, so it must come before the width of column 1, which it would overwrite.
    g.setColWidth(-1, 1200);
    g.setColWidth(1, g.textWidthTwips(longName) + 90);  // as a fitted load leaves it
    QCoreApplication::processEvents();

    // The division is done in whole pixels before the change to twips. The shown width may lie up
    // to, but not including, two pixels below this half.
    const int half = g.viewport()->width() / 2 * GridModel::kTwipsPerPixel;
    g.setRow(1);
    g.setCol(1);
    EXPECT_LE(g.cellWidth(), half);
    EXPECT_GT(g.cellWidth(), half - 2 * GridModel::kTwipsPerPixel);
    // The columns after it stay in view; the model keeps the fitted width.
    EXPECT_TRUE(g.colIsVisible(2));
    EXPECT_TRUE(g.colIsVisible(3));
    EXPECT_EQ(g.colWidth(1), g.textWidthTwips(longName) + 90);
    g.setCol(2);
    // A column narrower than half the grid is shown at the width it was given.
    EXPECT_EQ(g.cellWidth(), 1200);

    // The cut text reads whole in the tooltip; a text that fits needs none.
    EXPECT_EQ(QString(g.cellToolTip(1, 1)).remove(u'\n'), longName);
    EXPECT_TRUE(g.cellToolTip(2, 1).isEmpty());
    // This cell is empty, so there is nothing to show in full.
    EXPECT_TRUE(g.cellToolTip(1, 2).isEmpty());

    // A wider grid lets the column grow again.
    g.resize(1200, 200);
    QCoreApplication::processEvents();
    g.setCol(1);
    // The grid grows by 600 pixels, so half of it grows by about 300; asking for 100 more leaves
    // room for frame and rounding.
    EXPECT_GT(g.cellWidth(), half + 100 * GridModel::kTwipsPerPixel);
}
