#pragma once
// Grid contents as a worksheet: the sheets the two spreadsheet export windows
// write, and the placing of a sheet into a workbook file. The windows collect
// the choices; these functions hold the rules, so tests call them directly.
// Every failure throws xlsx::Error with the description the user sees.
#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "common/xlsx_workbook.h"
#include "platform/grid_model.h"

namespace xlsx {
class WorkbookPackage;
}

namespace gridexport {

// The column choice of the export windows: a grid with one column per source
// column, the labels in row 0 and "√" in row 1 under each column to export.
void tickChoiceColumn(platform::GridModel& choice, int col);    // ticks and centres it
void untickChoiceColumn(platform::GridModel& choice, int col);
// The source columns whose row-1 cell is not empty, left to right.
std::vector<int> tickedColumns(const platform::GridModel& choice, int sourceCols);

// The cell address of a zero-based column number and a sheet row ("A4",
// "AA5"), for columns 0 to 155 (A to EZ); the empty text beyond.
QString RangeNom(int column, int row);

// Throws xlsx::Error when sheet `index` of the workbook holds an Excel table:
// a table's headings are part of its definition, so writing other cells
// under it would leave the workbook for the spreadsheet to repair.
void refuseSheetWithTable(xlsx::WorkbookPackage& book, int index, const QString& sheetName);

// The sheet of the spreadsheet export: title, subtitle and print date over
// the grid's rows (fixed rows first), in the chosen columns.
struct GridSheet {
    const platform::GridModel* grid = nullptr;
    std::vector<int> columns;  // the ticked source columns, left to right
    QString title;             // A1
    QString subtitle;          // A2
    QDate printDate;           // A3: "打印日期：yyyy年MM月dd日"
    // The grid's headings (its fixed rows) end in blanks that the program
    // put there to widen their columns on screen: they are written without
    // them. Every other text is written as the grid holds it.
    bool headingsPadded = false;
};
void writeGridSheet(xlsx::Sheet& sheet, xlsx::StyleTable& styles, const GridSheet& layout);

// The sheet of the export with cell formats: two titles over every cell of
// the grid, with the cells' italics and back colours.
struct FormattedGridSheet {
    const platform::GridModel* grid = nullptr;
    QString title;     // A1
    QString subtitle;  // A2
    // The maintenance-items grid: its second column's codes get a trailing
    // marker character so that the spreadsheet keeps them as text.
    bool markSecondColumn = false;
};
void writeFormattedGridSheet(xlsx::Sheet& sheet, xlsx::StyleTable& styles, const FormattedGridSheet& layout);

// The marker character: the byte 255 of the system code page (GBK), which
// Windows reads as U+F8F5.
inline constexpr char16_t kTextMarker = 0xF8F5;

// Writes the sheet `sheetName` into the workbook file at `path`: a missing
// file becomes a new workbook of that one sheet (refused under an .xls
// name, which would give .xlsx content the older kind's name); an existing
// one is edited in place: a sheet of that name (letter case included) is
// written again in its place, else the sheet is added after the last. Every
// other part of the workbook (other sheets, charts, pictures, names,
// macros, ...) is kept as stored, except that the formulas of every sheet
// lose their stored results (and the workbook its calculation chain), so
// that the spreadsheet computes them again. A binary .xls workbook, and one
// whose parts are in an encoding other than UTF-8 or UTF-16, is refused. The
// workbook's shared texts and formats are used where they stand: written
// again with the same grid, a workbook stays as large as it was.
// `fill` writes the sheet. The file is replaced only when the whole new
// workbook has been written and read back; any failure leaves it as it was.
void exportSheet(const QString& path, const QString& sheetName,
                 const std::function<void(xlsx::Sheet&, xlsx::StyleTable&)>& fill);

}  // namespace gridexport
