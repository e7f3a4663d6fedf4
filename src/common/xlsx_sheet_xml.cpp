// A sheet of the workbook model written straight as worksheet XML, for the
// export into an existing workbook: a grid of 100,000 rows goes into the
// package as UTF-8 text in one pass. What the XML says is what libxlsxwriter
// writes for the same sheet
// (xlsx_write.cpp), so that a sheet reads the same whichever way it was
// written: a cell without a format of its own shows its row's, else its
// column's; a blank without a format is no cell at all; merged ranges are
// covered with blanks in the format of their first cell; widths are stored in
// the file's own unit.
#include <charconv>
#include <cmath>
#include <map>

#include "common/xlsx_package.h"

namespace xlsx {
namespace {

void appendInt(QByteArray& out, long long v) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr - buf);
}

// As printf's "%.16g" writes it, which is what libxlsxwriter stores.
void appendDouble(QByteArray& out, double v) {
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 16);
    out.append(buf, r.ptr - buf);
}

QByteArray xmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        switch (ch.unicode()) {
        case u'&': out += QLatin1StringView("&amp;"); break;
        case u'<': out += QLatin1StringView("&lt;"); break;
        case u'>': out += QLatin1StringView("&gt;"); break;
        default: out += ch;
        }
    }
    return out.toUtf8();
}

// libxlsxwriter's conversion of a width in characters to the stored width,
// for Calibri 11 (7 pixels a digit, 5 of padding).
double storedWidth(double width) {
    if (width <= 0) return width;
    if (width < 1) return double(quint16(double(quint16(width * 12 + 0.5)) / 7 * 256)) / 256;
    return double(quint16(double(quint16(width * 7 + 0.5) + 5) / 7 * 256)) / 256;
}

class SheetWriter {
public:
    SheetWriter(const Sheet& sheet, const std::vector<int>& xfOf, const std::function<int(const QString&)>& sharedString,
                const QString& prefix)
        : s_(sheet), xfOf_(xfOf), sharedString_(sharedString), p_(prefix.toUtf8()),
          cOpen_(tag("c") + " r=\""), vOpen_(tag("v") + '>'), vClose_("</" + p_ + "v></" + p_ + "c>"),
          cClose_("</" + p_ + "c>"), rowOpen_(tag("row") + " r=\""), rowClose_("</" + p_ + "row>") {}

    SheetParts write() {
        SheetParts out;
        columns(out.cols);
        mergeBlanks();
        rows(out.sheetData);
        merges(out.mergeCells);
        out.dimension = tag("dimension") + " ref=\"" + dimension() + "\"/>";
        return out;
    }

private:
    // The workbook's format of a style of the model; -1 where libxlsxwriter
    // writes the cell without a format (style 0, or one that looks as the
    // default does).
    int format(int style) const { return style > 0 && size_t(style) < xfOf_.size() ? xfOf_[size_t(style)] : -1; }

    QByteArray tag(const char* name) const { return '<' + p_ + name; }

    const QByteArray& letters(int col) {
        while (int(letters_.size()) <= col) letters_.push_back(columnLetters(int(letters_.size())).toLatin1());
        return letters_[size_t(col)];
    }

    void ref(QByteArray& out, int row, int col) {
        out += letters(col);
        appendInt(out, row + 1);
    }

    void columns(QByteArray& out) {
        const auto& cols = s_.columns();
        if (cols.empty()) return;
        out = tag("cols") + '>';
        // Runs of equal settings, as the new workbook writes them.
        s_.forEachColumnRun([&](int first, int last, const ColumnInfo& c) {
            const int xf = format(c.style);
            for (int col = first; col <= last; ++col) colFormat_[col] = xf;
            bool custom = true;
            double width = c.width < 0 ? 8.43 : c.width;
            if (c.width < 0) {
                if (c.hidden) width = 0;
                else custom = false;
            }
            out += tag("col") + " min=\"";
            appendInt(out, first + 1);
            out += "\" max=\"";
            appendInt(out, last + 1);
            out += "\" width=\"";
            appendDouble(out, storedWidth(width));
            out += '"';
            if (xf > 0) {
                out += " style=\"";
                appendInt(out, xf);
                out += '"';
            }
            if (c.hidden) out += " hidden=\"1\"";
            if (custom) out += " customWidth=\"1\"";
            if (c.outlineLevel) {
                out += " outlineLevel=\"";
                appendInt(out, c.outlineLevel);
                out += '"';
            }
            out += "/>";
        });
        out += "</" + p_ + "cols>";
    }

