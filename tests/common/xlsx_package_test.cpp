// Exporting into an existing workbook edits it in place: the parts checked
// here are read back with minizip and a plain XML reader, not with the
// program's own workbook reader.
#include <QDir>
#include <QFileInfo>
#include <unistd.h>
#include <functional>
#include <set>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <xlsxwriter.h>

#include "billquery/print_export.h"
#include "common/grid_export.h"
#include "common/xlsx_package.h"
#include "xlsx_fixture.h"

namespace {

// The loop stops at the end of the document or at the first error, since atEnd() is true for both,
// so hasError() after it tells the two apart. An empty part counts as not well-formed: the reader
// reports a premature end. The reader also resolves namespaces, so an element with an undeclared
// prefix fails here too.
bool wellFormed(const QByteArray& xml) {
    QXmlStreamReader x(xml);
    while (!x.atEnd()) x.readNext();
    return !x.hasError();
}

// googletest builds a new object for each test, so every test starts with an empty temporary
// folder and the small grid of SetUp(). A test may enlarge or alter grid_ freely, since the next
// one does not see it. The folder and the workbooks in it go when the object is destroyed.
class WorkbookInPlace : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // Writes columns 0 and 1 of grid_ under a title, with no subtitle and a fixed date, so the
    // result does not depend on the day of the run. The title lands in A1, the date line in A3,
    // the headings in A4 and the first data row in A5, which is why the tests look for "HT-001" in
    // A5. An xlsx::Error passes through to the caller, and the refusal tests rely on that.
    void exportGrid(const QString& file, const QString& sheetName) {
        gridexport::GridSheet layout{&grid_, {0, 1}, QStringLiteral("财务部合同信息"), QString(), QDate(2024, 1, 9)};
        gridexport::exportSheet(file, sheetName, [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::writeGridSheet(s, styles, layout);
        });
    }

    // Row 0 is the fixed heading row and row 1 the single data row. "1234.5" is set as text, like
    // every grid cell; the first test then expects the amount format on it and the text format "@"
    // on the contract number.
    void SetUp() override {
        grid_.setCols(2);
        grid_.setRows(2);
        grid_.setFixedRows(1);
        grid_.setTextMatrix(0, 0, QStringLiteral("合同编号"));
        grid_.setTextMatrix(0, 1, QStringLiteral("合同金额"));
        grid_.setTextMatrix(1, 0, QStringLiteral("HT-001"));
        grid_.setTextMatrix(1, 1, QStringLiteral("1234.5"));
        grid_.setColAlignment(0, platform::AlignLeftCenter);
        grid_.setColAlignment(1, platform::AlignRightCenter);
    }

    QTemporaryDir dir_;
    platform::GridModel grid_;
};

// The parts an export may change; every other part stays byte for byte.
const QStringList kMayChange = {QStringLiteral("[Content_Types].xml"), QStringLiteral("xl/workbook.xml"),
                                QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/sharedStrings.xml"),
                                QStringLiteral("xl/styles.xml")};

// A sheet part without the stored results of its formulas, as libxlsxwriter
// writes formula cells ("<f>…</f><v>…</v>").
QByteArray withoutFormulaResults(QByteArray sheet) {
    // The first group holds what must stay: the end of a formula, or a formula element closed in
    // itself with attributes but no text. The value right after it is matched outside the group
    // and so dropped. "<f>SUM(A1)</f><v>35</v>" becomes "<f>SUM(A1)</f>", while "<c><v>7</v></c>"
    // stays, as no formula stands before its value. The expression is static, so it is compiled
    // once.
    static const QRegularExpression v(QStringLiteral("(</f>|<f [^>]*/>)<v>[^<]*</v>"));
    // The expression works on QString, so the part goes from UTF-8 and back. Valid UTF-8 survives
    // that unchanged, which matters because the results are compared byte for byte and formulas
    // here name sheets in Chinese.
    return QString::fromUtf8(sheet).replace(v, QStringLiteral("\\1")).toUtf8();
}

// Every other part stays byte for byte, but for the formulas' stored results.
void expectOthersUnchanged(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after,
                           const QString& target) {
    // Walks the parts of the earlier state, so it finds parts that vanished or changed but not
    // parts that were added; a caller that expects none compares the sizes as well. A failed
    // ASSERT ends this helper, not the test that called it.
    for (const auto& [name, data] : before) {
        ASSERT_TRUE(after.count(name)) << name.toStdString() << " is gone";
        // For these parts the check is only that they still parse; what they should now hold is
        // for the calling test to check. An empty `target` matches no part name, so then no
        // existing sheet is exempt.
        if (kMayChange.contains(name) || name == target) {
            EXPECT_TRUE(wellFormed(after.at(name))) << name.toStdString();
            continue;
        }
        // A sheet passes either untouched or with exactly its formulas' stored results removed,
        // nothing in between. The prefix does not match the relationship parts under
        // "xl/worksheets/_rels/", so those must be identical.
        if (name.startsWith(QLatin1StringView("xl/worksheets/sheet")) && after.at(name) != data)
            EXPECT_EQ(after.at(name), withoutFormulaResults(data)) << name.toStdString() << " changed";
        else
            EXPECT_EQ(after.at(name), data) << name.toStdString() << " changed";
    }
}

