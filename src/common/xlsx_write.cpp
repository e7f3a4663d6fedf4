// Writing the workbook model with libxlsxwriter. Cell texts are handed to it
// as the workbook stores them (cellTextEscapes): it would write characters
// XML cannot hold as they are and cut a text at a nul. It counts the escapes
// against a cell's length, though; when a text fits as typed but not with its
// escapes, the workbook is written again with each distinct text as its
// number, which libxlsxwriter stores as a shared string of that same index,
// and the shared strings are then written as the export into an existing
// workbook writes them (xlsx_package.cpp).
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <xlsxwriter.h>

#include "common/xlsx_workbook.h"
#include "common/xlsx_package.h"
#include "common/xlsx_package_internal.h"
#include "files/scratch_folder.h"

namespace xlsx {
namespace {

// 0 means "no colour" to libxlsxwriter; black has a code of its own.
lxw_color_t lxwColor(Rgb rgb) { return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb); }

QString cellName(int row, int col) { return columnLetters(col) + QString::number(row + 1); }

// Thrown when a text's escapes take it beyond what libxlsxwriter takes.
struct NeedsNumberedTexts {};

class Writer {
public:
    Writer(const Workbook& book, bool numberedTexts)
        : book_(book), formats_(size_t(book.styles().size()), nullptr), numbered_(numberedTexts) {}
    ~Writer() {
        if (wb_) lxw_workbook_free(wb_);
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Writes the workbook into `path`; messages name `shown`, the user's file.
    void write(const QString& path, const QString& shown) {
        const QByteArray file = QFile::encodeName(path);
        // libxlsxwriter writes each part aside before it packs them, into a
        // folder of this process's alone on the local disk, which goes when
        // the write ends: beside the file, on a share that keeps what it
        // cannot delete, they would stay. Only where no such folder can be
        // made do they go beside the file, in the save's own folder. One a
        // killed export left goes with a later export's.
        scratch_.emplace(QDir::tempPath(), QStringLiteral("contractmgr-"));
        QByteArray scratch = QFile::encodeName(scratch_->isValid() ? scratch_->path() : QFileInfo(path).path());
        lxw_workbook_options options{};
        options.tmpdir = scratch.data();
        errno = 0;
        wb_ = workbook_new_opt(file.constData(), &options);
        if (!wb_) throw Error(QStringLiteral("无法创建工作簿文件“%1”%2").arg(shown, internal::systemReason()));
        if (book_.sheetCount() == 0) throw Error(QStringLiteral("工作簿中没有工作表"));

        int active = std::clamp(book_.activeSheet, 0, book_.sheetCount() - 1);
        if (book_.sheet(active).hidden) {
            for (int i = 0; i < book_.sheetCount(); ++i)
                if (!book_.sheet(i).hidden) { active = i; break; }
        }
        for (int i = 0; i < book_.sheetCount(); ++i) {
            const Sheet& s = book_.sheet(i);
            const QByteArray name = s.name().toUtf8();
            lxw_worksheet* ws = workbook_add_worksheet(wb_, name.constData());
            if (!ws) throw Error(QStringLiteral("工作表名称“%1”无效").arg(s.name()));
            writeSheet(ws, s);
            if (i == active) worksheet_activate(ws);
            else if (s.hidden) worksheet_hide(ws);
        }
        for (const DefinedName& d : book_.definedNames) {
            QString name = d.name;
            if (d.localSheet >= 0 && d.localSheet < book_.sheetCount())
                name = QStringLiteral("'%1'!%2").arg(QString(book_.sheet(d.localSheet).name()).replace(u'\'', QStringLiteral("''")), name);
            const QByteArray n = name.toUtf8(), f = (QStringLiteral("=") + d.formula).toUtf8();
            if (workbook_define_name(wb_, n.constData(), f.constData()) != LXW_NO_ERROR)
                throw Error(QStringLiteral("工作簿中的名称“%1”无法保存").arg(d.name));
        }
        lxw_workbook* wb = wb_;
        wb_ = nullptr;  // workbook_close frees it, also when it fails
        errno = 0;
        if (lxw_error e = workbook_close(wb); e != LXW_NO_ERROR)
            throw Error(QStringLiteral("保存工作簿“%1”出错：%2%3")
                            .arg(shown, QString::fromUtf8(lxw_strerror(e)), internal::systemReason()));
    }

    // Writes the workbook at `written` to `file` with the cells' texts in
    // place of their numbers; `target` is the file the user chose.
    void putTexts(const QString& written, const QString& file, const QString& target) const {
        Package pkg(written);
        const QString part = QStringLiteral("xl/sharedStrings.xml");
        // Each number stands at its own index, as libxlsxwriter numbers the
        // strings in the order they are first written.
        QXmlStreamReader x(pkg.read(part));
        int index = 0;
        bool inOrder = true;
        while (inOrder && !x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"t") inOrder = x.readElementText() == QString::number(index++);
        }
        if (!inOrder || x.hasError() || index != texts_.size())
            throw Error(QStringLiteral("保存工作簿“%1”出错（%2）").arg(target, part));
        pkg.write(part, newSharedStringsPart(texts_, textRefs_));
        pkg.writeTo(file, target);
    }

private:
    lxw_format* format(int style) {
        if (style <= 0 || style >= int(formats_.size())) return nullptr;
        lxw_format*& f = formats_[size_t(style)];
        if (!f) f = makeFormat(book_.styles().at(style));
        return f;
    }

