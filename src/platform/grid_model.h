#pragma once
// The cells of a flexible grid: rows of texts with per-row data and per-cell
// look, the current cell and selection, merging, sorting. It is plain data, so
// that windows fill it fast and tests read it without a widget; FlexGrid
// (grid.h) draws it.
//
// Lengths are in twips (15 twips per pixel). Row and column numbers start at
// 0 and count the fixed rows and columns. A number outside the grid raises
// RuntimeError 381, an unknown setting RuntimeError 380.
#include "platform/grid_text_store.h"
#include "platform/runtime_error.h"
#include "platform/twips.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace platform {

// Sort settings, as sort() takes them.
enum SortSetting : int {
    SortNone = 0,
    SortGenericAscending = 1,   // numbers by value when both cells are numbers, else as text
    SortGenericDescending = 2,
    SortNumericAscending = 3,   // by the number each text begins with
    SortNumericDescending = 4,
    SortStringNoCaseAscending = 5,
    SortStringNoCaseDescending = 6,
    SortStringAscending = 7,
    SortStringDescending = 8,
    SortCustom = 9,             // by onCompare
};

// Cell alignment; General puts numbers right and other text left.
enum Alignment : int {
    AlignLeftTop = 0, AlignLeftCenter = 1, AlignLeftBottom = 2,
    AlignCenterTop = 3, AlignCenterCenter = 4, AlignCenterBottom = 5,
    AlignRightTop = 6, AlignRightCenter = 7, AlignRightBottom = 8,
    AlignGeneral = 9,
};
// Picture alignment takes the nine above and this one.
inline constexpr int PictureStretch = 9;

enum MergeMode : int {
    MergeNever = 0,
    MergeFree = 1,             // equal neighbours merge in flagged rows and columns
    MergeRestrictRows = 2,     // a row merges only where the flagged rows above merge too
    MergeRestrictColumns = 3,  // a column merges only where the flagged columns to its left merge too
    MergeRestrictBoth = 4,
};

// Whether the Cell... setters and setText() change the current cell only or
// the whole selection.
enum FillStyle : int { FillSingle = 0, FillRepeat = 1 };

// The look of one cell as drawn: the cell's own settings over the grid's.
struct CellStyle {
    QColor backColor;  // invalid: the grid's colour (the classic value 0)
    QColor foreColor;  // invalid: the grid's colour
    QString fontName;
    double fontSize = 9;
    bool fontBold = false;
    bool fontItalic = false;
    bool fontUnderline = false;
    int alignment = AlignGeneral;  // the cell's own, else the column's
    bool ticked = false;
    QImage picture;
    int pictureAlignment = AlignLeftCenter;
};

// Whether a whole text reads as a number (blanks around allowed): the cells
// that the General alignment puts right and the generic sort compares by value.
bool isNumberText(QStringView text);

class GridModel {
public:
    static constexpr int kTwipsPerPixel = platform::kTwipsPerPixel;
    static constexpr int kDefaultColWidth = 960;   // twips
    static constexpr int kDefaultRowHeight = 240;  // twips

    GridModel();
    GridModel(const GridModel&) = delete;
    GridModel& operator=(const GridModel&) = delete;
    virtual ~GridModel();

    // --- Size. Growing adds empty rows or columns, shrinking drops the last
    // ones; what remains keeps its texts, data and look.
    int rows() const { return int(rows_.size()); }
    void setRows(int n);  // n >= fixedRows()
    int cols() const { return int(cols_.size()); }
    void setCols(int n);  // n >= fixedCols()
    int fixedRows() const { return fixedRows_; }
    void setFixedRows(int n);  // 0 .. rows()
    int fixedCols() const { return fixedCols_; }
    void setFixedCols(int n);  // 0 .. cols()

    // --- Texts.
    QString textMatrix(int r, int c) const;
    QStringView textView(int r, int c) const;  // valid until a text or the size changes
    void setTextMatrix(int r, int c, const QString& text);
    // A whole row's texts in one call, from column 0 on; the columns after
    // them become empty. What a large fill writes row by row.
    void setRowTexts(int r, std::span<const QString> texts);
    // The current cell's text; setting it fills the selection under FillRepeat.
    QString text() const;
    void setText(const QString& text);
    // Columns from "|"-separated headers: a leading "<", "^" or ">" aligns the
    // column left, centred or right; the header text (blanks included) goes
    // into row 0 and sets the column's width. Headers after a ";" go into
    // column 0 of rows 1, 2, ...
    void setFormatString(const QString& format);

