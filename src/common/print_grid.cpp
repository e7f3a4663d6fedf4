#include "common/print_grid.h"

#include "common/session.h"
#include "platform/fonts.h"
#include "platform/msgbox.h"
#include "platform/runtime_error.h"
#include "values/values.h"

#include <QDate>
#include <QList>
#include <QRectF>
#include <cmath>
#include <vector>

namespace Module1 {
namespace {

using platform::PageDrawer;
using platform::PrintFont;

// Cell texts keep this distance from the ruling they are placed against.
constexpr double kCellPad = 45;

// The title block is set in 宋体; where that is not installed, the CJK font of
// the set-up stands in for it.
PrintFont titleFont(bool bold) {
    PrintFont f;
    f.name = platform::installedFontFamily(QStringLiteral("宋体"));
    f.size = 16;
    f.bold = bold;
    return f;
}

PrintFont bodyFont(const QString& name, double size) {
    PrintFont f;
    f.name = platform::installedFontFamily(name);
    f.size = size;
    return f;
}

// Prints a text on one line at (x, y); the position then moves one line down.
void printAt(PageDrawer& printer, double x, double y, const QString& text) {
    printer.setCurrentX(x);
    printer.setCurrentY(y);
    printer.print(text);
}

// The same, the text cut at its cell so that a long one never runs into the
// next column or row.
void printInCell(PageDrawer& printer, double x, double y, const QString& text, const QRectF& cell) {
    printer.setCurrentX(x);
    printer.setCurrentY(y);
    printer.print(text, cell);
}

enum class Place { Left, Right, Centre };

// A text in its cell, centred on the cell's height: set smaller where it is
// wider than the cell less its padding (down to the smallest print size),
// and placed from the left padding when it does not fit even then, so that
// it is cut at its end, never its start. The font is left as it was.
void printFitted(PageDrawer& printer, const QString& text, const QRectF& cell, Place place) {
    const double size = printer.font().size;
    const bool fits = printer.shrinkToFit(text, cell.width() - 2 * kCellPad);
    double x = cell.left() + kCellPad;
    if (fits && place == Place::Right) x = cell.right() - kCellPad - printer.textWidth(text);
    if (fits && place == Place::Centre) x = cell.left() + (cell.width() - printer.textWidth(text)) / 2;
    printInCell(printer, x, cell.top() + (cell.height() - printer.textHeight()) / 2, text, cell);
    printer.setFontSize(size);
}

// Centred on the page, set smaller where it is wider than the page, and
// from the page's left edge when it does not fit even then; the position
// moves down the line of the font as it was, so the page keeps its layout.
void printCentred(PageDrawer& printer, double y, const QString& text) {
    const double size = printer.font().size;
    const double next = y + printer.textHeight();
    const bool fits = printer.shrinkToFit(text, printer.scaleWidth());
    printAt(printer, fits ? (printer.scaleWidth() - printer.textWidth(text)) / 2 : 0, y, text);
    printer.setFontSize(size);
    printer.setCurrentY(next);
}

// The printed columns: their left edges and widths.
struct Columns {
    QList<double> x, w;
    double tableWidth = 0;
    int count() const { return int(w.size()); }
    bool isLast(int j) const { return j == count() - 1; }
};

Columns columnsOf(const platform::GridModel& grid, int omittedColumns, double leftMargin) {
    Columns cols;
    double x = leftMargin;
    for (int j = 0; j < grid.cols() - omittedColumns; ++j) {
        const double w = grid.colWidth(j);
        cols.x.append(x);
        cols.w.append(w);
        x += w;
        cols.tableWidth += w;
    }
    return cols;
}

// Classic integer division: both operands rounded to whole numbers (halves
// to even), the quotient truncated.
long long wholeQuotient(double dividend, double divisor) {
    const auto a = static_cast<long long>(std::nearbyint(dividend));
    const auto b = static_cast<long long>(std::nearbyint(divisor));
    return a / b;
}

// Draws the body of one page, row by row, with the merge runs of the
// columns the grid marks for merging.
class BodyDrawer {
public:
    BodyDrawer(PageDrawer& printer, const platform::GridModel& grid, const Columns& cols)
        : printer_(printer), grid_(grid), cols_(cols), r_(grid.rowHeight(0)),
          runs_(cols.count()) {}

    void startPage(double yB) {
        yB_ = yB;
        for (auto& run : runs_) run.open = false;
    }

