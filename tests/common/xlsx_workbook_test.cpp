/*
 * Checks that workbooks written to .xlsx and loaded again come back the same, and that unusable
 * files, names and cells are refused. The file tests build a book in memory or zip hand-written
 * XML parts, load it from a temporary folder and compare cells, styles, sizes and defined names.
 * Rows and columns count from 0 in the code and from 1 in A1 notation, so cell(2, 1) is B3. Styles
 * are compared by value through the book they belong to, since a cell holds only an index into its
 * own book's style table. The last tests need no file: they cover sheet names, merged blocks and
 * the shifting of formulas.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <utility>

#include "common/xlsx_workbook.h"
#include "xlsx_fixture.h"

using xlsx::Cell;
using xlsx::Range;
using xlsx::Style;
using xlsx::Workbook;

namespace {

using xlsxfixture::readAll;
using xlsxfixture::writeZip;

// gtest builds a new fixture for each test, so each has an empty folder of its own, which
// QTemporaryDir removes with its contents when the test ends.
class WorkbookFile : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    // Hidden files are listed too, so that a temporary file with a leading dot, left by a failed
    // save, would show up here.
    QStringList filesInFolder() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }
    QTemporaryDir dir_;
};

// Puts one of each kind of content into a book, saves it, and expects the loaded book to hold the
// same. The second save starts from the loaded book, so it shows errors that add up from one round
// trip to the next.
TEST_F(WorkbookFile, WhatIsWrittenIsReadBack) {
    Workbook book;
    xlsx::Sheet& data = book.addSheet(QStringLiteral("合同列表"));
    xlsx::Sheet& other = book.addSheet(QStringLiteral("Hidden"));
    other.hidden = true;
    other.setText(0, 0, QStringLiteral("隐藏"));

    Style money;
    money.numFmt = QStringLiteral("0.00_ ");
    money.fontName = QStringLiteral("宋体");
    money.fontSize = 10.5;
    money.italic = true;
    money.setAllBorders(1);
    // Only the right edge gets a colour, so a reader or writer that mixed up the four edges would
    // fail the comparison of the whole style below.
    money.right.color = 0xFF0000;
    money.setSolidFill(0xFFFF00);
    Style heading;
    heading.hAlign = xlsx::HAlign::Center;
    heading.vAlign = xlsx::VAlign::Distributed;
    heading.bold = true;
    heading.fontColor = 0x000000;
    heading.fontSize = 18;
    Style date;
    // A format given by its built-in number, with no format text, whereas money above gives the
    // text; the two must both survive the file.
    date.builtinNumFmt = 14;

    data.setText(0, 0, QStringLiteral("标题"));
    // The hex escape takes the letter b as its last digit, so the string is a, U+001B, CR, LF, c.
    // XML 1.0 cannot hold U+001B, and an XML parser turns a bare CR LF into LF, so both need
    // escaping to come back unchanged.
    data.setText(8, 0, QStringLiteral("a\x01b\r\nc"));  // characters XML cannot hold as they are
    data.at(0, 0).style = book.styles().intern(heading);
    // A range is first row, first column, last row, last column: this one is A1:D1.
    data.merge({0, 0, 0, 3});
    data.setNumber(2, 1, 1234.5);
    data.at(2, 1).style = book.styles().intern(money);
    // A date is a plain number of days with a date format: 45300 is 9 January 2024 in the 1900
    // date system.
    data.setNumber(2, 2, 45300);
    data.at(2, 2).style = book.styles().intern(date);
    // The third value is the number, the fourth the text and the fifth the formula. A boolean
    // keeps its truth value as the number 1.
    data.at(3, 0) = Cell{Cell::Type::Boolean, 0, 1, {}, {}};
    // A formula is stored with its last result: B3 holds 1234.5, so B3*2 gives 2469. The next cell
    // does the same with a text result, and its quotes and ampersand must survive as XML too.
    data.at(3, 1) = Cell{Cell::Type::Formula, 0, 2469, {}, QStringLiteral("B3*2")};
    data.at(3, 2) = Cell{Cell::Type::Formula, 0, 0, QStringLiteral("ab"), QStringLiteral("\"a\"&\"b\"")};
    data.at(3, 3) = Cell{Cell::Type::Error, 0, 0, QStringLiteral("#N/A"), {}};
    data.at(4, 4).style = book.styles().intern(money);  // a formatted blank
    data.columnInfo(1).width = 15;
    data.columnInfo(2).hidden = true;
    data.rowInfo(5).height = 30;
    data.rowInfo(6).hidden = true;
    // Formats row index 7 itself, which holds no cell; the style is read back from the row, not
    // from a cell.
    data.formatRows(7, 7, [](Style& s) { s.fontSize = 12; });
    book.activeSheet = 0;
    book.definedNames.push_back({QStringLiteral("金额"), QStringLiteral("'合同列表'!$B$3"), -1});
    // The last value ties the name to the sheet with that index, here the first; the -1 above ties
    // its name to no single sheet.
    book.definedNames.push_back({QStringLiteral("Local"), QStringLiteral("'合同列表'!$A$1"), 0});
    book.save(path(QStringLiteral("a.xlsx")));

    Workbook back = Workbook::load(path(QStringLiteral("a.xlsx")));
    ASSERT_EQ(back.sheetCount(), 2);
    EXPECT_EQ(back.sheet(0).name(), QStringLiteral("合同列表"));
    EXPECT_FALSE(back.sheet(0).hidden);
    EXPECT_TRUE(back.sheet(1).hidden);
    EXPECT_EQ(back.activeSheet, 0);
    EXPECT_TRUE(back.unsupportedContent.isEmpty());
    const xlsx::Sheet& s = back.sheet(0);

    // cell() gives a pointer, so an ASSERT stops the test before a missing cell is dereferenced.
    ASSERT_NE(s.cell(0, 0), nullptr);
    EXPECT_EQ(s.cell(0, 0)->text, QStringLiteral("标题"));
    EXPECT_EQ(s.cell(8, 0)->text, QStringLiteral("a\x01b\r\nc"));
    EXPECT_EQ(back.styles().at(s.cell(0, 0)->style), heading);
    EXPECT_EQ(s.merges(), std::vector<Range>({{0, 0, 0, 3}}));
    ASSERT_NE(s.cell(2, 1), nullptr);
    EXPECT_EQ(s.cell(2, 1)->type, Cell::Type::Number);
    EXPECT_EQ(s.cell(2, 1)->number, 1234.5);
    EXPECT_EQ(back.styles().at(s.cell(2, 1)->style), money);
    EXPECT_EQ(back.styles().at(s.cell(2, 2)->style), date);
    EXPECT_EQ(s.cell(3, 0)->type, Cell::Type::Boolean);
    EXPECT_EQ(s.cell(3, 0)->number, 1);
    EXPECT_EQ(s.cell(3, 1)->type, Cell::Type::Formula);
    EXPECT_EQ(s.cell(3, 1)->formula, QStringLiteral("B3*2"));
    EXPECT_EQ(s.cell(3, 1)->number, 2469);
    EXPECT_EQ(s.cell(3, 2)->formula, QStringLiteral("\"a\"&\"b\""));
    EXPECT_EQ(s.cell(3, 2)->text, QStringLiteral("ab"));
    EXPECT_EQ(s.cell(3, 3)->text, QStringLiteral("#N/A"));
    // A cell with a style but no value must still be written, or the format of E5 would be lost.
    ASSERT_NE(s.cell(4, 4), nullptr);
    EXPECT_EQ(s.cell(4, 4)->type, Cell::Type::Blank);
    EXPECT_EQ(back.styles().at(s.cell(4, 4)->style), money);
    ASSERT_NE(s.column(1), nullptr);
    EXPECT_NEAR(s.column(1)->width, 15, 1e-9);
    EXPECT_TRUE(s.column(2)->hidden);
    EXPECT_EQ(s.row(5)->height, 30);
    EXPECT_TRUE(s.row(6)->hidden);
    ASSERT_NE(s.row(7), nullptr);
    EXPECT_EQ(back.styles().at(s.row(7)->style).fontSize, 12);
    ASSERT_EQ(back.definedNames.size(), 2u);

    // A second round trip changes nothing: widths do not creep.
    back.save(path(QStringLiteral("b.xlsx")));
    Workbook again = Workbook::load(path(QStringLiteral("b.xlsx")));
    EXPECT_NEAR(again.sheet(0).column(1)->width, 15, 1e-9);
    EXPECT_EQ(again.styles().at(again.sheet(0).cell(2, 1)->style), money);
}

// Three saves that must fail: a cell too long, a folder that does not exist and a file marked
// read-only. After the first and the last, the old file must be the same byte for byte.
TEST_F(WorkbookFile, AFailedSaveLeavesTheOldFileAsItWas) {
    Workbook good;
    good.addSheet(QStringLiteral("Sheet1")).setText(0, 0, QStringLiteral("old"));
    const QString file = path(QStringLiteral("keep.xlsx"));
    good.save(file);
    const QByteArray before = readAll(file);

    Workbook bad;
    // A cell holds at most 32767 characters. The error must name the cell, A1, so that the user
    // can find it.
    bad.addSheet(QStringLiteral("Sheet1")).setText(0, 0, QString(40000, u'x'));  // beyond a cell's limit
    try {
        bad.save(file);
        FAIL() << "saved a cell the format cannot hold";
    } catch (const xlsx::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("A1"))) << e.description().toStdString();
    }
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(filesInFolder(), QStringList{QStringLiteral("keep.xlsx")});  // no temporary file left

    EXPECT_THROW(good.save(path(QStringLiteral("missing-folder/x.xlsx"))), xlsx::Error);

    // Replacing a file by a rename needs write permission on the folder only, which is still
    // there. So the save has to look at the file's own mode to refuse, and the test makes no
    // exception for the administrator, whom the mode alone would not stop.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ReadGroup);
    Workbook other;
    other.addSheet(QStringLiteral("Sheet1")).setText(0, 0, QStringLiteral("new"));
    EXPECT_THROW(other.save(file), xlsx::Error);
    EXPECT_EQ(readAll(file), before);
}

TEST_F(WorkbookFile, ANewFileTakesTheUmasksPermissionsAReplacedOneKeepsItsOwn) {
    Workbook book;
    book.addSheet(QStringLiteral("Sheet1")).setText(0, 0, QStringLiteral("金额"));
    struct stat st{};
    // A new file starts from 0666 less the bits of the umask: 077 leaves 0600, and 027 leaves
    // 0640. A private mode left over from a temporary file would pass the first case but fail the
    // second.
    for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{077, 0600}, {027, 0640}}) {
        // The mask is written in octal, which gives new77.xlsx and new27.xlsx, so that each round
        // creates a file and replaces none.
        const QString fresh = path(QStringLiteral("new%1.xlsx").arg(mask, 0, 8));
        // The umask belongs to the whole process, so the old one is put back straight after the
        // save, before anything else creates a file.
        const mode_t before = ::umask(mask);
        book.save(fresh);
        ::umask(before);
        ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode) << "umask " << std::oct << mask;
    }

    const QString kept = path(QStringLiteral("kept.xlsx"));
    book.save(kept);
    // Under the common umask 022 a new file would get 0644, so 0640 after the second save shows
    // that the mode came from the file replaced.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    book.save(kept);
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Three ways to be no workbook: a file that is no zip, a zip without a workbook in it, and no file
// at all. Each must give xlsx::Error and not some other exception.
TEST_F(WorkbookFile, FilesThatAreNotWorkbooksAreRefused) {
    QFile text(path(QStringLiteral("text.xlsx")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a workbook");
    text.close();
    writeZip(path(QStringLiteral("other.zip")), {{"readme.txt", "hello"}});
    for (const QString& name : {QStringLiteral("text.xlsx"), QStringLiteral("other.zip"), QStringLiteral("none.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_THROW(Workbook::load(path(name)), xlsx::Error);
    }
}

// A workbook as Excel writes it: theme and indexed colours, shared formulas,
// rich text with phonetic runs, inline strings, a chart on one sheet.
TEST_F(WorkbookFile, ReadsWhatExcelWrites) {
    // The list of content types is left empty, so the load below works only if the parts are found
    // through the relationships.
    const QByteArray contentTypes =
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
    const QByteArray rootRels =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
        <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
    // The third sheet is the chart sheet. It is the active tab, and the local name of the fourth
    // sheet counts it in its index, so leaving it out must correct both numbers.
    const QByteArray workbook =
        R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
        <bookViews><workbookView activeTab="2"/></bookViews>
        <sheets><sheet name="数据" sheetId="1" r:id="rId1"/><sheet name="图" sheetId="2" r:id="rId2"/><sheet name="图表页" sheetId="3" r:id="rId3"/><sheet name="末页" sheetId="4" r:id="rId6"/></sheets>
        <definedNames><definedName name="_xlnm.Print_Area" localSheetId="0">数据!$A$1:$B$2</definedName><definedName name="单价" localSheetId="3">末页!$A$1</definedName></definedNames></workbook>)";
    // Sheets are matched to parts by relationship id, not by order: the fourth sheet is rId6 and
    // lies in sheet3.xml. Targets come both relative to the workbook's folder and absolute, with a
    // leading slash.
    const QByteArray workbookRels =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
        <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
        <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet2.xml"/>
        <Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>
        <Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet3.xml"/>
        <Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>
        <Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
        <Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme" Target="theme/theme1.xml"/></Relationships>)";
    // Colour indexes do not follow the order here: in SpreadsheetML index 0 is lt1 and 1 is dk1,
    // with lt2 and dk2 swapped likewise. Index 4 is accent1, 4F81BD. System colours carry their
    // value in lastClr.
    const QByteArray theme =
        R"(<?xml version="1.0"?><a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><a:themeElements><a:clrScheme name="Office">
        <a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>
        <a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1>
        </a:clrScheme></a:themeElements></a:theme>)";
    // A cell's s attribute counts within cellXfs. The entry in cellStyleXfs and the font in dxfs
    // are there to be told apart from it: a reader that added them to the same lists would shift
    // the indexes or give plain cells the bold font.
    const QByteArray styles =
        R"(<?xml version="1.0"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
        <numFmts count="1"><numFmt numFmtId="176" formatCode="0.00_ "/></numFmts>
        <fonts><font><sz val="11"/><color theme="1"/><name val="Calibri"/></font><font><b/><i val="0"/><sz val="12"/><color indexed="10"/><name val="宋体"/></font></fonts>
        <fills><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>
        <fill><patternFill patternType="solid"><fgColor theme="4"/><bgColor indexed="64"/></patternFill></fill></fills>
        <borders><border><left/><right/><top/><bottom/></border><border><left style="thin"><color auto="1"/></left><right style="medium"><color rgb="FF00FF00"/></right><top/><bottom style="double"/></border></borders>
        <cellStyleXfs><xf numFmtId="0" fontId="1" fillId="2" borderId="1"/></cellStyleXfs>
        <cellXfs><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>
        <xf numFmtId="176" fontId="1" fillId="2" borderId="1" applyNumberFormat="1"><alignment horizontal="center" vertical="center" wrapText="1"/></xf></cellXfs>
        <dxfs><dxf><font><b/></font></dxf></dxfs></styleSheet>)";
    // The second string is in two runs, to be joined with the trailing space kept. The text in rPh
    // is a reading aid and must not end up in the cell.
    const QByteArray shared =
        R"(<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
        <si><t>合同</t></si><si><r><t>重</t></r><r><rPr><b/></rPr><t xml:space="preserve">庆 </t></r><rPh sb="0" eb="1"><t>ジュウ</t></rPh></si></sst>)";
    // Only B2 holds the text of the shared formula; B3 and B4 name its group by si and get it
    // shifted by their distance from B2.
    const QByteArray sheet1 =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
        <cols><col min="2" max="3" width="12.7109375" customWidth="1"/></cols>
        <sheetData>
        <row r="1" spans="1:3"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="inlineStr"><is><t>内联</t></is></c></row>
        <row r="2" ht="25" customHeight="1"><c r="A2" s="1"><v>10.5</v></c><c r="B2"><f t="shared" ref="B2:B4" si="0">A2*2+$A$1</f><v>21</v></c></row>
        <row r="3"><c r="A3"><v>2</v></c><c r="B3"><f t="shared" si="0"/><v>4</v></c></row>
        <row r="4"><c r="A4" t="b"><v>1</v></c><c r="B4"><f t="shared" si="0"/><v>2</v></c><c r="C4" t="e"><v>#DIV/0!</v></c></row>
        </sheetData><mergeCells count="1"><mergeCell ref="A5:C6"/></mergeCells></worksheet>)";
    const QByteArray sheet2 =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/><drawing r:id="rId1" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></worksheet>)";
    const QByteArray sheet2Rels =
        R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
        <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/></Relationships>)";
    const QByteArray sheet3 =
        R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>3</v></c></row></sheetData></worksheet>)";
    const QString file = path(QStringLiteral("excel.xlsx"));
    // The drawing and the chart sheet that the relationships name are not put into the zip, so the
    // loader must report them as unsupported without opening them.
    writeZip(file, {{"[Content_Types].xml", contentTypes}, {"_rels/.rels", rootRels}, {"xl/workbook.xml", workbook},
                    {"xl/_rels/workbook.xml.rels", workbookRels}, {"xl/theme/theme1.xml", theme},
                    {"xl/styles.xml", styles}, {"xl/sharedStrings.xml", shared},
                    {"xl/worksheets/sheet1.xml", sheet1}, {"xl/worksheets/sheet2.xml", sheet2},
                    {"xl/worksheets/_rels/sheet2.xml.rels", sheet2Rels}, {"xl/worksheets/sheet3.xml", sheet3}});

    Workbook book = Workbook::load(file);
    ASSERT_EQ(book.sheetCount(), 3);  // the chart sheet is not a worksheet
    EXPECT_EQ(book.unsupportedContent, QStringList{QStringLiteral("图表工作表")});
    EXPECT_TRUE(book.sheet(0).unsupportedContent.isEmpty());
    EXPECT_EQ(book.sheet(1).unsupportedContent, QStringList{QStringLiteral("图片或图表")});
    EXPECT_EQ(book.activeSheet, 0);  // the active chart sheet is gone
    // The print area is not kept as a defined name. The other name's sheet index goes from 3 to 2,
    // because the chart sheet before it is dropped.
    ASSERT_EQ(book.definedNames.size(), 1u);
    EXPECT_EQ(book.definedNames[0].name, QStringLiteral("单价"));
    EXPECT_EQ(book.definedNames[0].localSheet, 2);

    const xlsx::Sheet& s = book.sheet(0);
    EXPECT_EQ(s.cell(0, 0)->text, QStringLiteral("合同"));
    EXPECT_EQ(s.cell(0, 1)->text, QStringLiteral("重庆 "));
    EXPECT_EQ(s.cell(0, 2)->text, QStringLiteral("内联"));
    EXPECT_EQ(s.cell(1, 0)->number, 10.5);
    EXPECT_EQ(s.cell(1, 1)->formula, QStringLiteral("A2*2+$A$1"));
    // One row below B2, so A2 becomes A3 while $A$1 stays.
    EXPECT_EQ(s.cell(2, 1)->formula, QStringLiteral("A3*2+$A$1"));
    EXPECT_EQ(s.cell(3, 1)->formula, QStringLiteral("A4*2+$A$1"));
    EXPECT_EQ(s.cell(3, 1)->number, 2);
    EXPECT_EQ(s.cell(3, 0)->type, Cell::Type::Boolean);
    EXPECT_EQ(s.cell(3, 2)->type, Cell::Type::Error);
    EXPECT_EQ(s.cell(3, 2)->text, QStringLiteral("#DIV/0!"));
    // The file's width includes the cell padding: 5 pixels at 7 pixels a digit, cut to 256ths, is
    // 182/256 = 0.7109375. So 12.7109375 reads as 12. The one col element covers columns 2 to 3,
    // hence both are checked.
    EXPECT_NEAR(s.column(1)->width, 12, 1e-9);
    EXPECT_NEAR(s.column(2)->width, 12, 1e-9);
    EXPECT_EQ(s.row(1)->height, 25);
    EXPECT_EQ(s.merges(), std::vector<Range>({{4, 0, 5, 2}}));

    const Style& st = book.styles().at(s.cell(1, 0)->style);
    EXPECT_EQ(st.numFmt, QStringLiteral("0.00_ "));
    EXPECT_EQ(st.fontName, QStringLiteral("宋体"));
    EXPECT_EQ(st.fontSize, 12);
    EXPECT_TRUE(st.bold);
    // The element i is present but has val 0, which means not italic; its presence alone must not
    // count.
    EXPECT_FALSE(st.italic);
    EXPECT_EQ(st.fontColor, std::optional<xlsx::Rgb>(0xFF0000));  // palette entry 10
    EXPECT_EQ(st.pattern, 1);
    EXPECT_EQ(st.fgColor, std::optional<xlsx::Rgb>(0x4F81BD));  // theme accent 1
    // Line styles are held as numbers: thin is 1, medium 2 and double 6. An automatic colour is
    // read as no colour.
    EXPECT_EQ(st.left.style, 1);
    EXPECT_FALSE(st.left.color.has_value());
    EXPECT_EQ(st.right.style, 2);
    EXPECT_EQ(st.right.color, std::optional<xlsx::Rgb>(0x00FF00));
    EXPECT_EQ(st.bottom.style, 6);
    EXPECT_EQ(st.hAlign, xlsx::HAlign::Center);
    EXPECT_EQ(st.vAlign, xlsx::VAlign::Center);
    EXPECT_TRUE(st.wrap);
    EXPECT_EQ(book.styles().at(s.cell(0, 0)->style), Style{});  // Calibri 11 in the theme's text colour

    // And it writes back.
    book.save(path(QStringLiteral("copy.xlsx")));
    Workbook copy = Workbook::load(path(QStringLiteral("copy.xlsx")));
    EXPECT_EQ(copy.sheet(0).cell(2, 1)->formula, QStringLiteral("A3*2+$A$1"));
    EXPECT_EQ(copy.styles().at(copy.sheet(0).cell(1, 0)->style), st);
}

// Names may have up to 31 characters, and must be unique whatever their letter case. An empty
// answer from sheetNameProblem means that the name may be used; the checks add no sheet, so each
// case is judged against Sheet1 alone.
TEST(SheetNames, FollowTheSpreadsheetsRules) {
    Workbook book;
    book.addSheet(QStringLiteral("Sheet1"));
    struct Case { QString name; bool ok; };
    const Case cases[] = {
        {QStringLiteral("合同列表"), true},
        {QStringLiteral("Sheet2"), true},
        {QString(31, u'表'), true},
        {QString(32, u'表'), false},
        {QString(), false},
        {QStringLiteral("a/b"), false},
        {QStringLiteral("a[1]"), false},
        {QStringLiteral("a:b"), false},
        {QStringLiteral("'a"), false},
        {QStringLiteral("a'b"), true},
        {QStringLiteral("sheet1"), false},  // another sheet's name in other letter case
        {QStringLiteral("History"), false},  // reserved by the spreadsheet, in any letter case
        {QStringLiteral("history"), false},
        {QStringLiteral("HISTORY"), false},
        {QStringLiteral("History1"), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(book.sheetNameProblem(c.name).isEmpty(), c.ok) << c.name.toStdString();
    // addSheet applies the same rules itself and throws, so a caller that did not ask first cannot
    // add a clashing name.
    EXPECT_THROW(book.addSheet(QStringLiteral("SHEET1")), xlsx::Error);
    EXPECT_EQ(book.findSheet(QStringLiteral("sheet1")), nullptr);  // finding is exact
    EXPECT_NE(book.findSheet(QStringLiteral("Sheet1")), nullptr);
}

// A4:B4 and B4:B5 share B4 and become the block A4:B5, which also takes in A5 though neither range
// held it. D1:F1 touches nothing and stays as it is, after the joined block.
TEST(SheetMerges, OverlappingMergesJoinIntoOneBlock) {
    Workbook book;
    xlsx::Sheet& s = book.addSheet(QStringLiteral("S"));
    s.merge({3, 0, 3, 1});
    s.merge({3, 1, 4, 1});  // overlaps the first at B4
    s.merge({0, 0, 0, 0});  // one cell: nothing to merge
    s.merge({0, 3, 0, 5});
    EXPECT_EQ(s.merges(), std::vector<Range>({{3, 0, 4, 1}, {0, 3, 0, 5}}));
}

// Shifts by rows and columns as copying a cell would. A part after a dollar sign stays: by 2 rows
// and 3 columns, A$1 becomes D$1 and $A1 becomes $A3. Text in quotes, the function LOG10 and the
// exponent in 1.5E3 look like references but must not move, and column Z is followed by AA.
TEST(ShiftFormula, MovesRelativeReferencesOnly) {
    struct Case { const char* formula; int rows, cols; const char* expected; };
    const Case cases[] = {
        {"A1+B2", 1, 1, "B2+C3"},
        {"$A$1+A$1+$A1", 2, 3, "$A$1+D$1+$A3"},
        {"SUM(A1:A3)*10", 1, 0, "SUM(A2:A4)*10"},
        {"Sheet1!A1+'My Sheet'!B2", 1, 0, "Sheet1!A2+'My Sheet'!B3"},
        {"\"A1\"&A1", 0, 1, "\"A1\"&B1"},
        {"LOG10(A1)", 1, 0, "LOG10(A2)"},
        {"SUM(A:A)+SUM(1:1)", 1, 1, "SUM(B:B)+SUM(2:2)"},
        {"Z1*1.5E3", 0, 1, "AA1*1.5E3"},
        {"IF(TRUE,A1,0)", 1, 0, "IF(TRUE,A2,0)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlsx::shiftFormula(QString::fromUtf8(c.formula), c.rows, c.cols), QString::fromUtf8(c.expected))
            << c.formula;
}

}  // namespace