    // --- Current cell and selection. Setting row or col also moves rowSel or
    // colSel there, so the selection shrinks to the current cell along it.
    int row() const { return row_; }
    void setRow(int r);
    int col() const { return col_; }
    void setCol(int c);
    int rowSel() const { return rowSel_; }
    void setRowSel(int r);
    int colSel() const { return colSel_; }
    void setColSel(int c);
    bool isSelected(int r, int c) const;
    int fillStyle() const { return fillStyle_; }
    void setFillStyle(int style);

    // --- Geometry, in twips.
    int colWidth(int c) const;
    void setColWidth(int c, int twips);  // -1: the default width; c = -1: every column
    int rowHeight(int r) const;          // never below rowHeightMin()
    void setRowHeight(int r, int twips); // -1: the default height; r = -1: every row
    int rowHeightMin() const { return rowHeightMin_; }
    void setRowHeightMin(int twips);
    // Width of a text in the grid's font.
    int textWidthTwips(const QString& text) const;

    // --- Alignment. The data cells follow colAlignment (default General),
    // the fixed cells fixedAlignment (default LeftCenter).
    int colAlignment(int c) const;
    void setColAlignment(int c, int alignment);  // c = -1: every column
    int fixedAlignment(int c) const;
    void setFixedAlignment(int c, int alignment);

    // --- Data kept beside the texts. Row data moves with its row.
    std::int64_t rowData(int r) const;
    void setRowData(int r, std::int64_t v);
    std::int64_t colData(int c) const;
    void setColData(int c, std::int64_t v);

    // --- Merging of neighbouring cells with equal texts.
    int mergeCells() const { return mergeCells_; }
    void setMergeCells(int mode);
    bool mergeRow(int r) const;
    void setMergeRow(int r, bool on);
    bool mergeCol(int c) const;
    void setMergeCol(int c, bool on);
    // Whether cell (r, c) is drawn as one with the cell above / to its left.
    bool mergedWithAbove(int r, int c) const;
    bool mergedWithLeft(int r, int c) const;

    // --- Look of the current cell, or of the selection under FillRepeat.
    QColor cellBackColor() const;
    void setCellBackColor(const QColor& c);  // invalid colour: back to the grid's
    QColor cellForeColor() const;
    void setCellForeColor(const QColor& c);
    bool cellFontBold() const;
    void setCellFontBold(bool on);
    bool cellFontItalic() const;
    void setCellFontItalic(bool on);
    bool cellFontUnderline() const;
    void setCellFontUnderline(bool on);
    QString cellFontName() const;
    void setCellFontName(const QString& name);
    double cellFontSize() const;
    void setCellFontSize(double points);
    int cellAlignment() const;
    void setCellAlignment(int alignment);
    QImage cellPicture() const;
    void setCellPicture(const QImage& picture);  // a null image removes it
    int cellPictureAlignment() const;
    void setCellPictureAlignment(int alignment);
    // The tick of a choice cell: a flag of the cell, drawn as a tick mark.
    bool cellTicked() const;
    void setCellTicked(bool on);

    // Any cell's look, and its tick, without moving the current cell.
    CellStyle cellStyle(int r, int c) const;
    bool isTicked(int r, int c) const;
    void setTicked(int r, int c, bool on);

    // --- The grid's own font and colours.
    QString fontName() const { return fontName_; }
    void setFontName(const QString& name);
    double fontSize() const { return fontSize_; }
    void setFontSize(double points);
    bool fontBold() const { return fontBold_; }
    void setFontBold(bool on);
    QColor backColor() const { return backColor_; }
    void setBackColor(const QColor& c);
    QColor foreColor() const { return foreColor_; }
    void setForeColor(const QColor& c);
    QColor backColorFixed() const { return backColorFixed_; }
    void setBackColorFixed(const QColor& c);
    QColor foreColorFixed() const { return foreColorFixed_; }
    void setForeColorFixed(const QColor& c);
    QColor backColorSel() const { return backColorSel_; }
    void setBackColorSel(const QColor& c);
    QColor foreColorSel() const { return foreColorSel_; }
    void setForeColorSel(const QColor& c);
    QColor gridColor() const { return gridColor_; }
    void setGridColor(const QColor& c);

