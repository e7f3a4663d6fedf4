// Hostile texts, sheet names and damaged workbooks, for both ways a sheet is
// exported: into a new workbook and into an existing one. What is written
// must read back with minizip (checksums checked) and a plain XML reader;
// what cannot be written is refused with a message, and the user's file
// stays as it was.
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <set>

#include "common/grid_export.h"
#include "common/xlsx_package.h"
#include "xlsx_fixture.h"

namespace {

// Selects what target() leaves at the path before an export, so that one test body can cover both
// ways of writing.
enum class Into { NewWorkbook, ExistingWorkbook };

const char* describe(Into into) { return into == Into::NewWorkbook ? "new workbook" : "existing workbook"; }

// A cell text as a spreadsheet shows it: "_xHHHH_" stands for the character
// of that code.
QString spreadsheetText(const QString& stored) {
    // Exactly four hex digits are asked for, so a typed "_x00zz_" is no escape and passes through
    // unchanged.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype pos = 0;
    // `pos` is the end of the last escape, and the plain text between escapes is copied as it
    // stands. Matches do not overlap: in "_x005F_x0041_" the first seven characters become "_",
    // the rest "x0041_" no longer matches, and the result is the literal text "_x0041_".
    for (auto it = escape.globalMatch(stored); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(stored).mid(pos, m.capturedStart() - pos);
        // Four hex digits make one UTF-16 unit, so half a surrogate pair can be restored on its
        // own as well.
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        pos = m.capturedEnd();
    }
    out += QStringView(stored).mid(pos);
    return out;
}

// The value of each cell of sheet `name` as stored, shared strings resolved;
// the sheet's part found through the workbook's sheet list and relationships.
std::map<QString, QString> storedCells(const std::map<QString, QByteArray>& parts, const QString& name) {
    QString rid;
    QXmlStreamReader wb(parts.at(QStringLiteral("xl/workbook.xml")));
    while (!wb.atEnd()) {
        wb.readNext();
        // The sheet's relationship id stands in the prefixed attribute r:id. name() gives the part
        // after the prefix, so "id" finds it whatever the prefix is, and sheetId is not mistaken
        // for it.
        if (wb.isStartElement() && wb.name() == u"sheet" && wb.attributes().value(QLatin1StringView("name")) == name)
            for (const auto& a : wb.attributes())
                if (a.name() == u"id") rid = a.value().toString();
    }
    QString target;
    QXmlStreamReader rels(parts.at(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.attributes().value(QLatin1StringView("Id")) == rid)
            target = rels.attributes().value(QLatin1StringView("Target")).toString();
    }
    // A target is relative to xl/ unless it begins with a slash: "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml", while "/xl/worksheets/sheet1.xml" only loses its slash.
    const QString part = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
    // This lookup is exact in letter case. A relationship that spells its part differently from
    // the archive gives an empty map here, and a caller using at() on that map then gets an
    // exception.
    if (!parts.count(part)) return {};
    // A workbook may do without a shared string table, so a missing one gives an empty list and
    // not an error.
    const QStringList sst = parts.count(QStringLiteral("xl/sharedStrings.xml"))
                                ? xlsxfixture::sharedStrings(parts.at(QStringLiteral("xl/sharedStrings.xml")))
                                : QStringList();
    return xlsxfixture::sheetCells(parts.at(part), sst).value;
}

// Holds the folder and the grid for one test; googletest builds a new fixture for each. Within a
// test the grid is reused, and exportTexts sizes it anew on every call.
class WorkbookTexts : public ::testing::Test {
protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // A file to export into: none, or a workbook of two sheets ("数据", "图").
    QString target(Into into, const QString& name) {
        const QString file = path(name + (into == Into::NewWorkbook ? QStringLiteral("-new.xlsx") : QStringLiteral("-old.xlsx")));
        // Loops call this again with the same name, so the file of an earlier round must go first;
        // otherwise a "new workbook" case would export into an existing one.
        QFile::remove(file);
        if (into == Into::ExistingWorkbook) xlsxfixture::writeWorkbookWithPicture(file);
        return file;
    }

