#pragma once
// Workbook files as other programs write them, for the tests of reading and
// exporting.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <utility>
#include <vector>

namespace xlsxfixture {

// Writes a zip of the given parts.
inline void writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
    zipFile zf = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_NE(zf, nullptr);
    for (const auto& [name, data] : parts) {
        zip_fileinfo info{};
        ASSERT_EQ(zipOpenNewFileInZip64(zf, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0), ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(zf, data.constData(), unsigned(data.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
}

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A workbook of two sheets, "数据" and "图", the second holding a picture.
inline void writeWorkbookWithPicture(const QString& path) {
    writeZip(path, {
        {"[Content_Types].xml", R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)"},
        {"_rels/.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
            <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/workbook.xml", R"(<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
            <sheets><sheet name="数据" sheetId="1" r:id="rId1"/><sheet name="图" sheetId="2" r:id="rId2"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
            <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
            <Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/></Relationships>)"},
        {"xl/worksheets/sheet1.xml", R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)"},
        {"xl/worksheets/sheet2.xml", R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)"},
        {"xl/worksheets/_rels/sheet2.xml.rels", R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
            <Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing" Target="../drawings/drawing1.xml"/></Relationships>)"},
    });
}

}  // namespace xlsxfixture

#include <QImage>
#include <QXmlStreamReader>
#include <map>
#include <minizip/unzip.h>
#include <xlsxwriter.h>

namespace xlsxfixture {

// Every entry of a zip, inflated with minizip alone: its name, its bytes and
// whether it inflated against its checksum (else why not).
struct ZipEntry {
    QString name;
    QByteArray data;
    QString error;
};
inline std::vector<ZipEntry> zipEntries(const QString& path) {
    std::vector<ZipEntry> out;
    unzFile zf = unzOpen64(QFile::encodeName(path).constData());
    if (!zf) return out;
    for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
        unz_file_info64 info;
        unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
        QByteArray name(qsizetype(info.size_filename) + 1, '\0');
        unzGetCurrentFileInfo64(zf, &info, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0);
        name.truncate(qsizetype(info.size_filename));
        ZipEntry e{QString::fromUtf8(name), {}, {}};
        if (unzOpenCurrentFile(zf) != UNZ_OK) {
            e.error = QStringLiteral("does not open");
        } else {
            char buf[65536];
            int n;
            while ((n = unzReadCurrentFile(zf, buf, sizeof buf)) > 0) e.data.append(buf, n);
            const int closed = unzCloseCurrentFile(zf);
            if (n < 0 || closed != UNZ_OK) e.error = QStringLiteral("read error %1, close %2").arg(n).arg(closed);
        }
        out.push_back(std::move(e));
    }
    unzClose(zf);
    return out;
}

// Every part of a zip, inflated, read with minizip alone.
inline std::map<QString, QByteArray> readZip(const QString& path) {
    std::map<QString, QByteArray> out;
    for (ZipEntry& e : zipEntries(path)) out[e.name] = std::move(e.data);
    return out;
}

// What keeps the zip from reading back as a spreadsheet program reads it:
// an entry that does not inflate or fails its checksum ("name: error"), or
// an XML part that is not well-formed; empty when every entry reads back.
inline QString zipProblem(const QString& path) {
    const std::vector<ZipEntry> entries = zipEntries(path);
    if (entries.empty()) return QStringLiteral("not a zip");
    for (const ZipEntry& e : entries) {
        if (!e.error.isEmpty()) return e.name + QStringLiteral(": ") + e.error;
        if (!e.name.endsWith(QLatin1StringView(".xml")) && !e.name.endsWith(QLatin1StringView(".rels"))) continue;
        QXmlStreamReader x(e.data);
        while (!x.atEnd()) x.readNext();
        if (x.hasError()) return e.name + QStringLiteral(": ") + x.errorString();
    }
    return {};
}

// The cells of one sheet part as "A1" -> value, shared strings resolved,
// with each cell's style index; read with a plain XML reader.
struct SheetCells {
    std::map<QString, QString> value;
    std::map<QString, int> style;
    std::map<QString, QString> type;
};
inline QStringList sharedStrings(const QByteArray& sst) {
    QStringList out;
    QXmlStreamReader x(sst);
    QString cur;
    bool in = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"si") { in = true; cur.clear(); }
        else if (x.isStartElement() && x.name() == u"t" && in) cur += x.readElementText();
        else if (x.isEndElement() && x.name() == u"si") { in = false; out << cur; }
    }
    return out;
}
inline SheetCells sheetCells(const QByteArray& sheet, const QStringList& sst) {
    SheetCells out;
    QXmlStreamReader x(sheet);
    QString ref, t;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"c") {
            ref = x.attributes().value(QLatin1StringView("r")).toString();
            t = x.attributes().value(QLatin1StringView("t")).toString();
            out.style[ref] = x.attributes().value(QLatin1StringView("s")).toInt();
            out.type[ref] = t;
        } else if (x.isStartElement() && x.name() == u"v") {
            const QString v = x.readElementText();
            out.value[ref] = t == u"s" ? sst.value(v.toInt()) : v;
        } else if (x.isStartElement() && x.name() == u"t" && t == u"inlineStr") {
            out.value[ref] = x.readElementText();
        }
    }
    return out;
}
// The number format of each cell format (cellXfs) of a styles part, as its
// code ("@", "0.00_ "; built-in formats as "#" and their number, "@" for 49).
inline QStringList xfNumberFormats(const QByteArray& styles) {
    QStringList out;
    std::map<int, QString> codes{{49, QStringLiteral("@")}};
    QXmlStreamReader x(styles);
    bool in = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"numFmt")
            codes[x.attributes().value(QLatin1StringView("numFmtId")).toInt()] =
                x.attributes().value(QLatin1StringView("formatCode")).toString();
        else if (x.isStartElement() && x.name() == u"cellXfs") in = true;
        else if (x.isEndElement() && x.name() == u"cellXfs") in = false;
        else if (in && x.isStartElement() && x.name() == u"xf") {
            const int id = x.attributes().value(QLatin1StringView("numFmtId")).toInt();
            out << (codes.count(id) ? codes[id] : QStringLiteral("#%1").arg(id));
        }
    }
    return out;
}