    lxw_format* makeFormat(const Style& s) {
        if (s == Style{}) return nullptr;
        lxw_format* f = workbook_add_format(wb_);
        if (!s.fontName.isEmpty()) format_set_font_name(f, s.fontName.toUtf8().constData());
        if (s.fontSize > 0) format_set_font_size(f, s.fontSize);
        if (s.bold) format_set_bold(f);
        if (s.italic) format_set_italic(f);
        if (s.strike) format_set_font_strikeout(f);
        if (s.underline) format_set_underline(f, s.underline);
        if (s.fontColor) format_set_font_color(f, lxwColor(*s.fontColor));
        if (!s.numFmt.isEmpty()) format_set_num_format(f, s.numFmt.toUtf8().constData());
        else if (s.builtinNumFmt) format_set_num_format_index(f, s.builtinNumFmt);
        static const uint8_t h[] = {LXW_ALIGN_NONE, LXW_ALIGN_LEFT, LXW_ALIGN_CENTER, LXW_ALIGN_RIGHT, LXW_ALIGN_FILL,
                                    LXW_ALIGN_JUSTIFY, LXW_ALIGN_CENTER_ACROSS, LXW_ALIGN_DISTRIBUTED};
        static const uint8_t v[] = {LXW_ALIGN_VERTICAL_BOTTOM, LXW_ALIGN_VERTICAL_TOP, LXW_ALIGN_VERTICAL_CENTER,
                                    LXW_ALIGN_VERTICAL_JUSTIFY, LXW_ALIGN_VERTICAL_DISTRIBUTED};
        if (s.hAlign != HAlign::General) format_set_align(f, h[size_t(s.hAlign)]);
        if (s.vAlign != VAlign::Bottom) format_set_align(f, v[size_t(s.vAlign)]);
        if (s.wrap) format_set_text_wrap(f);
        if (s.shrink) format_set_shrink(f);
        if (s.indent) format_set_indent(f, s.indent);
        if (s.rotation) {
            // The file counts 91..180 for downward text; 255 is stacked text.
            const int r = s.rotation == 255 ? 270 : s.rotation > 90 ? 90 - s.rotation : s.rotation;
            format_set_rotation(f, int16_t(r));
        }
        if (s.pattern) {
            format_set_pattern(f, s.pattern);
            if (s.fgColor) format_set_fg_color(f, lxwColor(*s.fgColor));
            if (s.bgColor && s.pattern != 1) format_set_bg_color(f, lxwColor(*s.bgColor));
        }
        auto border = [&](const Border& b, void (*setStyle)(lxw_format*, uint8_t),
                          void (*setColor)(lxw_format*, lxw_color_t)) {
            if (b.style) setStyle(f, b.style);
            if (b.style && b.color) setColor(f, lxwColor(*b.color));
        };
        border(s.left, format_set_left, format_set_left_color);
        border(s.right, format_set_right, format_set_right_color);
        border(s.top, format_set_top, format_set_top_color);
        border(s.bottom, format_set_bottom, format_set_bottom_color);
        if (!s.locked) format_set_unlocked(f);
        if (s.formulaHidden) format_set_hidden(f);
        return f;
    }

