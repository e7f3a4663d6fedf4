// The payment window's controls, placed at their twip positions.
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

#include "payments/frm合同付款处理.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/fit_text.h"
#include "platform/grid.h"
#include "platform/twips.h"

using platform::px;

namespace {

// Moves a control to twips; sizes it only when a width is given, keeping its
// natural height when no height is.
template <class W>
W* placeHinted(W* w, int left, int top, int width = 0, int height = 0) {
    // With no width the control keeps the size it already has, which is why label() sizes itself
    // before it calls this. A height without a width is ignored. The size hint is asked for
    // through QWidget, where it is public, whatever access W gives it.
    w->move(px(left), px(top));
    if (width > 0) w->resize(px(width), height > 0 ? px(height) : static_cast<QWidget*>(w)->sizeHint().height());
    return w;
}

// Sized to its text at once, because placeHinted is given no width here. A longer text set later
// does not widen it, so a caption that will change needs a resize of its own. The extra 30 twips
// put the caption slightly below the top of a box on the same line.
QLabel* label(QWidget* parent, const QString& text, int left, int top) {
    auto* l = new QLabel(text, parent);
    l->adjustSize();
    return placeHinted(l, left, top + 30);
}

QLineEdit* box(QWidget* parent, int left, int top, int width, bool readOnly = false) {
    auto* e = placeHinted(new QLineEdit(parent), left, top, width, 300);
    e->setReadOnly(readOnly);
    return e;
}

// A box with its caption before it on the same line.
QLineEdit* field(QWidget* parent, const QString& caption, int captionLeft, int top, int boxLeft, int width,
                 bool readOnly = false) {
    label(parent, caption, captionLeft, top);
    return box(parent, boxLeft, top, width, readOnly);
}

platform::ComboBox* list(QWidget* parent, int left, int top, int width, const QStringList& items = {}) {
    auto* c = placeHinted(new platform::ComboBox(parent), left, top, width, 300);
    c->addItems(items);
    // Adding items to an empty combo box selects the first one. The index goes back to -1 so that
    // nothing counts as chosen until the user or the code picks an entry.
    c->setCurrentIndex(-1);
    return c;
}

// The small cross of the attachment panel's close picture.
QPixmap closePicture(const QSize& size) {
    QPixmap p(size);
    // A new pixmap has undefined contents, so it is cleared before drawing. The cross keeps 5
    // pixels from each edge: in a 20 pixel square its strokes run between 5 and 15.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(200, 0, 0), 2));
    const int m = 5;
    painter.drawLine(m, m, size.width() - m, size.height() - m);
    painter.drawLine(size.width() - m, m, m, size.height() - m);
    return p;
}

}  // namespace

