/*
 * Keeps a spreadsheet in memory and answers for it: which cell stands where, which style it shows,
 * what a sheet may be called and how a formula reads after a move. Cells, rows and columns carry a
 * style as an index into one StyleTable, owned by the Workbook and shared by its sheets, so
 * formatting interns a changed copy instead of editing a style in place. The cell setters go
 * through Sheet::at, which checks the limits and widens the row; readers pass over the blank
 * fillers this leaves. The reference functions work on formula text alone and touch no sheet.
 */
#include "common/xlsx_workbook.h"

#include <QHash>
#include <algorithm>
#include <map>

namespace xlsx {
namespace {

// A missing colour hashes as 0x1000000, one above the highest 0xRRGGBB value, so that it differs
// from black, which is 0.
size_t hashOf(const Border& b) { return qHashMulti(0, b.style, b.color.value_or(0x1000000)); }

// Equal styles must hash alike or intern() would not find them, so this may use only fields that
// Style's operator== compares.
size_t hashOf(const Style& s) {
    size_t h = qHashMulti(0, s.fontName, s.fontSize, s.bold, s.italic, s.strike, s.underline,
                          s.fontColor.value_or(0x1000000), s.numFmt, s.builtinNumFmt);
    h = qHashMulti(h, quint8(s.hAlign), quint8(s.vAlign), s.wrap, s.shrink, s.indent, s.rotation, s.pattern,
                   s.fgColor.value_or(0x1000000), s.bgColor.value_or(0x1000000));
    return qHashMulti(h, hashOf(s.left), hashOf(s.right), hashOf(s.top), hashOf(s.bottom), s.locked,
                      s.formulaHidden);
}

// Takes zero-based positions and reports them one-based, as the user sees them.
void checkCell(int row, int col) {
    if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxCols)
        throw Error(QStringLiteral("单元格超出工作表范围（第%1行第%2列）").arg(row + 1).arg(col + 1));
}

// One change applied to many cells: each style they show is changed and
// interned once, and cells that showed the same style share the result.
class StyleChange {
public:
    // Both arguments are held by reference, so the object must not outlive the call that was given
    // `change`.
    StyleChange(StyleTable& styles, const std::function<void(Style&)>& change) : styles_(styles), change_(change) {}
    int operator()(int from) {
        auto it = changed_.find(from);
        if (it == changed_.end()) {
            // Works on a copy: other cells may show the same style, and intern() can move the
            // table's vector as it adds to it.
            Style s = styles_.at(from);
            change_(s);
            it = changed_.emplace(from, styles_.intern(s)).first;
        }
        return it->second;
    }

private:
    StyleTable& styles_;
    const std::function<void(Style&)>& change_;
    std::map<int, int> changed_;  // style shown -> style after the change
};

}  // namespace

// ---- StyleTable ------------------------------------------------------------

StyleTable::StyleTable() { intern(Style{}); }

// Gives the index of an equal style or appends a new one. Styles are neither removed nor reordered
// here, so an index handed out earlier stays good.
int StyleTable::intern(const Style& s) {
    const size_t h = hashOf(s);
    auto [first, last] = byHash_.equal_range(h);
    // Different styles can share a hash, so each candidate is compared in full.
    for (auto it = first; it != last; ++it)
        if (styles_[size_t(it->second)] == s) return it->second;
    styles_.push_back(s);
    const int index = int(styles_.size()) - 1;
    byHash_.emplace(h, index);
    return index;
}

// ---- Sheet -----------------------------------------------------------------

const Cell* Sheet::cell(int row, int col) const {
    auto it = cells_.find(row);
    if (it == cells_.end() || col < 0 || size_t(col) >= it->second.size()) return nullptr;
    // A filler left by widening the row counts as not written, like a position past the row's end.
    // A cell with a style but no value is returned.
    const Cell& c = it->second[size_t(col)];
    return c.isBlank() ? nullptr : &c;
}