    // --- Operations.
    // Sorts whole rows from row to rowSel (every data row when the two are
    // equal) by the columns col to colSel, left to right. Fixed rows never
    // move; rows that compare equal keep their order.
    void sort(int setting);
    // Setting SortCustom: negative when row1 goes before row2, positive after,
    // 0 equal; row numbers are those before the sort.
    std::function<int(int row1, int row2)> onCompare;
    // Empties every cell's text and look; rows, columns and data stay.
    void clear();
    // Inserts a row at index (at the end when -1) whose cells take the
    // tab-separated parts of item from column 0 on.
    void addItem(const QString& item, int index = -1);
    void removeItem(int r);

protected:
    enum class Change { Cells, Structure, Selection };
    // Called after every change, for the view.
    virtual void changed(Change) {}

private:
    // A cell's own settings; -1 / 0 / false mean "as the grid".
    struct Format {
        QRgb back = 0, fore = 0;
        bool hasBack = false, hasFore = false;
        std::int8_t bold = -1, italic = -1, underline = -1;
        std::int8_t alignment = -1;
        std::int8_t pictureAlignment = -1;
        bool ticked = false;
        std::uint16_t fontName = 0;  // index into fontNames_, 0 = none
        float fontSize = 0;
    };
    // A row keeps its cells' texts back to back in one block of the grid's
    // text store, after the end of each cell: a large grid costs no
    // allocation of its own per row or per cell.
    struct Row {
        std::uint32_t* ends = nullptr;  // end of each cell in use, then the texts; null while all are empty
        // Entries ends has room for: the grid's columns, which an int counts.
        // The row's merge flag shares its word, so that a row stays 40 bytes.
        std::uint32_t cellCount : 31 = 0;
        std::uint32_t merge : 1 = 0;
        std::uint32_t room = 0;         // characters the block holds after ends
        std::uint32_t used = 0;         // cells with an end; those after them are empty
        int height = -1;
        const char16_t* chars() const { return reinterpret_cast<const char16_t*>(ends + cellCount); }
        char16_t* chars() { return reinterpret_cast<char16_t*>(ends + cellCount); }
        std::uint32_t length() const { return used ? ends[used - 1] : 0; }
        static std::size_t blockWords(std::uint32_t cells, std::uint32_t room) { return cells + (room + 1) / 2; }
        QStringView cell(int c) const;
        // expectedChars: what the whole row will probably hold.
        void setCell(GridTextStore& store, int c, QStringView t, int cols, qsizetype expectedChars = 0);
        void resize(GridTextStore& store, int cols);
        // Every cell at once: texts from column 0 on, the rest empty.
        void setTexts(GridTextStore& store, std::span<const QString> texts, int cols);
        // Gives the row's block back to the store; the row is empty.
        void dropTexts(GridTextStore& store);
        // The cells' own looks and pictures, made when a cell of the row
        // first gets one: most rows never do, and a grid of many rows keeps
        // its rows small.
        struct Look {
            std::vector<Format> formats;  // by column once made
            std::vector<std::pair<int, QImage>> pictures;  // by column
        };
        std::unique_ptr<Look> look;
        std::int64_t data = 0;
    };
    static_assert(sizeof(Row) <= 40);
    struct Column {
        int width = -1;
        int alignment = AlignGeneral;
        int fixedAlignment = AlignLeftCenter;
        std::int64_t data = 0;
        bool merge = false;
    };

    void checkRow(int r) const;
    void checkCol(int c) const;
    // A row or column by index, after checking it.
    const Row& rowAt(int r) const;
    Row& rowAt(int r);
    const Column& colAt(int c) const;
    Column& colAt(int c);
    // Runs fn on row or column i, or on every one when i is -1.
    void forRows(int r, const std::function<void(Row&)>& fn);
    void forCols(int c, const std::function<void(Column&)>& fn);
    Row newRow() const;
    const Format* formatAt(int r, int c) const;
    Format& editFormat(int r, int c);
    // Runs fn on the current cell, or on the selection under FillRepeat.
    void forTarget(const std::function<void(int r, int c)>& fn);
    void editTarget(const std::function<void(Format&)>& fn);
    std::uint16_t fontNameIndex(const QString& name);
    bool baseMergeAbove(int r, int c) const;
    bool baseMergeLeft(int r, int c) const;

    // Packs the live texts at the front of the store once most of it is
    // unused; views of texts read before it no longer hold.
    void compactTexts();

    GridTextStore texts_;
    std::vector<Row, GridAllocator<Row>> rows_;
    std::vector<Column> cols_;
    std::vector<QString> fontNames_;  // cell font names, by index 1..
    qsizetype lastRowChars_ = 0;      // the text length of the row last written
    int fixedRows_ = 0;
    int fixedCols_ = 0;
    int row_ = 0, col_ = 0, rowSel_ = 0, colSel_ = 0;
    int fillStyle_ = FillSingle;
    int rowHeightMin_ = 0;
    int mergeCells_ = MergeNever;
    QString fontName_ = QStringLiteral("宋体");
    double fontSize_ = 9;
    bool fontBold_ = false;
    QColor backColor_{Qt::white};
    QColor foreColor_{Qt::black};
    QColor backColorFixed_{240, 240, 240};
    QColor foreColorFixed_{Qt::black};
    QColor backColorSel_{0, 120, 215};
    QColor foreColorSel_{Qt::white};
    QColor gridColor_{192, 192, 192};
};

}  // namespace platform
