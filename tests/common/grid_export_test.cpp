/*
 * Exports in-memory grids to .xlsx files and checks the result by loading the workbook again or by
 * reading the XML parts inside it. exportSheet handles the file and the named sheet, and hands a
 * sheet and the style table to a callback, in which writeGridSheet or writeFormattedGridSheet lays
 * out the content. The plain layout puts three title rows above the chosen columns, while the
 * formatted one puts two above the whole grid. Other tests cover what happens to an existing file:
 * its other sheets stay, the named sheet is replaced in its place, and a failed export leaves the
 * bytes unchanged.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <numeric>

#include "common/grid_export.h"
#include "xlsx_fixture.h"

using gridexport::RangeNom;
using xlsx::Cell;
using xlsx::Range;
using xlsx::Workbook;

namespace {

// A grid with the given rows of texts; the first `fixed` rows are fixed.
void fill(platform::GridModel& g, const std::vector<QStringList>& rows, int fixed = 1) {
    // The first row sets the number of columns, so rows must not be empty and no later row should
    // be longer than the first.
    g.setCols(int(rows.front().size()));
    g.setRows(int(rows.size()));
    g.setFixedRows(fixed);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) g.setTextMatrix(int(r), c, rows[r][c]);
}

// A cell holding a number gives an empty string, so number cells are checked through their type
// and value instead.
QString textAt(const xlsx::Sheet& s, int r, int c) {
    const Cell* cell = s.cell(r, c);
    return cell && cell->type == Cell::Type::Text ? cell->text : QString();
}

// A cell can be stored without content just to carry a style, such as the border of an empty grid
// cell, so Blank counts as empty too.
bool isEmpty(const xlsx::Sheet& s, int r, int c) {
    const Cell* cell = s.cell(r, c);
    return !cell || cell->type == Cell::Type::Blank;
}

// Each test fills grid_ and exports it to a file in its own temporary directory, which is removed
// with the fixture.
class GridExport : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Exports grid_ as it stands at the call, with a fixed title and print date so that results do
    // not depend on the day. The entries of columns are grid columns, in the order they take on
    // the sheet. An xlsx::Error passes through to the caller, which the failure tests rely on.
    void exportGrid(const QString& file, const QString& sheetName, const std::vector<int>& columns,
                    const QString& subtitle = QString()) {
        gridexport::GridSheet layout{&grid_, columns, QStringLiteral("财务部合同信息"), subtitle, QDate(2024, 1, 9)};
        gridexport::exportSheet(file, sheetName, [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::writeGridSheet(s, styles, layout);
        });
    }

    QTemporaryDir dir_;
    platform::GridModel grid_;
};

TEST(RangeNom, AddressesColumnsUpToEZ) {
    struct Case { int col, row; const char* address; };
    // Columns count from 0 and rows from 1. A to Z are 26 columns and AA to EZ another 5 × 26 =
    // 130, so 155 is the last column with an address and 156 gives an empty string.
    const Case cases[] = {
        {0, 4, "A4"}, {25, 4, "Z4"}, {26, 5, "AA5"}, {51, 1, "AZ1"}, {52, 1, "BA1"},
        {130, 7, "EA7"}, {155, 10, "EZ10"}, {156, 10, ""}, {200, 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(RangeNom(c.col, c.row), QString::fromUtf8(c.address)) << c.col;
}

TEST_F(GridExport, WritesTitlesColumnsAndCellsAsTheSheetReadsBack) {
    // The texts are chosen for the number columns: a decimal, a negative, a text that is no
    // number, and an empty cell.
    fill(grid_, {{"合同编号", "合同名称", "合同金额", "备注", "余额"},
                 {"001", "保洁合同", "1234.5", "x", "-20"},
                 {"002", "绿化合同", "未定", "y", ""}});
    // The alignment decides the cell format: left and centred columns are written as text, right
    // and general ones as numbers.
    grid_.setColAlignment(0, platform::AlignLeftCenter);
    grid_.setColAlignment(1, platform::AlignCenterCenter);
    grid_.setColAlignment(2, platform::AlignRightCenter);
    grid_.setColAlignment(4, platform::AlignGeneral);
    grid_.setColWidth(0, 1500);
    grid_.setColWidth(1, 2234);
    // A zero width does not drop the column: it is exported with its values and hidden on the
    // sheet.
    grid_.setColWidth(4, 0);
    const QString file = path(QStringLiteral("new.xlsx"));
    // Leaving out grid column 3 moves 余额 from grid column 4 to sheet column 3. The checks below
    // use sheet columns.
    exportGrid(file, QStringLiteral("合同列表"), {0, 1, 2, 4}, QStringLiteral("2024-01-01至2024-01-31"));  // 备注 not ticked

    Workbook book = Workbook::load(file);
    ASSERT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(book.activeSheet, 0);
    const xlsx::Sheet& s = book.sheet(0);
    ASSERT_EQ(s.name(), QStringLiteral("合同列表"));
    // A cell stores only an index, which has meaning together with the style table of the same
    // workbook.
    auto style = [&](int r, int c) { return book.styles().at(s.styleIndexAt(r, c)); };

    EXPECT_EQ(textAt(s, 0, 0), QStringLiteral("财务部合同信息"));
    EXPECT_EQ(textAt(s, 1, 0), QStringLiteral("2024-01-01至2024-01-31"));
    EXPECT_EQ(textAt(s, 2, 0), QStringLiteral("打印日期：2024年01月09日"));
    // A Range lists first row, first column, last row and last column, counted from 0. The titles
    // span exactly the four exported columns.
    EXPECT_EQ(s.merges(), std::vector<Range>({{0, 0, 0, 3}, {1, 0, 1, 3}, {2, 0, 2, 3}}));
    const struct { int row; double size; xlsx::HAlign align; } titleRows[] = {
        {0, 18, xlsx::HAlign::Center}, {1, 12, xlsx::HAlign::Center}, {2, 10, xlsx::HAlign::Right}};
    for (const auto& t : titleRows) {
        SCOPED_TRACE(t.row);
        ASSERT_NE(s.row(t.row), nullptr);
        // Column 6 lies beyond the exported block, so it shows that the title style belongs to the
        // whole row and not just to the merged cells.
        for (const xlsx::Style& st : {book.styles().at(s.row(t.row)->style), style(t.row, 0), style(t.row, 6)}) {
            EXPECT_EQ(st.fontSize, t.size);
            EXPECT_EQ(st.hAlign, t.align);
            EXPECT_EQ(st.vAlign, xlsx::VAlign::Distributed);
            EXPECT_EQ(st.left.style, 0);
        }
    }

    // Widths: twips / 100; a width of 0 hides the column.
    EXPECT_NEAR(s.column(0)->width, 15, 1e-9);
    // 2234 / 100 = 22.34. The comparison allows a seventh of a width unit, where the whole width
    // above has to match almost exactly.
    EXPECT_NEAR(s.column(1)->width, 22.34, 1.0 / 7);
    EXPECT_NEAR(s.column(2)->width, 9.6, 1.0 / 7);  // the grid's default 960 twips
    EXPECT_TRUE(s.column(3)->hidden);

    // The grid's rows from sheet row 4, header first, in the ticked columns.
    EXPECT_EQ(textAt(s, 3, 0), QStringLiteral("合同编号"));
    EXPECT_EQ(textAt(s, 3, 2), QStringLiteral("合同金额"));
    EXPECT_EQ(textAt(s, 3, 3), QStringLiteral("余额"));
    EXPECT_EQ(textAt(s, 4, 0), QStringLiteral("001"));  // a text column keeps "001"
    EXPECT_EQ(textAt(s, 4, 1), QStringLiteral("保洁合同"));
    ASSERT_NE(s.cell(4, 2), nullptr);
    EXPECT_EQ(s.cell(4, 2)->type, Cell::Type::Number);
    EXPECT_EQ(s.cell(4, 2)->number, 1234.5);
    EXPECT_EQ(s.cell(4, 3)->number, -20);
    EXPECT_EQ(textAt(s, 5, 2), QStringLiteral("未定"));  // not a number: stays text
    // An empty text in a number column stays empty and does not become 0.
    EXPECT_TRUE(isEmpty(s, 5, 3));
    // Three title rows and three grid rows fill sheet rows 0 to 5, so row 6 is the first one past
    // the block.
    EXPECT_TRUE(isEmpty(s, 6, 0));

    for (int r = 3; r <= 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(QStringLiteral("row %1 col %2").arg(r).arg(c).toStdString());
            const xlsx::Style st = style(r, c);
            EXPECT_EQ(st.numFmt, c < 2 ? QStringLiteral("@") : QStringLiteral("0.00_ "));
            EXPECT_EQ(st.fontSize, 10.5);
            EXPECT_EQ(st.left.style, 1);
            EXPECT_EQ(st.right.style, 1);
            EXPECT_EQ(st.top.style, 1);
            EXPECT_EQ(st.bottom.style, 1);
            // Only the header row is centred. Data cells stay General even where the grid column
            // has an alignment of its own.
            EXPECT_EQ(st.hAlign, r == 3 ? xlsx::HAlign::Center : xlsx::HAlign::General);
        }
    }
    EXPECT_EQ(style(6, 0).left.style, 0);  // the rules end with the grid
    EXPECT_EQ(style(3, 4).left.style, 0);
}

TEST_F(GridExport, TwoHeaderRowsMerge) {
    // P stands twice side by side over different texts, R stands above itself, and S and t differ,
    // so each kind of header merge occurs once beside a column without any.
    fill(grid_, {{"P", "P", "R", "S"}, {"x", "y", "R", "t"}, {"1", "2", "3", "4"}}, 2);
    exportGrid(path(QStringLiteral("h.xlsx")), QStringLiteral("S"), {0, 1, 2, 3});
    Workbook book = Workbook::load(path(QStringLiteral("h.xlsx")));
    const xlsx::Sheet& s = *book.findSheet(QStringLiteral("S"));
    const std::vector<Range> titles = {{0, 0, 0, 3}, {1, 0, 1, 3}, {2, 0, 2, 3}};
    std::vector<Range> expected = titles;
    expected.push_back({3, 0, 3, 1});  // P over x and y
    expected.push_back({3, 2, 4, 2});  // R over R
    // The vectors are compared in order: titles first, then the header merges from left to right.
    EXPECT_EQ(s.merges(), expected);
    EXPECT_EQ(textAt(s, 3, 0), QStringLiteral("P"));
    // Only the top left cell of a merged range keeps its text. The cells it covers are written
    // empty.
    EXPECT_TRUE(isEmpty(s, 3, 1));
    EXPECT_EQ(textAt(s, 4, 1), QStringLiteral("y"));
    EXPECT_EQ(textAt(s, 3, 2), QStringLiteral("R"));
    EXPECT_TRUE(isEmpty(s, 4, 2));
    EXPECT_EQ(textAt(s, 3, 3), QStringLiteral("S"));
    EXPECT_EQ(textAt(s, 4, 3), QStringLiteral("t"));

    // One or three fixed rows: no header merging.
    for (int fixed : {1, 3}) {
        SCOPED_TRACE(fixed);
        grid_.setFixedRows(fixed);
        // Each pass writes to the same file and sheet name, so the header merges of the export
        // before must also disappear with the replaced sheet.
        exportGrid(path(QStringLiteral("h.xlsx")), QStringLiteral("S"), {0, 1, 2, 3});
        Workbook again = Workbook::load(path(QStringLiteral("h.xlsx")));
        EXPECT_EQ(again.findSheet(QStringLiteral("S"))->merges(), titles);
    }
}

TEST_F(GridExport, AHeaderRunWithEmptySubheadersMergesIntoOneBlock) {
    // The P columns qualify twice, across because the upper texts are equal and down because
    // nothing stands below. One block of two rows by two columns has to result.
    fill(grid_, {{"P", "P", "Q"}, {"", "", "q"}, {"1", "2", "3"}}, 2);
    exportGrid(path(QStringLiteral("e.xlsx")), QStringLiteral("S"), {0, 1, 2});
    Workbook book = Workbook::load(path(QStringLiteral("e.xlsx")));
    const auto& merges = book.findSheet(QStringLiteral("S"))->merges();
    // Three title merges and one header merge. The count must hold before merges[3] is read.
    ASSERT_EQ(merges.size(), 4u);
    EXPECT_EQ(merges[3], (Range{3, 0, 4, 1}));  // merged ranges never overlap in the file
}

TEST_F(GridExport, ColumnLimitAndNoColumnsFailWithoutTouchingTheFile) {
    fill(grid_, {{"a"}, {"1"}});
    // The grid gets one column more than the limit, so index 156 exists and the later failure
    // comes from the limit, not from a column the grid lacks.
    grid_.setCols(157);
    const QString file = path(QStringLiteral("limit.xlsx"));
    // Indices 0 to 155 are 156 columns, the largest number that can be exported.
    std::vector<int> all(156);
    std::iota(all.begin(), all.end(), 0);
    exportGrid(file, QStringLiteral("S"), all);
    EXPECT_EQ(Workbook::load(file).findSheet(QStringLiteral("S"))->usedColumns(), 156);
    const QByteArray before = xlsxfixture::readAll(file);

    all.push_back(156);
    EXPECT_THROW(exportGrid(file, QStringLiteral("S"), all), xlsx::Error);
    EXPECT_THROW(exportGrid(file, QStringLiteral("S"), {}), xlsx::Error);
    EXPECT_EQ(xlsxfixture::readAll(file), before);
    // For a path that does not exist yet, a failure must not leave a new file behind either.
    EXPECT_THROW(exportGrid(path(QStringLiteral("none.xlsx")), QStringLiteral("S"), {}), xlsx::Error);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("none.xlsx"))));
}

TEST_F(GridExport, AnExistingWorkbookKeepsItsOtherSheets) {
    // The sheet to be replaced stands between two others, so a change of order or damage to either
    // neighbour would show.
    Workbook old;
    xlsx::Sheet& first = old.addSheet(QStringLiteral("收款"));
    first.setText(0, 0, QStringLiteral("保留"));
    xlsx::Style bold;
    bold.bold = true;
    first.at(0, 0).style = old.styles().intern(bold);
    first.columnInfo(0).width = 30;
    // This cell lies outside the small block the export writes. It would survive if the old sheet
    // were only written over and not replaced.
    old.addSheet(QStringLiteral("合同列表")).setText(10, 10, QStringLiteral("旧内容"));
    old.addSheet(QStringLiteral("付款")).setNumber(1, 1, 5);
    const QString file = path(QStringLiteral("old.xlsx"));
    old.save(file);

    fill(grid_, {{"合同编号"}, {"A-1"}});
    exportGrid(file, QStringLiteral("合同列表"), {0});
    Workbook book = Workbook::load(file);
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_EQ(book.sheet(0).name(), QStringLiteral("收款"));
    EXPECT_EQ(book.sheet(1).name(), QStringLiteral("合同列表"));  // replaced in its place
    EXPECT_EQ(book.sheet(2).name(), QStringLiteral("付款"));
    EXPECT_EQ(textAt(book.sheet(0), 0, 0), QStringLiteral("保留"));
    EXPECT_TRUE(book.styles().at(book.sheet(0).cell(0, 0)->style).bold);
    EXPECT_NEAR(book.sheet(0).column(0)->width, 30, 1e-9);
    EXPECT_EQ(book.sheet(2).cell(1, 1)->number, 5);
    EXPECT_TRUE(isEmpty(book.sheet(1), 10, 10));  // the old sheet's cells are gone
    EXPECT_EQ(textAt(book.sheet(1), 4, 0), QStringLiteral("A-1"));
    // The workbook opens where it did: making the sheet active would mean
    // rewriting the other sheets' own views.
    EXPECT_EQ(book.activeSheet, 0);

    // A name not in the workbook adds a sheet after the last.
    exportGrid(file, QStringLiteral("新表"), {0});
    book = Workbook::load(file);
    ASSERT_EQ(book.sheetCount(), 4);
    EXPECT_EQ(book.sheet(3).name(), QStringLiteral("新表"));

    // The same name in other letters' case is a different name the
    // spreadsheet refuses beside the first: the export fails, the file stays.
    const QByteArray before = xlsxfixture::readAll(file);
    // old still holds just its three original sheets in memory, so saving it overwrites the
    // exported file, including 新表, and adds List.
    old.addSheet(QStringLiteral("List"));
    old.save(file);
    const QByteArray withList = xlsxfixture::readAll(file);
    EXPECT_THROW(exportGrid(file, QStringLiteral("list"), {0}), xlsx::Error);
    EXPECT_EQ(xlsxfixture::readAll(file), withList);
    // Confirms that the second save really changed the file, so the comparison above was made with
    // the new state.
    EXPECT_NE(before, withList);
}

TEST_F(GridExport, ANewWorkbookHoldsTheNamedSheetAloneAndTextsThatLookLikeEscapes) {
    // The texts contain sequences of the form _xHHHH_, which the file format reads as escaped
    // characters. They have to come back literally.
    fill(grid_, {{"说明"}, {"a_x000D_b"}, {"_x0041__xZZZZ_"}});
    const QString file = path(QStringLiteral("alone.xlsx"));
    exportGrid(file, QStringLiteral("合同列表"), {0});
    const auto parts = xlsxfixture::readZip(file);
    const QByteArray wb = parts.at(QStringLiteral("xl/workbook.xml"));
    // The space in the pattern keeps the enclosing <sheets> element out of the count.
    EXPECT_EQ(wb.count("<sheet "), 1) << wb.constData();
    EXPECT_TRUE(wb.contains("name=\"合同列表\""));
    // As stored, a spreadsheet reads "_x005F_" as the underscore alone.
    const QStringList sst = xlsxfixture::sharedStrings(parts.at(QStringLiteral("xl/sharedStrings.xml")));
    EXPECT_TRUE(sst.contains(QStringLiteral("a_x005F_x000D_b"))) << sst.join(u'|').toStdString();
    // Only the underscore that opens a valid escape is encoded. _xZZZZ_ stays as it is, because
    // ZZZZ is not hexadecimal.
    EXPECT_TRUE(sst.contains(QStringLiteral("_x005F_x0041__xZZZZ_"))) << sst.join(u'|').toStdString();
    Workbook book = Workbook::load(file);
    EXPECT_EQ(textAt(book.sheet(0), 4, 0), QStringLiteral("a_x000D_b"));
    EXPECT_EQ(textAt(book.sheet(0), 5, 0), QStringLiteral("_x0041__xZZZZ_"));
}

// A new workbook must not gain a second sheet when the requested name equals the default one.
TEST_F(GridExport, ANewWorkbookUnderTheDefaultSheetsNameHoldsOneSheet) {
    fill(grid_, {{"a"}, {"1"}});
    exportGrid(path(QStringLiteral("one.xlsx")), QStringLiteral("Sheet1"), {0});
    Workbook book = Workbook::load(path(QStringLiteral("one.xlsx")));
    ASSERT_EQ(book.sheetCount(), 1);
    EXPECT_EQ(textAt(book.sheet(0), 3, 0), QStringLiteral("a"));
}

TEST_F(GridExport, ASheetBesideAPictureIsWrittenAndThePictureKept) {
    const QString file = path(QStringLiteral("picture.xlsx"));
    xlsxfixture::writeWorkbookWithPicture(file);
    fill(grid_, {{"a"}, {"1"}});
    exportGrid(file, QStringLiteral("数据"), {0});
    Workbook book = Workbook::load(file);
    ASSERT_EQ(book.sheetCount(), 2);
    // The sheet is found in first place, ahead of the one with the picture. As new names are added
    // after the last sheet, 数据 was replaced where it stood.
    EXPECT_EQ(textAt(book.sheet(0), 3, 0), QStringLiteral("a"));
    EXPECT_EQ(book.sheet(1).unsupportedContent, QStringList{QStringLiteral("图片或图表")});
}

TEST_F(GridExport, FormattedExportCarriesItalicsAndBackColours) {
    fill(grid_, {{"项目", "编码", ""}, {"保洁费用合计", "001", ""}, {"绿化", "002", ""}});
    // Italics and back colour apply to the grid's current cell, so row and column have to be set
    // before each call.
    grid_.setRow(1);
    grid_.setCol(0);
    grid_.setCellFontItalic(true);
    grid_.setCellBackColor(QColor(0x12, 0x34, 0x56));
    grid_.setRow(2);
    grid_.setCol(1);
    grid_.setCellBackColor(QColor(Qt::black));  // the classic colour 0: no fill
    // Both passes use the same file, so the second one replaces the sheet written by the first and
    // must arrive at the same styles.
    for (bool mark : {false, true}) {
        SCOPED_TRACE(mark);
        const QString file = path(QStringLiteral("f.xlsx"));
        gridexport::FormattedGridSheet layout{&grid_, QStringLiteral("主标题"), QStringLiteral("副标题"), mark};
        gridexport::exportSheet(file, QStringLiteral("维修"), [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::writeFormattedGridSheet(s, styles, layout);
        });
        Workbook book = Workbook::load(file);
        const xlsx::Sheet& s = *book.findSheet(QStringLiteral("维修"));
        auto style = [&](int r, int c) { return book.styles().at(s.styleIndexAt(r, c)); };

        EXPECT_EQ(textAt(s, 0, 0), QStringLiteral("主标题"));
        EXPECT_EQ(textAt(s, 1, 0), QStringLiteral("副标题"));
        // Just the title and the subtitle are merged, across all three grid columns: this layout
        // has no print date row.
        EXPECT_EQ(s.merges(), std::vector<Range>({{0, 0, 0, 2}, {1, 0, 1, 2}}));
        EXPECT_EQ(style(0, 0).fontSize, 18);
        EXPECT_EQ(style(1, 0).fontSize, 12);
        EXPECT_EQ(style(1, 0).hAlign, xlsx::HAlign::Center);

        EXPECT_EQ(textAt(s, 2, 0), QStringLiteral("项目"));  // data right under the subtitle
        const QString marker = mark ? QString(QChar(gridexport::kTextMarker)) : QString();
        EXPECT_EQ(textAt(s, 2, 1), QStringLiteral("编码") + marker);
        if (mark) {
            EXPECT_EQ(textAt(s, 3, 1), QStringLiteral("001") + marker);
        } else {
            ASSERT_NE(s.cell(3, 1), nullptr);
            EXPECT_EQ(s.cell(3, 1)->type, Cell::Type::Number);  // typed in, "001" is a number
        }
        // An empty cell gets no marker, even when marking is on.
        EXPECT_TRUE(isEmpty(s, 3, 2));

        EXPECT_TRUE(style(3, 0).italic);
        EXPECT_EQ(style(3, 0).pattern, 1);
        EXPECT_EQ(style(3, 0).fgColor, std::optional<xlsx::Rgb>(0x123456));
        EXPECT_FALSE(style(3, 1).italic);
        // Black was set on grid cell (2, 1), which is sheet row 2 + 2 = 4. Pattern 0 means that no
        // fill was written.
        EXPECT_EQ(style(4, 1).pattern, 0);
        EXPECT_EQ(style(4, 1).fontSize, 10.5);
        // An empty grid cell is still bordered, and it gets no number format, unlike the cells of
        // the plain layout.
        EXPECT_EQ(style(4, 2).bottom.style, 1);
        EXPECT_EQ(style(4, 2).numFmt, QString());

        // Fitted widths: the widest text of the block; the empty column keeps the default.
        EXPECT_GT(s.column(0)->width, 11);  // six Chinese characters
        EXPECT_LT(s.column(1)->width, 6);
        // The column may have no entry at all, or one whose negative width stands for no width of
        // its own.
        EXPECT_TRUE(s.column(2) == nullptr || s.column(2)->width < 0);
    }
}

TEST_F(GridExport, NumbersKeepEveryDigitTheGridHolds) {
    // The values have more decimals than the 0.00 display format shows, a very small size, or many
    // digits in all, so rounding to the displayed form would be noticed.
    const QStringList numbers = {QStringLiteral("0.12345678"), QStringLiteral("0.00000049"),
                                 QStringLiteral("-1234567.891234567"), QStringLiteral("12")};
    std::vector<QStringList> rows = {{QStringLiteral("金额")}};
    for (const QString& n : numbers) rows.push_back({n});
    fill(grid_, rows);
    // Right alignment makes this a number column. In a text column the digits would be stored as
    // they are and prove nothing.
    grid_.setColAlignment(0, platform::AlignRightCenter);
    // Writing a new workbook and replacing a sheet in an existing one are both checked, since each
    // must keep the full precision.
    for (bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing workbook" : "new workbook");
        const QString file = path(existing ? QStringLiteral("old.xlsx") : QStringLiteral("numbers.xlsx"));
        if (existing) xlsxfixture::writeWorkbookWithPicture(file);
        exportGrid(file, QStringLiteral("数据"), {0});
        const auto parts = xlsxfixture::readZip(file);
        // Reads the sheet's XML directly, so the check covers the stored value itself and does not
        // depend on how Workbook::load interprets it.
        const auto cells = xlsxfixture::sheetCells(parts.at(QStringLiteral("xl/worksheets/sheet1.xml")), {});
        for (int i = 0; i < numbers.size(); ++i) {
            // Addresses count rows from 1: three title rows and the header take rows 1 to 4, so
            // the first number is in A5.
            const QString ref = QStringLiteral("A%1").arg(i + 5);
            ASSERT_TRUE(cells.value.count(ref)) << ref.toStdString();
            EXPECT_EQ(cells.type.at(ref), QString()) << ref.toStdString();
            // Compared as doubles because the same value may be written differently, for example
            // 0.00000049 or 4.9e-07.
            EXPECT_EQ(cells.value.at(ref).toDouble(), numbers[i].toDouble()) << cells.value.at(ref).toStdString();
        }
    }
}

}  // namespace
