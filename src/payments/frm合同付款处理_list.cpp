// The payment list of the contract, the reimbursement form view with its
// lines and approvals.
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/amount_chinese.h"
#include "common/error_box.h"
#include "common/print_grid.h"
#include "common/window_helpers.h"
#include "payments/frm合同付款处理.h"
#include "payments/frm财务凭证打印.h"
#include "payments/payment_list.h"
#include "platform/column_fitter.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/printer.h"
#include "values/values.h"
#include "platform/twips.h"

using platform::px;
using platform::place;

namespace payments {
// One function object is kept for the whole program and handed out by reference, so an assignment
// through it changes what later calls run. It starts as openVoucherPrinter.
std::function<void(long long)>& voucherPrinter() {
    static std::function<void(long long)> f = openVoucherPrinter;
    return f;
}
}  // namespace payments

namespace {

// Makes a hidden, opaque panel at the parent's origin; the caller moves it. The Window colour of
// the palette is what the automatic background fill paints with. It is hidden explicitly because a
// child would otherwise appear together with its window.
QWidget* panel(QWidget* parent, int width, int height, const QColor& colour) {
    auto* p = new QFrame(parent);
    p->setFrameShape(QFrame::Box);
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, colour);
    p->setPalette(pal);
    p->resize(px(width), px(height));
    p->hide();
    return p;
}

// The background is passed as style sheet text such as "rgb(0, 132, 132)", and the single argument
// replaces both places marked %1, so fill and border have the same colour.
QPushButton* link(QWidget* parent, const QString& text, const QString& back, int left, int top) {
    auto* b = place(new QPushButton(text, parent), left, top, 1100, 330);
    b->setFlat(true);
    b->setAutoFillBackground(true);
    // With a border of its own the style sheet paints the background of a
    // flat button too; without, the text is white on the panel's colour.
    b->setStyleSheet(QStringLiteral("color: white; background-color: %1; border: 1px solid %1;").arg(back));
    return b;
}

// Resets a grid to its heading row. Despite its name, the parameter rows is the number of columns
// and must match the sections of the format, which are separated by bars. The marks <, > and ^
// align a column's values left, right and centre; the loop then centres the headings alone.
void heading(platform::FlexGrid& g, int rows, const QString& format) {
    g.setRows(1);
    g.setCols(rows);
    g.setFixedRows(1);
    g.setFixedCols(1);
    g.setFormatString(format);
    for (int c = 0; c < g.cols(); ++c) g.setFixedAlignment(c, platform::AlignCenterCenter);
}

// Padding for headings: a column takes its starting width from its heading text, so more blanks
// make a wider column.
QString blanks(int n) { return QString(n, u' '); }

void showError(const std::exception& e) { errbox::show(e, errbox::Form::Numbered, QStringLiteral("提示")); }

}  // namespace

