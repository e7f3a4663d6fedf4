#pragma once
// The accounting voucher (付款凭证) of a reimbursement form: the rows it
// shows, the fitting of a text into a grid cell, and the page itself, drawn
// in millimetres on any page drawer, so that the printer and the preview
// share every number.
#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "values/decimal.h"

namespace platform {
class PageDrawer;
}

namespace payments {

// Line rows of the grid on one sheet; a longer form goes on continuation
// sheets with the header repeated and the total on the last.
constexpr int kVoucherLinesPerSheet = 7;

struct VoucherHeader {
    QDate date;             // 报销日期
    QString voucherNumber;  // 凭证编号
    std::optional<long long> attachments;  // 附件数量 over the form's lines
    std::optional<QString> method;         // 付款方式
    QString claimant, card;                // 报销人, 银行卡号
    QString counterparty, account, bank;   // 对方单位名称, 对方帐号, 对方银行
    QString maker;                         // 制单人
    QString departmentName;                // 职能部门名称
};

struct VoucherLine {
    QString summary, subject, subjectName;  // the name is empty for a code with no 财务科目 row
    Decimal amount;                         // Null reads as 0
};

struct VoucherApproval {
    QString department, post;
    QDate date;
};

struct VoucherForm {
    long long id = 0;
    // None when the form has no row, or its department none in 职能部门new;
    // the lines and approvals are then not read.
    std::optional<VoucherHeader> header;
    std::vector<VoucherLine> lines;
    std::vector<VoucherApproval> approvals;  // latest step first
    int sheets() const;
    // Every line's amount, a line without a subject row included, so that
    // the voucher's total is the form's.
    Decimal total() const;
};
VoucherForm readVoucherForm(long long formId);

// Drawing a voucher of a form that has no header row.
class VoucherMissing : public std::runtime_error {
public:
    explicit VoucherMissing(long long formId);
    QString description() const;

private:
    long long formId_;
};

// The department (mode 1) or the holder of a post on a date (mode 2; an
// empty date: a current holder); empty text when nothing matches and for
// any other mode. Throws on a database failure.
QString lookupName(const QString& code, int mode, const QString& date);

// The name look-up the approvals line uses (the window shows a failure and
// goes on with an empty name).
using NameLookup = std::function<QString(const QString& code, int mode, const QString& date)>;

// Writes `text` into a grid cell of the 6.2 mm row at `top`, between `left`
// and `left + width`: at 10.5 pt when it fits; right-aligned amounts step
// down to 8, 7 and then the smallest print size, to end 1 mm short of the
// area's edge; other texts to 8 pt, and then wrap onto two 8-pt lines at
// the text's average character width.
void fitCell(platform::PageDrawer& p, const QString& text, double top, double left, double width, bool rightAlign);
// Characters on the first line of a wrapped cell: as many as fit at the
// text's average character width, rounded half to even.
int wrapAt(double width, double textWidth, int characters);

// Draws sheet `sheet` (from 0) of the form's voucher from the drawer's
// origin. The fixed parts come first, so a form without a header row shows
// them before VoucherMissing is thrown.
void drawVoucherSheet(platform::PageDrawer& p, const VoucherForm& form, int sheet, const QString& orgName,
                      const NameLookup& lookup);

// Stamps 凭证打印日期 of each printed form with `day`, in one transaction;
// throws, writing nothing, when a form is no longer there.
void stampPrintDate(const std::vector<long long>& formIds, const QDate& day);

}  // namespace payments