    // Exports one text column (heading "文字", then `texts`) as sheet `sheetName`:
    // the texts stand in A5, A6, ...
    void exportTexts(const QString& file, const QString& sheetName, const QStringList& texts) {
        grid_.setCols(1);
        // One row more than the texts, for the heading in row 0; texts[r] therefore goes to grid
        // row r + 1.
        grid_.setRows(int(texts.size()) + 1);
        grid_.setFixedRows(1);
        grid_.setColAlignment(0, platform::AlignLeftCenter);
        grid_.setTextMatrix(0, 0, QStringLiteral("文字"));
        for (int r = 0; r < texts.size(); ++r) grid_.setTextMatrix(r + 1, 0, texts[r]);
        // The layout points at grid_ and the lambda below refers to the layout, so both must stay
        // alive while the sheet is written. The sheet puts other rows above the texts: texts[i]
        // lands in row i + 5 as a spreadsheet counts, or index i + 4 counted from zero.
        gridexport::GridSheet layout{&grid_, {0}, QStringLiteral("标题"), QString(), QDate(2024, 1, 9)};
        gridexport::exportSheet(file, sheetName, [&](xlsx::Sheet& s, xlsx::StyleTable& styles) {
            gridexport::writeGridSheet(s, styles, layout);
        });
    }

    // The export of `texts` fails with a message holding `refusal`, leaving
    // the file as it was (or not there at all).
    void expectRefused(Into into, const QString& file, const QString& sheetName, const QStringList& texts,
                       const QString& refusal) {
        // Existence is noted apart from the bytes, because an empty file left behind where none
        // was could compare equal by content alone.
        const bool existed = QFileInfo::exists(file);
        const QByteArray before = xlsxfixture::readAll(file);
        try {
            exportTexts(file, sheetName, texts);
            // ADD_FAILURE records the failure and goes on, so the comparison of the file below
            // still runs. Only xlsx::Error counts as a refusal; another exception type leaves this
            // function and fails the test.
            ADD_FAILURE() << describe(into) << ": exported";
        } catch (const xlsx::Error& e) {
            EXPECT_TRUE(e.description().contains(refusal)) << e.description().toStdString();
        }
        EXPECT_EQ(QFileInfo::exists(file), existed);
        EXPECT_EQ(xlsxfixture::readAll(file), before);
    }

