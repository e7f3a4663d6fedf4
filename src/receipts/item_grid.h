#pragma once
// The bill panel's item grid (MSFlexGrid2): its sixteen columns, the VAT
// split of a line and what an edit, an item pick or new settings do to the
// lines and the totals. Other windows read the columns by number.
//
// Cells hold texts; a number is read as the number the text begins with and
// written rounded half away from zero: amounts and the rate with two places,
// unit prices without tax with six.
#include <QString>
#include <optional>
#include <stdexcept>

#include "platform/grid_model.h"
#include "receipts/charge_items.h"
#include "values/decimal.h"

namespace receipts::items {

enum Col : int {
    Item = 0,          // 项目
    Summary = 1,       // 摘要
    Unit = 2,          // 单位
    Quantity = 3,      // 数量
    UnitPrice = 4,     // 单价, tax included
    Amount = 5,        // 金额, tax included
    Rate = 6,          // 税率, a fraction
    Tax = 7,           // 税额
    Marker = 8,        // red once the line has its item
    Subject = 9,       // 对应科目 (科目代号)
    ItemCode = 10,     // 收费项目代号
    TaxSubject = 11,   // 应税科目
    Skdh = 12,         // the invoicing software's item code
    Skxm = 13,         // the invoicing software's item name
    NetUnitPrice = 14, // 不含税单价
    NetAmount = 15,    // 不含税金额
    kColumns = 16,
};

// A rate of -100 % or below leaves nothing to divide by; the settings that
// give it are refused where a line would use them.
class InvalidRate : public std::runtime_error {
public:
    InvalidRate() : std::runtime_error("invalid rate") {}
};

// The VAT split of one line from its quantity and unit price:
// 不含税单价 = 单价 / (1 + r) to six places; 不含税金额 = 数量 x that, two
// places; 税额 = r x 数量 x that, two places. Throws InvalidRate.
struct Split {
    Decimal netUnitPrice;
    Decimal netAmount;
    Decimal tax;
};
Split split(Decimal quantity, Decimal unitPrice, Decimal rate);
// The tax taken from the line amount: (金额 x r, to four places) / (1 + r),
// two places. Throws InvalidRate.
Decimal taxFromAmount(Decimal amount, Decimal rate);

Decimal valueOf(const platform::GridModel& g, int row, int col);
QString money(Decimal v);      // "0.00"
QString price6(Decimal v);     // "0.000000"

// The item lines are the rows after the heading row.
bool hasItem(const platform::GridModel& g, int row);

// Puts the picked charge item into the line (项目, 收费项目代号, 对应科目) with
// its rate and codes and the split from its quantity and unit price; 数量,
// 单价 and 金额 stay. The window paints the marker and sets the row data.
void pickItem(platform::GridModel& g, int row, const QString& name, const QString& code, const ItemRate& rate);

// The recomputation a settings change runs on every line: rate, codes
// SKDH/SKXM, the split from quantity and unit price, the tax from the
// amount. 应税科目 is written by the caller.
void 增值税计算(platform::GridModel& g, int row, const ItemRate& rate);

// Enter in the cell editor: stores `text` in (row, col) and recomputes the
// line as that column asks. Returns the cell the editor moves to; nullopt
// when it closes (Enter on the last line's 金额).
struct Cell {
    int row;
    int col;
};
std::optional<Cell> enter(platform::GridModel& g, int row, int col, const QString& text,
                          const ChargeItemCatalogue& catalogue);

// The panel's totals as texts with two places.
struct Totals {
    QString total;   // 合计, Text1(1)
    QString income;  // 合计收入, Text1(2)
    QString tax;     // 合计税额, Text1(3)
};
// After an Enter: 合计 and 合计税额 summed over the lines, 合计收入 their
// difference.
Totals totalsOfLines(const platform::GridModel& g);
// The sum of a column over the lines, two places.
Decimal columnSum(const platform::GridModel& g, int col);

// After the invoicing item settings changed: every line from the first
// gets its rate and codes anew and its tax from its amount. Nothing happens
// when there is no line or the first has no item. Returns whether it ran.
bool recomputeAll(platform::GridModel& g, const ChargeItemCatalogue& catalogue);

// A summary shortened to 40 bytes for the VAT invoice (a character below
// code 127 counts one byte, any other two): a comma list of period numbers
// has its runs of consecutive numbers joined ("101,102,103" -> "101-03").
QString 规格型号处理(const QString& text);

}  // namespace receipts::items