// Three exports run on one file, each starting from what the one before left: over the first
// sheet, into a new sheet, and over a sheet with a table, which must be refused. The order
// matters, since each step compares with the state just before it.
TEST_F(WorkbookInPlace, ExportingKeepsEveryOtherPartOfTheWorkbookByteForByte) {
    const QString file = path(QStringLiteral("rich.xlsx"));
    xlsxfixture::writeRichWorkbook(file, path(QStringLiteral("red.png")));
    const auto before = xlsxfixture::readZip(file);
    // These checks guard the premise. The comparison further down walks the parts found here, so a
    // chart or table the fixture failed to produce would go unnoticed there and the test would
    // prove less than it seems to.
    ASSERT_TRUE(before.count(QStringLiteral("xl/drawings/drawing1.xml")));
    ASSERT_TRUE(before.count(QStringLiteral("xl/charts/chart1.xml")));
    ASSERT_TRUE(before.count(QStringLiteral("xl/media/image1.png")));
    ASSERT_TRUE(before.count(QStringLiteral("xl/tables/table1.xml")));
    const QByteArray other = before.at(QStringLiteral("xl/worksheets/sheet2.xml"));
    for (const char* feature : {"<dataValidation", "<conditionalFormatting", "<hyperlink ", "<sheetProtection",
                                "<autoFilter", "t=\"array\"", "<drawing "})
        ASSERT_TRUE(other.contains(feature)) << feature;
    ASSERT_TRUE(before.at(QStringLiteral("xl/workbook.xml")).contains("_xlnm.Print_Area"));

    // Into the existing first sheet: it is written again, nothing else moves.
    exportGrid(file, QStringLiteral("数据"));
    auto after = xlsxfixture::readZip(file);
    expectOthersUnchanged(before, after, QStringLiteral("xl/worksheets/sheet1.xml"));
    // The workbook already has shared strings and a styles part, so writing over a sheet needs no
    // new part. This is the check that sees an added one.
    EXPECT_EQ(after.size(), before.size());
    // The print area is a defined name in xl/workbook.xml, a part that may change and is otherwise
    // only checked for being well-formed, so its survival needs a check of its own.
    EXPECT_TRUE(after.at(QStringLiteral("xl/workbook.xml")).contains("_xlnm.Print_Area"));
    QStringList sst = xlsxfixture::sharedStrings(after.at(QStringLiteral("xl/sharedStrings.xml")));
    auto cells = xlsxfixture::sheetCells(after.at(QStringLiteral("xl/worksheets/sheet1.xml")), sst);
    EXPECT_EQ(cells.value[QStringLiteral("A1")], QStringLiteral("财务部合同信息"));
    EXPECT_EQ(cells.value[QStringLiteral("A3")], QStringLiteral("打印日期：2024年01月09日"));
    EXPECT_EQ(cells.value[QStringLiteral("A4")], QStringLiteral("合同编号"));
    EXPECT_EQ(cells.value[QStringLiteral("A5")], QStringLiteral("HT-001"));
    EXPECT_EQ(cells.value[QStringLiteral("B5")], QStringLiteral("1234.5"));
    // The fixture wrote 42 at row 5, column 3 counted from zero, which is D6. count() is used
    // because operator[] on the map would create the entry it asks about.
    EXPECT_FALSE(cells.value.count(QStringLiteral("D6")));  // the old cells are gone
    // The amount's cell format carries the amount format into the workbook.
    const auto formats = xlsxfixture::xfNumberFormats(after.at(QStringLiteral("xl/styles.xml")));
    // A cell's style attribute is an index into cellXfs, and xfNumberFormats() lists the formats
    // in that same order, so the index can be looked up directly. An index beyond the list gives
    // an empty string and fails the comparison.
    EXPECT_EQ(formats.value(cells.style[QStringLiteral("B5")]), QStringLiteral("0.00_ "));
    EXPECT_EQ(formats.value(cells.style[QStringLiteral("A5")]), QStringLiteral("@"));

    // Into a new sheet: it is added after the last, the others untouched.
    const auto before2 = after;
    exportGrid(file, QStringLiteral("新表"));
    after = xlsxfixture::readZip(file);
    // With no target named, both existing sheets must come through unchanged, since the export now
    // adds a sheet instead of writing over one.
    expectOthersUnchanged(before2, after, QString());
    ASSERT_TRUE(after.count(QStringLiteral("xl/worksheets/sheet3.xml")));
    EXPECT_TRUE(after.at(QStringLiteral("[Content_Types].xml")).contains("/xl/worksheets/sheet3.xml"));
    EXPECT_TRUE(after.at(QStringLiteral("xl/_rels/workbook.xml.rels")).contains("worksheets/sheet3.xml"));
    const QByteArray wb = after.at(QStringLiteral("xl/workbook.xml"));
    // The order of the sheet elements in xl/workbook.xml is the order of the tabs, so the new
    // sheet has to stand after the one that was last.
    EXPECT_LT(wb.indexOf("name=\"其它\""), wb.indexOf("name=\"新表\""));
    sst = xlsxfixture::sharedStrings(after.at(QStringLiteral("xl/sharedStrings.xml")));
    cells = xlsxfixture::sheetCells(after.at(QStringLiteral("xl/worksheets/sheet3.xml")), sst);
    EXPECT_EQ(cells.value[QStringLiteral("A5")], QStringLiteral("HT-001"));
    // A sheet marked as selected beside another selected one opens as a group, and in a group
    // typing into one sheet changes the others too. So an added sheet must not carry the mark.
    EXPECT_FALSE(after.at(QStringLiteral("xl/worksheets/sheet3.xml")).contains("tabSelected"));

    // The sheet holding a table is not written over.
    const QByteArray withTable = xlsxfixture::readAll(file);
    // FAIL() records the failure and returns from the test; it throws nothing, so the catch below
    // cannot mistake a missing refusal for the expected one.
    try {
        exportGrid(file, QStringLiteral("其它"));
        FAIL() << "wrote over a table";
    } catch (const xlsx::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("表格"))) << e.description().toStdString();
    }
    // The whole archive is compared, not its inflated parts, so even a rewrite with the same
    // content would show. A refusal has to come before the file is touched.
    EXPECT_EQ(xlsxfixture::readAll(file), withTable);

    // The program's own reader takes the result too.
    const xlsx::Workbook book = xlsx::Workbook::load(file);
    // The sheets are now "数据", "其它" and "新表". Index 1 is therefore the sheet with the chart and
    // the picture, which the reader is expected to name as content it does not support.
    ASSERT_EQ(book.sheetCount(), 3);
    EXPECT_TRUE(book.sheet(1).unsupportedContent.contains(QStringLiteral("图片或图表")));
}

// The file has 8 leading bytes and 504 zeros, 512 in all, and holds no workbook at all. The
// refusal must therefore rest on how the file begins or on its name, not on anything read from its
// content. It is closed before `before` is taken, so that buffered bytes have reached the disk.
TEST_F(WorkbookInPlace, BinaryWorkbooksAreRefusedAndLeftAlone) {
    const QString file = path(QStringLiteral("old.xls"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    f.close();
    const QByteArray before = xlsxfixture::readAll(file);
    try {
        exportGrid(file, QStringLiteral("数据"));
        FAIL() << "wrote into an .xls";
    } catch (const xlsx::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("Excel 97-2003工作簿（.xls）"))) << e.description().toStdString();
    }
    EXPECT_EQ(xlsxfixture::readAll(file), before);
    // Reading has to refuse the same file by the same exception type, so a caller can handle both
    // directions alike.
    EXPECT_THROW(xlsx::Workbook::load(file), xlsx::Error);
}