    static void check(lxw_error e, const Sheet& s, int row, int col) {
        if (e == LXW_NO_ERROR) return;
        const QString where = QStringLiteral("工作表“%1”单元格 %2").arg(s.name(), cellName(row, col));
        if (e == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw Error(QStringLiteral("%1 的文字超过32767个字符").arg(where));
        throw Error(QStringLiteral("%1 写入出错：%2").arg(where, QString::fromUtf8(lxw_strerror(e))));
    }

    void writeSheet(lxw_worksheet* ws, const Sheet& s) {
        // Columns, in runs of equal settings.
        s.forEachColumnRun([&](int first, int last, const ColumnInfo& c) {
            lxw_row_col_options o{c.hidden, c.outlineLevel, 0};
            check(worksheet_set_column_opt(ws, lxw_col_t(first), lxw_col_t(last),
                                           c.width < 0 ? LXW_DEF_COL_WIDTH : c.width, format(c.style), &o),
                  s, 0, first);
        });
        for (const auto& [r, info] : s.rows()) {
            lxw_row_col_options o{info.hidden, info.outlineLevel, 0};
            check(worksheet_set_row_opt(ws, lxw_row_t(r), info.height > 0 ? info.height : LXW_DEF_ROW_HEIGHT,
                                        format(info.style), &o),
                  s, r, 0);
        }
        // Merged ranges first: merging writes blanks over the range, and the
        // cells written next replace them.
        for (const Range& m : s.merges()) {
            check(worksheet_merge_range(ws, lxw_row_t(m.firstRow), lxw_col_t(m.firstCol), lxw_row_t(m.lastRow),
                                        lxw_col_t(m.lastCol), "", format(s.styleIndexAt(m.firstRow, m.firstCol))),
                  s, m.firstRow, m.firstCol);
        }
        s.forEachCell([&](int r, int c, const Cell& cell) {
            lxw_format* f = format(cell.style);
            const auto row = lxw_row_t(r);
            const auto col = lxw_col_t(c);
            switch (cell.type) {
            case Cell::Type::Blank:
                check(worksheet_write_blank(ws, row, col, f), s, r, c);
                break;
            case Cell::Type::Text:
                if (cell.text.isEmpty()) {
                    check(worksheet_write_blank(ws, row, col, f), s, r, c);
                } else {
                    checkCellText(s.name(), r, c, cell.text);
                    check(worksheet_write_string(ws, row, col, storedText(cell.text).constData(), f), s, r, c);
                }
                break;
            case Cell::Type::Number:
                if (std::isfinite(cell.number)) check(worksheet_write_number(ws, row, col, cell.number, f), s, r, c);
                else check(worksheet_write_blank(ws, row, col, f), s, r, c);
                break;
            case Cell::Type::Boolean:
                check(worksheet_write_boolean(ws, row, col, cell.number != 0, f), s, r, c);
                break;
            case Cell::Type::Error:
                // Written as a formula of the error itself, which gives it back.
                check(worksheet_write_formula_str(ws, row, col, cell.text.toUtf8().constData(), f,
                                                  cell.text.toUtf8().constData()),
                      s, r, c);
                break;
            case Cell::Type::Formula:
                if (!cell.text.isEmpty())
                    check(worksheet_write_formula_str(ws, row, col, cell.formula.toUtf8().constData(), f,
                                                      cellTextEscapes(cell.text).toUtf8().constData()),
                          s, r, c);
                else
                    check(worksheet_write_formula_num(ws, row, col, cell.formula.toUtf8().constData(), f,
                                                      std::isfinite(cell.number) ? cell.number : 0),
                          s, r, c);
                break;
            }
        });
    }

    // A text as libxlsxwriter is given it: as stored, or its number.
    QByteArray storedText(const QString& text) {
        if (!numbered_) {
            QByteArray stored = cellTextEscapes(text).toUtf8();
            // libxlsxwriter counts characters: the bytes that start one.
            if (stored.size() > kMaxCellText &&
                std::count_if(stored.begin(), stored.end(), [](char b) { return (uchar(b) & 0xC0) != 0x80; }) > kMaxCellText)
                throw NeedsNumberedTexts{};
            return stored;
        }
        ++textRefs_;
        auto it = textIndex_.constFind(text);
        if (it == textIndex_.constEnd()) {
            it = textIndex_.insert(text, int(texts_.size()));
            texts_ << text;
        }
        char buf[16];
        const int n = std::snprintf(buf, sizeof buf, "%d", *it);
        return QByteArray(buf, n);
    }

    const Workbook& book_;
    // Outlives the workbook, whose parts may still be open in it.
    std::optional<platform::ScratchFolder> scratch_;
    lxw_workbook* wb_ = nullptr;
    std::vector<lxw_format*> formats_;
    const bool numbered_;
    QHash<QString, int> textIndex_;
    QStringList texts_;
    qint64 textRefs_ = 0;
};

}  // namespace

void Workbook::save(const QString& path) const {
    // Written under a temporary name beside the target and renamed over it
    // once complete: a failure leaves the old file as it was. A file marked
    // read-only is not replaced behind its back.
    // What is written is an .xlsx workbook: under an .xls name the
    // spreadsheet would take it for the older kind and refuse or repair it.
    if (QFileInfo(path).suffix().compare(QLatin1StringView("xls"), Qt::CaseInsensitive) == 0)
        throw Error(QStringLiteral("“%1”是Excel 97-2003工作簿（.xls）的文件名，本程序只能写入.xlsx工作簿，"
                                   "请把文件名改为.xlsx")
                        .arg(QDir::toNativeSeparators(path)));
    saveThroughTemp(path, [&](const QString& temp) { writeTo(temp, path); });
}

void Workbook::writeTo(const QString& file, const QString& shown) const {
    try {
        Writer(*this, false).write(file, shown);
    } catch (const NeedsNumberedTexts&) {
        Writer writer(*this, true);
        const auto written = tempBeside(file, shown);
        writer.write(written->fileName(), shown);
        writer.putTexts(written->fileName(), file, shown);
    }
}

}  // namespace xlsx
