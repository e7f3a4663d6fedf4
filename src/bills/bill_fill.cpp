/*
 * Turns a receipt or an exchanged bill into the texts of a template's boxes and gathers the bill's
 * lines and total on the way. For a receipt the calls build on each other: valuesOf starts the
 * BillValues, fillRows adds the lines and sums the amount, and fillHeaders prints that sum, so it
 * has to come last. fillExchange does all of this in one call for the shorter exchange rows. Boxes
 * are changed in place in the sheet, row boxes found by family and row number counted from 1,
 * header boxes by key. The summary functions at the end work on text alone and leave measuring to
 * the caller.
 */
#include "bills/bill_fill.h"

#include <map>
#include <stdexcept>

#include "common/amount_chinese.h"

#include "platform/controls.h"
#include "platform/grid.h"
#include "values/values.h"

namespace bills {

using namespace values;

namespace {

// The item grid's columns the bill reads.
enum Col : int {
    // These are positions in a row's cell list. They are read through QStringList::value, so a row
    // with fewer cells gives empty texts and zeros instead of failing.
    Item = 0, Summary = 1, Unit = 2, Quantity = 3, UnitPrice = 4, Amount = 5, Rate = 6, Tax = 7,
    Subject = 9, ItemCode = 10, TaxSubject = 11, NetUnitPrice = 14, NetAmount = 15,
};

// A cell that must be a number; an empty cell is 0.
Decimal numberOf(const QString& text, const QString& what) {
    // Blank text has to be caught before parsing, because text that does not parse is an error and
    // not a zero.
    if (text.trimmed().isEmpty()) return Decimal();
    const std::optional<Decimal> v = parseNumber(text);
    // For the cell "abc" in the third row the message reads 第3行的“abc”不是数字.
    if (!v) throw std::runtime_error(QStringLiteral("%1“%2”不是数字").arg(what, text).toStdString());
    return *v;
}

// `row` serves only the error message and counts from 1, while the item lists are indexed from 0.
Decimal cellNumber(const QStringList& cells, int col, int row) {
    return numberOf(cells.value(col), QStringLiteral("第%1行的").arg(row));
}

// 项目 to 金额: the columns an exchanged bill's rows have as well.
BillLine itemOf(const QStringList& cells, int row) {
    // Stops at 金额 and leaves the other fields at their defaults, so text in later cells of an
    // exchange row is never parsed and cannot throw.
    BillLine l;
    l.item = cells.value(Item);
    l.summary = cells.value(Summary);
    l.unit = cells.value(Unit);
    l.quantity = cellNumber(cells, Quantity, row);
    l.unitPrice = cellNumber(cells, UnitPrice, row);
    l.amount = cellNumber(cells, Amount, row);
    return l;
}

// Parses every numeric column, so a bad number stops the bill even when the template has no box
// that would show it.
BillLine lineOf(const QStringList& cells, int row) {
    BillLine l = itemOf(cells, row);
    l.rate = cellNumber(cells, Rate, row);
    l.tax = cellNumber(cells, Tax, row);
    l.subject = cells.value(Subject);
    l.taxSubject = cells.value(TaxSubject);
    l.itemCode = cells.value(ItemCode);
    l.netUnitPrice = cellNumber(cells, NetUnitPrice, row);
    l.netAmount = cellNumber(cells, NetAmount, row);
    return l;
}

QString rowValue(Family f, const BillLine& l) {
    switch (f) {
    case Family::Item: return l.item;
    case Family::Summary: return l.summary;
    case Family::Unit: return l.unit;
    case Family::Quantity: return upToFourPlaces(l.quantity);
    case Family::UnitPrice: return upToFourPlaces(l.unitPrice);
    case Family::Amount: return upToFourPlaces(l.amount);
    case Family::Rate: return percent(l.rate);
    case Family::Tax: return format(l.tax, u"#0.00");
    case Family::Header: break;
    }
    return {};
}

// The header boxes by their keys: the total and its amount in words from
// `amount` (the 合计金额 box right-aligned), the other keys from `texts`. A
// box whose key is in neither keeps its text.
void fillHeaderBoxes(BillSheet& sheet, const Decimal& amount, const std::map<QString, QString>& texts) {
    // The figure and the words are both made from this one text, so they cannot differ by
    // rounding.
    const QString total = money(amount);
    for (BillBox& b : sheet.boxes) {
        if (b.field.family != Family::Header) continue;
        const QString& key = b.field.key;
        if (key == u"合计金额") {
            b.text = total;
            b.rightAligned = true;
        } else if (key == u"大写") b.text = Module1::AmountToChinese(total);
        else if (const auto it = texts.find(key); it != texts.end()) b.text = it->second;
    }
}

// A part of a summary that reads as a month when written "0000-00": six
// digits YYYYMM with a month from 01 to 12.
std::optional<QDate> monthOf(const QString& part) {
    const QString t = part.trimmed();
    const std::optional<Decimal> v = parseNumber(t);
    // Comparing the value with itself rounded to no places rejects fractions before integerPart
    // would drop them.
    if (!v || v->isNegative() || v->round(0, Decimal::Rounding::HalfAwayFromZero) != *v) return std::nullopt;
    const std::int64_t n = v->integerPart();
    const int year = int(n / 100), month = int(n % 100);
    // 202412 splits into 2024 and 12 and passes; 202413 fails on the month. The year range keeps
    // the number at six digits.
    if (year < 1000 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    // Fixing the day at 1 lets two months be compared as plain dates.
    return QDate(year, month, 1);
}

}  // namespace

QString templateNameOf(const QString& billTypeText) {
    const QStringList words = billTypeText.split(u' ');
    if (words.size() < 2) throw std::runtime_error(QStringLiteral("票据类型“%1”中没有格式名称").arg(billTypeText).toStdString());
    return words[1];
}

// Leaves the lines and the amount at their defaults; fillRows appends to them.
BillValues valuesOf(const ReceiptBill& r) {
    BillValues v;
    v.paymentMethod = r.paymentMethod;
    v.billDate = r.billDate;
    v.preIssue = r.preIssue;
    v.receiptDate = r.receiptDate;
    v.payerAddress = r.address;
    v.contractNumber = r.contractNumber;
    v.taxTotal = numberOf(r.taxTotal, QStringLiteral("合计税额"));
    return v;
}

bool fillRows(BillSheet& sheet, const ReceiptBill& r, BillValues& v) {
    for (int i = 0; i < r.items.size(); ++i) {
        const int row = i + 1;
        const BillLine line = lineOf(r.items[i], row);
        v.lines << line;
        // Adds to whatever `v` already holds, so filling twice with the same values would count
        // every line twice.
        v.amount += line.amount;
        bool hasItemBox = false;
        for (BillBox& b : sheet.boxes)
            if (b.field.family == Family::Item && b.field.row == row) {
                b.text = line.item;
                hasItemBox = true;
            }
        // By now the line and its amount are already in `v`, but the row's other boxes are
        // untouched.
        if (!hasItemBox) return false;
        for (BillBox& b : sheet.boxes)
            if (b.field.family != Family::Header && b.field.family != Family::Item && b.field.row == row)
                b.text = rowValue(b.field.family, line);
    }
    return true;
}

void fillHeaders(BillSheet& sheet, const ReceiptBill& r, const BillValues& v, const QString& userName) {
    // Of 收款方式 and 开票方式 one is always blanked: a pre-issued bill shows 预开 and no payment method.
    fillHeaderBoxes(sheet, v.amount,
                    {{QStringLiteral("付款人"), r.payer},
                     {QStringLiteral("备注"), r.remark},
                     {QStringLiteral("开票日期"), formatDate(v.billDate)},
                     {QStringLiteral("票据编号"), QStringLiteral("<打印完成后自动生成>")},
                     {QStringLiteral("开票人"), userName},
                     {QStringLiteral("地址"), r.address},
                     {QStringLiteral("收款方式"), r.preIssue ? QString() : r.paymentMethod},
                     {QStringLiteral("开票方式"), r.preIssue ? QStringLiteral("预开") : QString()}});
}

bool fillExchange(BillSheet& sheet, const ExchangeBill& e, BillValues& v, const QString& userName,
                  const QDate& today) {
    // Unlike fillRows, this discards whatever the caller's values held before.
    v = BillValues();
    v.paymentMethod = QStringLiteral("现金");
    v.billDate = today;
    bool complete = true;
    for (int i = 0; i < e.items.size() && complete; ++i) {
        const int row = i + 1;
        const BillLine l = itemOf(e.items[i], row);
        v.lines << l;
        v.amount += l.amount;
        // Each row has to prove itself again: only an 项目 box sets this back to true, and a row
        // without one ends the loop. A bill with no rows counts as complete.
        complete = false;
        for (BillBox& b : sheet.boxes) {
            if (b.field.row != row) continue;
            switch (b.field.family) {
            case Family::Item: complete = true; [[fallthrough]];
            case Family::Summary:
            case Family::Unit:
            case Family::Quantity:
            case Family::UnitPrice:
            case Family::Amount: b.text = rowValue(b.field.family, l); break;
            default: break;
            }
        }
    }
    // Runs even after a row failed, with a total that includes the failed row. Address and payment
    // boxes are not among these keys and keep their text.
    fillHeaderBoxes(sheet, v.amount,
                    {{QStringLiteral("付款人"), e.payer},
                     {QStringLiteral("备注"), e.remark},
                     {QStringLiteral("开票日期"), formatDate(today)},
                     {QStringLiteral("票据编号"), QStringLiteral("<打印时自动生成>")},
                     {QStringLiteral("开票人"), userName}});
    return complete;
}

QString upToFourPlaces(const Decimal& v) {
    // 0.33335 becomes 0.3334.
    return v.round(4, Decimal::Rounding::HalfAwayFromZero).toString();
}

QString percent(const Decimal& fraction) {
    // The fraction is multiplied by 100, written in Decimal's scaled raw form, and rounded to a
    // whole percent: 0.06 gives 6%, 0.065 gives 7%.
    return (fraction * Decimal::fromRaw(100 * Decimal::kOne)).round(0, Decimal::Rounding::HalfAwayFromZero).toString(0) +
           u'%';
}

std::optional<QString> headerText(const BillSheet& sheet, const QString& key) {
    for (const BillBox& b : sheet.boxes)
        if (b.field.family == Family::Header && b.field.key == key) return b.text;
    // No value means the template lacks such a box, which differs from a box that is empty.
    return std::nullopt;
}

HeaderTexts headerTexts(const BillSheet& sheet) {
    return {headerText(sheet, QStringLiteral("付款人")), headerText(sheet, QStringLiteral("地址")),
            headerText(sheet, QStringLiteral("备注"))};
}

// Writes all boxes of the key, whereas headerText reads just the first; without such a box nothing
// happens.
void setHeader(BillSheet& sheet, const QString& key, const QString& text) {
    for (BillBox& b : sheet.boxes)
        if (b.field.family == Family::Header && b.field.key == key) b.text = text;
}

QString 简化处理(int& p, const QStringList& parts) {
    const QString e = parts[p];
    const std::optional<QDate> start = monthOf(e);
    if (!start) return e;
    QDate last = *start;
    int end = p;
    for (int i = p + 1; i < parts.size(); ++i) {
        const std::optional<QDate> m = monthOf(parts[i]);
        // A run followed by a part that is no month is left as it stands.
        if (!m) return e;
        // addMonths carries over the year end, so 202412 followed by 202501 continues a run.
        if (*m != last.addMonths(1)) break;
        last = *m;
        end = i;
    }
    const QString lastText = parts[end];
    // Moves the caller's index to the last part used, so that its own increment lands on the first
    // part after the run.
    p = end;
    return e + u'-' + lastText;
}

QString compactSummary(const QString& text) {
    if (!text.contains(u',')) return text;
    const QStringList parts = text.split(u',');
    QString out;
    for (int p = 0; p < parts.size(); ++p) {
        // For "202401,202402,202403" the first call returns "202401-202403" and sets p to 2, which
        // ends the loop.
        const QString piece = 简化处理(p, parts);
        if (!out.isEmpty()) out += u',';
        out += piece;
    }
    return out;
}

QStringList 规格型号处理(const QString& text, double width, const TextMeasure& measure) {
    const QString s = compactSummary(text);
    QStringList lines;
    qsizetype a = 0;
    while (a < s.size()) {
        // A line takes characters while it stays within the width, and at
        // least one (a surrogate pair is one), so the wrap always ends.
        const auto next = [&s](qsizetype i) { return i + (s.at(i).isHighSurrogate() && i + 1 < s.size() ? 2 : 1); };
        // The first character is taken unmeasured; after that the whole candidate line is measured
        // each time, not character by character. With a width of 10 and 4 per character, "ABCDE"
        // breaks into "AB", "CD" and "E".
        qsizetype b = next(a);
        while (b < s.size() && measure(s.mid(a, next(b) - a)) <= width) b = next(b);
        lines << s.mid(a, b - a);
        a = b;
    }
    // An empty summary still yields one empty line, so callers can rely on a first line.
    if (lines.isEmpty()) lines << QString();
    return lines;
}

}  // namespace bills