    // Merging writes a blank in the format of the range's first cell over
    // the range; the cells written afterwards replace them.
    void mergeBlanks() {
        for (const Range& m : s_.merges()) {
            const int xf = format(s_.styleIndexAt(m.firstRow, m.firstCol));
            if (xf < 0) continue;
            for (int r = m.firstRow; r <= m.lastRow; ++r)
                for (int c = m.firstCol; c <= m.lastCol; ++c) blanks_[r][c] = xf;
        }
    }

    void merges(QByteArray& out) {
        const auto& ms = s_.merges();
        if (ms.empty()) return;
        out = tag("mergeCells") + " count=\"";
        appendInt(out, qsizetype(ms.size()));
        out += "\">";
        for (const Range& m : ms) {
            out += tag("mergeCell") + " ref=\"";
            ref(out, m.firstRow, m.firstCol);
            out += ':';
            ref(out, m.lastRow, m.lastCol);
            out += "\"/>";
        }
        out += "</" + p_ + "mergeCells>";
    }

    QByteArray dimension() {
        if (minRow_ < 0) return "A1";
        QByteArray out;
        ref(out, minRow_, minCol_ == kMaxCols ? 0 : minCol_);
        if (minRow_ == maxRow_ && minCol_ == maxCol_) return out;
        out += ':';
        ref(out, maxRow_, maxCol_ < 0 ? 0 : maxCol_);
        return out;
    }

    void rows(QByteArray& out) {
        out = tag("sheetData") + '>';
        // Rows that hold no cell of the model: those with settings, and
        // those merged ranges cover.
        std::vector<int> extra;
        for (const auto& [r, info] : s_.rows()) extra.push_back(r);
        for (const auto& [r, cols] : blanks_) extra.push_back(r);
        std::sort(extra.begin(), extra.end());
        extra.erase(std::unique(extra.begin(), extra.end()), extra.end());
        size_t nextExtra = 0;

        std::vector<std::pair<int, const Cell*>> cells;
        int cur = -1;
        auto flushTo = [&](int row) {  // every row before `row` not yet written
            while (nextExtra < extra.size() && extra[nextExtra] < row) {
                if (extra[nextExtra] != cur) writeRow(out, extra[nextExtra], {});
                ++nextExtra;
            }
        };
        s_.forEachCell([&](int r, int c, const Cell& cell) {
            if (r != cur) {
                if (cur >= 0) writeRow(out, cur, cells);
                cells.clear();
                flushTo(r);
                cur = r;
            }
            cells.emplace_back(c, &cell);
        });
        if (cur >= 0) writeRow(out, cur, cells);
        flushTo(kMaxRows + 1);
        out += "</" + p_ + "sheetData>";
    }

    void writeRow(QByteArray& out, int r, const std::vector<std::pair<int, const Cell*>>& cells) {
        const RowInfo* info = s_.row(r);
        const int rowXf = info ? format(info->style) : -1;
        const auto blanks = blanks_.find(r);
        rowCells_.clear();
        auto it = blanks != blanks_.end() ? blanks->second.begin() : std::map<int, int>::const_iterator();
        const auto end = blanks != blanks_.end() ? blanks->second.end() : std::map<int, int>::const_iterator();
        for (const auto& [c, cell] : cells) {
            for (; it != end && it->first < c; ++it) blankCell(r, it->first, it->second);
            const bool covered = it != end && it->first == c;
            if (!valueCell(r, c, *cell, rowXf) && covered) blankCell(r, c, it->second);
            if (covered) ++it;
        }
        for (; it != end; ++it) blankCell(r, it->first, it->second);
        if (rowCells_.isEmpty() && !info) return;  // only blanks without a format

        out += rowOpen_;
        appendInt(out, r + 1);
        out += '"';
        if (rowXf > 0) {
            out += " s=\"";
            appendInt(out, rowXf);
            out += '"';
        }
        if (rowXf >= 0) out += " customFormat=\"1\"";
        const double height = info && info->height > 0 ? info->height : 15;
        if (height != 15) {
            out += " ht=\"";
            appendDouble(out, height);
            out += '"';
        }
        if (info && info->hidden) out += " hidden=\"1\"";
        if (height != 15) out += " customHeight=\"1\"";
        if (info && info->outlineLevel) {
            out += " outlineLevel=\"";
            appendInt(out, info->outlineLevel);
            out += '"';
        }
        if (rowCells_.isEmpty()) {
            out += "/>";
        } else {
            out += '>';
            out += rowCells_;
            out += rowClose_;
        }
        minRow_ = minRow_ < 0 ? r : minRow_;
        maxRow_ = r;
    }