// A workbook reached through a symbolic link in another folder: the file the
// link names takes the sheet, and the link stays a link.
TEST_F(WorkbookInPlace, AWorkbookReachedThroughALinkIsWrittenWhereTheLinkPoints) {
    // The link and its target lie in different folders, so a save that wrote beside the link
    // instead of beside the target would leave its traces in the wrong one.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("real")));
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("links")));
    const QString target = path(QStringLiteral("real/book.xlsx"));
    xlsx::Workbook old;
    old.addSheet(QStringLiteral("旧表")).setText(0, 0, QStringLiteral("旧"));
    old.save(target);
    const QString link = path(QStringLiteral("links/book.xlsx"));
    // A relative link target is resolved from the folder of the link, here links/, not from the
    // working directory of the test, hence the "../".
    ASSERT_EQ(::symlink("../real/book.xlsx", QFile::encodeName(link).constData()), 0);

    exportGrid(link, QStringLiteral("新表"));
    // Replacing a file by renaming a new one over its name would turn the link into a plain file
    // and leave the real workbook old. This check and the load of `target` rule out both halves of
    // that.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    xlsx::Workbook back = xlsx::Workbook::load(target);
    ASSERT_EQ(back.sheetCount(), 2);
    EXPECT_EQ(back.sheet(0).cell(0, 0)->text, QStringLiteral("旧"));
    // cell() returns a pointer, so it is checked before its text is read; row 4, column 0 counted
    // from zero is A5, the first data row.
    ASSERT_NE(back.sheet(1).cell(4, 0), nullptr);
    EXPECT_EQ(back.sheet(1).cell(4, 0)->text, QStringLiteral("HT-001"));

    // A link to a workbook not made yet: the new workbook stands where it points.
    const QString ahead = path(QStringLiteral("links/new.xlsx"));
    // The link dangles at this point, so there is no workbook to edit and the export has to create
    // one. It must do so under the name the link gives, so the exported sheet is sheet 0 there and
    // not an addition to others.
    ASSERT_EQ(::symlink("../real/new.xlsx", QFile::encodeName(ahead).constData()), 0);
    exportGrid(ahead, QStringLiteral("新表"));
    EXPECT_TRUE(QFileInfo(ahead).isSymLink());
    EXPECT_EQ(xlsx::Workbook::load(path(QStringLiteral("real/new.xlsx"))).sheet(0).cell(4, 0)->text,
              QStringLiteral("HT-001"));

    // Nothing else is left in either folder.
    EXPECT_EQ(QDir(path(QStringLiteral("links"))).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList({QStringLiteral("book.xlsx"), QStringLiteral("new.xlsx")}));
    // Hidden names are listed as well, so that a temporary file left by a save would show even if
    // its name began with a dot. entryList() sorts by name, which gives the order expected here.
    EXPECT_EQ(QDir(path(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("book.xlsx"), QStringLiteral("new.xlsx")}));
}

// A small file that names cells far to the right, or very many cells, is
// refused with a message instead of taking all memory.
TEST_F(WorkbookInPlace, OversizedSheetsAreRefusedWithAMessage) {
    // Builds the smallest workbook around the given rows: one sheet named "宽", with neither a
    // styles part nor shared strings. The cases below differ only in what stands inside sheetData.
    auto workbookWith = [&](const QString& file, const QByteArray& sheetData) {
        xlsxfixture::writeZip(file, {
            {"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)"},
            {"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
            {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="宽" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
            {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
            {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + sheetData + "</sheetData></worksheet>"},
        });
    };

    // 20,000 rows that each name only column XFD.
    QByteArray far;
    // XFD is the 16,384th and last column a sheet can have. A reader that kept every row from
    // column A on would need 20,000 × 16,384 = 327,680,000 cells for the 20,000 that the file
    // really names.
    for (int r = 1; r <= 20000; ++r) far += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"XFD" + QByteArray::number(r) + "\"><v>1</v></c></row>";
    const QString wide = path(QStringLiteral("wide.xlsx"));
    workbookWith(wide, far);
    // The rows are so alike that they deflate to little. The size is checked to show that the
    // file's own size gives no warning of what reading it may cost.
    EXPECT_LT(QFileInfo(wide).size(), 200 * 1024);
    try {
        xlsx::Workbook::load(wide);
        FAIL() << "read a sheet of 20,000 rows to column XFD";
    } catch (const xlsx::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("太大"))) << e.description().toStdString();
    }
    // The in-place layer holds only the cells there are: the export works.
    exportGrid(wide, QStringLiteral("宽"));
    auto parts = xlsxfixture::readZip(wide);
    // The fixture file had no shared strings, so the export must have added that part; at() throws
    // and fails the test if it did not.
    const auto cells = xlsxfixture::sheetCells(parts.at(QStringLiteral("xl/worksheets/sheet1.xml")),
                                               xlsxfixture::sharedStrings(parts.at(QStringLiteral("xl/sharedStrings.xml"))));
    EXPECT_EQ(cells.value.at(QStringLiteral("A5")), QStringLiteral("HT-001"));

    // More cells than the layer takes: a sheet whose cells are kept is
    // refused; the grid export, which writes the sheet anew, never holds them.
    QByteArray row = "<row>";
    // One full row of 16,384 empty cells. They carry no reference, so a reader has to work out
    // each position by counting.
    for (int c = 0; c < 16384; ++c) row += "<c/>";
    row += "</row>";
    const QString many = path(QStringLiteral("many.xlsx"));
    // The division rounds down and the added row makes up for it, so the count passes the limit
    // whatever the limit is. Were it 1,000,000, the division would give 61 and the sheet 62 rows,
    // which is 1,015,808 cells.
    workbookWith(many, row.repeated(xlsx::kMaxSheetCells / 16384 + 1));
    try {
        // Opening the package and asking for the sheet both stand inside the try, so the test does
        // not fix which of the two refuses.
        xlsx::WorkbookPackage book(many);
        book.sheet(0);
        FAIL() << "took more cells than the limit";
    } catch (const xlsx::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("太大"))) << e.description().toStdString();
    }
    // The same file that was just refused must be accepted here. No result is looked at: an
    // exception would fail the test.
    exportGrid(many, QStringLiteral("宽"));

    // A part that inflates beyond the limit (a few kilobytes in the file).
    const QString bomb = path(QStringLiteral("bomb.xlsx"));
    // The blanks alone reach the limit and the tags around them carry the part over it. Blanks are
    // valid between rows, so size is the one thing to object to.
    workbookWith(bomb, QByteArray(int(xlsx::kMaxPartBytes), ' '));
    EXPECT_LT(QFileInfo(bomb).size(), 1024 * 1024);
    // Round 0 goes through the export and round 1 through the reader. Unlike the limit on cells,
    // the limit on a part's size holds for the export as well, even though it writes the sheet
    // anew. Round 1 can still find the oversized part only because the refused export left the
    // file as it was.
    for (auto attempt : {0, 1}) {
        try {
            if (attempt == 0) exportGrid(bomb, QStringLiteral("宽"));
            else xlsx::Workbook::load(bomb);
            FAIL() << "inflated a part beyond the limit";
        } catch (const xlsx::Error& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("超过64MB"))) << e.description().toStdString();
        }
    }
}

