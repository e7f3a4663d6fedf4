/*
 * Keeps the contents and state of a grid: rows, columns, cell texts, cell looks, sizes, merging,
 * sorting and the selection. A row's texts lie packed in one block taken from the store texts_,
 * which the rows share; a row with no texts has no block. Edits give blocks back and then call
 * compactTexts, which may move the blocks of all rows, so views and pointers into the texts last
 * only until the next edit. Looks are allocated per row on first use and are laid over the
 * column's and the grid's settings when a cell is asked for its style. Edits tell changed whether
 * structure, cells or selection changed, while the fill style and the row and column data are set
 * silently.
 */
#include "platform/grid_model.h"
#include "platform/column_fitter.h"

#include "values/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>

namespace platform {
namespace {

[[noreturn]] void outOfRange() {
    throw RuntimeError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range"));
}
[[noreturn]] void invalidValue() {
    throw RuntimeError(kErrInvalidPropertyValue, QStringLiteral("Invalid property value"));
}

// Accepts 0 up to and including `last`; picture alignment passes a different upper bound.
void checkAlignment(int a, int last = AlignGeneral) {
    if (a < 0 || a > last) invalidValue();
}


// Sorting and "General" alignment read numbers with the program's own value
// helpers, so a grid and a window agree on what is a number.
std::optional<double> wholeNumber(QStringView t) {
    // No value means that the text is not a number, which is different from the number 0; the
    // generic sort then compares the cell as text.
    if (auto d = values::parseNumber(t)) return d->toDouble();
    return std::nullopt;
}

double leadingNumber(QStringView t) { return values::leadingNumber(t).toDouble(); }

// A stable merge sort that stays within its bounds whatever the comparison
// answers: the generic order (numbers by value, other texts as text) is not a
// strict weak order on mixed columns.
}  // namespace

// Uses the same test as the generic sort, so callers outside this namespace get the same answer to
// what counts as a number.
bool isNumberText(QStringView text) { return wholeNumber(text).has_value(); }

namespace {

// Merges runs bottom-up: 5 items are merged with run widths 1, 2 and 4. The right-hand item is
// taken only when it is strictly less, so equal rows keep their order. The answers of `less`
// choose a side and never an index, so the result is a permutation of the input even when they
// contradict each other.
template <class Less>
void stableSort(std::vector<int>& v, Less less) {
    const size_t n = v.size();
    std::vector<int> buf(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both bounds are cut to n for the last, short run. With n = 5 and width 2, the run at
            // 4 gets mid = hi = 5 and is copied over unchanged.
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buf[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) buf[k++] = v[i++];
            while (j < hi) buf[k++] = v[j++];
        }
        // After the swap v holds the longer runs, so the next pass, or the caller, always reads
        // the latest result from v.
        v.swap(buf);
    }
}

// Reduces any comparison to -1, 0 or 1, so that the sort can negate it for descending order. Two
// doubles that do not order, as with NaN, count as equal.
template <class T>
int compareValues(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

// A new grid is 2 by 2 with one fixed row and one fixed column, and the current cell is the one
// that is not fixed.
GridModel::GridModel() {
    cols_.resize(2);
    rows_.resize(2);
    fixedRows_ = 1;
    fixedCols_ = 1;
    row_ = rowSel_ = 1;
    col_ = colSel_ = 1;
}

GridModel::~GridModel() = default;

GridModel::Row GridModel::newRow() const { return Row(); }

// ends[c] is the offset just past cell c's text, and the text begins where the previous cell's
// ends. For "ab", "", "cde" the ends are 2, 2, 5, so cell 2 is characters 2 to 5. Cells from
// `used` on are empty without having an end, and a negative c turns into a large unsigned number
// and reads as empty too.
QStringView GridModel::Row::cell(int c) const {
    if (std::uint32_t(c) >= used) return {};
    const std::uint32_t b = c ? ends[size_t(c) - 1] : 0;
    return QStringView(chars() + b, qsizetype(ends[size_t(c)] - b));
}

// Replaces one cell's text inside the packed block, shifting the texts after it and correcting
// their ends. With "ab", "cd" and ends 2, 4, setting cell 0 to "x" moves "cd" one place left and
// leaves ends 1, 3. The caller checks c against the column count, and `cols` must be the grid's
// current count, because the characters start right after that many ends.
void GridModel::Row::setCell(GridTextStore& store, int c, QStringView t, int cols, qsizetype expectedChars) {
    const auto cell = std::uint32_t(c);
    // A cell past the used ones already reads as empty, so clearing it must not cost the row a
    // block.
    if (cell >= used && t.isEmpty()) return;
    if (!ends) {
        // Growing the row cell by cell would move it several times; rows
        // filled one after another are much alike, so a block sized after
        // the row before usually holds the whole row.
        room = std::uint32_t(std::max<qsizetype>(t.size(), expectedChars));
        cellCount = std::uint32_t(cols);
        ends = store.allocate(blockWords(cellCount, room));
    }
    const std::uint32_t len = length();
    if (cell >= used) {
        // The empty cells up to this one get their ends; those after it stay
        // unset, so a row filled left to right never moves its later ends.
        std::fill(ends + used, ends + cell, len);
        // The new cell starts as an empty one at the end of the texts, so the replacement below
        // needs no special case. If only cell 0 is used and holds 2 characters, writing cell 3
        // first makes the ends 2, 2, 2, 2.
        ends[cell] = len;
        used = cell + 1;
    }
    const std::uint32_t b = cell ? ends[cell - 1] : 0, e = ends[cell];
    const auto n = std::uint32_t(t.size());
    const std::uint64_t newLen = std::uint64_t(len) - (e - b) + n;
    // First tries to lengthen the block where it stands, asking only for the extra words. On
    // success the characters stay put and the in-place branch below does the rest; otherwise
    // newLen still exceeds room and the texts move to a new block.
    if (newLen > room && store.extend(ends, blockWords(cellCount, room),
                                      blockWords(cellCount, std::uint32_t(newLen)) - blockWords(cellCount, room))) {
        // Two characters share a word, so a new length of 7 gives room for 8. The word count of
        // the block is the same for both, which keeps a later release equal to what was taken.
        room = std::uint32_t((newLen + 1) & ~std::uint64_t(1));  // what the block's whole words hold
    }
    if (newLen > room) {
        // The old block goes back to the store; the new one has room to
        // spare for the next growth.
        const auto newRoom = std::uint32_t(std::max<std::uint64_t>(newLen, std::uint64_t(room) + room / 2 + 8));
        // The new room is half as much again plus 8, or the new length if that is larger: a full
        // row with room 10 gets 23. Repeated small additions therefore do not each cause a move.
        std::uint32_t* block = store.allocate(blockWords(cellCount, newRoom));
        std::copy_n(ends, used, block);
        auto* to = reinterpret_cast<char16_t*>(block + cellCount);
        const char16_t* from = chars();
        std::copy_n(from, b, to);
        std::copy_n(t.utf16(), n, to + b);
        std::copy_n(from + e, len - e, to + b + n);
        // The store is told only a size, so this has to come before room changes; otherwise the
        // count given back would not match the old block.
        store.release(blockWords(cellCount, room));
        ends = block;
        room = newRoom;
    } else {
        char16_t* p = chars();
        // Source and target overlap, hence memmove. It is not needed when the length stays the
        // same or when no text follows the cell, as when a row is filled from left to right.
        if (n != e - b && e != len) std::memmove(p + b + n, p + e, size_t(len - e) * sizeof(char16_t));
        std::copy_n(t.utf16(), n, p + b);
    }
    // A shorter text gives a wrapped difference that still works when added: going from 2
    // characters to 1 makes delta 2^32 - 1, and an end of 4 becomes 3.
    const std::uint32_t delta = n - (e - b);  // modulo 2^32, as the ends are
    for (std::uint32_t j = cell; j < used; ++j) ends[j] += delta;
}

// Replaces the whole row in one pass, without the shifting that setCell needs. Cells beyond the
// given texts become empty because `used` ends with the last one given. The caller makes sure that
// there are no more texts than columns.
void GridModel::Row::setTexts(GridTextStore& store, std::span<const QString> texts, int cols) {
    std::uint64_t total = 0;
    for (const QString& t : texts) total += std::uint64_t(t.size());
    if (total == 0) {
        dropTexts(store);
        return;
    }
    // The ends are 32-bit offsets. Throwing here, before anything is dropped, leaves the row with
    // its old texts.
    if (total > std::numeric_limits<std::uint32_t>::max()) invalidValue();
    // A row written again keeps its block when the texts fit in it.
    if (!ends || cellCount != std::uint32_t(cols) || total > room) {
        // The old block is released with its own cellCount and room, so this precedes the two
        // assignments below.
        dropTexts(store);
        cellCount = std::uint32_t(cols);
        room = std::uint32_t(total);
        ends = store.allocate(blockWords(cellCount, room));
    }
    char16_t* to = chars();
    std::uint32_t end = 0;
    for (std::size_t c = 0; c < texts.size(); ++c) {
        const auto n = std::uint32_t(texts[c].size());
        std::copy_n(reinterpret_cast<const char16_t*>(texts[c].constData()), n, to + end);
        end += n;
        ends[c] = end;
    }
    used = std::uint32_t(texts.size());
}

// The characters start after cellCount ends, so another column count means another layout and a
// new block. A row without a block needs nothing, as its first text will allocate one for the
// count of that time.
void GridModel::Row::resize(GridTextStore& store, int cols) {
    if (!ends || std::uint32_t(cols) == cellCount) return;
    // Going from 5 columns to 2 with ends 1, 3, 3, 6 keeps 2 cells and 3 characters. When columns
    // are added, all used cells are kept.
    const std::uint32_t keepCells = std::min(std::uint32_t(cols), used);
    const std::uint32_t keep = keepCells ? ends[keepCells - 1] : 0;
    // Only empty cells would remain, and those need no block.
    if (keep == 0) {
        dropTexts(store);
        return;
    }
    std::uint32_t* block = store.allocate(blockWords(std::uint32_t(cols), keep));
    std::copy_n(ends, keepCells, block);
    std::copy_n(chars(), keep, reinterpret_cast<char16_t*>(block + cols));
    store.release(blockWords(cellCount, room));
    ends = block;
    cellCount = std::uint32_t(cols);
    used = keepCells;
    room = keep;
}

// Gives the block back and returns the row to the state in which every cell reads as empty. It can
// be called on a row without a block.
void GridModel::Row::dropTexts(GridTextStore& store) {
    if (!ends) return;
    store.release(blockWords(cellCount, room));
    ends = nullptr;
    cellCount = room = used = 0;
}

// Rewrites the live texts closely packed once the store finds it worthwhile, which also trims each
// row's spare room. Only rows in rows_ are carried over, so no Row outside it may hold a block
// when this runs.
void GridModel::compactTexts() {
    if (!texts_.worthCompacting()) return;
    // The live texts go aside and come back from the front of the store's
    // blocks, which the grid keeps for its next fill.
    std::vector<std::uint32_t> aside;
    aside.reserve(texts_.liveWords());
    for (const Row& r : rows_) {
        if (!r.ends) continue;
        aside.insert(aside.end(), r.ends, r.ends + r.used);
        const std::uint32_t* chars = r.ends + r.cellCount;
        // Characters are copied as whole words, so an odd length is rounded up: 5 characters take
        // 3 words. The second loop must step by the same amount.
        aside.insert(aside.end(), chars, chars + (r.length() + 1) / 2);
    }
    // From here on the old blocks may be overwritten, so every text must already have been copied
    // aside.
    texts_.rewind();
    const std::uint32_t* from = aside.data();
    for (Row& r : rows_) {
        // The old pointer now serves only as a sign that the row has texts. It picks the same rows
        // in the same order as the first loop, which keeps `from` in step.
        if (!r.ends) continue;
        // The row's old block may already hold another row's texts.
        r.room = r.used ? from[r.used - 1] : 0;
        r.ends = texts_.allocate(Row::blockWords(r.cellCount, r.room));
        std::copy_n(from, r.used, r.ends);
        from += r.used;
        const std::size_t charWords = (r.room + 1) / 2;
        std::copy_n(from, charWords, r.ends + r.cellCount);
        from += charWords;
    }
}

void GridModel::checkRow(int r) const {
    if (r < 0 || r >= rows()) outOfRange();
}
void GridModel::checkCol(int c) const {
    if (c < 0 || c >= cols()) outOfRange();
}

const GridModel::Row& GridModel::rowAt(int r) const {
    checkRow(r);
    return rows_[size_t(r)];
}
GridModel::Row& GridModel::rowAt(int r) {
    checkRow(r);
    return rows_[size_t(r)];
}
const GridModel::Column& GridModel::colAt(int c) const {
    checkCol(c);
    return cols_[size_t(c)];
}
GridModel::Column& GridModel::colAt(int c) {
    checkCol(c);
    return cols_[size_t(c)];
}

// Row -1 stands for all rows; any other number is checked and throws when out of range. forCols
// does the same for columns.
void GridModel::forRows(int r, const std::function<void(Row&)>& fn) {
    if (r == -1) {
        for (Row& row : rows_) fn(row);
    } else {
        fn(rowAt(r));
    }
}
void GridModel::forCols(int c, const std::function<void(Column&)>& fn) {
    if (c == -1) {
        for (Column& col : cols_) fn(col);
    } else {
        fn(colAt(c));
    }
}

// ---------------------------------------------------------------- size

void GridModel::setRows(int n) {
    if (n < fixedRows_ || n < 0) invalidValue();
    if (n < rows()) {
        // The texts go back to the store before the rows are erased, so that the store's count of
        // live words stays right and compactTexts can judge by it.
        for (auto it = rows_.begin() + n; it != rows_.end(); ++it) it->dropTexts(texts_);
        rows_.erase(rows_.begin() + n, rows_.end());
        compactTexts();
    } else if (n > rows()) {
        rows_.resize(size_t(n));
    }
    // With no rows left the current row becomes 0, although row 0 does not exist; calls that use
    // the current cell then throw in checkRow.
    const int last = std::max(n - 1, 0);
    row_ = std::min(row_, last);
    rowSel_ = std::min(rowSel_, last);
    changed(Change::Structure);
}

void GridModel::setCols(int n) {
    if (n < fixedCols_ || n < 0) invalidValue();
    if (n == cols()) return;
    cols_.resize(size_t(n));
    for (Row& r : rows_) {
        r.resize(texts_, n);
        if (!r.look) continue;
        // Formats are either absent or one per column, and formatAt indexes them on that basis.
        // They must therefore follow the column count, while pictures are a list of pairs from
        // which the lost columns are removed.
        if (!r.look->formats.empty()) r.look->formats.resize(size_t(n));
        std::erase_if(r.look->pictures, [n](const auto& p) { return p.first >= n; });
    }
    compactTexts();
    const int last = std::max(n - 1, 0);
    col_ = std::min(col_, last);
    colSel_ = std::min(colSel_, last);
    changed(Change::Structure);
}

void GridModel::setFixedRows(int n) {
    if (n < 0 || n > rows()) invalidValue();
    fixedRows_ = n;
    changed(Change::Structure);
}

void GridModel::setFixedCols(int n) {
    if (n < 0 || n > cols()) invalidValue();
    fixedCols_ = n;
    changed(Change::Structure);
}

// ---------------------------------------------------------------- texts

QString GridModel::textMatrix(int r, int c) const { return textView(r, c).toString(); }

// The view points into the row's block, so it must not be kept across an edit of the grid's texts;
// textMatrix returns a copy.
QStringView GridModel::textView(int r, int c) const {
    checkRow(r);
    checkCol(c);
    return rows_[size_t(r)].cell(c);
}

void GridModel::setTextMatrix(int r, int c, const QString& text) {
    checkRow(r);
    checkCol(c);
    Row& row = rows_[size_t(r)];
    row.setCell(texts_, c, text, cols(), lastRowChars_);
    // Remembered as the expected size of the next row's block, so filling similar rows one after
    // another seldom has to move a row.
    lastRowChars_ = row.length();
    compactTexts();
    changed(Change::Cells);
}

void GridModel::setRowTexts(int r, std::span<const QString> texts) {
    checkRow(r);
    if (texts.size() > std::size_t(cols())) outOfRange();
    Row& row = rows_[size_t(r)];
    row.setTexts(texts_, texts, cols());
    lastRowChars_ = row.length();
    compactTexts();
    changed(Change::Cells);
}

QString GridModel::text() const { return textMatrix(row_, col_); }

// Writes the current cell or the whole selection, depending on the fill style. Compaction waits
// until all cells are written, so it is considered once and not per cell.
void GridModel::setText(const QString& text) {
    forTarget([&](int r, int c) { rows_[size_t(r)].setCell(texts_, c, text, cols()); });
    compactTexts();
    changed(Change::Cells);
}

// Takes column heads, then after the first semicolon row heads, each list split at "|".
// "<Name|>Price;A|B" makes two columns, aligned left and right, with Name and Price in row 0 and A
// and B in column 0 of rows 1 and 2. An empty part leaves its side of the grid as it is.
void GridModel::setFormatString(const QString& format) {
    const qsizetype semi = format.indexOf(u';');
    const QString colPart = semi < 0 ? format : format.left(semi);
    const QString rowPart = semi < 0 ? QString() : format.mid(semi + 1);
    if (!colPart.isEmpty()) {
        const QStringList heads = colPart.split(u'|');
        // setCols refuses a count below the number of fixed columns, so that number is lowered
        // first.
        if (fixedCols_ > heads.size()) fixedCols_ = int(heads.size());
        setCols(int(heads.size()));
        if (rows() == 0) setRows(1);
        for (int c = 0; c < cols(); ++c) {
            QString h = heads[c];
            // The marker sets the column's alignment and is removed from the head. A head without
            // one leaves the alignment alone.
            if (!h.isEmpty() && (h[0] == u'<' || h[0] == u'^' || h[0] == u'>')) {
                cols_[size_t(c)].alignment =
                    h[0] == u'<' ? AlignLeftCenter : h[0] == u'^' ? AlignCenterCenter : AlignRightCenter;
                h.remove(0, 1);
            }
            rows_[0].setCell(texts_, c, h, cols());
            cols_[size_t(c)].width = textWidthTwips(h) + 8 * kTwipsPerPixel;
        }
    }
    if (!rowPart.isEmpty()) {
        const QStringList heads = rowPart.split(u'|');
        if (cols() == 0) setCols(1);
        // Row heads start below row 0, hence the extra row. Existing rows beyond the heads are
        // kept.
        setRows(std::max(rows(), int(heads.size()) + 1));
        for (int i = 0; i < heads.size(); ++i) rows_[size_t(i) + 1].setCell(texts_, 0, heads[i], cols());
    }
    changed(Change::Structure);
}

// ---------------------------------------------------------------- selection

void GridModel::setRow(int r) {
    // Moving the current row also collapses the selection to that row; setRowSel then extends it.
    // A range therefore has to be set in that order.
    checkRow(r);
    row_ = rowSel_ = r;
    changed(Change::Selection);
}

void GridModel::setCol(int c) {
    checkCol(c);
    col_ = colSel_ = c;
    changed(Change::Selection);
}

void GridModel::setRowSel(int r) {
    checkRow(r);
    rowSel_ = r;
    changed(Change::Selection);
}

void GridModel::setColSel(int c) {
    checkCol(c);
    colSel_ = c;
    changed(Change::Selection);
}

// The selection may run in either direction from the current cell, so both ends are put in order
// first.
bool GridModel::isSelected(int r, int c) const {
    return r >= std::min(row_, rowSel_) && r <= std::max(row_, rowSel_) &&
           c >= std::min(col_, colSel_) && c <= std::max(col_, colSel_);
}

void GridModel::setFillStyle(int style) {
    if (style != FillSingle && style != FillRepeat) invalidValue();
    fillStyle_ = style;
}

// Decides which cells the text, format and picture setters change: the current cell alone, or
// every cell of the selection under the repeating fill. It throws when the grid has no current
// cell.
void GridModel::forTarget(const std::function<void(int r, int c)>& fn) {
    checkRow(row_);
    checkCol(col_);
    if (fillStyle_ == FillSingle) {
        fn(row_, col_);
        return;
    }
    for (int r = std::min(row_, rowSel_); r <= std::max(row_, rowSel_); ++r)
        for (int c = std::min(col_, colSel_); c <= std::max(col_, colSel_); ++c) fn(r, c);
}

// ---------------------------------------------------------------- geometry

int GridModel::colWidth(int c) const {
    const int w = colAt(c).width;
    return w < 0 ? kDefaultColWidth : w;
}

void GridModel::setColWidth(int c, int twips) {
    if (twips < -1) invalidValue();
    forCols(c, [&](Column& col) { col.width = twips; });
    changed(Change::Structure);
}

// A negative stored height means the default. At 9 points the font is 12 pixels high, 16 with the
// margin, and the default height still applies if it is larger. The grid's minimum also raises
// heights that were set explicitly, including 0.
int GridModel::rowHeight(int r) const {
    int h = rowAt(r).height;
    if (h < 0) {
        // The font's height plus a small margin, as the classic grid sizes rows.
        const int px = int(std::lround(fontSize_ * 96.0 / 72.0)) + 4;
        h = std::max(kDefaultRowHeight, px * kTwipsPerPixel);
    }
    return std::max(h, rowHeightMin_);
}

// A height of -1 returns the row to the default, and a row of -1 applies the height to all rows.
void GridModel::setRowHeight(int r, int twips) {
    if (twips < -1) invalidValue();
    forRows(r, [&](Row& row) { row.height = twips; });
    changed(Change::Structure);
}

void GridModel::setRowHeightMin(int twips) {
    if (twips < 0) invalidValue();
    rowHeightMin_ = twips;
    changed(Change::Structure);
}

int GridModel::textWidthTwips(const QString& text) const { return ColumnFitter(*this).textTwips(text); }

// ---------------------------------------------------------------- alignment, data

int GridModel::colAlignment(int c) const { return colAt(c).alignment; }

void GridModel::setColAlignment(int c, int alignment) {
    checkAlignment(alignment);
    forCols(c, [&](Column& col) { col.alignment = alignment; });
    changed(Change::Cells);
}

int GridModel::fixedAlignment(int c) const { return colAt(c).fixedAlignment; }

void GridModel::setFixedAlignment(int c, int alignment) {
    // Unlike setColAlignment, this takes a single column; -1 is out of range here.
    checkAlignment(alignment);
    colAt(c).fixedAlignment = alignment;
    changed(Change::Cells);
}

// The value is kept in the Row itself, so it moves along when rows are sorted, inserted or
// removed.
std::int64_t GridModel::rowData(int r) const { return rowAt(r).data; }
void GridModel::setRowData(int r, std::int64_t v) { rowAt(r).data = v; }
std::int64_t GridModel::colData(int c) const { return colAt(c).data; }
void GridModel::setColData(int c, std::int64_t v) { colAt(c).data = v; }

// ---------------------------------------------------------------- merging

void GridModel::setMergeCells(int mode) {
    if (mode < MergeNever || mode > MergeRestrictBoth) invalidValue();
    mergeCells_ = mode;
    changed(Change::Cells);
}

bool GridModel::mergeRow(int r) const { return rowAt(r).merge; }
void GridModel::setMergeRow(int r, bool on) {
    rowAt(r).merge = on;
    changed(Change::Cells);
}
bool GridModel::mergeCol(int c) const { return colAt(c).merge; }
void GridModel::setMergeCol(int c, bool on) {
    colAt(c).merge = on;
    changed(Change::Cells);
}

// Fixed and scrolling cells never merge with each other.
bool GridModel::baseMergeAbove(int r, int c) const {
    // Expects checked indexes. Two empty cells count as equal, so they merge as well.
    return r > 0 && r != fixedRows_ && cols_[size_t(c)].merge &&
           rows_[size_t(r)].cell(c) == rows_[size_t(r) - 1].cell(c);
}
bool GridModel::baseMergeLeft(int r, int c) const {
    return c > 0 && c != fixedCols_ && rows_[size_t(r)].merge &&
           rows_[size_t(r)].cell(c) == rows_[size_t(r)].cell(c - 1);
}

// True when the cell shows as one with the cell above it. In the restricted modes, if column 0
// reads A, A, B and column 1 reads x, x, x, the third x does not join the second, because column 0
// changes there.
bool GridModel::mergedWithAbove(int r, int c) const {
    checkRow(r);
    checkCol(c);
    if (mergeCells_ == MergeNever || !baseMergeAbove(r, c)) return false;
    if (mergeCells_ == MergeRestrictColumns || mergeCells_ == MergeRestrictBoth) {
        // Only where every mergeable column to the left merges here too, so
        // that a group never spans a change in the columns it belongs to.
        for (int j = c - 1; j >= 0; --j)
            if (cols_[size_t(j)].merge && !baseMergeAbove(r, j)) return false;
    }
    return true;
}

bool GridModel::mergedWithLeft(int r, int c) const {
    checkRow(r);
    checkCol(c);
    if (mergeCells_ == MergeNever || !baseMergeLeft(r, c)) return false;
    if (mergeCells_ == MergeRestrictRows || mergeCells_ == MergeRestrictBoth) {
        // The same restriction turned on its side: each mergeable row above must also merge with
        // its left neighbour at this column.
        for (int i = r - 1; i >= 0; --i)
            if (rows_[size_t(i)].merge && !baseMergeLeft(i, c)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- cell look

const GridModel::Format* GridModel::formatAt(int r, int c) const {
    // Expects checked indexes. A null result means that no cell in the row has a format of its
    // own.
    const Row& row = rows_[size_t(r)];
    return row.look && !row.look->formats.empty() ? &row.look->formats[size_t(c)] : nullptr;
}

// Creates the row's look and a full set of formats on first use, so only rows that were formatted
// pay for them.
GridModel::Format& GridModel::editFormat(int r, int c) {
    Row& row = rows_[size_t(r)];
    if (!row.look) row.look = std::make_unique<Row::Look>();
    if (row.look->formats.empty()) row.look->formats.resize(cols_.size());
    return row.look->formats[size_t(c)];
}

void GridModel::editTarget(const std::function<void(Format&)>& fn) {
    forTarget([&](int r, int c) { fn(editFormat(r, c)); });
    changed(Change::Cells);
}

// Cells store a small number in place of a name: 0 means the grid's own font, and n means entry n
// - 1 of fontNames_. New names are added at the end, so numbers already held by cells stay valid.
std::uint16_t GridModel::fontNameIndex(const QString& name) {
    if (name.isEmpty()) return 0;
    auto it = std::find(fontNames_.begin(), fontNames_.end(), name);
    if (it == fontNames_.end()) it = fontNames_.insert(fontNames_.end(), name);
    return std::uint16_t(it - fontNames_.begin() + 1);
}

// Builds the style in layers: the grid's font, then the column's alignment for fixed or scrolling
// cells, then whatever the cell itself overrides.
CellStyle GridModel::cellStyle(int r, int c) const {
    checkRow(r);
    checkCol(c);
    CellStyle s;
    s.fontName = fontName_;
    s.fontSize = fontSize_;
    s.fontBold = fontBold_;
    const bool fixed = r < fixedRows_ || c < fixedCols_;
    s.alignment = fixed ? cols_[size_t(c)].fixedAlignment : cols_[size_t(c)].alignment;
    if (const Format* f = formatAt(r, c)) {
        if (f->hasBack) s.backColor = QColor::fromRgb(f->back);
        if (f->hasFore) s.foreColor = QColor::fromRgb(f->fore);
        // A negative value means not set. A stored 0 is an override too, so a cell can be plain in
        // a bold grid.
        if (f->bold >= 0) s.fontBold = f->bold;
        if (f->italic >= 0) s.fontItalic = f->italic;
        if (f->underline >= 0) s.fontUnderline = f->underline;
        if (f->alignment >= 0) s.alignment = f->alignment;
        if (f->pictureAlignment >= 0) s.pictureAlignment = f->pictureAlignment;
        if (f->fontName) s.fontName = fontNames_[f->fontName - 1u];
        if (f->fontSize > 0) s.fontSize = f->fontSize;
        s.ticked = f->ticked;
    }
    if (const Row::Look* look = rows_[size_t(r)].look.get())
        for (const auto& [pc, img] : look->pictures)
            if (pc == c) s.picture = img;
    return s;
}

// The cell getters read the current cell only, even where the matching setter writes to the whole
// selection.
QColor GridModel::cellBackColor() const { return cellStyle(row_, col_).backColor; }
void GridModel::setCellBackColor(const QColor& c) {
    // An invalid colour removes the cell's override, so the cell goes back to the default.
    editTarget([&](Format& f) { f.hasBack = c.isValid(); f.back = c.isValid() ? c.rgb() : 0; });
}
QColor GridModel::cellForeColor() const { return cellStyle(row_, col_).foreColor; }
void GridModel::setCellForeColor(const QColor& c) {
    editTarget([&](Format& f) { f.hasFore = c.isValid(); f.fore = c.isValid() ? c.rgb() : 0; });
}
bool GridModel::cellFontBold() const { return cellStyle(row_, col_).fontBold; }
void GridModel::setCellFontBold(bool on) { editTarget([&](Format& f) { f.bold = on; }); }
bool GridModel::cellFontItalic() const { return cellStyle(row_, col_).fontItalic; }
void GridModel::setCellFontItalic(bool on) { editTarget([&](Format& f) { f.italic = on; }); }
bool GridModel::cellFontUnderline() const { return cellStyle(row_, col_).fontUnderline; }
void GridModel::setCellFontUnderline(bool on) { editTarget([&](Format& f) { f.underline = on; }); }
QString GridModel::cellFontName() const { return cellStyle(row_, col_).fontName; }
void GridModel::setCellFontName(const QString& name) {
    // Looked up once for all target cells. An empty name gives 0, which returns the cells to the
    // grid's font.
    const std::uint16_t i = fontNameIndex(name);
    editTarget([&](Format& f) { f.fontName = i; });
}
double GridModel::cellFontSize() const { return cellStyle(row_, col_).fontSize; }
void GridModel::setCellFontSize(double points) {
    if (points <= 0) invalidValue();
    editTarget([&](Format& f) { f.fontSize = float(points); });
}
int GridModel::cellAlignment() const { return cellStyle(row_, col_).alignment; }
void GridModel::setCellAlignment(int alignment) {
    checkAlignment(alignment);
    editTarget([&](Format& f) { f.alignment = std::int8_t(alignment); });
}
QImage GridModel::cellPicture() const { return cellStyle(row_, col_).picture; }
void GridModel::setCellPicture(const QImage& picture) {
    forTarget([&](int r, int c) {
        std::unique_ptr<Row::Look>& look = rows_[size_t(r)].look;
        if (!look) {
            // Removing a picture from a row without a look has nothing to undo, so no look is
            // created for it.
            if (picture.isNull()) return;
            look = std::make_unique<Row::Look>();
        }
        auto& pics = look->pictures;
        // Dropping the old picture first keeps at most one entry per column.
        std::erase_if(pics, [c](const auto& p) { return p.first == c; });
        if (!picture.isNull()) pics.emplace_back(c, picture);
    });
    changed(Change::Cells);
}
int GridModel::cellPictureAlignment() const { return cellStyle(row_, col_).pictureAlignment; }
void GridModel::setCellPictureAlignment(int alignment) {
    checkAlignment(alignment, PictureStretch);
    editTarget([&](Format& f) { f.pictureAlignment = std::int8_t(alignment); });
}
bool GridModel::cellTicked() const { return isTicked(row_, col_); }
void GridModel::setCellTicked(bool on) { editTarget([&](Format& f) { f.ticked = on; }); }

bool GridModel::isTicked(int r, int c) const {
    checkRow(r);
    checkCol(c);
    const Format* f = formatAt(r, c);
    return f && f->ticked;
}

void GridModel::setTicked(int r, int c, bool on) {
    checkRow(r);
    checkCol(c);
    // Without a format the cell is already unticked, so nothing is allocated and no change is
    // reported.
    if (!on && !formatAt(r, c)) return;
    editFormat(r, c).ticked = on;
    changed(Change::Cells);
}

// ---------------------------------------------------------------- grid font and colours

void GridModel::setFontName(const QString& name) { fontName_ = name; changed(Change::Structure); }
void GridModel::setFontSize(double points) {
    if (points <= 0) invalidValue();
    fontSize_ = points;
    changed(Change::Structure);
}
void GridModel::setFontBold(bool on) { fontBold_ = on; changed(Change::Cells); }
void GridModel::setBackColor(const QColor& c) { backColor_ = c; changed(Change::Cells); }
void GridModel::setForeColor(const QColor& c) { foreColor_ = c; changed(Change::Cells); }
void GridModel::setBackColorFixed(const QColor& c) { backColorFixed_ = c; changed(Change::Cells); }
void GridModel::setForeColorFixed(const QColor& c) { foreColorFixed_ = c; changed(Change::Cells); }
void GridModel::setBackColorSel(const QColor& c) { backColorSel_ = c; changed(Change::Cells); }
void GridModel::setForeColorSel(const QColor& c) { foreColorSel_ = c; changed(Change::Cells); }
void GridModel::setGridColor(const QColor& c) { gridColor_ = c; changed(Change::Cells); }

// ---------------------------------------------------------------- operations

void GridModel::sort(int setting) {
    if (setting < SortNone || setting > SortCustom) invalidValue();
    if (setting == SortNone || rows() == 0 || cols() == 0) return;
    int r1 = std::min(row_, rowSel_), r2 = std::max(row_, rowSel_);
    // A selection within one row means all scrolling rows: with 10 rows and 1 fixed, rows 1 to 9
    // are sorted.
    if (r1 == r2) {
        r1 = fixedRows_;
        r2 = rows() - 1;
    }
    // Fixed rows stay in place even when the selection reaches into them.
    r1 = std::max(r1, fixedRows_);
    if (r2 <= r1) return;
    const int c1 = std::min(col_, colSel_), c2 = std::max(col_, colSel_);
    const int n = r2 - r1 + 1, k = c2 - c1 + 1;

    // Numbers are read once per cell, not once per comparison.
    std::vector<std::optional<double>> nums;
    const bool generic = setting == SortGenericAscending || setting == SortGenericDescending;
    const bool numeric = setting == SortNumericAscending || setting == SortNumericDescending;
    if (generic || numeric) {
        nums.resize(size_t(n) * size_t(k));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < k; ++j) {
                const QStringView t = rows_[size_t(r1 + i)].cell(c1 + j);
                // The numbers lie row by row: with k = 2, row offset 3 and column offset 1 use
                // slot 7. Numeric sorting fills every slot, so it never falls back to text.
                nums[size_t(i) * size_t(k) + size_t(j)] = generic ? wholeNumber(t) : leadingNumber(t);
            }
    }
    // Relies on the descending settings having even values. Custom order does not use this, since
    // its comparison returns first.
    const bool descending = setting % 2 == 0;
    auto compareRows = [&](int a, int b) -> int {  // a, b: offsets from r1
        // The callback gets row numbers as they stood before the sort, which stay right because no
        // row moves until the order is complete. Without a callback all rows are equal and keep
        // their order.
        if (setting == SortCustom) return onCompare ? onCompare(r1 + a, r1 + b) : 0;
        for (int j = 0; j < k; ++j) {
            const QStringView ta = rows_[size_t(r1 + a)].cell(c1 + j);
            const QStringView tb = rows_[size_t(r1 + b)].cell(c1 + j);
            int cmp = 0;
            if (generic || numeric) {
                const auto& na = nums[size_t(a) * size_t(k) + size_t(j)];
                const auto& nb = nums[size_t(b) * size_t(k) + size_t(j)];
                // Mixed cells can form a circle: 9 comes before 10 as a number, "10" before "5a"
                // as text, and "5a" before "9" as text. That is why stableSort is used here.
                cmp = na && nb ? compareValues(*na, *nb) : compareValues(ta.compare(tb), 0);
            } else {
                const bool noCase = setting == SortStringNoCaseAscending || setting == SortStringNoCaseDescending;
                cmp = compareValues(ta.compare(tb, noCase ? Qt::CaseInsensitive : Qt::CaseSensitive), 0);
            }
            if (cmp) return descending ? -cmp : cmp;
        }
        return 0;
    };
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    stableSort(order, [&](int a, int b) { return compareRows(a, b) < 0; });

    std::vector<Row> sorted;
    sorted.reserve(size_t(n));
    // The rows are moved out completely before any is put back, so none is overwritten too early.
    // With r1 = 1, the order 2, 0, 1 puts old rows 3, 1, 2 into places 1, 2, 3.
    for (int i : order) sorted.push_back(std::move(rows_[size_t(r1 + i)]));
    std::move(sorted.begin(), sorted.end(), rows_.begin() + r1);
    changed(Change::Cells);
}

// Empties fixed cells too. Row and column counts, sizes, merge flags and data remain.
void GridModel::clear() {
    for (Row& r : rows_) {
        r.dropTexts(texts_);
        r.look.reset();
    }
    compactTexts();
    changed(Change::Cells);
}

// Splits the item at tabs into cells from column 0 on; parts beyond the last column are ignored.
// An index of -1 appends the row.
void GridModel::addItem(const QString& item, int index) {
    if (index == -1) index = rows();
    if (index < 0 || index > rows()) outOfRange();
    Row row = newRow();
    const QList<QStringView> parts = QStringView(item).split(u'\t');
    for (int c = 0; c < cols() && c < parts.size(); ++c) row.setCell(texts_, c, parts[c], cols());
    rows_.insert(rows_.begin() + index, std::move(row));
    // Runs only after the new row is in rows_, since compaction would otherwise reuse the row's
    // block while the row still pointed to it.
    compactTexts();
    changed(Change::Structure);
}

void GridModel::removeItem(int r) {
    // Fixed rows cannot be removed this way, so the row count never falls below fixedRows_.
    if (r < fixedRows_ || r >= rows()) outOfRange();
    rows_[size_t(r)].dropTexts(texts_);
    rows_.erase(rows_.begin() + r);
    compactTexts();
    const int last = std::max(rows() - 1, 0);
    row_ = std::min(row_, last);
    rowSel_ = std::min(rowSel_, last);
    changed(Change::Structure);
}

}  // namespace platform