    void startCell(int r, int c, int xf) {
        minCol_ = std::min(minCol_, c);
        maxCol_ = std::max(maxCol_, c);
        rowCells_ += cOpen_;
        ref(rowCells_, r, c);
        rowCells_ += '"';
        if (xf > 0) {
            rowCells_ += " s=\"";
            appendInt(rowCells_, xf);
            rowCells_ += '"';
        }
    }

    void blankCell(int r, int c, int xf) {
        startCell(r, c, xf);
        rowCells_ += "/>";
    }

    void element(const char* name, const QByteArray& text) {
        rowCells_ += tag(name) + '>' + text + "</" + p_ + name + '>';
    }

    // Writes the cell as libxlsxwriter would; false for a blank it leaves
    // out (one without a format of its own).
    bool valueCell(int r, int c, const Cell& cell, int rowXf) {
        const int own = format(cell.style);
        const int xf = own >= 0 ? own : rowXf >= 0 ? rowXf : colFormat(c);
        auto closeValue = [&](const QByteArray& v) {
            rowCells_ += '>';
            element("v", v);
            rowCells_ += cClose_;
        };
        switch (cell.type) {
        case Cell::Type::Text:
            if (!cell.text.isEmpty()) {
                checkCellText(s_.name(), r, c, cell.text);
                startCell(r, c, xf);
                rowCells_ += " t=\"s\">";
                rowCells_ += vOpen_;
                appendInt(rowCells_, sharedString_(cell.text));
                rowCells_ += vClose_;
                return true;
            }
            break;
        case Cell::Type::Number:
            if (std::isfinite(cell.number)) {
                startCell(r, c, xf);
                rowCells_ += '>';
                rowCells_ += vOpen_;
                appendDouble(rowCells_, cell.number);
                rowCells_ += vClose_;
                return true;
            }
            break;
        case Cell::Type::Boolean:
            startCell(r, c, xf);
            rowCells_ += " t=\"b\"";
            closeValue(cell.number != 0 ? "1" : "0");
            return true;
        case Cell::Type::Error:
            // A formula of the error itself, which gives it back.
            formula(r, c, xf, cell.text, &cell.text, 0);
            return true;
        case Cell::Type::Formula:
            formula(r, c, xf, cell.formula, cell.text.isEmpty() ? nullptr : &cell.text,
                    std::isfinite(cell.number) ? cell.number : 0);
            return true;
        case Cell::Type::Blank:
            break;
        }
        if (own < 0) return false;
        blankCell(r, c, xf);
        return true;
    }

    void formula(int r, int c, int xf, const QString& f, const QString* textResult, double result) {
        startCell(r, c, xf);
        if (textResult) rowCells_ += " t=\"str\"";
        rowCells_ += '>';
        element("f", xmlText(f.startsWith(u'=') ? f.mid(1) : f));
        if (textResult) {
            element("v", escapeCellText(*textResult).toUtf8());
        } else {
            QByteArray v;
            appendDouble(v, result);
            element("v", v);
        }
        rowCells_ += cClose_;
    }

    int colFormat(int c) const {
        auto it = colFormat_.find(c);
        return it == colFormat_.end() ? -1 : it->second;
    }

    const Sheet& s_;
    const std::vector<int>& xfOf_;
    const std::function<int(const QString&)>& sharedString_;
    const QByteArray p_;
    const QByteArray cOpen_, vOpen_, vClose_, cClose_, rowOpen_, rowClose_;
    std::vector<QByteArray> letters_;
    std::map<int, int> colFormat_;
    std::map<int, std::map<int, int>> blanks_;
    QByteArray rowCells_;
    int minRow_ = -1, maxRow_ = -1, minCol_ = kMaxCols, maxCol_ = -1;
};

}  // namespace

SheetParts sheetParts(const Sheet& sheet, const std::vector<int>& xfOf,
                      const std::function<int(const QString&)>& sharedString, const QString& prefix) {
    return SheetWriter(sheet, xfOf, sharedString, prefix).write();
}

}  // namespace xlsx