// Some programs write every element with a prefix ("x:worksheet"), keep no
// shared strings and write empty roots: the edited parts stay well-formed
// and in the workbook's own namespace.
TEST_F(WorkbookInPlace, PrefixedAndIndentedPartsAreEditedInTheirOwnNamespace) {
  // Once as written, once indented with CR LF line ends between elements.
  for (bool indented : {false, true}) {
    SCOPED_TRACE(indented ? "indented" : "compact");
    const QString file = path(indented ? QStringLiteral("indented.xlsx") : QStringLiteral("prefixed.xlsx"));
    // A line break goes in only where one tag directly follows another. Text such as the "旧"
    // between its tags is not touched, so both variants hold the same values and differ in blank
    // space alone.
    auto part = [&](const char* xml) {
        QByteArray b(xml);
        if (indented) b.replace("><", ">\r\n  <");
        return b;
    };
    // Several habits are combined here that a search for fixed strings would trip over: targets
    // that begin with a slash, a sheet part without a number, "rel" as the prefix for relationship
    // ids, a content types root without children, and no shared strings.
    xlsxfixture::writeZip(file, {
        {"[Content_Types].xml", part(R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)")},
        {"_rels/.rels", part(R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="R1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/></Relationships>)")},
        {"xl/workbook.xml", part(R"(<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="甲" sheetId="1" rel:id="R1"/></x:sheets></x:workbook>)")},
        {"xl/_rels/workbook.xml.rels", part(R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="R1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet.xml"/><Relationship Id="R2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="/xl/styles.xml"/></Relationships>)")},
        {"xl/styles.xml", part(R"(<?xml version="1.0"?><x:styleSheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:fonts count="1"><x:font><x:sz val="11"/></x:font></x:fonts><x:fills count="1"><x:fill><x:patternFill patternType="none"/></x:fill></x:fills><x:borders count="1"><x:border/></x:borders><x:cellXfs count="1"><x:xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></x:cellXfs></x:styleSheet>)")},
        {"xl/worksheets/sheet.xml", part(R"(<?xml version="1.0"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>旧</x:t></x:is></x:c></x:row></x:sheetData><x:pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></x:worksheet>)")},
    });
    // The first export writes over an existing sheet and the second adds one, so both ways of
    // editing run on prefixed parts, the second on parts the first has already changed.
    exportGrid(file, QStringLiteral("甲"));
    exportGrid(file, QStringLiteral("乙"));
    const auto parts = xlsxfixture::readZip(file);
    for (const auto& [name, data] : parts) EXPECT_TRUE(wellFormed(data)) << name.toStdString();
    const QByteArray sheet = parts.at(QStringLiteral("xl/worksheets/sheet.xml"));
    // The sheet binds its namespace to the prefix "x" and declares no default one. A cell without
    // the prefix would still be well-formed but would belong to no namespace, and a spreadsheet
    // program would not take it for a cell.
    EXPECT_FALSE(sheet.contains("<c ")) << sheet.constData();  // every cell in the prefixed namespace
    EXPECT_TRUE(sheet.contains("<x:mergeCells"));
    // The schema fixes the order of a worksheet's children, with mergeCells ahead of pageMargins.
    // Appending the merged ranges at the end of the sheet would break that order.
    EXPECT_LT(sheet.indexOf("<x:mergeCells"), sheet.indexOf("<x:pageMargins"));
    EXPECT_FALSE(parts.at(QStringLiteral("xl/styles.xml")).contains("<font>"));
    EXPECT_TRUE(parts.at(QStringLiteral("xl/workbook.xml")).contains("rel:id="));
    EXPECT_TRUE(parts.count(QStringLiteral("xl/sharedStrings.xml")));
    // The content types part began as an empty element, so to declare the new part the export
    // first had to open it.
    EXPECT_TRUE(parts.at(QStringLiteral("[Content_Types].xml")).contains("sharedStrings+xml"));
    const xlsx::Workbook book = xlsx::Workbook::load(file);
    ASSERT_EQ(book.sheetCount(), 2);
    const xlsx::Cell* a5 = book.sheet(0).cell(4, 0);
    ASSERT_NE(a5, nullptr);
    EXPECT_EQ(a5->text, QStringLiteral("HT-001"));
    EXPECT_TRUE(book.sheet(0).cell(0, 0) && book.sheet(0).cell(0, 0)->text == QStringLiteral("财务部合同信息"));
    const xlsx::Cell* b = book.sheet(1).cell(4, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, QStringLiteral("HT-001"));
  }
}

}  // namespace

