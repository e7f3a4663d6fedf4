#pragma once
// A grid printed as a paged, ruled report: on every page the organisation,
// title and subtitle, the grid's header row, as many body rows as the page
// holds and a footer with the print date, an optional sign-off line and
// "第n页 共m页". Column widths and row heights are taken from the grid in twips
// and used as lengths in the printer's scale unit unchanged.
#include "platform/grid_model.h"
#include "platform/printer.h"

#include <QString>

namespace Module1 {

// How the body rows are spread over pages. A page holds rowSlots - 1 body
// rows; paging needs rowSlots >= 2.
struct GridPaging {
    int rowSlots = 0;
    int pageCount = 0;
};
// `bodyHeight` is what a page leaves for the rows once the title block, the
// footer and four body lines are reserved; `rowHeight` the grid's row pitch.
// Both are rounded to whole units (halves to even) before dividing, as the
// printouts always paged; pageCount is 0 when a page holds no row.
GridPaging PageGrid(double bodyHeight, double rowHeight, int bodyRows);

// Prints the grid's rows 1.. under its header row 0, leaving out the
// `omittedColumns` rightmost columns. A table wider than the page asks first
// whether to change the print set-up (Yes prints nothing). An empty grid, or
// a page too short for one row, prints nothing and says so; a printer failure
// is shown and drops the whole document.
void PrintGrid(const platform::GridModel& grid, platform::ScaleMode scaleMode, const QString& title,
               const QString& subtitle, bool signOff, int omittedColumns,
               platform::PageDrawer& printer = platform::printer());

// What paging reserves for the title block (which is not quite what the page
// head prints) and for the footer. Both leave the printer's font as they
// measured last.
double TitleBlockHeight(bool hasSubtitle, const QString& bodyFontName, double bodyFontSize,
                        platform::PageDrawer& printer = platform::printer());
double FooterBlockHeight(bool signOff, const QString& bodyFontName, double bodyFontSize,
                         platform::PageDrawer& printer = platform::printer());

// Draws the top of a page down to the header row; returns the y of the first
// body row. Ends with the body font set.
double PrintPageHeader(const QString& title, const QString& subtitle, const QString& bodyFontName,
                       double bodyFontSize, const platform::GridModel& grid, int omittedColumns,
                       double leftMargin, platform::PageDrawer& printer = platform::printer());

// Draws the bottom of a page in the current font: the closing rule at
// `ruleY`, the print date and sign-off line under it, the page line at the
// foot of the page.
void PrintPageFooter(double tableWidth, double leftMargin, bool signOff, int page, int pageCount,
                     double ruleY, platform::PageDrawer& printer = platform::printer());

}  // namespace Module1