    QTemporaryDir dir_;
    platform::GridModel grid_;
};

TEST_F(WorkbookTexts, CharactersXmlCannotHoldAreEscapedAndReadBackAsTyped) {
    // The text with a NUL is given its length, as the NUL would otherwise end it after "a". The
    // control characters are split over several literals because a \x escape takes every hex digit
    // that follows, and "\x01b" would be a single character. "_x0041_" must come back as these
    // seven characters and not as "A".
    const QStringList texts = {
        QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b") + QChar(0xFFFF),
        QString::fromUtf16(u"a\0b", 3),
        QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y"),  // a surrogate without its partner
        QString(QChar(0xDC01)) + QStringLiteral("z"),
        QStringLiteral("a\x01" "b\x1F" "c\x0B"),
        QStringLiteral("_x0041_ & <b> \"q\" _x00zz_"),
        QStringLiteral("  前后有空格\t\n"),
        QStringLiteral("😀 物业管理费"),
    };
    for (Into into : {Into::NewWorkbook, Into::ExistingWorkbook}) {
        SCOPED_TRACE(describe(into));
        const QString file = target(into, QStringLiteral("texts"));
        exportTexts(file, QStringLiteral("合同列表"), texts);
        // An empty string means that the archive has no problem; as a std::string a problem is
        // printed readably on failure.
        ASSERT_EQ(xlsxfixture::zipProblem(file).toStdString(), "");
        const auto cells = storedCells(xlsxfixture::readZip(file), QStringLiteral("合同列表"));
        for (int i = 0; i < texts.size(); ++i) {
            const QString ref = QStringLiteral("A%1").arg(i + 5);
            ASSERT_TRUE(cells.count(ref)) << ref.toStdString();
            EXPECT_EQ(spreadsheetText(cells.at(ref)), texts[i]) << ref.toStdString();
        }
        // The program's own reader agrees.
        const xlsx::Workbook book = xlsx::Workbook::load(file);
        // In both cases the exported sheet is the last: it is either appended to the two present
        // or written into a workbook of its own.
        const xlsx::Sheet& sheet = book.sheet(book.sheetCount() - 1);
        for (int i = 0; i < texts.size(); ++i) {
            // The loader counts rows and columns from zero, so A5 is cell(4, 0).
            ASSERT_NE(sheet.cell(i + 4, 0), nullptr);
            EXPECT_EQ(sheet.cell(i + 4, 0)->text, texts[i]) << i;
        }
    }
}

// The limit of 32,767 applies to characters as typed, neither to their stored escapes nor to
// UTF-16 units. Both kinds of workbook must draw the line at the same place.
TEST_F(WorkbookTexts, TheLengthLimitCountsTheCharactersTyped) {
    const QString smile = QStringLiteral("😀");  // one character, two UTF-16 units
    struct Case {
        const char* what;
        QString text;
        bool fits;
    };
    // The first three texts reach the limit exactly: 32760 + 7, 32757 + 10 and 32667 + 100
    // characters. The ten control characters take seven characters each once escaped, making
    // 32,827 stored, and the hundred emoji take two units each, making 32,867 units. Counting
    // either of those would refuse texts that fit.
    const Case cases[] = {
        {"32,767 with a text that looks like an escape", QString(32760, u'a') + QStringLiteral("_x0041_"), true},
        {"32,767 with control characters", QString(32757, u'a') + QString(10, QChar(0x01)), true},
        {"32,767 of them outside the basic plane", QString(32767 - 100, u'a') + smile.repeated(100), true},
        {"32,768", QString(32768, u'a'), false},
        {"32,768 outside the basic plane", smile.repeated(32768), false},
    };
    for (Into into : {Into::NewWorkbook, Into::ExistingWorkbook}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(describe(into)) + ": " + c.what);
            const QString file = target(into, QStringLiteral("long"));
            if (!c.fits) {
                // The message must name the limit, so the user learns how long a text may be.
                expectRefused(into, file, QStringLiteral("合同列表"), {c.text}, QStringLiteral("32767"));
                continue;
            }
            exportTexts(file, QStringLiteral("合同列表"), {c.text});
            ASSERT_EQ(xlsxfixture::zipProblem(file).toStdString(), "");
            const auto cells = storedCells(xlsxfixture::readZip(file), QStringLiteral("合同列表"));
            ASSERT_TRUE(cells.count(QStringLiteral("A5")));
            // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both texts of some 32,000
            // characters on a mismatch.
            EXPECT_TRUE(spreadsheetText(cells.at(QStringLiteral("A5"))) == c.text);
        }
    }
}

// Cell texts have the _xHHHH_ escape for such characters, but a sheet name is refused instead of
// being altered. The line break is among them because a name is stored in an XML attribute, where
// a parser turns a raw line break into a space and the name would not read back the same.
TEST_F(WorkbookTexts, SheetNamesXmlCannotHoldAreRefused) {
    const QStringList names = {
        QStringLiteral("合同\x01列表"),
        QStringLiteral("合同列表") + QChar(0xFFFF),
        QStringLiteral("合同") + QChar(0xFFFE),
        QStringLiteral("合同") + QChar(0xD800),
        QStringLiteral("合同\n列表"),
    };
    for (Into into : {Into::NewWorkbook, Into::ExistingWorkbook}) {
        for (const QString& name : names) {
            SCOPED_TRACE(std::string(describe(into)) + ": " + name.toStdString());
            expectRefused(into, target(into, QStringLiteral("names")), name, {QStringLiteral("文字")},
                          QStringLiteral("工作表名称"));
        }
    }
}

// ---- Damaged workbooks --------------------------------------------------

const char* kTypes = R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
// Leads a reader from the package root to xl/workbook.xml; each package built by hand below uses
// it, so the workbook part must have that name.
const char* kRootRels = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)";
// Holds no rows, so a cell found in such a sheet after an export was put there by the export.
const QByteArray kEmptySheet = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)";