// Builds three panels that are siblings in the window: the payment list, the form view and the
// approvals. They overlap, so showing one also needs raise() to bring it to the front. Picture5 is
// the exception: it is a child of Picture2 and disappears with it. Frame1 and Command3 must exist
// before this runs.
void frm合同付款处理::buildListPanels() {
    const QString teal = QStringLiteral("rgb(0, 132, 132)");
    // White on the light red (255, 128, 128) hardly reads; this is the same
    // red darkened until white text on it does.
    const QString red = QStringLiteral("rgb(182, 91, 91)");

    // At 11625 by 8565 twips it covers nearly the whole 11790 by 8670 window, so the payment entry
    // cannot be clicked while the list is open.
    Picture1 = panel(this, 11625, 8565, QColor(240, 240, 240));
    Label1[25] = place(new QLabel(QStringLiteral("支付列表"), Picture1), 120, 90, 1500, 300);
    Label1[26] = place(new QLabel(Picture1), 1800, 90, 6000, 300);
    Check1 = place(new QCheckBox(QStringLiteral("显示审批未通过记录"), Picture1), 8500, 90, 2800, 300);
    Check1->setStyleSheet(QStringLiteral("color: red;"));
    MSFlexGrid2 = place(new platform::FlexGrid(Picture1), 120, 480, 11385, 7400);
    MSFlexGrid2->setRowHeightMin(270);
    Label1[15] = place(new QLabel(QStringLiteral("合计支付："), Picture1), 120, 8040, 6000, 300);
    Command7 = place(new QPushButton(QStringLiteral("打印清单"), Picture1), 8000, 7980, 1400, 375);
    Command6 = place(new QPushButton(QStringLiteral("关闭"), Picture1), 9600, 7980, 1400, 375);
    // The click handlers rely on this column order: column 3 holds the form number that is opened
    // and column 7 the 查看 link. Moving a column means changing them and the row filling in
    // Command3_Click().
    heading(*MSFlexGrid2, 8,
            QStringLiteral("序 |<付款日期%1|>付款金额%2|<报销单编号%3|<审批情况%4|<支付确认单编号%5|<支付日期%6|^查看")
                .arg(blanks(6), blanks(4), blanks(15), blanks(2), blanks(11), blanks(6)));

    Picture2 = panel(this, 10140, 7935, QColor(192, 255, 255));
    auto* title = place(new QLabel(QStringLiteral("报销单"), Picture2), 4300, 120, 1600, 450);
    QFont tf(QStringLiteral("幼圆"), 15);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: rgb(192, 0, 0);"));
    const QStringList captions = {QStringLiteral("报销单编号"), QStringLiteral("费用类别"), QStringLiteral("报销类型"),
                                  QStringLiteral("付款方式"),   QStringLiteral("报销日期"), QStringLiteral("经办人")};
    // Two rows of three. For i = 4 the caption is at 120 + 3300 = 3420 and 700 + 420 = 1120, with
    // its box 1050 further right at 4470. The order of the captions must match the texts set in
    // 报销单显示().
    for (int i = 0; i < 6; ++i) {
        const int left = 120 + (i % 3) * 3300, top = 700 + (i / 3) * 420;
        place(new QLabel(captions[i], Picture2), left, top, 1000, 300);
        Text11[i] = place(new QLineEdit(Picture2), left + 1050, top, 2100, 300);
        Text11[i]->setReadOnly(true);
    }
    MSFlexGrid5 = place(new platform::FlexGrid(Picture2), 120, 1600, 9900, 4800);
    MSFlexGrid5->setRowHeightMin(600);
    heading(*MSFlexGrid5, 6,
            QStringLiteral("序  |<摘要%1|<科目代码%2|<科目名称%3|>金额%4|>税额%5")
                .arg(blanks(45), blanks(9), blanks(26), blanks(14), blanks(11)));
    // The zero texts are placeholders; ShowVoucherLines() replaces all three totals for each form
    // shown.
    Label1[53] = place(new QLabel(QStringLiteral("总计：人民币（零圆）"), Picture2), 120, 6500, 5500, 300);
    Label1[54] = place(new QLabel(QStringLiteral("￥0"), Picture2), 6500, 6500, 1600, 300);
    Label1[48] = place(new QLabel(QStringLiteral("￥0"), Picture2), 8300, 6500, 1600, 300);
    Label3[0] = link(Picture2, QStringLiteral("审批情况"), teal, 2000, 7300);
    Label3[1] = link(Picture2, QStringLiteral("支付情况"), teal, 3500, 7300);
    Label3[1]->hide();
    Label3[2] = link(Picture2, QStringLiteral("凭证打印"), teal, 5000, 7300);
    Label3[3] = link(Picture2, QStringLiteral("关闭"), red, 6500, 7300);

    Picture5 = panel(Picture2, 6000, 1800, QColor(255, 255, 192));
    Picture5->move(px(2000), px(2500));
    place(new QLabel(QStringLiteral("支付情况"), Picture5), 120, 90, 1500, 300);
    Text14 = place(new QLineEdit(Picture5), 120, 500, 5700, 600);
    Label3[4] = link(Picture5, QStringLiteral("返回"), red, 4700, 1300);
    Label3[4]->hide();

    Picture7 = panel(this, 9555, 7965, QColor(240, 240, 240));
    Label1[27] = place(new QLabel(QStringLiteral("审批情况"), Picture7), 120, 90, 1500, 300);
    Label3[5] = link(Picture7, QStringLiteral("返回"), red, 8300, 60);
    MSFlexGrid3 = place(new platform::FlexGrid(Picture7), 120, 480, 9300, 7300);
    MSFlexGrid3->setRowHeightMin(690);
    // Column 3, the opinion, is padded most because it holds the longest text. ShowApprovalList()
    // divides by its width to work out row heights.
    heading(*MSFlexGrid3, 6,
            QStringLiteral("序  |<部门%1|<审批人%2|<审批意见%3|<审批日期%4|^同意%5")
                .arg(blanks(49), blanks(4), blanks(80), blanks(10), blanks(1)));

    // Panels laid over the frames as the window loads.
    Picture1->move(Frame1->pos());
    // Centred over Picture1, so Picture1 must be moved first: the side margin is (11625 - 10140) /
    // 2, about 742 twips. Picture1's own position is added because the two panels are siblings,
    // not parent and child.
    Picture2->move(Picture1->x() + (Picture1->width() - Picture2->width()) / 2,
                   Picture1->y() + (Picture1->height() - Picture2->height()) / 2);
    Picture7->move(Picture2->pos());

    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    MSFlexGrid2->onClick = [this] { MSFlexGrid2_Click(); };
    MSFlexGrid2->onDblClick = [this] { MSFlexGrid2_DblClick(); };
    // The index is captured by value and becomes the case in Label3_Click(), so the order of the
    // buttons in Label3 is part of the behaviour.
    for (int i = 0; i < int(Label3.size()); ++i)
        connect(Label3[i], &QPushButton::clicked, this, [this, i] { Label3_Click(i); });
}