// The reference points into the row's vector and goes stale when a later call widens the same row.
Cell& Sheet::at(int row, int col) {
    checkCell(row, col);
    auto& cells = cells_[row];
    // With three cells held and column 9 asked for, the row grows to ten cells and slots_ by 9 + 1
    // - 3 = 7.
    if (size_t(col) >= cells.size()) {
        // Rows are held dense from column A; a sheet whose cells lie far to
        // the right on many rows would take more memory than any machine has.
        slots_ += size_t(col) + 1 - cells.size();
        if (slots_ > kMaxSheetSlots)
            throw Error(QStringLiteral("工作表“%1”太大（单元格太多或太靠右），本程序不能处理").arg(name_));
        // Rows are mostly filled left to right: grow by doubling.
        if (size_t(col) >= cells.capacity()) cells.reserve(std::max(size_t(col) + 1, cells.capacity() * 2));
        cells.resize(size_t(col) + 1);
    }
    return cells[size_t(col)];
}

void Sheet::setText(int row, int col, const QString& text) {
    Cell& c = at(row, col);
    c.type = Cell::Type::Text;
    c.text = text;
    c.formula.clear();
}

void Sheet::setNumber(int row, int col, double value) {
    Cell& c = at(row, col);
    c.type = Cell::Type::Number;
    c.number = value;
    c.text.clear();
    c.formula.clear();
}

// Takes the value but leaves the style, so a formatted cell still counts as written.
void Sheet::setBlank(int row, int col) {
    Cell& c = at(row, col);
    c.type = Cell::Type::Blank;
    c.text.clear();
    c.formula.clear();
}

// A written cell answers with its own style even when that is 0, so a value in the default format
// does not take on its row's. A negative column turns into a huge size_t and is handled as lying
// past the row's end.
int Sheet::styleIndexAt(int row, int col) const {
    auto it = cells_.find(row);
    if (it != cells_.end() && size_t(col) < it->second.size()) {
        const Cell& c = it->second[size_t(col)];
        if (!c.isBlank()) return c.style;
    }
    if (const RowInfo* r = Sheet::row(row); r && r->style >= 0) return r->style;
    if (const ColumnInfo* c = column(col); c && c->style >= 0) return c->style;
    return 0;
}

const Style& Sheet::styleAt(int row, int col) const { return styles_->at(styleIndexAt(row, col)); }

const RowInfo* Sheet::row(int r) const {
    auto it = rows_.find(r);
    return it == rows_.end() ? nullptr : &it->second;
}

// Creates the entry when there is none, whereas row() only looks. The reference stays valid while
// other rows are added.
RowInfo& Sheet::rowInfo(int r) {
    checkCell(r, 0);
    return rows_[r];
}

const ColumnInfo* Sheet::column(int c) const {
    auto it = columns_.find(c);
    return it == columns_.end() ? nullptr : &it->second;
}

ColumnInfo& Sheet::columnInfo(int c) {
    checkCell(0, c);
    return columns_[c];
}

void Sheet::formatRange(const Range& range, const std::function<void(Style&)>& change) {
    // Both corners are checked first, so a range beyond the limits changes nothing.
    checkCell(range.firstRow, range.firstCol);
    checkCell(range.lastRow, range.lastCol);
    StyleChange apply(*styles_, change);
    // A blank cell shows its row's or column's format, and changes from that.
    std::vector<int> columnStyle;
    for (int c = range.firstCol; c <= range.lastCol; ++c) {
        const ColumnInfo* info = column(c);
        columnStyle.push_back(info && info->style >= 0 ? info->style : 0);
    }
    for (int r = range.firstRow; r <= range.lastRow; ++r) {
        const RowInfo* info = Sheet::row(r);
        const int rowStyle = info && info->style >= 0 ? info->style : -1;
        auto& cells = cells_[r];
        // A blank cell must exist to hold a style of its own, so the row is widened to the end of
        // the range.
        if (cells.size() <= size_t(range.lastCol)) cells.resize(size_t(range.lastCol) + 1);
        for (int c = range.firstCol; c <= range.lastCol; ++c) {
            Cell& cell = cells[size_t(c)];
            // Same order as in styleIndexAt(). With row style 4 and column style 7, a blank cell
            // changes from 4, but a number in style 0 changes from 0.
            const int from = !cell.isBlank() ? cell.style
                           : rowStyle >= 0   ? rowStyle
                                             : columnStyle[size_t(c - range.firstCol)];
            cell.style = apply(from);
        }
    }
}