namespace {

// Sheets "数据" (B5:B9 hold 5 to 9), "汇总" (B1 sums them, stored result 35;
// B2 a constant) and "说明" (text only).
void writeWorkbookWithFormulas(const QString& path) {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    ASSERT_NE(wb, nullptr);
    lxw_worksheet* data = workbook_add_worksheet(wb, "数据");
    // Rows count from zero: r = 4 puts 5 into B5 and r = 8 puts 9 into B9. 5 + 6 + 7 + 8 + 9 = 35,
    // which is the result stored with the formula below.
    for (int r = 4; r <= 8; ++r) worksheet_write_number(data, lxw_row_t(r), 1, r + 1, nullptr);
    lxw_worksheet* sum = workbook_add_worksheet(wb, "汇总");
    // libxlsxwriter does not calculate; the 35 is handed in and stored beside the formula, just as
    // a spreadsheet program would save it.
    worksheet_write_formula_num(sum, 0, 1, "=SUM(数据!B5:B9)", nullptr, 35);
    worksheet_write_number(sum, 1, 1, 7, nullptr);
    lxw_worksheet* note = workbook_add_worksheet(wb, "说明");
    worksheet_write_string(note, 0, 0, "合计见汇总表", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

// A sheet of the workbook model as a workbook reader sees it: every cell with
// its value and the format it shows, merged ranges, and the columns' and
// rows' settings with their formats.
std::string describeSheet(const xlsx::Workbook& book, const QString& name) {
    const xlsx::Sheet* s = const_cast<xlsx::Workbook&>(book).findSheet(name);
    // A sheet that is missing yields a text of its own, so the comparison fails with a readable
    // difference instead of reading through a null pointer.
    if (!s) return "no sheet";
    const xlsx::StyleTable& styles = book.styles();
    // Formats are spelled out field by field, because the index of one and the same format differs
    // between a new workbook and one that already had formats. A negative index stands for no
    // format of its own and becomes "-".
    auto style = [&](int i) {
        if (i < 0) return QStringLiteral("-");
        const xlsx::Style& st = styles.at(i);
        return QStringLiteral("[%1 %2 %3%4%5 %6/%7 %8 %9/%10 %11%12%13%14 fill %15:%16 wrap %17]")
            .arg(st.fontName)
            .arg(st.fontSize)
            .arg(st.bold)
            .arg(st.italic)
            .arg(st.underline)
            .arg(st.numFmt)
            .arg(st.builtinNumFmt)
            .arg(st.fontColor ? QString::number(*st.fontColor, 16) : QString())
            .arg(int(st.hAlign))
            .arg(int(st.vAlign))
            .arg(st.left.style)
            .arg(st.right.style)
            .arg(st.top.style)
            .arg(st.bottom.style)
            .arg(st.pattern)
            .arg(st.fgColor ? QString::number(*st.fgColor, 16) : QString())
            .arg(st.wrap);
    };
    QString out;
    // Seventeen significant digits tell any two doubles apart, so a number that lost its last bit
    // on the way shows as a difference; with fewer digits 0.30000000000000004 would read as 0.3.
    s->forEachCell([&](int r, int c, const xlsx::Cell& cell) {
        out += QStringLiteral("%1%2 t%3 '%4' %5 f'%6' %7\n")
                   .arg(xlsx::columnLetters(c))
                   .arg(r + 1)
                   .arg(int(cell.type))
                   .arg(cell.text)
                   .arg(cell.number, 0, 'g', 17)
                   .arg(cell.formula, style(cell.style));
    });
    for (const xlsx::Range& m : s->merges())
        out += QStringLiteral("merge %1,%2:%3,%4\n").arg(m.firstRow).arg(m.firstCol).arg(m.lastRow).arg(m.lastCol);
    for (const auto& [c, info] : s->columns())
        out += QStringLiteral("col %1 w%2 h%3 %4\n").arg(c).arg(info.width, 0, 'g', 17).arg(info.hidden).arg(style(info.style));
    for (const auto& [r, info] : s->rows())
        out += QStringLiteral("row %1 ht%2 h%3 %4\n").arg(r).arg(info.height).arg(info.hidden).arg(style(info.style));
    return out.toStdString();
}

// The sheet written into an existing workbook reads as the same sheet saved
// to a new workbook: values, formats (those a cell takes from its row or
// column included), merged ranges, widths and heights.
TEST_F(WorkbookInPlace, ASheetWrittenIntoAWorkbookReadsAsInANewOne) {
    grid_.setRows(6);
    grid_.setFixedRows(2);
    grid_.setCols(3);
    grid_.setColWidth(2, 0);  // hidden
    // Each text strains the writing of XML: a control character that XML 1.0 cannot hold, a CR LF,
    // a literal "_x000D_" that looks like an escape, blanks at both ends, markup characters, and
    // "1e3", which could pass for a number. An empty text is among them too.
    const char* rows[][3] = {{"合同", "合同", "金额"},
                             {"编号", "名称", "金额"},
                             {"HT-1", "控制\x01字符与\r\n换行", "12.5"},
                             {"a_x000D_b", " 前后空格 ", "-0.1"},
                             {"", "<&>\"'", "abc"},
                             {"1e3", "x", "1234567.891"}};
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 3; ++c) grid_.setTextMatrix(r, c, QString::fromUtf8(rows[r][c]));
    grid_.setColAlignment(2, platform::AlignRightCenter);
    // Each function fills a sheet and runs several times, on a new workbook and on existing ones,
    // so it must give the same sheet every time. They work on grid_ by reference.
    const auto fills = std::vector<std::function<void(xlsx::Sheet&, xlsx::StyleTable&)>>{
        [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::GridSheet layout{&grid_, {0, 1, 2}, QStringLiteral("标题"), QStringLiteral("副标题"), QDate(2024, 1, 9)};
            gridexport::writeGridSheet(s, styles, layout);
        },
        [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            // This changes grid_ for good, but the loop below finishes all rounds of the first
            // function before it comes here. Setting the same values again on later calls makes no
            // difference, so each call writes the same sheet.
            grid_.setRow(2);
            grid_.setCol(1);
            grid_.setCellFontItalic(true);
            grid_.setCellBackColor(QColor(0x12, 0x34, 0x56));
            gridexport::writeFormattedGridSheet(s, styles, {&grid_, QStringLiteral("主标题"), QString(), true});
        },
        // What the grid exports do not write, but a sheet may hold.
        [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            xlsx::Style bold, red, plain;
            bold.bold = true;
            red.fontColor = 0xFF0000;
            red.setSolidFill(0x00FF00);
            s.columnInfo(1).style = styles.intern(bold);
            s.columnInfo(1).width = 0.5;
            s.columnInfo(3).width = 40;
            s.columnInfo(4).hidden = true;
            s.rowInfo(2).style = styles.intern(red);
            s.rowInfo(2).height = 30;
            s.rowInfo(5).hidden = true;
            s.rowInfo(7).height = 12.75;
            s.setText(2, 0, QStringLiteral("行的格式"));
            // This double needs all 17 digits to come back as it was, and 1e-300 in the next cell
            // needs an exponent. Either would show a number written with too few digits or in
            // fixed notation.
            s.setNumber(3, 1, 0.30000000000000004);  // the column's format
            s.setNumber(3, 2, 1e-300);
            s.at(3, 3).style = styles.intern(plain);  // a blank that looks as the default does
            s.at(4, 1).type = xlsx::Cell::Type::Boolean;
            s.at(4, 1).number = 1;
            // The formula holds "<", ">", "&" and quotes, and its result an "&", so both must be
            // escaped on writing. The next formula has a number as its result instead of a text.
            xlsx::Cell& f = s.at(4, 2);
            f.type = xlsx::Cell::Type::Formula;
            f.formula = QStringLiteral("IF(A1<>\"\",\"a&b\",1)");
            f.text = QStringLiteral("a&b");
            xlsx::Cell& g = s.at(4, 3);
            g.type = xlsx::Cell::Type::Formula;
            g.formula = QStringLiteral("B4*2");
            g.number = 0.6;
            xlsx::Cell& e = s.at(4, 4);
            e.type = xlsx::Cell::Type::Error;
            e.text = QStringLiteral("#N/A");
            // A cell with an empty text is not the same as no cell; the two ways of writing must
            // treat it alike.
            s.setText(6, 6, QString());
            s.merge({8, 1, 9, 3});
            s.formatRange({8, 1, 9, 3}, [](xlsx::Style& st) { st.setAllBorders(2); });
        },
    };
    for (size_t i = 0; i < fills.size(); ++i) {
        for (bool withStyles : {true, false}) {
            SCOPED_TRACE(testing::Message() << "sheet " << i << (withStyles ? ", workbook with formats" : ", without"));
            const QString fresh = path(QStringLiteral("new.xlsx")), existing = path(QStringLiteral("old.xlsx"));
            // The names are used again in every round, and exportSheet() writes into a workbook it
            // finds. Without the removal the "new" workbook would still hold the sheets and
            // formats of the round before.
            QFile::remove(fresh);
            QFile::remove(existing);
            gridexport::exportSheet(fresh, QStringLiteral("表"), fills[i]);
            // The first fixture comes from libxlsxwriter with formats and shared strings of its
            // own; the second has neither part, so the export must create both. Each has a sheet
            // "数据", which the second export below writes over.
            if (withStyles) xlsxfixture::writeRichWorkbook(existing, path(QStringLiteral("red.png")));
            else xlsxfixture::writeWorkbookWithPicture(existing);
            const std::string expected = describeSheet(xlsx::Workbook::load(fresh), QStringLiteral("表"));
            // A sheet added, then one written over (which drops the first's
            // formula results, as any other sheet's).
            gridexport::exportSheet(existing, QStringLiteral("表"), fills[i]);
            EXPECT_EQ(describeSheet(xlsx::Workbook::load(existing), QStringLiteral("表")), expected);
            // "数据" already holds cells, so anything left over from them would appear as an extra
            // line in the description and fail the comparison.
            gridexport::exportSheet(existing, QStringLiteral("数据"), fills[i]);
            EXPECT_EQ(describeSheet(xlsx::Workbook::load(existing), QStringLiteral("数据")), expected);
            const auto parts = xlsxfixture::readZip(existing);
            for (const auto& [name, data] : parts)
                if (name.endsWith(QLatin1StringView(".xml"))) EXPECT_TRUE(wellFormed(data)) << name.toStdString();
        }
    }

    // A text beyond a cell's limit is refused as a new workbook refuses it,
    // and the file stays as it was.
    const QString file = path(QStringLiteral("limit.xlsx"));
    // The text has 40,000 characters against a limit of 32,767. Its cell, row 1 and column 1
    // counted from zero, is the B2 the message must name, so that the user can find it.
    xlsxfixture::writeWorkbookWithPicture(file);
    const QByteArray before = xlsxfixture::readAll(file);
    try {
        gridexport::exportSheet(file, QStringLiteral("数据"), [](xlsx::Sheet& s, xlsx::StyleTable&) {
            s.setText(1, 1, QString(40000, u'x'));
        });
        FAIL() << "wrote a text beyond the limit";
    } catch (const xlsx::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("B2 的文字超过32767个字符"))) << e.description().toStdString();
    }
    EXPECT_EQ(xlsxfixture::readAll(file), before);
}

}  // namespace

