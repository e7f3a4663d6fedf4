#pragma once
// Printing a filled bill: one page, the template's millimetre positions taken
// as printer positions from the top-left corner of the printable area.
#include "bills/bill_fill.h"
#include "bills/bill_template.h"
#include "platform/printer.h"

namespace bills {

// The preview canvas's own font, in which a long summary is wrapped and its
// line step measured.
struct CanvasFont {
    TextMeasure width;   // millimetres
    double lineStep = 0; // the height of "的", millimetres
};
CanvasFont canvasFont();

// Summaries print at most this many lines.
constexpr int kSummaryLines = 4;

// 票据打印: ruled lines, fixed texts, header boxes, then the row boxes family
// by family (项目, 摘要, 计量单位, 数量, 单价, 金额, 税率, 税额); numbers
// and rates end at their box's right edge, and so does a right-aligned
// header box. A summary wider than its box (in its own font on the printer)
// is wrapped in the canvas font to the width of the template's first
// summary box. Ends the document; a printer failure drops it and throws.
void 票据打印(const BillSheet& sheet, platform::PageDrawer& printer, const CanvasFont& canvas);

}  // namespace bills