void Sheet::formatRows(int firstRow, int lastRow, const std::function<void(Style&)>& change) {
    StyleChange apply(*styles_, change);
    for (int r = firstRow; r <= lastRow; ++r) {
        RowInfo& info = rowInfo(r);
        info.style = apply(info.style < 0 ? 0 : info.style);
        // Written cells show their own style over the row's, so the change has to reach them too.
        auto it = cells_.find(r);
        if (it == cells_.end()) continue;
        for (Cell& c : it->second) c.style = apply(c.style);
    }
}

void Sheet::merge(const Range& range) {
    checkCell(range.firstRow, range.firstCol);
    checkCell(range.lastRow, range.lastCol);
    Range joined = range;
    bool grew = true;
    // A grown block can reach one already passed over, so passes repeat until nothing joins. With
    // D1:E1 and B2:D3 merged, adding A1:B2 first misses D1:E1, grows to A1:D3 through B2:D3, and
    // takes in D1:E1 on the second pass, giving A1:E3.
    while (grew) {
        grew = false;
        for (auto it = merges_.begin(); it != merges_.end();) {
            if (it->intersects(joined)) {
                joined.firstRow = std::min(joined.firstRow, it->firstRow);
                joined.firstCol = std::min(joined.firstCol, it->firstCol);
                joined.lastRow = std::max(joined.lastRow, it->lastRow);
                joined.lastCol = std::max(joined.lastCol, it->lastCol);
                it = merges_.erase(it);
                grew = true;
            } else {
                ++it;
            }
        }
    }
    // One cell alone is no merge. A single cell inside an existing merge has grown to that merge
    // by now and goes back in below.
    if (joined.firstRow == joined.lastRow && joined.firstCol == joined.lastCol) return;
    merges_.push_back(joined);
}

int Sheet::usedRows() const {
    for (auto it = cells_.rbegin(); it != cells_.rend(); ++it)
        for (const Cell& c : it->second)
            if (!c.isBlank()) return it->first + 1;
    return 0;
}

// Each row is scanned from its end down to n, the width found so far; cells left of that cannot
// raise the result.
int Sheet::usedColumns() const {
    int n = 0;
    for (const auto& [r, cells] : cells_)
        for (int c = int(cells.size()) - 1; c >= n; --c)
            if (!cells[size_t(c)].isBlank()) {
                n = c + 1;
                break;
            }
    return n;
}

void Sheet::forEachCell(const std::function<void(int, int, const Cell&)>& f) const {
    for (const auto& [r, cells] : cells_)
        for (size_t c = 0; c < cells.size(); ++c)
            if (!cells[c].isBlank()) f(r, int(c), cells[c]);
}

// The name, the hidden flag and the shared styles stay. slots_ must restart with the cells, or a
// refilled sheet would meet its size limit early.
void Sheet::clear() {
    cells_.clear();
    slots_ = 0;
    merges_.clear();
    rows_.clear();
    columns_.clear();
    unsupportedContent.clear();
}

// ---- Workbook --------------------------------------------------------------

Sheet* Workbook::findSheet(const QString& name) {
    for (auto& s : sheets_)
        if (s->name() == name) return s.get();
    return nullptr;
}

int Workbook::indexOf(const Sheet& s) const {
    for (size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == &s) return int(i);
    return -1;
}

