#include "payments/voucher.h"

#include <algorithm>
#include <cmath>

#include "common/amount_chinese.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/printer.h"
#include "values/values.h"

namespace payments {
namespace {

using platform::PageDrawer;

constexpr double kWidth = 190;    // the page's width in use
constexpr double kRow = 6.2;      // every grid row
constexpr double kWrapAt = 135;   // the approvals line
const QString kFont = QStringLiteral("宋体");
const QString kTitle = QStringLiteral("核  算  凭  证");
const QString kEntryEnd = QStringLiteral(" |  ");

QString textOf(const db::Query& q, int col) { return q.isNull(col) ? QString() : q.text(col); }

// A text with the top-left corner of its line at (x, y), cut at the box
// from `from` to `to` over `height` below y: a value never runs into its
// neighbour's place or off the page.
void in(PageDrawer& p, double x, double y, const QString& text, double from, double to, double height) {
    p.setCurrentX(x);
    p.setCurrentY(y);
    p.print(text, QRectF(QPointF(from, y), QPointF(to, y + height)));
}

// A text at (x, y) whose place runs to `right` over the height of its line,
// set smaller where it is wider than its place; the font stays as it was.
void at(PageDrawer& p, double x, double y, const QString& text, double right = kWidth) {
    const double size = p.font().size;
    p.shrinkToFit(text, right - x);
    in(p, x, y, text, x, right, p.textHeight(text));
    p.setFontSize(size);
}

void centred(PageDrawer& p, double from, double to, double y, const QString& text) {
    const double size = p.font().size;
    p.shrinkToFit(text, to - from);
    in(p, from + (to - from - p.textWidth(text)) / 2, y, text, from, to, p.textHeight(text));
    p.setFontSize(size);
}

// A number as the classic Print writes it: a blank (or the minus sign)
// before it and a blank after it.
QString printedNumber(long long n) { return (n < 0 ? QStringLiteral("-") : QStringLiteral(" ")) + QString::number(std::llabs(n)) + u' '; }

// Where the rows of one sheet lie.
struct Grid {
    double y1 = 0, y2 = 0;  // the two information rows
    double y0 = 0;          // the grid's top rule
    double yt = 0, yb = 0;  // the total row's top, the bottom rule
    double ys = 0;          // the approvals line
    double l105 = 0;        // the 10.5-pt line height
};

Grid drawFixedParts(PageDrawer& p, const QString& orgName) {
    p.setScaleMode(platform::ScaleMode::Millimetres);
    p.setFont(platform::PrintFont{kFont, 16, true});
    centred(p, 0, kWidth, 0, orgName);
    p.print();
    p.setFontSize(14);
    centred(p, 0, kWidth, p.currentY(), kTitle);
    p.setFontBold(false);
    p.print();

    Grid g;
    g.y1 = p.currentY();
    p.setFontSize(10.5);
    g.l105 = p.textHeight();
    g.y2 = g.y1 + 2 * g.l105;
    g.y0 = g.y2 + 2 * g.l105;
    g.yb = g.y0 + 9 * kRow;
    g.yt = g.yb - kRow;
    g.ys = g.yb + g.l105 / 3;
    at(p, 0, g.y1, QStringLiteral("凭证类型：付款凭证"));
    at(p, 53, g.y1, QStringLiteral("报销日期："));
    at(p, 101, g.y1, QStringLiteral("凭证编号："));
    at(p, 160, g.y1, QStringLiteral("附件张数："));
    at(p, 0, g.y2, QStringLiteral("核算单位："));
    at(p, 78, g.y2, QStringLiteral("付款方式："));

    for (int k = 0; k <= 9; ++k) p.line(0, g.y0 + kRow * k, kWidth, g.y0 + kRow * k);
    for (double x : {0.0, 151.5, 171.5, kWidth}) p.line(x, g.y0, x, g.yb);
    for (double x : {68.2, 94.5}) p.line(x, g.y0, x, g.yt);
    p.line(10, g.yt, 10, g.yb);

    const struct {
        double from, to;
        const char16_t* text;
    } heads[] = {{0, 68.2, u"摘   要"}, {68.2, 94.5, u"科目代码"}, {94.5, 151.5, u"科目名称"},
                 {151.5, 171.5, u"借方金额"}, {171.5, kWidth, u"贷方金额"}};
    for (const auto& h : heads) {
        const QString text = QString::fromUtf16(h.text);
        centred(p, h.from, h.to, g.y0 + p.textHeight(text) / 3, text);
    }
    centred(p, 0, 10, g.yt + p.textHeight(QStringLiteral("合计")) / 3, QStringLiteral("合计"));
    return g;
}

void drawHeaderValues(PageDrawer& p, const Grid& g, const VoucherHeader& h) {
    // Each value runs at most to the next label of its row.
    p.setFontSize(10.5);
    at(p, 70, g.y1, values::formatDate(h.date), 101);
    at(p, 118, g.y1, h.voucherNumber, 160);
    at(p, 177, g.y1, h.attachments ? printedNumber(*h.attachments) : QString());
    at(p, 17, g.y2, h.departmentName, 78);
    at(p, 95, g.y2, h.method.value_or(QString()), 121);
    if (h.method && *h.method == u"现金") {
        const double half = p.textHeight(QStringLiteral("的")) / 2;
        at(p, 121, g.y2, QStringLiteral("受款人："));
        at(p, 135, g.y2 - half, h.claimant);
        at(p, 135, g.y2 + half, h.card);
    } else {
        at(p, 121, g.y2, QStringLiteral("对方单位："));
        p.setFontSize(9);
        const double h9 = p.textHeight(QStringLiteral("的"));
        at(p, 138, g.y2 - h9, h.counterparty);
        at(p, 138, g.y2, h.account);
        at(p, 138, g.y2 + h9, h.bank);
        p.setFontSize(10.5);
    }
    at(p, 160, g.ys, QStringLiteral("制单人：") + h.maker);
    at(p, 160, g.ys + g.l105 + 1, QStringLiteral("报销人：") + h.claimant);
}

void drawApprovals(PageDrawer& p, const Grid& g, const VoucherForm& f, const NameLookup& lookup) {
    // The approvals run left of the maker and claimant at x = 160.
    constexpr double kApprovalsEnd = 160;
    p.setFontSize(10.5);
    at(p, 0, g.ys, QStringLiteral("审批："), 11);
    QString line;
    double y = g.ys;
    for (const auto& a : f.approvals) {
        const QString department = lookup(a.department, 1, QString());
        const QString person = lookup(a.post, 2, a.date.isValid() ? a.date.toString(QStringLiteral("yyyy-MM-dd")) : QString());
        const QString entry = department + u' ' + person;
        if (p.textWidth(line + entry + QStringLiteral("    ")) > kWrapAt) {
            at(p, 11, y, line, kApprovalsEnd);
            y += p.textHeight(line) + 2.5;
            line = entry + kEntryEnd;
        } else {
            line += entry + kEntryEnd;
        }
    }
    at(p, 11, y, line, kApprovalsEnd);
}

}  // namespace

// ---- The form ----

int VoucherForm::sheets() const {
    return std::max(1, int((lines.size() + kVoucherLinesPerSheet - 1) / kVoucherLinesPerSheet));
}

Decimal VoucherForm::total() const {
    Decimal sum;
    for (const auto& l : lines) sum += l.amount;
    return sum;
}

VoucherForm readVoucherForm(long long formId) {
    VoucherForm f;
    f.id = formId;
    db::Query h(QStringLiteral(
        "SELECT f.报销日期, f.凭证编号, f.付款方式, f.报销人, f.银行卡号, f.对方单位名称, f.对方帐号, f.对方银行, f.制单人, "
        "d.职能部门名称, a.附件数量 FROM 报销单表 f JOIN 职能部门new d ON d.职能部门编号 = f.部门代号 "
        "LEFT JOIN (SELECT l.报销单ID, SUM(x.附件数量) AS 附件数量 FROM 报销附件 x JOIN 报销单明细 l ON l.ID = x.报销单明细ID "
        "GROUP BY l.报销单ID) a ON a.报销单ID = f.报销单ID WHERE f.报销单ID = ?"));
    h.bind(formId).exec();
    if (!h.next()) return f;
    VoucherHeader v;
    v.date = h.isNull(0) ? QDate() : h.date(0);
    v.voucherNumber = textOf(h, 1);
    if (!h.isNull(2)) v.method = h.text(2);
    v.claimant = textOf(h, 3);
    v.card = textOf(h, 4);
    v.counterparty = textOf(h, 5);
    v.account = textOf(h, 6);
    v.bank = textOf(h, 7);
    v.maker = textOf(h, 8);
    v.departmentName = textOf(h, 9);
    if (!h.isNull(10)) v.attachments = h.toLongLong(10);
    f.header = v;

    // A line whose subject has no row keeps its code and counts in the total.
    db::Query l(QStringLiteral("SELECT l.摘要, l.科目代号, s.科目名称, l.金额 FROM 报销单明细 l "
                               "LEFT JOIN 财务科目 s ON s.科目代号 = l.科目代号 WHERE l.报销单ID = ? ORDER BY l.ID"));
    f.lines = l.bind(formId).rows<std::vector>([](const db::Query& row) {
        return VoucherLine{textOf(row, 0), textOf(row, 1), textOf(row, 2), row.isNull(3) ? Decimal(0) : row.dec(3)};
    });

    db::Query a(QStringLiteral("SELECT 部门代号, 岗位代号, 审批日期 FROM 报销单审批 WHERE 报销单ID = ? AND 审批日期 IS NOT NULL "
                               "ORDER BY 审批环节序号 DESC, ID"));
    f.approvals = a.bind(formId).rows<std::vector>([](const db::Query& row) {
        return VoucherApproval{textOf(row, 0), textOf(row, 1), row.date(2)};
    });
    return f;
}

namespace {
QString missingText(long long formId) {
    return QStringLiteral("没有找到报销单（报销单ID %1）或其所属部门，无法生成凭证").arg(formId);
}
}  // namespace

VoucherMissing::VoucherMissing(long long formId)
    : std::runtime_error(missingText(formId).toStdString()), formId_(formId) {}

QString VoucherMissing::description() const { return missingText(formId_); }

// ---- Names of the approvals line ----

QString lookupName(const QString& code, int mode, const QString& date) {
    if (mode == 1) {
        db::Query q(QStringLiteral("SELECT 职能部门名称 FROM 职能部门new WHERE 职能部门编号 = ?"));
        return q.bind(code).firstText().value_or(QString());
    }
    if (mode != 2) return QString();
    const QDate day = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    const QString join = QStringLiteral("SELECT e.姓名 FROM 岗位员工new a JOIN 员工档案 e ON e.工号 = a.员工代号 WHERE a.岗位代号 = ? ");
    if (!day.isValid()) {
        db::Query q(join + QStringLiteral("AND a.离岗日期 IS NULL ORDER BY ") +
                    db::Connection::shared().dialect().nullsLast(QStringLiteral("a.入岗日期")));
        return q.bind(code).firstText().value_or(QString());
    }
    // Of those who held the post that day, the one who took it up first.
    db::Query q(join + QStringLiteral("AND a.入岗日期 <= ? AND (a.离岗日期 IS NULL OR a.离岗日期 >= ?) ORDER BY a.入岗日期"));
    return q.bind(code).bind(day).bind(day).firstText().value_or(QString());
}

// ---- Drawing ----

int wrapAt(double width, double textWidth, int characters) {
    if (characters <= 0 || textWidth <= 0) return characters;
    const double n = std::nearbyint(width / (textWidth / characters));  // halves to even
    return std::clamp(int(n), 0, characters);
}

void fitCell(PageDrawer& p, const QString& text, double top, double left, double width, bool rightAlign) {
    // Every text is cut at its cell: a text too long for it, padded or not,
    // never shows in the next column, where a figure would pass for an
    // amount of the line.
    const auto inCell = [&](double x, double y, const QString& t, double right) {
        p.setCurrentX(x);
        p.setCurrentY(y);
        p.print(t, QRectF(QPointF(left, top), QPointF(right, top + kRow)));
    };
    p.setFontSize(10.5);
    if (rightAlign) {
        // The amount ends 1 mm short of the area's right edge, clear of the
        // column's rule; it must fit what is left of the area, never cut.
        const double room = width - 1;
        const auto fits = [&] { return float(room) >= float(p.textWidth(text)); };
        if (!fits()) {
            p.setFontSize(8);
            if (!fits()) p.setFontSize(7);
            p.shrinkToFit(text, room);
        }
        if (fits()) {
            inCell(left + width - p.textWidth(text) - 1, top + (kRow - p.textHeight(text)) / 2, text, left + width - 1);
            return;
        }
        // Too long even in the smallest size: the amount goes on two lines,
        // each ending at the same place, rather than lose a digit.
        const QString head = text.left(text.size() - text.size() / 2);
        const QString tail = text.right(text.size() / 2);
        const double h = p.textHeight(head);
        const double y = top + std::max(0.0, (kRow - 2 * h) / 2);
        inCell(left + width - p.textWidth(head) - 1, y, head, left + width - 1);
        inCell(left + width - p.textWidth(tail) - 1, y + h, tail, left + width - 1);
        return;
    }
    const auto fits = [&] { return float(width) >= float(p.textWidth(text)); };
    if (!fits()) p.setFontSize(8);
    if (fits()) {
        inCell(left, top + (kRow - p.textHeight(text)) / 2, text, left + width);
        return;
    }
    // Cut after n characters, a surrogate pair counting as one.
    const int n = wrapAt(width, p.textWidth(text), int(text.toUcs4().size()));
    qsizetype cut = 0;
    for (int i = 0; i < n && cut < text.size(); ++i) cut += text.at(cut).isHighSurrogate() ? 2 : 1;
    inCell(left, top + 0.5, text.left(cut), left + width);
    inCell(left, top + 0.5 + p.textHeight(QStringLiteral("测")), text.mid(cut), left + width);
}

void drawVoucherSheet(PageDrawer& p, const VoucherForm& f, int sheet, const QString& orgName, const NameLookup& lookup) {
    const Grid g = drawFixedParts(p, orgName);
    if (!f.header) throw VoucherMissing(f.id);
    drawHeaderValues(p, g, *f.header);

    const int first = sheet * kVoucherLinesPerSheet;
    const int last = std::min<int>(int(f.lines.size()), first + kVoucherLinesPerSheet);
    for (int i = first; i < last; ++i) {
        const auto& l = f.lines[i];
        const double top = g.y0 + kRow * (i - first + 1);
        fitCell(p, l.summary, top, 1, 66, false);
        fitCell(p, l.subject, top, 69, 24, false);
        fitCell(p, l.subjectName, top, 95.5, 56, false);
        fitCell(p, values::format(l.amount, u"#0.00"), top, 153, 19, true);
    }

    p.setFontSize(10.5);
    const double totalY = g.yt + (kRow - p.textHeight(QStringLiteral("金"))) / 2;
    if (sheet + 1 < f.sheets()) {
        at(p, 11, totalY, QStringLiteral("接下页"), 151.5);
    } else {
        const QString total = values::format(f.total(), u"#0.00");
        at(p, 11, totalY, QStringLiteral("大写：") + Module1::AmountToChinese(total), 151.5);
        fitCell(p, total, g.yt, 153, 19, true);
    }
    drawApprovals(p, g, f, lookup);
}

void stampPrintDate(const std::vector<long long>& formIds, const QDate& day) {
    db::Transaction tx;
    for (long long id : formIds) {
        db::Query q(QStringLiteral("UPDATE 报销单表 SET 凭证打印日期 = ? WHERE 报销单ID = ?"));
        q.bind(day).bind(id).exec();
        if (q.rowsAffected() != 1)
            throw std::runtime_error(QStringLiteral("报销单（报销单ID %1）已被删除，凭证打印日期没有记录").arg(id).toStdString());
    }
    tx.commit();
}

}  // namespace payments