// Creates the controls from the bottom layer up. Positions are relative to the parent, and a
// control made later lies above its earlier siblings, so the order of creation is also the
// stacking order. Label1 entries that neither this nor buildListPanels() assigns stay null and
// must not be used.
void frm合同付款处理::buildControls() {
    platform::fixedDialog(*this, QStringLiteral("合同付款处理"), Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(px(11790), px(8670));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));

    Frame1 = placeHinted(new QGroupBox(QStringLiteral("合同信息"), this), 60, 75, 11655, 1140);
    // The Text3 indexes do not follow the places on screen: 0 number, 1 name, 2 total, 3 paid, 4
    // balance, 5 department, 6 agreed rate. Other methods address the boxes by these numbers, so a
    // box may be moved but not renumbered.
    Text3[0] = field(Frame1, QStringLiteral("合同编号"), 120, 240, 900, 2475);
    Text3[1] = field(Frame1, QStringLiteral("合同名称"), 3480, 240, 4320, 5055);
    Text3[3] = field(Frame1, QStringLiteral("已付"), 9480, 240, 9990, 1380);
    Text3[5] = field(Frame1, QStringLiteral("对应部门"), 120, 660, 900, 3195);
    Text3[2] = field(Frame1, QStringLiteral("总额"), 4200, 660, 4620, 1395);
    Label4 = label(Frame1, QStringLiteral("含税金额"), 6090, 675);
    Text3[6] = field(Frame1, QStringLiteral("约定税率"), 7320, 660, 8115, 435);
    label(Frame1, QStringLiteral("%"), 8580, 660);
    Text3[4] = field(Frame1, QStringLiteral("余额"), 9480, 660, 10005, 1350);
    for (int i : {2, 3, 4, 6}) {
        Text3[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        platform::showFiguresWhole(*Text3[i]);
    }
    // The contract the window was opened for, and what its plan load shows:
    // a payment is always for that contract, so none of it can be typed
    // over, and the cursor never starts in it.
    for (QLineEdit* box : Text3) {
        box->setReadOnly(true);
        // Click focus keeps the boxes out of the Tab sequence while the user can still click into
        // one to select and copy its text.
        box->setFocusPolicy(Qt::ClickFocus);
    }

    Frame2 = placeHinted(new QGroupBox(QStringLiteral("付款计划表"), this), 60, 1230, 11655, 3390);
    MSFlexGrid1 = placeHinted(new platform::FlexGrid(Frame2), 75, 315, 11475, 3000);
    // The editor is a child of the frame and not of the grid, so its position must include the
    // grid's own offset of 75, 315 twips. It gets no place here and stays hidden until it is
    // opened over a cell.
    Text2 = new QLineEdit(Frame2);
    Text2->setFrame(false);
    Text2->setStyleSheet(QStringLiteral("background-color: rgb(192, 192, 255);"));
    Text2->hide();

    // Frame2 ends at 1230 + 3390 = 4620, so this frame overlaps it by 60 twips and, being made
    // later, lies on top.
    Frame3 = placeHinted(new QGroupBox(QStringLiteral("本次付款信息"), this), 60, 4560, 11655, 3525);
    Text1 = field(Frame3, QStringLiteral("付款金额"), 90, 285, 870, 1515);
    Command4 = placeHinted(new QPushButton(QStringLiteral("分摊"), Frame3), 2415, 337, 615, 300);
    label(Frame3, QStringLiteral("付款方式"), 3150, 300);
    Combo1 = list(Frame3, 3945, 300, 1900, {QStringLiteral("银行-网上银行"), QStringLiteral("现金")});
    label(Frame3, QStringLiteral("费用性质"), 6540, 300);
    Combo2 = list(Frame3, 7335, 300, 1200, {QStringLiteral("预算"), QStringLiteral("非预算"), QStringLiteral("其他")});
    label(Frame3, QStringLiteral("类别"), 8950, 300);
    // Starts without entries. Whoever fills it must fill CategoryTaxSubjects in the same order,
    // since the two are matched by index.
    Combo3 = list(Frame3, 9450, 300, 2055);

    Text17 = field(Frame3, QStringLiteral("报销摘要"), 90, 720, 870, 3540);
    // Name and code are read-only, so a subject enters them only from code and the pair cannot be
    // made to disagree by typing.
    Text9 = field(Frame3, QStringLiteral("财务科目"), 4560, 720, 5340, 2500, true);
    Text10 = field(Frame3, QStringLiteral("科目代号"), 8010, 720, 8805, 2430, true);
    Command5 = placeHinted(new QPushButton(QStringLiteral("…"), Frame3), 11250, 750, 255, 330);

    Text18 = field(Frame3, QStringLiteral("税金摘要"), 90, 1140, 870, 3540);
    Text15 = field(Frame3, QStringLiteral("应税科目"), 4560, 1140, 5340, 2500, true);
    Text16 = field(Frame3, QStringLiteral("科目代号"), 8010, 1140, 8820, 2430, true);

    Text12 = field(Frame3, QStringLiteral("发票金额"), 90, 1590, 855, 1800);
    Text19 = field(Frame3, QStringLiteral("税率"), 3600, 1590, 4095, 800);
    Label1[39] = label(Frame3, QStringLiteral("%"), 4950, 1590);
    // Made wider than its one character so that a longer text set after the sign is not cut off.
    Label1[39]->resize(px(2000), Label1[39]->height());
    Text13 = field(Frame3, QStringLiteral("发票税额"), 6450, 1590, 7230, 1800);
    // The amounts typed here are also set from the plan: shown whole when the user is not typing.
    for (QLineEdit* box : {Text1, Text12, Text13}) platform::showFiguresWhole(*box);

    Text8 = field(Frame3, QStringLiteral("经办部门"), 90, 2040, 870, 4620);
    label(Frame3, QStringLiteral("经办人"), 5700, 2040);
    Combo4 = list(Frame3, 6300, 2040, 2100);
    Text4 = field(Frame3, QStringLiteral("发票编号"), 8500, 2040, 9225, 2280);

    Text5 = field(Frame3, QStringLiteral("对方单位"), 90, 2460, 870, 3900);
    Text6 = field(Frame3, QStringLiteral("开户行"), 4850, 2460, 5460, 2700);
    Text7 = field(Frame3, QStringLiteral("帐号"), 8300, 2460, 8805, 2700);

    label(Frame3, QStringLiteral("付款日期"), 90, 3090);
    DTPicker1 = placeHinted(new platform::DatePicker(Frame3), 870, 3090, 1590, 300);
    Label1[21] = label(Frame3, QStringLiteral("资料 0 份"), 2700, 3090);
    Command8 = placeHinted(new QPushButton(QStringLiteral("添加资料"), Frame3), 3930, 3090, 1000, 330);

    // Shown over the entry frame by 添加资料.
    Picture6 = placeHinted(new QFrame(this), 12630, 3135, 11655, 2865);
    // The panel is created at 12630 twips, to the right of a window only 11790 wide, so it has to
    // be moved before showing it has a visible effect. The cast is needed because the member is
    // declared as a plain QWidget.
    static_cast<QFrame*>(Picture6)->setFrameShape(QFrame::Box);
    // Without a filled background the entry frame would show through between the panel's controls.
    Picture6->setAutoFillBackground(true);
    Label1[22] = label(Picture6, QStringLiteral("附件资料"), 120, 60);
    MSFlexGrid4 = placeHinted(new platform::FlexGrid(Picture6), 120, 400, 9800, 2300);
    Command9 = placeHinted(new QPushButton(QStringLiteral("添加图片"), Picture6), 10100, 400, 1400, 375);
    Command10 = placeHinted(new QPushButton(QStringLiteral("添加文件"), Picture6), 10100, 900, 1400, 375);
    Command11 = placeHinted(new QPushButton(QStringLiteral("删除资料"), Picture6), 10100, 1400, 1400, 375);
    Command11->setEnabled(false);
    Command12 = placeHinted(new QPushButton(QStringLiteral("关闭"), Picture6), 10100, 1900, 1400, 375);
    Image2 = placeHinted(new QLabel(Picture6), 11655 - 330, 30, 300, 300);
    // The picture is drawn to the label's size, so the label must have been placed and sized
    // first.
    Image2->setPixmap(closePicture(Image2->size()));
    Image2->setAlignment(Qt::AlignCenter);
    Image2->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal; its mouse events reach the form through eventFilter()
    // instead.
    Image2->installEventFilter(this);
    Picture6->hide();

    Frame4 = placeHinted(new QGroupBox(QStringLiteral("对应科目预算金额"), this), 6480, 7440, 3375, 555);
    txtMoney = field(Frame4, QStringLiteral("当前余额"), 90, 200, 900, 2300);
    // Hidden but still created, so txtMoney is a valid box for code that writes to it.
    Frame4->hide();

    Label2 = placeHinted(new QLabel(this), 135, 8265, 4000, 300);
    Command1 = placeHinted(new QPushButton(QStringLiteral("确定"), this), 4275, 8235, 1215, 375);
    Command3 = placeHinted(new QPushButton(QStringLiteral("支付情况察看"), this), 5640, 8220, 1600, 375);
    Command2 = placeHinted(new QPushButton(QStringLiteral("关闭"), this), 8175, 8220, 1215, 375);

    // Comes after the frames and buttons because it takes Frame1's position and connects Command3.
    // Its panels, made last, lie above everything built so far.
    buildListPanels();

    setTabOrder(Text1, Command4);
    // Each call puts the second control directly after the first, so the pairs must stay in chain
    // order. The rate box Text19 comes last, after 添加资料, although it stands beside the invoice
    // amount.
    for (auto [a, b] : std::initializer_list<std::pair<QWidget*, QWidget*>>{
             {Command4, Combo1}, {Combo1, Combo2}, {Combo2, Combo3}, {Combo3, Text17}, {Text17, Text9},
             {Text9, Text10}, {Text10, Command5}, {Command5, Text12}, {Text12, Text18}, {Text18, Text15},
             {Text15, Text16}, {Text16, Text13}, {Text13, Text8}, {Text8, Combo4}, {Combo4, Text4},
             {Text4, Text5}, {Text5, Text6}, {Text6, Text7}, {Text7, DTPicker1}, {DTPicker1, Command8},
             {Command8, Text19}})
        setTabOrder(a, b);
}