    // Grid row i at page position k (from 1); lastOnPage when k is the page's
    // last position.
    void drawRow(int i, int k, bool lastOnPage) {
        for (int j = 0; j < cols_.count(); ++j) {
            if (!grid_.mergeCol(j)) {
                drawCell(j, k, k, grid_.textMatrix(i, j));
                continue;
            }
            Run& run = runs_[j];
            if (continuesBelow(i, j)) {
                if (!run.open) {
                    run.open = true;
                    run.start = k;
                }
                if (lastOnPage) closeRun(j, i, k);
            } else if (run.open) {
                closeRun(j, i, k);
            } else {
                drawCell(j, k, k, grid_.textMatrix(i, j));
            }
        }
    }

private:
    struct Run {
        bool open = false;
        int start = 0;
    };

    bool continuesBelow(int i, int j) const {
        if (i >= grid_.rows() - 1) return false;
        const QString text = grid_.textMatrix(i, j);
        return !text.isEmpty() && grid_.textMatrix(i + 1, j) == text;
    }

    // Every cell of a run holds the same text, so the text of its last row
    // stands for the run.
    void closeRun(int j, int i, int end) {
        runs_[j].open = false;
        drawCell(j, runs_[j].start, end, grid_.textMatrix(i, j));
    }

    // A cell spanning page positions s..e: top and left edges (and the right
    // edge in the last column), the text once, centred on the rows. The bottom
    // edge is the next row's top or the footer's rule.
    void drawCell(int j, int s, int e, const QString& text) {
        const double x = cols_.x[j], w = cols_.w[j];
        const double ys = yB_ + (s - 1) * r_, ye = yB_ + e * r_;
        printer_.line(x, ys, x + w, ys);
        printer_.line(x, ys, x, ye);
        if (cols_.isLast(j)) printer_.line(x + w, ys, x + w, ye);
        printFitted(printer_, text, QRectF(x, ys, w, ye - ys),
                    grid_.colAlignment(j) == platform::AlignRightCenter ? Place::Right : Place::Left);
    }

