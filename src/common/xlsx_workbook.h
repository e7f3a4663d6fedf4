#pragma once
// Spreadsheet workbooks (.xlsx) held in memory: sheets of cells with their
// styles, merged ranges, column widths and row heights. A workbook is read
// from a file (a zip of XML parts, read with minizip) and written with
// libxlsxwriter. Saving replaces the file only once the new one is complete,
// so a failed save leaves the old file untouched.
//
// Reading keeps what writing can reproduce: values, formulas (shared ones
// expanded), fonts, fills, borders, alignment, number formats, merged
// ranges, column widths and row heights with their formats, hidden rows,
// columns and sheets, and workbook-level names. Parts it cannot write back
// (charts, pictures, comments, tables, pivot tables, macros, ...) are listed
// in unsupportedContent(). Exports into an existing file do not go through
// this model: they edit the file in place (xlsx_package.h).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "files/described_error.h"

namespace xlsx {

// A workbook that cannot be read or written; the description is for the user.
class Error : public platform::DescribedError {
public:
    using platform::DescribedError::DescribedError;
};

using Rgb = quint32;  // 0xRRGGBB

// Excel's own alignment values, in the order the file format lists them.
enum class HAlign : quint8 { General, Left, Center, Right, Fill, Justify, CenterContinuous, Distributed };
enum class VAlign : quint8 { Bottom, Top, Center, Justify, Distributed };

struct Border {
    quint8 style = 0;  // 0 none, 1 thin, 2 medium, ... as the file format numbers them
    std::optional<Rgb> color;
    bool operator==(const Border&) const = default;
};

struct Style {
    // Font; an empty name and size 0 mean the workbook default (Calibri 11).
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    bool italic = false;
    bool strike = false;
    quint8 underline = 0;  // 0 none, 1 single, 2 double, 3/4 accounting
    std::optional<Rgb> fontColor;
    // Number format: a format code, or else one of Excel's built-in formats
    // by number (0 is General).
    QString numFmt;
    quint8 builtinNumFmt = 0;
    // Alignment.
    HAlign hAlign = HAlign::General;
    VAlign vAlign = VAlign::Bottom;
    bool wrap = false;
    bool shrink = false;
    quint8 indent = 0;
    qint16 rotation = 0;
    // Fill: pattern 0 none, 1 solid, ... as the file format numbers them.
    // A solid fill shows fgColor.
    quint8 pattern = 0;
    std::optional<Rgb> fgColor;
    std::optional<Rgb> bgColor;
    Border left, right, top, bottom;
    bool locked = true;
    bool formulaHidden = false;

    void setAllBorders(quint8 lineStyle) { left.style = right.style = top.style = bottom.style = lineStyle; }
    void setSolidFill(Rgb color) { pattern = 1; fgColor = color; bgColor.reset(); }
    bool operator==(const Style&) const = default;
};

// The distinct styles of a workbook; cells refer to them by index. Index 0 is
// the default style.
class StyleTable {
public:
    StyleTable();
    int intern(const Style& s);
    const Style& at(int index) const { return styles_.at(size_t(index)); }
    int size() const { return int(styles_.size()); }

private:
    std::vector<Style> styles_;
    std::multimap<size_t, int> byHash_;
};

struct Cell {
    enum class Type : quint8 { Blank, Text, Number, Boolean, Formula, Error };
    Type type = Type::Blank;
    int style = 0;
    double number = 0;  // Number; Boolean as 0/1; a Formula's numeric result
    QString text;       // Text; an Error's code ("#N/A"); a Formula's text result
    QString formula;    // Formula, without the leading "="
    bool isBlank() const { return type == Type::Blank && style == 0; }
};

// A block of cells, zero-based and inclusive.
struct Range {
    int firstRow = 0, firstCol = 0, lastRow = 0, lastCol = 0;
    bool contains(int r, int c) const { return r >= firstRow && r <= lastRow && c >= firstCol && c <= lastCol; }
    bool intersects(const Range& o) const {
        return firstRow <= o.lastRow && o.firstRow <= lastRow && firstCol <= o.lastCol && o.firstCol <= lastCol;
    }
    bool operator==(const Range&) const = default;
};

struct RowInfo {
    double height = 0;  // points; 0: the default (fitted by the spreadsheet)
    bool hidden = false;
    int style = -1;  // the row's own format, -1 for none
    quint8 outlineLevel = 0;
};

struct ColumnInfo {
    double width = -1;  // characters, as a user sets it; -1: the default
    bool hidden = false;
    int style = -1;
    quint8 outlineLevel = 0;
};

// Limits of the file format.
inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxCols = 16384;
// Cells a sheet of the model holds at most, counting the empty ones left of a
// row's last cell (a grid of 100,000 rows of 25 columns fits).
inline constexpr size_t kMaxSheetSlots = 4'000'000;

class Sheet {
public:
    Sheet(QString name, StyleTable* styles) : name_(std::move(name)), styles_(styles) {}