TEST_F(WorkbookInPlace, FormulasLoseTheirStoredResultsSoTheSpreadsheetComputesThem) {
    const QString file = path(QStringLiteral("formulas.xlsx"));
    writeWorkbookWithFormulas(file);
    const auto before = xlsxfixture::readZip(file);
    // Without this check the test would pass for the wrong reason if the fixture stored no result
    // to begin with.
    ASSERT_TRUE(before.at(QStringLiteral("xl/worksheets/sheet2.xml")).contains("<v>35</v>"));

    exportGrid(file, QStringLiteral("数据"));
    const auto after = xlsxfixture::readZip(file);
    const QByteArray sum = after.at(QStringLiteral("xl/worksheets/sheet2.xml"));
    // The formula must stay as it was, since without its stored value it is all a spreadsheet
    // program has to compute the cell from. libxlsxwriter drops the leading "=" on writing.
    EXPECT_TRUE(sum.contains("<f>SUM(数据!B5:B9)</f>")) << sum.constData();
    EXPECT_FALSE(sum.contains("<v>35</v>")) << sum.constData();
    EXPECT_TRUE(sum.contains("<v>7</v>"));  // a constant keeps its value
    // The single checks above say what went wrong; this one says that nothing else in the part
    // moved.
    EXPECT_EQ(sum, withoutFormulaResults(before.at(QStringLiteral("xl/worksheets/sheet2.xml"))));
    // This sheet has no formula, so it must match byte for byte. Its one text is stored as an
    // index into the shared strings, so the export must also leave that text at its place in the
    // list.
    EXPECT_EQ(after.at(QStringLiteral("xl/worksheets/sheet3.xml")), before.at(QStringLiteral("xl/worksheets/sheet3.xml")));
}