// Sheet i gets the relationship id "rId" plus i + 1, the same numbering as in workbookRelsOf, so
// both must be given their lists in the same order. Names go in unescaped and must not hold &, <
// or a double quote.
QByteArray workbookOf(const QStringList& sheets) {
    QByteArray list;
    for (int i = 0; i < sheets.size(); ++i)
        list += "<sheet name=\"" + sheets[i].toUtf8() + "\" sheetId=\"" + QByteArray::number(i + 1) + "\" r:id=\"rId" +
                QByteArray::number(i + 1) + "\"/>";
    return R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)" +
           list + "</sheets></workbook>";
}

// The workbook's relationships: its sheets' parts (relative to xl/), then
// its shared strings when `sst` is set.
QByteArray workbookRelsOf(const QStringList& sheetTargets, bool sst) {
    QByteArray rels;
    for (int i = 0; i < sheetTargets.size(); ++i)
        rels += "<Relationship Id=\"rId" + QByteArray::number(i + 1) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"" +
                sheetTargets[i].toUtf8() + "\"/>";
    // The id 99 keeps clear of the sheets' ids, which count up from 1, as long as there are fewer
    // than 99 sheets. The target is fixed, so the caller has to store the table as
    // xl/sharedStrings.xml.
    if (sst)
        rels += R"(<Relationship Id="rId99" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    return R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
           rels + "</Relationships>";
}

// A picture entry whose recorded compressed size, in the local header and in
// the central directory alike, is 16 bytes short of its data.
void shortenRecordedSize(const QString& file, const QByteArray& entry) {
    QByteArray zip = xlsxfixture::readAll(file);
    // Patches the first header of the given kind that belongs to `entry`, with the offsets counted
    // from its signature. Returns false if there is none, so that a test cannot go on with an
    // undamaged file.
    auto shorten = [&](const QByteArray& signature, int sizeAt, int nameLengthAt, int nameAt) {
        // The signature's four bytes may also turn up by chance within packed data, so a hit
        // counts only if the entry's name follows at the right distance; otherwise the search
        // moves on by one byte.
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 1)) {
            // Zip numbers are little-endian. The casts to uchar matter where char is signed: a
            // byte of 0x80 or more would otherwise turn negative and spoil the sum.
            const auto le16 = [&](qsizetype i) { return int(uchar(zip[i])) | int(uchar(zip[i + 1])) << 8; };
            if (zip.mid(at + nameAt, le16(at + nameLengthAt)) != entry) continue;
            quint32 size = 0;
            // Read from the highest byte down and written back from the lowest up. A size of 10000
            // is stored as 10 27 00 00; less 16 it is 9984, stored as 00 27 00 00. The entry must
            // hold at least 16 packed bytes, or the unsigned size would wrap round.
            for (int b = 3; b >= 0; --b) size = size << 8 | uchar(zip[at + sizeAt + b]);
            size -= 16;
            for (int b = 0; b < 4; ++b) zip[at + sizeAt + b] = char(size >> (8 * b) & 0xFF);
            return true;
        }
        return false;
    };
    // Offsets of the compressed size, the name's length and the name: 18, 26 and 30 in a local
    // header, 20, 28 and 46 in a central directory record. Both are changed alike so that the
    // headers still agree with each other and only the data gives the damage away.
    ASSERT_TRUE(shorten(QByteArray("PK\x03\x04", 4), 18, 26, 30));
    ASSERT_TRUE(shorten(QByteArray("PK\x01\x02", 4), 20, 28, 46));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(zip);
}

