#pragma once
// Printing a filled bill: one page, the template's millimetre positions taken
// as printer positions from the top-left corner of the printable area.
#include <optional>

#include "bills/bill_fill.h"
#include "bills/bill_template.h"
#include "files/described_error.h"
#include "platform/printer.h"

namespace bills {

// Summaries print at most this many lines.
constexpr int kSummaryLines = 4;

// A box too narrow for a figure (a number, an amount, a date, the bill
// number) even in the smallest print: cut at the box, it would read as
// another figure, so the bill is not printed.
class BoxTooNarrow : public platform::DescribedError {
public:
    using DescribedError::DescribedError;
};

// How a box's text is set, on paper and in the preview alike: in the box's
// font, smaller where the text is wider than the box (down to the smallest
// print size). A summary keeps its font: it prints wrapped and the preview
// shows its first line.
struct BoxFit {
    platform::PrintFont font;
    bool fits = true;           // the text is no wider than the box in `font`
    bool whole = false;         // a figure: shown cut, it would read as another
    bool rightAligned = false;  // printed ending at the box's right edge
    // A figure no size fits: the bill is not printed rather than print it cut.
    bool refused() const { return !fits && whole; }
};
// Measured on `measure` (the printer, or the screen for the preview), which
// is left in the font found.
BoxFit fitBox(const BillBox& box, platform::PageDrawer& measure);
// The same, measured as the preview shows the bill: at the screen's 96 dots
// an inch.
BoxFit fitBoxOnScreen(const BillBox& box);

// The refusal for the first box of the sheet whose figure would not print
// whole on `printer`; nothing when every box prints. Asked before a bill
// number is taken.
std::optional<QString> boxTooNarrow(const BillSheet& sheet, platform::PageDrawer& printer);

// 票据打印: ruled lines, fixed texts, header boxes, then the row boxes family
// by family (项目, 摘要, 计量单位, 数量, 单价, 金额, 税率, 税额); numbers
// and rates end at their box's right edge, and so does a right-aligned
// header box. A text wider than its box is set smaller (down to the smallest
// print size); words still too wide are cut at the box's right edge, a
// figure still too wide throws BoxTooNarrow. A summary wider than its box is
// wrapped to the box, measured on the printer in the font it prints in, to
// at most four lines, set smaller when it needs more. Ends the document; a
// printer failure drops it and throws.
void 票据打印(const BillSheet& sheet, platform::PageDrawer& printer);

}  // namespace bills