// Reloads the list from the database on each click, so payments made since the last opening
// appear. The panel is shown only when everything has worked; after an error the box is shown and
// the panel stays as it was.
void frm合同付款处理::Command3_Click() {
    Label1[26]->setText(Text3[0]->text() + u' ' + Text3[1]->text());
    try {
        // Read before the grid is emptied, so a failed read leaves the earlier rows in place.
        const auto payments = payments::readPaymentList(Text3[0]->text(), Check1->isChecked());
        auto& g = *MSFlexGrid2;
        g.setRows(1);
        Decimal paid, confirmed;
        for (const auto& p : payments) {
            const int r = platform::appendNumberedRow(g, {values::formatDate(p.date), values::money(p.amount), p.form,
                                                          p.state, p.confirmation, values::formatDate(p.paidOn),
                                                          QStringLiteral("点击查看")});
            // The cell formatting acts on the current cell, so row and column must be set first.
            // This leaves the current cell in the last row once the list is filled.
            g.setRow(r);
            g.setCol(7);
            g.setCellForeColor(QColor(0, 0, 255));
            g.setCellFontUnderline(true);
            // The first total takes each listed row whatever its state, the second only rows whose
            // state is exactly 支付完成. A finished payment of 100 and an unfinished one of 50 give
            // 150 and 100.
            paid += p.amount;
            if (p.state == u"支付完成") confirmed += p.amount;
        }
        // Headings keep their widths; a value wider than its heading widens it.
        Module1::FitGridColWidth(g, *this);
        Label1[15]->setText(QStringLiteral("合计支付： ") + values::money(paid) + QStringLiteral("  确认支付： ") +
                            values::money(confirmed));
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    Picture1->show();
    Picture1->raise();
}

void frm合同付款处理::Command6_Click() { Picture1->hide(); }

void frm合同付款处理::Command7_Click() {
    // Only the heading row is left, so there is nothing to print.
    if (MSFlexGrid2->rows() <= 1) return;
    Module1::PrintGrid(*MSFlexGrid2, platform::ScaleMode::Twips, QStringLiteral("合同付款清单"),
                       QStringLiteral("合同编号") + Text3[0]->text() + QStringLiteral(" 截至日期") +
                           values::formatDate(QDate::currentDate()),
                       true, 0);
}

void frm合同付款处理::MSFlexGrid2_Click() {
    auto& g = *MSFlexGrid2;
    if (g.rows() <= 1) return;
    // The clicked column has to be checked before the lines below move the current cell to column
    // 0, which they do to highlight the whole row.
    if (g.col() == 7) MSFlexGrid2_DblClick();
    g.setCol(0);
    g.setColSel(g.cols() - 1);
}

// Uses the row alone, because the click handler may already have moved the column. With only the
// heading present it does nothing, since the heading text would otherwise be taken as a form
// number.
void frm合同付款处理::MSFlexGrid2_DblClick() {
    auto& g = *MSFlexGrid2;
    if (g.rows() <= 1) return;
    报销单显示(g.textMatrix(g.row(), 3));
}

void frm合同付款处理::报销单显示(const QString& number) {
    // All of the form is read, in one round trip, before any of it is shown.
    payments::FormView view;
    try {
        view = payments::readForm(number);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    const std::optional<payments::FormHeader>& form = view.header;
    const std::vector<payments::FormLine>& lines = view.lines;
    const std::vector<payments::ApprovalTask>& tasks = view.approvals;
    // Cleared before the header is checked, so a number that finds no form does not leave the
    // previous form's id behind.
    Picture2Tag.clear();
    Label3[2]->hide();
    if (!form) return;
    const QStringList texts = {form->number, form->category, form->nature, form->method,
                               values::formatDate(form->date), form->maker};
    for (int i = 0; i < 6; ++i) Text11[i]->setText(texts[i]);
    ShowVoucherLines(lines);
    // The approvals are filled now although their panel is still hidden, so 审批情况 only has to show
    // it and needs no further read.
    ShowApprovalList(tasks);
    Label3[1]->setEnabled(false);
    if (form->returned) {
        Text14->setText(form->returnReason);
        Label3[1]->setEnabled(true);
    }
    Label3[2]->hide();
    // The row id, not the visible form number, is kept here because the voucher printer is called
    // with the id.
    Picture2Tag = QString::number(form->id);
    Picture2->show();
    Picture2->raise();
}

// Rebuilds the lines and their totals together, with repainting off so that the rows do not appear
// one by one. Amount and tax are summed separately and joined only for the total in words: lines
// of 100 with tax 6 and 200 with tax 12 give 300, 18 and the words for 318. No lines give zero
// totals.
void frm合同付款处理::ShowVoucherLines(const std::vector<payments::FormLine>& lines) {
    auto& g = *MSFlexGrid5;
    g.setRedraw(false);
    g.setRows(1);
    Decimal amount, tax;
    for (const auto& l : lines) {
        platform::appendNumberedRow(g, {l.summary, l.subject, l.subjectName, values::money(l.amount),
                                        values::money(l.tax)});
        amount += l.amount;
        tax += l.tax;
    }
    g.setRedraw(true);
    Label1[54]->setText(QStringLiteral("￥") + values::money(amount));
    Label1[48]->setText(QStringLiteral("￥") + values::money(tax));
    Label1[53]->setText(QStringLiteral("总计：人民币（") + Module1::AmountToChinese2(values::money(amount + tax)) +
                        QStringLiteral("）"));
}

// Fills the approval rows and estimates how tall each must be for its opinion. The grid is hidden
// meanwhile; showing it again does not open the panel, which Label3_Click() does.
void frm合同付款处理::ShowApprovalList(const std::vector<payments::ApprovalTask>& tasks) {
    auto& g = *MSFlexGrid3;
    {
        g.hide();
        g.setRows(1);
        QFont font = this->font();
        const QFontMetrics metrics(font);
        platform::ColumnFitter fit(font);
        // Row heights and column widths are in twips but font metrics in pixels, hence the
        // conversion.
        const int charHeight = metrics.boundingRect(QStringLiteral("如")).height() * platform::kTwipsPerPixel;
        for (const auto& t : tasks) {
            const int r = platform::appendNumberedRow(g, {t.post, t.approver, t.opinion, t.date, t.mark});
            // Rows grow with the opinion's lines, counting the wrapped ones.
            const QStringList pieces = t.opinion.isEmpty() ? QStringList() : t.opinion.split(QStringLiteral("\r\n"));
            int lines = int(pieces.size());
            for (const auto& piece : pieces) {
                const int width = fit.neededTwips(piece);
                // Whole division gives the extra lines from wrapping: a piece 9000 wide in a
                // column of 4000 adds 2 to its own line, making 3. The result is an estimate,
                // since words may break earlier than the full width.
                if (width > g.colWidth(3)) lines += width / g.colWidth(3);
            }
            // Rows are only ever raised. With a character height of 180, three lines need 540 and
            // leave a row of 690 alone, while five need 900 and raise it.
            if (lines * charHeight > g.rowHeight(r)) g.setRowHeight(r, lines * charHeight);
        }
        g.show();
    }
}

// Cases 0 and 1 open a panel above the form view, and 3 to 5 close one and uncover what lies
// beneath. Closing the form view therefore returns to the payment list if that is still open.
// Nothing is reloaded here; the panels show what 报销单显示() last put in them.
void frm合同付款处理::Label3_Click(int index) {
    switch (index) {
    case 0: Picture7->show(); Picture7->raise(); break;
    case 1: Picture5->show(); Picture5->raise(); break;
    case 2: 凭证打印(); break;
    case 3: Picture2->hide(); break;
    case 4: Picture5->hide(); break;
    case 5: Picture7->hide(); break;
    default: break;
    }
}

void frm合同付款处理::凭证打印() {
    // An empty function means that nothing is printed. An empty tag converts to 0, so the printer
    // would be called with id 0 if no form had been loaded.
    if (auto& printer = payments::voucherPrinter()) printer(Picture2Tag.toLongLong());
}