TEST_F(WorkbookTexts, AnEntryThatDoesNotReadBackLeavesTheWorkbookAsItWas) {
    const QString file = path(QStringLiteral("short.xlsx"));
    QByteArray picture;
    // The i / 13 term keeps the bytes from simply repeating every 251, so the picture does not
    // pack down to next to nothing and has 16 bytes to spare.
    for (int i = 0; i < 4000; ++i) picture += char((i * 7919 + i / 13) % 251);
    xlsxfixture::writeZip(file, {
        {"[Content_Types].xml", kTypes},
        {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", workbookOf({QStringLiteral("数据")})},
        {"xl/_rels/workbook.xml.rels", workbookRelsOf({QStringLiteral("worksheets/sheet1.xml")}, false)},
        {"xl/worksheets/sheet1.xml", kEmptySheet},
        {"xl/media/image1.png", picture},
    });
    // Taken before the damage, to restore the file for the second half of the test.
    const QByteArray sound = xlsxfixture::readAll(file);
    shortenRecordedSize(file, "xl/media/image1.png");
    // The export adds a sheet and has no need of the picture, yet it must notice the entry it
    // cannot read back, and name it.
    expectRefused(Into::ExistingWorkbook, file, QStringLiteral("合同列表"), {QStringLiteral("文字")},
                  QStringLiteral("xl/media/image1.png"));

    // A part written that does not parse is never put in place either.
    {
        // The inner block closes the file, which flushes the bytes to disk before Package opens
        // the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(sound);
    }
    xlsx::Package pkg(file);
    // The sheetData element is never closed, so the part is not well-formed. The refusal is looked
    // for at save(), which must name the part and leave the file's bytes alone.
    pkg.write(QStringLiteral("xl/worksheets/sheet1.xml"), "<worksheet><sheetData></worksheet>");
    try {
        pkg.save(file);
        ADD_FAILURE() << "saved";
    } catch (const xlsx::Error& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("xl/worksheets/sheet1.xml"))) << e.description().toStdString();
    }
    EXPECT_EQ(xlsxfixture::readAll(file), sound);
}

TEST_F(WorkbookTexts, PartsInAnEncodingOtherThanUtf8AreRefusedNotRewritten) {
    // "物业管理费" in GBK.
    const QByteArray gbk("\xCE\xEF\xD2\xB5\xB9\xDC\xC0\xED\xB7\xD1");
    // Cell A1 holds no text itself but refers to entry 0 of the shared strings, so it reads back
    // correctly only if that table was decoded correctly.
    auto write = [&](const QString& file, const QByteArray& sst) {
        xlsxfixture::writeZip(file, {
            {"[Content_Types].xml", kTypes},
            {"_rels/.rels", kRootRels},
            {"xl/workbook.xml", workbookOf({QStringLiteral("数据")})},
            {"xl/_rels/workbook.xml.rels", workbookRelsOf({QStringLiteral("worksheets/sheet1.xml")}, true)},
            {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData></worksheet>)"},
            {"xl/sharedStrings.xml", sst},
        });
    };
    // Ends inside the open <t> element; each user appends the text in its own encoding and then
    // the closing tags.
    const QByteArray sstBody = R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="1" uniqueCount="1"><si><t>)";
    const QString gbkFile = path(QStringLiteral("gbk.xlsx"));
    write(gbkFile, R"(<?xml version="1.0" encoding="GBK"?>)" + sstBody + gbk + "</t></si></sst>");
    // The message must name the encoding found, and the file must keep its bytes rather than have
    // the text decoded wrongly and written back.
    expectRefused(Into::ExistingWorkbook, gbkFile, QStringLiteral("合同列表"), {QStringLiteral("文字")},
                  QStringLiteral("GBK"));

    // UTF-8, however the declaration spells it, is written into; UTF-16 is
    // written back as UTF-8 and says so.
    const QString utf8 = "<?xml version='1.0' encoding='utf-8'?>" + QString::fromUtf8(sstBody) + QStringLiteral("物业管理费</t></si></sst>");
    QString utf16 = utf8;
    utf16.replace(QStringLiteral("utf-8"), QStringLiteral("UTF-16"));
    // FF FE is the byte order mark for little-endian UTF-16. utf16() hands out the units in the
    // machine's own order, which agrees with the mark on a little-endian machine, at two bytes a
    // unit.
    QByteArray utf16Bytes("\xFF\xFE", 2);
    utf16Bytes.append(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2);
    for (const QByteArray& sst : {utf8.toUtf8(), utf16Bytes}) {
        const QString file = path(QStringLiteral("readable.xlsx"));
        QFile::remove(file);
        write(file, sst);
        exportTexts(file, QStringLiteral("合同列表"), {QStringLiteral("文字")});
        ASSERT_EQ(xlsxfixture::zipProblem(file).toStdString(), "");
        const auto parts = xlsxfixture::readZip(file);
        // The table is written back as UTF-8, so a declaration still claiming UTF-16 would make
        // readers decode it wrongly.
        EXPECT_FALSE(parts.at(QStringLiteral("xl/sharedStrings.xml")).contains("UTF-16"));
        // The text present before must survive the rewriting of the table, and the new sheet's
        // text must stand beside it.
        EXPECT_EQ(storedCells(parts, QStringLiteral("数据")).at(QStringLiteral("A1")), QStringLiteral("物业管理费"));
        EXPECT_EQ(storedCells(parts, QStringLiteral("合同列表")).at(QStringLiteral("A5")), QStringLiteral("文字"));
    }
}

