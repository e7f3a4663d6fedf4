#pragma once
// The receipt a template bill is printed for, and how it fills the bill:
// the values the register takes, the row boxes of each item row and the
// header boxes; and the shortening and wrapping of a long item summary.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "bills/bill_register.h"
#include "bills/bill_template.h"
#include "receipts/bill_windows.h"

namespace bills {

// The receipt a template bill is printed for, as the receipt window hands it.
using ReceiptBill = receipts::ReceiptBill;

// The template the bill type names: the second blank-separated word.
QString templateNameOf(const QString& billTypeText);

// The bill's values before its lines are read. Throws when the tax total is
// not a number.
BillValues valuesOf(const ReceiptBill& r);

// Fills the row boxes item row by item row, recording each line and adding
// its amount to the bill's total. Returns false when the template has no
// 项目 box for a row: that row is recorded, the rest are not. Throws when a
// numeric cell is not a number.
bool fillRows(BillSheet& sheet, const ReceiptBill& r, BillValues& v);
// Fills the header boxes by their keys; the 合计金额 box is right-aligned.
void fillHeaders(BillSheet& sheet, const ReceiptBill& r, const BillValues& v, const QString& userName);

// A bill that the suite's exchange windows (an exchanged bill, an internal
// exchange) would have printed on a template: their template, payer, remark
// and item rows, each row 项目, 摘要, 单位, 数量, 单价, 金额.
struct ExchangeBill {
    QString templateName;
    QString payer;
    QString remark;
    QList<QStringList> items;
};
// Fills the row boxes 项目 to 金额 of each item row and the header boxes
// 付款人, 合计金额, 大写, 备注, 开票日期 (`today`), 票据编号 and 开票人; the bill is
// paid in cash. Returns false when the template has no 项目 box for a row:
// that row is recorded, the rest are not. Throws when a number is not one.
bool fillExchange(BillSheet& sheet, const ExchangeBill& e, BillValues& v, const QString& userName,
                  const QDate& today);

// How the row boxes write numbers: 数量, 单价, 金额 as plain numbers (four
// places at most, no trailing zeros), 税率 as a percentage, 税额 "#0.00".
QString upToFourPlaces(const Decimal& v);
QString percent(const Decimal& fraction);

// The text of the first header box of a key; nothing when there is none.
std::optional<QString> headerText(const BillSheet& sheet, const QString& key);
HeaderTexts headerTexts(const BillSheet& sheet);
// Puts `text` into every header box of the key.
void setHeader(BillSheet& sheet, const QString& key, const QString& text);

// 简化处理: the piece of the summary parts starting at `p`: a run of
// consecutive months YYYYMM joined as "first-last" (p moves to its last
// part), otherwise the part itself.
QString 简化处理(int& p, const QStringList& parts);
// The summary with its month runs joined (a text without commas stays).
QString compactSummary(const QString& text);
// 规格型号处理: the compacted summary broken into lines no wider than
// `width`, each taking characters while it stays so (at least one).
using TextMeasure = std::function<double(const QString&)>;
QStringList 规格型号处理(const QString& text, double width, const TextMeasure& measure);

}  // namespace bills