QString Workbook::sheetNameProblem(const QString& name) const {
    if (name.isEmpty()) return QStringLiteral("工作表名称不能为空");
    // The length counts UTF-16 units, so a character written as a surrogate pair takes two of the
    // 31.
    if (name.size() > 31) return QStringLiteral("工作表名称“%1”超过31个字符").arg(name);
    static const QString bad = QStringLiteral("[]:*?/\\");
    for (QChar ch : name)
        if (bad.contains(ch))
            return QStringLiteral("工作表名称“%1”含有不允许的字符 %2").arg(name, QString(ch));
    // Written into the workbook's sheet list, such a character would leave it
    // for no spreadsheet to open.
    for (qsizetype i = 0; i < name.size(); ++i)
        if (name[i].unicode() < 0x20 || xmlCannotHold(name, i))
            return QStringLiteral("工作表名称“%1”含有不能保存的字符（U+%2）")
                .arg(name, QString::number(name[i].unicode(), 16).toUpper().rightJustified(4, u'0'));
    if (name.startsWith(u'\'') || name.endsWith(u'\''))
        return QStringLiteral("工作表名称“%1”不能以单引号开头或结尾").arg(name);
    // The spreadsheet keeps this name for the sheet of tracked changes.
    if (name.compare(QLatin1StringView("History"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("工作表名称“%1”是Excel保留的名称，不能使用").arg(name);
    // Case is ignored here though findSheet() heeds it: beside "Data", "DATA" is refused.
    for (const auto& s : sheets_)
        if (s->name().compare(name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("工作表名称“%1”与已有的工作表“%2”重名").arg(name, s->name());
    return {};
}

// The sheet keeps a plain pointer to the style table. Table and sheets live on the heap, so moving
// the workbook or adding sheets leaves that pointer and the returned reference valid.
Sheet& Workbook::addSheet(const QString& name) {
    if (QString problem = sheetNameProblem(name); !problem.isEmpty()) throw Error(problem);
    sheets_.push_back(std::make_unique<Sheet>(name, styles_.get()));
    return *sheets_.back();
}

bool xmlCannotHold(QStringView text, qsizetype i) {
    const QChar ch = text[i];
    const char16_t u = ch.unicode();
    if (u < 0x20) return u != 0x9 && u != 0xA && u != 0xD;
    if (u == 0xFFFE || u == 0xFFFF) return true;
    if (ch.isHighSurrogate()) return !(i + 1 < text.size() && text[i + 1].isLowSurrogate());
    if (ch.isLowSurrogate()) return !(i > 0 && text[i - 1].isHighSurrogate());
    return false;
}

// ---- References ------------------------------------------------------------

QString columnLetters(int col) {
    // Letters count from 1 and have no zero, hence n - 1 in each step. Column 27 gives n = 28: 27
    // % 26 = 1 is B, then n = 27 / 26 = 1 is A, so the result is AB.
    QString out;
    for (int n = col + 1; n > 0; n = (n - 1) / 26) out.prepend(QChar(u'A' + (n - 1) % 26));
    return out;
}

namespace {

// The inverse of columnLetters(): AB is 1 * 26 + 2 = 28, less one is 27. Expects capitals A to Z,
// and few enough not to overflow; splitRef() sees to both.
int columnNumber(QStringView letters) {
    int n = 0;
    for (QChar ch : letters) n = n * 26 + (ch.unicode() - u'A' + 1);
    return n - 1;
}

bool isNameChar(QChar ch) { return ch.isLetterOrNumber() || ch == u'_' || ch == u'.' || ch == u'\\' || ch == u'$'; }

struct RefPart {
    bool colAbs = false, rowAbs = false;
    QString letters;  // empty: no column part
    QString digits;   // empty: no row part
};

// Splits "$A$1", "A1", "$B", "12" into their parts; false when the token is
// not a reference of that shape.
bool splitRef(QStringView t, RefPart& p) {
    // The first dollar belongs to the column when letters follow and to the row otherwise: $B
    // fixes a column, $12 a row.
    int i = 0;
    const bool leadingDollar = i < t.size() && t[i] == u'$';
    if (leadingDollar) ++i;
    int start = i;
    while (i < t.size() && t[i] >= u'A' && t[i] <= u'Z') ++i;
    p.letters = t.mid(start, i - start).toString();
    if (!p.letters.isEmpty()) {
        p.colAbs = leadingDollar;
        if (i < t.size() && t[i] == u'$') {
            p.rowAbs = true;
            ++i;
        }
    } else {
        p.rowAbs = leadingDollar;
    }
    start = i;
    while (i < t.size() && t[i].isDigit()) ++i;
    p.digits = t.mid(start, i - start).toString();
    // Anything left over means another kind of token, such as 1.5 or RATE_1.
    if (i != t.size()) return false;
    if (p.letters.isEmpty() && p.digits.isEmpty()) return false;
    if (p.digits.isEmpty() && p.rowAbs) return false;
    if (p.letters.size() > 3 || (!p.letters.isEmpty() && columnNumber(p.letters) >= kMaxCols)) return false;
    if (!p.digits.isEmpty()) {
        bool ok = false;
        const int r = p.digits.toInt(&ok);
        if (!ok || r < 1 || r > kMaxRows) return false;
    }
    return true;
}

// Moved by two rows and one column, $B3 becomes $B5 and B$3 becomes C$3.
QString shifted(const RefPart& p, int rows, int cols) {
    QString out;
    if (!p.letters.isEmpty()) {
        if (p.colAbs) out += u'$';
        out += p.colAbs ? p.letters : columnLetters(columnNumber(p.letters) + cols);
    }
    if (!p.digits.isEmpty()) {
        if (p.rowAbs) out += u'$';
        out += p.rowAbs ? p.digits : QString::number(p.digits.toInt() + rows);
    }
    return out;
}

}  // namespace

QString shiftFormula(const QString& f, int rows, int cols) {
    // Copies everything but references as it stands. SUM(A1,$B2)*2 moved by one row and one column
    // becomes SUM(B2,$B3)*2.
    QString out;
    out.reserve(f.size() + 8);
    int i = 0;
    const int n = int(f.size());
    while (i < n) {
        const QChar ch = f[i];
        if (ch == u'"' || ch == u'\'') {  // a text literal or a quoted sheet name
            int j = i + 1;
            while (j < n) {
                if (f[j] == ch) {
                    // A doubled quote stands for the quote itself and does not end the text.
                    if (j + 1 < n && f[j + 1] == ch) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            out += QStringView(f).mid(i, std::min(j + 1, n) - i);
            // For a quote that is never closed j is n: the rest has been copied and the loop ends.
            i = j + 1;
            continue;
        }
        if (ch == u'[') {  // structured references and external book numbers stay
            int j = f.indexOf(u']', i);
            j = j < 0 ? n : j + 1;
            out += QStringView(f).mid(i, j - i);
            i = j;
            continue;
        }
        if (!isNameChar(ch)) {
            out += ch;
            ++i;
            continue;
        }
        int j = i;
        while (j < n && isNameChar(f[j])) ++j;
        const QStringView token = QStringView(f).mid(i, j - i);
        // LOG10 has the shape of a cell in column LOG, and a sheet may be called Q1, so the
        // character after the token decides.
        const bool function = j < n && f[j] == u'(';
        const bool sheetName = j < n && f[j] == u'!';
        RefPart p;
        const bool rangeEnd = i > 0 && f[i - 1] == u':';
        const bool rangeStart = j < n && f[j] == u':';
        bool isRef = !function && !sheetName && splitRef(token, p);
        // A bare column ("A") or row ("1") is a reference only as one end of
        // a range ("A:C", "1:3"); a number elsewhere is a number.
        if (isRef && (p.letters.isEmpty() || p.digits.isEmpty()) && !rangeStart && !rangeEnd) isRef = false;
        out += isRef ? shifted(p, rows, cols) : token.toString();
        i = j;
    }
    return out;
}

void Sheet::forEachColumnRun(const std::function<void(int first, int last, const ColumnInfo&)>& f) const {
    for (auto it = columns_.begin(); it != columns_.end();) {
        auto end = std::next(it);
        int last = it->first;
        // A gap in the numbers or a differing setting ends the run: equal settings on columns 2, 3
        // and 5 give the runs 2 to 3 and 5 to 5.
        while (end != columns_.end() && end->first == last + 1 && end->second.width == it->second.width &&
               end->second.hidden == it->second.hidden && end->second.style == it->second.style &&
               end->second.outlineLevel == it->second.outlineLevel) {
            last = end->first;
            ++end;
        }
        f(it->first, last, it->second);
        it = end;
    }
}

}  // namespace xlsx