TEST_F(WorkbookTexts, PartNamesAreComparedIgnoringLetterCase) {
    // One part stored twice under names that differ in case only.
    const QString twice = path(QStringLiteral("twice.xlsx"));
    xlsxfixture::writeZip(twice, {
        {"[Content_Types].xml", kTypes},
        {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", workbookOf({QStringLiteral("数据")})},
        {"xl/_rels/workbook.xml.rels", workbookRelsOf({QStringLiteral("worksheets/sheet1.xml")}, false)},
        {"xl/worksheets/sheet1.xml", kEmptySheet},
        {"XL/WORKSHEETS/SHEET1.XML", kEmptySheet},
    });
    // With letter case ignored, both entries answer to the one part the relationship names, so the
    // workbook is refused as damaged and no choice is made between them.
    expectRefused(Into::ExistingWorkbook, twice, QStringLiteral("合同列表"), {QStringLiteral("文字")},
                  QStringLiteral("已损坏"));

    // Parts named in other letter cases than the relationships name them: a
    // sheet written into is written once, and a sheet added gets a part name
    // of its own.
    const QString mixed = path(QStringLiteral("mixed.xlsx"));
    xlsxfixture::writeZip(mixed, {
        {"[Content_Types].xml", kTypes},
        {"_rels/.rels", kRootRels},
        {"xl/workbook.xml", workbookOf({QStringLiteral("数据"), QStringLiteral("二")})},
        {"xl/_rels/workbook.xml.rels",
         workbookRelsOf({QStringLiteral("worksheets/SHEET1.xml"), QStringLiteral("worksheets/Sheet2.xml")}, false)},
        {"xl/worksheets/sheet1.xml", kEmptySheet},
        {"xl/worksheets/Sheet2.xml", kEmptySheet},
    });
    // The first export goes into the sheet named 数据, whose relationship says SHEET1.xml while the
    // archive has sheet1.xml. The second adds a sheet, and its part must not be called sheet2.xml,
    // since Sheet2.xml is already there.
    exportTexts(mixed, QStringLiteral("数据"), {QStringLiteral("写入")});
    exportTexts(mixed, QStringLiteral("合同列表"), {QStringLiteral("新增")});
    ASSERT_EQ(xlsxfixture::zipProblem(mixed).toStdString(), "");
    const auto parts = xlsxfixture::readZip(mixed);
    std::set<QString> folded;
    // insert() reports false in `second` when the lower-cased name is already in the set, so two
    // parts differing only in case fail here.
    for (const auto& [name, data] : parts) EXPECT_TRUE(folded.insert(name.toLower()).second) << name.toStdString();
    EXPECT_EQ(spreadsheetText(storedCells(parts, QStringLiteral("合同列表")).at(QStringLiteral("A5"))), QStringLiteral("新增"));
    const xlsx::Workbook book = xlsx::Workbook::load(mixed);
    // Two sheets at first plus the one added; writing into 数据 must not have created a further one.
    ASSERT_EQ(book.sheetCount(), 3);
    // The first sheet is read through the program's loader, as storedCells would miss a part whose
    // letter case differs from its relationship.
    ASSERT_NE(book.sheet(0).cell(4, 0), nullptr);
    EXPECT_EQ(book.sheet(0).cell(4, 0)->text, QStringLiteral("写入"));
    EXPECT_EQ(book.sheet(2).name(), QStringLiteral("合同列表"));
}

}  // namespace