    PageDrawer& printer_;
    const platform::GridModel& grid_;
    const Columns& cols_;
    double r_;
    double yB_ = 0;
    std::vector<Run> runs_;
};

void printGrid(const platform::GridModel& grid, platform::ScaleMode scaleMode, const QString& title,
               const QString& subtitle, bool signOff, int omittedColumns, PageDrawer& printer) {
    const int n = grid.rows() - 1;
    if (n < 1) {
        platform::msgBox(QStringLiteral("表格中没有数据，没有可打印的内容。"), platform::Buttons::Ok,
                         platform::Icon::Information);
        return;
    }

    printer.setScaleMode(scaleMode);
    const double W = printer.scaleWidth(), H = printer.scaleHeight();

    const double T = columnsOf(grid, omittedColumns, 0).tableWidth;
    const double L = (W - T) / 2;
    if (L < 0) {
        const auto answer = platform::msgBox(
            QStringLiteral("纸张宽度不够，请设置更宽的纸张或把纸张改成横向打印\n是否要修改打印设置？"),
            platform::Buttons::YesNo, platform::Icon::None);
        if (answer == platform::Answer::Yes) return;
    }
    const Columns cols = columnsOf(grid, omittedColumns, L);

    const QString fontName = grid.fontName();
    const double fontSize = grid.fontSize();
    const double Ht = TitleBlockHeight(!subtitle.isEmpty(), fontName, fontSize, printer);
    const double Hf = FooterBlockHeight(signOff, fontName, fontSize, printer);
    printer.setFont(bodyFont(fontName, fontSize));
    const double hb = printer.textHeight();
    const double r = grid.rowHeight(0);

    const GridPaging paging = PageGrid(H - Ht - Hf - 4 * hb, r, n);
    const int R = paging.rowSlots;
    if (R < 2) {
        platform::msgBox(
            QStringLiteral("纸张高度不够，每页连一行数据也打印不下，请设置更长的纸张或把纸张改成纵向打印。"),
            platform::Buttons::Ok, platform::Icon::Exclamation);
        return;
    }

    BodyDrawer body(printer, grid, cols);
    double yB = 0;
    int p = 0;
    int k = 0;
    bool pageClosed = true;
    for (int i = 1; i <= n; ++i) {
        if (pageClosed) {
            yB = PrintPageHeader(title, subtitle, fontName, fontSize, grid, omittedColumns, L, printer);
            body.startPage(yB);
            k = 1;
            ++p;
            pageClosed = false;
        }
        body.drawRow(i, k, k == R - 1);
        ++k;
        if (k == R) {
            PrintPageFooter(T, L, signOff, p, paging.pageCount, yB + (R - 1) * r, printer);
            pageClosed = true;
            if (i < n) printer.newPage();
        }
    }
    if (!pageClosed) PrintPageFooter(T, L, signOff, p, paging.pageCount, yB + (k - 1) * r, printer);
    printer.endDoc();
}

}  // namespace

GridPaging PageGrid(double bodyHeight, double rowHeight, int bodyRows) {
    GridPaging paging;
    paging.rowSlots = int(wholeQuotient(bodyHeight, rowHeight + kCellPad));
    if (paging.rowSlots < 2) return paging;
    const int perPage = paging.rowSlots - 1;
    paging.pageCount = paging.rowSlots > bodyRows ? 1 : (bodyRows + perPage - 1) / perPage;
    return paging;
}

void PrintGrid(const platform::GridModel& grid, platform::ScaleMode scaleMode, const QString& title,
               const QString& subtitle, bool signOff, int omittedColumns, PageDrawer& printer) {
    // Pages drawn before a failure are dropped with the document, so a
    // printout never reaches the printer with pages missing.
    const auto fail = [&printer](const QString& description) {
        printer.killDoc();
        platform::msgBox(QStringLiteral("打印失败：") + description, platform::Buttons::Ok,
                         platform::Icon::Critical);
    };
    try {
        printGrid(grid, scaleMode, title, subtitle, signOff, omittedColumns, printer);
    } catch (const platform::PrintError& e) {
        fail(e.description());
    } catch (const platform::RuntimeError& e) {
        fail(e.description());
    }
}

double TitleBlockHeight(bool hasSubtitle, const QString& bodyFontName, double bodyFontSize,
                        PageDrawer& printer) {
    printer.setFont(titleFont(true));
    const double h16b = printer.textHeight();
    printer.setFont(titleFont(false));
    const double h16 = printer.textHeight();
    double height = 1.5 * h16b + h16;
    if (hasSubtitle) {
        printer.setFont(bodyFont(bodyFontName, bodyFontSize));
        height += 2 * printer.textHeight();
    }
    return height;
}

double FooterBlockHeight(bool signOff, const QString& bodyFontName, double bodyFontSize, PageDrawer& printer) {
    printer.setFont(bodyFont(bodyFontName, bodyFontSize));
    return (signOff ? 3 : 2) * printer.textHeight();
}

double PrintPageHeader(const QString& title, const QString& subtitle, const QString& bodyFontName,
                       double bodyFontSize, const platform::GridModel& grid, int omittedColumns,
                       double leftMargin, PageDrawer& printer) {
    printer.setFont(titleFont(true));
    printCentred(printer, 0, session().SessionOrgName);
    printer.setFontBold(false);
    const double h16 = printer.textHeight();
    printCentred(printer, printer.currentY() + h16 / 2, title);
    printer.print();

    printer.setFont(bodyFont(bodyFontName, bodyFontSize));
    const double hb = printer.textHeight();
    if (!subtitle.isEmpty()) printCentred(printer, printer.currentY(), subtitle);
    const double yH = printer.currentY() + hb;

    const Columns cols = columnsOf(grid, omittedColumns, leftMargin);
    const double r = grid.rowHeight(0);
    for (int j = 0; j < cols.count(); ++j) {
        const double x = cols.x[j], w = cols.w[j];
        printer.line(x, yH, x + w, yH);
        if (cols.isLast(j)) printer.line(x + w, yH, x + w, yH + r);
        printer.line(x, yH, x, yH + r + kCellPad);
        const QString text = grid.textMatrix(0, j);
        printFitted(printer, text, QRectF(x, yH, w, r), Place::Centre);
    }
    return yH + r;
}

void PrintPageFooter(double tableWidth, double leftMargin, bool signOff, int page, int pageCount,
                     double ruleY, PageDrawer& printer) {
    const double W = printer.scaleWidth(), H = printer.scaleHeight();
    const double hb = printer.textHeight();
    printer.line(leftMargin, ruleY, leftMargin + tableWidth, ruleY);

    const QString date = QStringLiteral("打印日期 ") + values::formatDate(QDate::currentDate());
    printAt(printer, leftMargin + tableWidth - printer.textWidth(date), ruleY + hb, date);
    if (signOff) {
        const QString line = QStringLiteral("审核") + QString(16, u' ') + QStringLiteral("制单") + QString(14, u' ');
        printAt(printer, (W - printer.textWidth(line)) / 2.5, ruleY + hb, line);
    }
    printCentred(printer, H - hb, QStringLiteral("第%1页 共%2页").arg(page).arg(pageCount));
}

}  // namespace Module1