    const QString& name() const { return name_; }
    bool hidden = false;

    // nullptr where nothing was written.
    const Cell* cell(int row, int col) const;
    // The cell, created blank when missing. Throws Error beyond the sheet's
    // limits.
    Cell& at(int row, int col);
    void setText(int row, int col, const QString& text);
    void setNumber(int row, int col, double value);
    void setBlank(int row, int col);

    // The style a cell shows: its own, else its row's, else its column's.
    const Style& styleAt(int row, int col) const;
    int styleIndexAt(int row, int col) const;

    // Formatting as a spreadsheet applies it to a selection: `change` edits
    // the style of every cell of the range (blank cells included).
    void formatRange(const Range& range, const std::function<void(Style&)>& change);
    // The same for whole rows: the rows' own format and every cell in them.
    void formatRows(int firstRow, int lastRow, const std::function<void(Style&)>& change);

    // Merges the range into one cell. Merged ranges never overlap: one that
    // overlaps existing ones is joined with them into the block around all.
    void merge(const Range& range);
    const std::vector<Range>& merges() const { return merges_; }

    const RowInfo* row(int r) const;
    RowInfo& rowInfo(int r);
    const std::map<int, RowInfo>& rows() const { return rows_; }
    const ColumnInfo* column(int c) const;
    ColumnInfo& columnInfo(int c);
    const std::map<int, ColumnInfo>& columns() const { return columns_; }
    // Neighbouring columns of equal settings as one run, first to last, the
    // way a workbook stores them.
    void forEachColumnRun(const std::function<void(int first, int last, const ColumnInfo&)>& f) const;

    // Rows and columns up to the last cell written (0 when empty).
    int usedRows() const;
    int usedColumns() const;
    // Every cell written, row by row, left to right.
    void forEachCell(const std::function<void(int row, int col, const Cell&)>& f) const;

    // Empties the sheet: cells, merges, row and column settings.
    void clear();

    // What this sheet held in the file that writing cannot reproduce.
    QStringList unsupportedContent;

private:
    friend class Workbook;
    QString name_;
    StyleTable* styles_;
    std::map<int, std::vector<Cell>> cells_;  // by row; each row dense from column 0
    size_t slots_ = 0;
    std::vector<Range> merges_;
    std::map<int, RowInfo> rows_;
    std::map<int, ColumnInfo> columns_;
};

struct DefinedName {
    QString name;
    QString formula;  // without "="
    int localSheet = -1;  // index of the sheet it belongs to; -1 for the workbook
};

class Workbook {
public:
    Workbook() = default;
    Workbook(Workbook&&) = default;
    Workbook& operator=(Workbook&&) = default;

    // Reads an .xlsx file; throws Error when it cannot be read or is not one.
    static Workbook load(const QString& path);
    // Writes the workbook to `path`, replacing the file there only once the
    // new one is complete; throws Error.
    void save(const QString& path) const;
    // Writes the workbook into `file` (which is not replaced aside: a save
    // in progress, or a scratch file of one, gives it); messages name
    // `shown`, the user's file.
    void writeTo(const QString& file, const QString& shown) const;

    int sheetCount() const { return int(sheets_.size()); }
    Sheet& sheet(int i) { return *sheets_.at(size_t(i)); }
    const Sheet& sheet(int i) const { return *sheets_.at(size_t(i)); }
    // The sheet of exactly this name (letter case included), or nullptr.
    Sheet* findSheet(const QString& name);
    int indexOf(const Sheet& s) const;
    // Adds a sheet after the last; throws Error when the spreadsheet would
    // refuse the name (empty, too long, a character of []:*?/\, a control
    // character or one XML cannot hold, a leading or trailing apostrophe, or
    // the name of another sheet in any letter case).
    Sheet& addSheet(const QString& name);

    StyleTable& styles() { return *styles_; }
    const StyleTable& styles() const { return *styles_; }

    int activeSheet = 0;
    std::vector<DefinedName> definedNames;
    // What the file held outside its sheets that writing cannot reproduce.
    QStringList unsupportedContent;

    // Why the spreadsheet would refuse this sheet name; empty when it is fine.
    QString sheetNameProblem(const QString& name) const;

private:
    std::unique_ptr<StyleTable> styles_ = std::make_unique<StyleTable>();
    std::vector<std::unique_ptr<Sheet>> sheets_;
};

// A formula moved by the given rows and columns: its relative references
// shift, absolute ones ($A$1) stay. Used to expand shared formulas.
QString shiftFormula(const QString& formula, int rows, int cols);

// Column letters of a zero-based column number (0 -> "A", 26 -> "AA").
QString columnLetters(int col);

// Whether the character at `i` is one XML cannot hold: a control character
// other than tab, line feed and carriage return, U+FFFE, U+FFFF, or half of a
// surrogate pair without its other half.
bool xmlCannotHold(QStringView text, qsizetype i);

}  // namespace xlsx