TEST_F(WorkbookInPlace, APrintTemplatesFormulasLoseTheirSampleResults) {
    // "说明"!A3 shows the sample payer of GDDSFP!F2; GDDSFP!N2 repeats it.
    const QString file = path(QStringLiteral("template.xlsx"));
    lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
    lxw_worksheet* info = workbook_add_worksheet(wb, "说明");
    // Rows and columns count from zero: (2, 0) is A3 here, and on the other sheet (1, 5) is F2 and
    // (1, 13) is N2. Both formulas start with the sample payer as their stored result, which would
    // go on showing after F2 has changed.
    worksheet_write_formula_str(info, 2, 0, "=GDDSFP!F2", nullptr, "样例付款方");
    lxw_worksheet* s = workbook_add_worksheet(wb, "GDDSFP");
    worksheet_write_string(s, 0, 0, "序号", nullptr);
    worksheet_write_string(s, 1, 5, "样例付款方", nullptr);
    worksheet_write_formula_str(s, 1, 13, "=F2", nullptr, "样例付款方");
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    printexport::SingleInvoice v;
    v.kind = QStringLiteral("10000004 通用发票");
    v.payerName = QStringLiteral("新付款方");
    v.details[0] = {QStringLiteral("租金"), QStringLiteral("100"), QString()};
    printexport::writeSingle(file, v);
    const auto parts = xlsxfixture::readZip(file);
    const QByteArray note = parts.at(QStringLiteral("xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(note.contains("<f>GDDSFP!F2</f>")) << note.constData();
    // The formula is the only cell of this sheet, so no value element at all may remain.
    EXPECT_FALSE(note.contains("<v>")) << note.constData();
    const QStringList sst = xlsxfixture::sharedStrings(parts.at(QStringLiteral("xl/sharedStrings.xml")));
    const auto cells = xlsxfixture::sheetCells(parts.at(QStringLiteral("xl/worksheets/sheet2.xml")), sst);
    EXPECT_EQ(cells.value.at(QStringLiteral("F2")), QStringLiteral("新付款方"));
    // sheetCells() records a value only where it reads one, so a formula without a stored result
    // has a type and a style but no entry here.
    EXPECT_FALSE(cells.value.count(QStringLiteral("N2")));  // no stored result left
}

TEST_F(WorkbookInPlace, TextsThatLookLikeEscapesAndLongEntryNamesSurvive) {
    const QString file = path(QStringLiteral("picture.xlsx"));
    xlsxfixture::writeWorkbookWithPicture(file);
    // Two entries whose names agree in their first 1,100 bytes.
    const QByteArray stem = "xl/media/" + QByteArray(1100, 'n');
    // With the 9 bytes of "xl/media/" the names agree in 1,109 bytes and differ only after them.
    // Code that cut names at 1,024 bytes, say, would take the two entries for one and lose or mix
    // up their contents.
    const QByteArray one = stem + "1.bin", two = stem + "2.bin";
    {
        auto parts = xlsxfixture::readZip(file);
        std::vector<std::pair<const char*, QByteArray>> list;
        // The list holds bare pointers into these byte arrays, so all names are collected before
        // the first pointer is taken, and they have to live until writeZip() returns.
        std::vector<QByteArray> names;
        for (const auto& [name, data] : parts) names.push_back(name.toUtf8());
        // Both loops walk the same map in the same order, so the running index pairs each part
        // with its own name.
        size_t i = 0;
        for (const auto& [name, data] : parts) list.emplace_back(names[i++].constData(), data);
        list.emplace_back(one.constData(), QByteArray("first"));
        list.emplace_back(two.constData(), QByteArray("second"));
        QFile::remove(file);
        xlsxfixture::writeZip(file, list);
    }
    grid_.setTextMatrix(1, 0, QStringLiteral("a_x000D_b"));
    exportGrid(file, QStringLiteral("数据"));
    const auto after = xlsxfixture::readZip(file);
    ASSERT_TRUE(after.count(QString::fromUtf8(one)));
    ASSERT_TRUE(after.count(QString::fromUtf8(two)));
    EXPECT_EQ(after.at(QString::fromUtf8(one)), QByteArray("first"));
    EXPECT_EQ(after.at(QString::fromUtf8(two)), QByteArray("second"));
    const QStringList sst = xlsxfixture::sharedStrings(after.at(QStringLiteral("xl/sharedStrings.xml")));
    // In a workbook "_x000D_" stands for a carriage return, so a text that really holds those
    // characters needs its first underscore written as "_x005F_". sharedStrings() does not undo
    // such escapes, which is why the stored form is expected here.
    EXPECT_TRUE(sst.contains(QStringLiteral("a_x005F_x000D_b"))) << sst.join(u'|').toStdString();
}

namespace {

// Every shared-string index the cells of the workbook's sheets name, and
// how many cells name one.
std::set<int> stringsInUse(const std::map<QString, QByteArray>& parts, int* cells = nullptr) {
    // The set says which strings are named, the counter how often: two cells that both name string
    // 0 give the set {0} and a count of 2. The counter is reset first, so the caller need not
    // clear it, and may be left out.
    std::set<int> used;
    if (cells) *cells = 0;
    for (const auto& [name, data] : parts) {
        if (!name.startsWith(QLatin1StringView("xl/worksheets/sheet"))) continue;
        QXmlStreamReader x(data);
        bool shared = false;
        while (!x.atEnd()) {
            x.readNext();
            // The flag is set anew at every cell, so the value of a number cell is not taken for
            // an index after a text cell.
            if (x.isStartElement() && x.name() == u"c") shared = x.attributes().value(QLatin1StringView("t")) == u"s";
            else if (shared && x.isStartElement() && x.name() == u"v") {
                used.insert(x.readElementText().toInt());
                if (cells) ++*cells;
            }
        }
    }
    return used;
}

// The values of a sheet's cells, texts resolved.
std::map<QString, QString> sheetValues(const std::map<QString, QByteArray>& parts, const QString& sheet) {
    // at() throws when the sheet or the shared strings are missing, which fails the test at once
    // instead of comparing empty maps.
    return xlsxfixture::sheetCells(parts.at(sheet), xlsxfixture::sharedStrings(parts.at(QStringLiteral("xl/sharedStrings.xml"))))
        .value;
}

// Compares local names exactly and at any depth: "font" does not count the "fonts" around it, and
// "xf" counts the entries of every list that uses that element.
int count(const QByteArray& xml, const char* element) {
    QXmlStreamReader x(xml);
    int n = 0;
    while (!x.atEnd())
        if (x.readNext() == QXmlStreamReader::StartElement && x.name() == QLatin1StringView(element)) ++n;
    return n;
}

// The shared strings hold each text once, and only texts a sheet uses.
void expectStringsTight(const std::map<QString, QByteArray>& parts) {
    // Runs of a formatted text come back joined, so a formatted and a plain entry with the same
    // letters would count as a text held twice.
    const QStringList sst = xlsxfixture::sharedStrings(parts.at(QStringLiteral("xl/sharedStrings.xml")));
    EXPECT_EQ(QSet<QString>(sst.begin(), sst.end()).size(), sst.size()) << "a text is held twice";
    // Comparing with the full range 0 to n-1 checks both directions: an index lacking in the
    // sheets is a string nobody uses, and one beyond the range is a cell that points past the
    // list.
    std::set<int> all;
    for (int i = 0; i < sst.size(); ++i) all.insert(i);
    int cells = 0;
    EXPECT_EQ(stringsInUse(parts, &cells), all) << "strings no sheet uses, or cells naming none";
    const QByteArray head = parts.at(QStringLiteral("xl/sharedStrings.xml")).left(400);
    // The two attributes differ in meaning: count is the number of cells that name a string,
    // uniqueCount the number of strings. The first uses the value that stringsInUse() filled in
    // above.
    EXPECT_TRUE(head.contains(QStringLiteral(" count=\"%1\"").arg(cells).toUtf8())) << head.constData();
    EXPECT_TRUE(head.contains(QStringLiteral("uniqueCount=\"%1\"").arg(sst.size()).toUtf8())) << head.constData();
}

}  // namespace

// A workbook that takes the same grid again and again stays the size it was:
// texts already in the workbook are used where they stand, the replaced
// sheet's texts that nothing uses any more go, and formats are not copied
// again. A later, smaller grid shrinks the list below texts another sheet
// uses: that sheet follows and reads as before.
TEST_F(WorkbookInPlace, ExportingIntoTheSameSheetAgainKeepsTheWorkbooksSize) {
    const QString file = path(QStringLiteral("again.xlsx"));
    {
        // libxlsxwriter numbers texts as they are first written: "说明" is 0, "共用" 1, the sixty old
        // texts 2 to 61 and "附" 62. Replacing the middle sheet frees 2 to 61, so "附" is the text
        // whose index is at stake. "共用" is used by two sheets that must not lose it.
        lxw_workbook* wb = workbook_new(QFile::encodeName(file).constData());
        lxw_worksheet* notes = workbook_add_worksheet(wb, "说明");
        worksheet_write_string(notes, 0, 0, "说明", nullptr);
        worksheet_write_string(notes, 1, 0, "共用", nullptr);
        lxw_worksheet* data = workbook_add_worksheet(wb, "数据");
        for (int i = 0; i < 60; ++i)
            worksheet_write_string(data, lxw_row_t(i), 0, QStringLiteral("旧%1").arg(i).toUtf8().constData(), nullptr);
        lxw_worksheet* extra = workbook_add_worksheet(wb, "附表");
        worksheet_write_string(extra, 0, 0, "共用", nullptr);
        worksheet_write_string(extra, 2, 1, "附", nullptr);
        worksheet_write_number(extra, 3, 1, 7, nullptr);
        ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    }
    const auto original = xlsxfixture::readZip(file);
    const auto notes = sheetValues(original, QStringLiteral("xl/worksheets/sheet1.xml"));
    const auto extra = sheetValues(original, QStringLiteral("xl/worksheets/sheet3.xml"));
    ASSERT_EQ(extra.at(QStringLiteral("B3")), QStringLiteral("附"));

    grid_.setCols(3);
    grid_.setRows(201);
    grid_.setTextMatrix(0, 2, QStringLiteral("备注"));
    // Odd rows repeat a text that other sheets use too, and even rows take one of seven remarks,
    // so the grid brings both texts already in the workbook and texts that recur within itself.
    for (int r = 1; r <= 200; ++r) {
        grid_.setTextMatrix(r, 0, QStringLiteral("HT-%1").arg(r));
        grid_.setTextMatrix(r, 1, QStringLiteral("%1.5").arg(r));
        grid_.setTextMatrix(r, 2, r % 2 ? QStringLiteral("共用") : QStringLiteral("备注%1").arg(r % 7));
    }
    // Takes all three columns, which exportGrid() does not, and refers to grid_ itself, so the
    // later call writes the grid as it stands after it was shortened.
    auto exportAll = [&] {
        gridexport::GridSheet layout{&grid_, {0, 1, 2}, QStringLiteral("财务部合同信息"), QString(), QDate(2024, 1, 9)};
        gridexport::exportSheet(file, QStringLiteral("数据"), [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::writeGridSheet(s, styles, layout);
        });
    };
    exportAll();
    const auto first = xlsxfixture::readZip(file);
    const qint64 firstSize = QFileInfo(file).size();
    expectStringsTight(first);
    // Four more exports make five in all. If each added its texts or formats again, the lists
    // compared below would grow with every round.
    for (int i = 0; i < 4; ++i) exportAll();
    const auto fifth = xlsxfixture::readZip(file);
    EXPECT_NEAR(double(QFileInfo(file).size()), double(firstSize), firstSize * 0.03);
    EXPECT_EQ(fifth.at(QStringLiteral("xl/sharedStrings.xml")), first.at(QStringLiteral("xl/sharedStrings.xml")));
    for (const char* list : {"xf", "font", "fill", "border", "numFmt"})
        EXPECT_EQ(count(fifth.at(QStringLiteral("xl/styles.xml")), list), count(first.at(QStringLiteral("xl/styles.xml")), list)) << list;
    expectStringsTight(fifth);
    EXPECT_EQ(sheetValues(fifth, QStringLiteral("xl/worksheets/sheet2.xml")), sheetValues(first, QStringLiteral("xl/worksheets/sheet2.xml")));
    // Compared with the workbook before any export, by value and not by index, because the strings
    // may be renumbered as long as every cell still shows its own text.
    EXPECT_EQ(sheetValues(fifth, QStringLiteral("xl/worksheets/sheet1.xml")), notes);
    EXPECT_EQ(sheetValues(fifth, QStringLiteral("xl/worksheets/sheet3.xml")), extra);

    // A smaller grid: "附" stood beyond the list's new end.
    grid_.setRows(3);
    // Eleven texts remain: "说明", "共用" and "附", the title, the date, three headings, "HT-1", "HT-2"
    // and "备注2"; row 1 reuses "共用". The amounts must therefore be stored as numbers, since "1.5"
    // and "2.5" would bring the list to 13. "附" can no longer have index 62, so its sheet must
    // have been renumbered.
    exportAll();
    const auto smaller = xlsxfixture::readZip(file);
    expectStringsTight(smaller);
    EXPECT_LT(xlsxfixture::sharedStrings(smaller.at(QStringLiteral("xl/sharedStrings.xml"))).size(), 12);
    EXPECT_EQ(sheetValues(smaller, QStringLiteral("xl/worksheets/sheet1.xml")), notes);
    EXPECT_EQ(sheetValues(smaller, QStringLiteral("xl/worksheets/sheet3.xml")), extra);
    EXPECT_EQ(sheetValues(smaller, QStringLiteral("xl/worksheets/sheet2.xml")).at(QStringLiteral("A6")), QStringLiteral("HT-2"));
}

// Texts another program wrote: one with formats of its own, which only
// another sheet uses, stays as it is; a plain one the grid uses too is used
// where it stands; the list's extensions stay after the texts.
TEST_F(WorkbookInPlace, TextsOfOtherProgramsAreKeptOnceAndTheirExtensionsStay) {
    const QString file = path(QStringLiteral("others.xlsx"));
    const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    // String 0 is used by the sheet to be replaced, string 1 has formatted runs, and string 2
    // equals a text of the grid. The list declares a count of 4 while three cells name a string,
    // so the exact count demanded later has to come from the cells themselves.
    xlsxfixture::writeZip(file, {
        {"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
            <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
            <sheets><sheet name="数据" sheetId="1" r:id="rId1"/><sheet name="其它" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
            <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
            <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
            <Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
        {"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst " + ns + " count=\"4\" uniqueCount=\"3\">"
            "<si><t>旧</t></si><si><r><rPr><b/></rPr><t>粗</t></r><r><t>体</t></r></si><si><t>HT-001</t></si>"
            "<extLst><ext uri=\"{00000000-0000-0000-0000-000000000001}\"><x:mark xmlns:x=\"urn:x\"/></ext></extLst></sst>"},
        {"xl/worksheets/sheet1.xml", "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>"},
        {"xl/worksheets/sheet2.xml", "<?xml version=\"1.0\"?><worksheet " + ns + "><sheetData><row r=\"1\">"
            "<c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>2</v></c></row></sheetData></worksheet>"},
    });
    // The second export meets a list the first has already rewritten, so an extension or a text
    // copied again would show now.
    exportGrid(file, QStringLiteral("数据"));
    exportGrid(file, QStringLiteral("数据"));
    const auto parts = xlsxfixture::readZip(file);
    expectStringsTight(parts);
    const QByteArray sst = parts.at(QStringLiteral("xl/sharedStrings.xml"));
    // Only the replaced sheet used this text, so it must go; the strings after it then move up and
    // the other sheet's indexes have to follow, which the values checked below confirm.
    EXPECT_FALSE(sst.contains("<t>旧</t>"));
    EXPECT_TRUE(sst.contains("<r><rPr><b/></rPr><t>粗</t></r><r><t>体</t></r>")) << sst.constData();
    EXPECT_TRUE(sst.endsWith("<x:mark xmlns:x=\"urn:x\"/></ext></extLst></sst>")) << sst.constData();
    // The grid's own "HT-001" and the one in the other sheet's B1 must share a single entry,
    // although they come from different programs.
    EXPECT_EQ(sst.count("HT-001"), 1);
    const auto other = sheetValues(parts, QStringLiteral("xl/worksheets/sheet2.xml"));
    EXPECT_EQ(other.at(QStringLiteral("A1")), QStringLiteral("粗体"));
    EXPECT_EQ(other.at(QStringLiteral("B1")), QStringLiteral("HT-001"));
    EXPECT_EQ(sheetValues(parts, QStringLiteral("xl/worksheets/sheet1.xml")).at(QStringLiteral("A5")), QStringLiteral("HT-001"));
    // Row 0, column 1 is B1 of the untouched sheet, read this time through the program's own
    // reader, which has to agree with the plain XML reader above.
    EXPECT_EQ(xlsx::Workbook::load(file).sheet(1).cell(0, 1)->text, QStringLiteral("HT-001"));
}