// A workbook as a user keeps it: sheet "数据" first, then sheet "其它" with
// data validation, conditional formats, a hyperlink, protection, an
// autofilter, a print area, an array formula, a chart, a picture and a
// table.
inline void writeRichWorkbook(const QString& path, const QString& pngPath) {
    QImage img(8, 8, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(pngPath, "PNG"));
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook* wb = workbook_new(file.constData());
    ASSERT_NE(wb, nullptr);
    lxw_worksheet* data = workbook_add_worksheet(wb, "数据");
    worksheet_write_string(data, 0, 0, "旧标题", nullptr);
    worksheet_write_number(data, 5, 3, 42, nullptr);
    lxw_worksheet* other = workbook_add_worksheet(wb, "其它");
    for (int r = 0; r < 5; ++r) {
        worksheet_write_number(other, lxw_row_t(r), 0, r + 1, nullptr);
        worksheet_write_number(other, lxw_row_t(r), 1, (r + 1) * 10, nullptr);
    }
    lxw_data_validation dv{};
    dv.validate = LXW_VALIDATION_TYPE_INTEGER;
    dv.criteria = LXW_VALIDATION_CRITERIA_BETWEEN;
    dv.minimum_number = 1;
    dv.maximum_number = 10;
    worksheet_data_validation_cell(other, 0, 2, &dv);
    lxw_format* red = workbook_add_format(wb);
    format_set_font_color(red, LXW_COLOR_RED);
    lxw_conditional_format cf{};
    cf.type = LXW_CONDITIONAL_TYPE_CELL;
    cf.criteria = LXW_CONDITIONAL_CRITERIA_GREATER_THAN;
    cf.value = 2;
    cf.format = red;
    worksheet_conditional_format_range(other, 0, 0, 4, 0, &cf);
    worksheet_write_url(other, 6, 0, "https://example.org/", nullptr);
    worksheet_protect(other, "secret", nullptr);
    worksheet_autofilter(other, 0, 0, 4, 1);
    worksheet_print_area(other, 0, 0, 9, 3);
    worksheet_write_array_formula(other, 0, 4, 4, 4, "{=A1:A5*B1:B5}", nullptr);
    lxw_chart* chart = workbook_add_chart(wb, LXW_CHART_COLUMN);
    chart_add_series(chart, nullptr, "=其它!$A$1:$A$5");
    worksheet_insert_chart(other, 8, 2, chart);
    const QByteArray png = QFile::encodeName(pngPath);
    worksheet_insert_image(other, 20, 2, png.constData());
    worksheet_add_table(other, 0, 8, 3, 9, nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

}  // namespace xlsxfixture
