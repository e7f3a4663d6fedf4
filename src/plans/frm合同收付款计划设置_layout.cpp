// The plan editor's controls: where they sit and which handler each event
// runs.
#include "plans/frm合同收付款计划设置.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/fit_text.h"
#include "platform/grid.h"

namespace {
// The parent passed in owns the widget and deletes it along with itself, so the form's pointers
// are only for access and must not be deleted.
QPushButton* button(const QString& caption, QWidget* parent) { return new QPushButton(caption, parent); }
QLabel* label(const QString& text, QWidget* parent) { return new QLabel(text, parent); }
}  // namespace

// Builds the part of the window that the root layout manages. It has to run before buildPanel,
// because Qt stacks a later sibling above earlier ones and the panel must lie over the grid.
// connectHandlers and placePanel also use the pointers set here.
void frm合同收付款计划设置::buildControls() {
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    Label1 = label(QString(), this);
    Label13[0] = label(QStringLiteral("合同金额："), this);
    Label13[1] = label(QString(), this);
    Label13[1]->setStyleSheet(QStringLiteral("color: red"));
    // The label starts empty and would take almost no width; the minimum keeps room for the amount
    // that openPlanEditor puts in later.
    Label13[1]->setMinimumWidth(120);
    top->addWidget(Label1, 1);
    top->addWidget(Label13[0]);
    top->addWidget(Label13[1]);
    root->addLayout(top);

    MSFlexGrid1 = new platform::FlexGrid(this);
    MSFlexGrid1->setMinimumHeight(260);
    // Stretch 1, against the default 0 of the other entries in root, gives the grid the window's
    // spare height.
    root->addWidget(MSFlexGrid1, 1);

    Frame1 = new QGroupBox(QStringLiteral("收款信息"), this);
    auto* g = new QGridLayout(Frame1);
    Label2 = label(QStringLiteral("收款日期"), Frame1);
    Label3 = label(QStringLiteral("收款金额"), Frame1);
    Label4 = label(QStringLiteral("余额"), Frame1);
    Label5 = label(QStringLiteral("收款条件"), Frame1);
    DTPicker1 = new platform::DatePicker(Frame1);
    Text1 = new QLineEdit(Frame1);
    Text2 = new QLineEdit(Frame1);
    Text3 = new QPlainTextEdit(Frame1);
    Text3->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text3->setFixedHeight(60);
    g->addWidget(Label2, 0, 0);
    g->addWidget(DTPicker1, 0, 1);
    g->addWidget(Label3, 0, 2);
    g->addWidget(Text1, 0, 3);
    g->addWidget(Label4, 0, 4);
    g->addWidget(Text2, 0, 5);
    g->addWidget(Label5, 1, 0, Qt::AlignTop);
    // Row 1, column 1, one row high and five columns wide: the box reaches from column 1 to column
    // 5, ending under Text2.
    g->addWidget(Text3, 1, 1, 1, 5);
    root->addWidget(Frame1);

    auto* buttons = new QHBoxLayout;
    Command5 = button(QStringLiteral("自动生成计划"), this);
    Command2 = button(QStringLiteral("新增计划"), this);
    Command1 = button(QStringLiteral("计划确定"), this);
    Command3 = button(QStringLiteral("计划删除"), this);
    Command8 = button(QStringLiteral("计划保存"), this);
    Command9 = button(QStringLiteral("清空计划"), this);
    Command4 = button(QStringLiteral("关闭"), this);
    // The order of this list is the order on screen from left to right; the numbers in the names
    // do not follow it.
    for (QPushButton* b : {Command5, Command2, Command1, Command3, Command8, Command9, Command4}) buttons->addWidget(b);
    root->addLayout(buttons);
}

// Builds the generation panel as a child of the window but leaves it out of the window's layout,
// so it has no useful position until placePanel gives it one. Its own contents are laid out by
// root, which here belongs to Picture1.
void frm合同收付款计划设置::buildPanel() {
    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::Panel);
    Picture1->setFrameShadow(QFrame::Raised);
    // A plain child widget does not fill its background, so without this the grid would show
    // through the panel.
    Picture1->setAutoFillBackground(true);
    // Hidden explicitly, since a child that is not hidden appears together with its window.
    Picture1->setVisible(false);
    auto* root = new QVBoxLayout(Picture1);

    auto* top = new QHBoxLayout;
    Label12 = label(QStringLiteral("总金额"), Picture1);
    Text8 = new QLineEdit(QStringLiteral("0"), Picture1);
    Text8->setReadOnly(true);
    Text8->setAlignment(Qt::AlignRight);
    platform::showFiguresWhole(*Text8);
    Label7[0] = label(QStringLiteral("起始"), Picture1);
    DTPicker2 = new platform::DatePicker(Picture1);
    Label7[1] = label(QStringLiteral("终止"), Picture1);
    DTPicker3 = new platform::DatePicker(Picture1);
    // The element type is spelled out because a braced list of different pointer types gives the
    // loop nothing to deduce.
    for (QWidget* w : std::initializer_list<QWidget*>{Label12, Text8, Label7[0], DTPicker2, Label7[1], DTPicker3})
        top->addWidget(w);
    top->addStretch(1);
    root->addLayout(top);

    Frame3 = new QGroupBox(QStringLiteral("收/付款方式"), Picture1);
    auto* methods = new QGridLayout(Frame3);
    auto* methodGroup = new QButtonGroup(Frame3);
    const QString names[4] = {QStringLiteral("每次相同金额"), QStringLiteral("按比例确定每次金额"),
                              QStringLiteral("按周期计算次数和金额"), QStringLiteral("长期合同")};
    for (int i = 0; i < 4; ++i) {
        Option4[size_t(i)] = new QRadioButton(names[i], Frame3);
        // The index serves as the group id and is also what Option4_Click receives: 0 equal
        // amounts, 1 proportions, 2 periods, 3 long-term contract.
        methodGroup->addButton(Option4[size_t(i)], i);
    }

    // Equal amounts.
    auto* equal = new QWidget(Frame3);
    auto* e = new QGridLayout(equal);
    e->setContentsMargins(16, 0, 0, 0);
    Label6[0] = label(QStringLiteral("计划次数"), equal);
    Text4 = new QLineEdit(QStringLiteral("1"), equal);
    Label6[4] = label(QStringLiteral("付款日期"), equal);
    Text10 = new QLineEdit(QStringLiteral("25"), equal);
    Check1 = new QCheckBox(QStringLiteral("最后一次收/付款补差"), equal);
    Check2 = new QCheckBox(QStringLiteral("先做后付"), equal);
    Combo1 = new platform::ComboBox(equal);
    // The items get the indexes 0, 1 and 2 in this order, so a reordering changes what a stored or
    // compared index means.
    for (const char* unit : {"元", "角", "分"}) Combo1->addItem(QString::fromUtf8(unit));
    e->addWidget(Label6[0], 0, 0);
    e->addWidget(Text4, 0, 1);
    e->addWidget(Label6[4], 0, 2);
    e->addWidget(Text10, 0, 3);
    e->addWidget(Combo1, 0, 4);
    e->addWidget(Check1, 1, 0, 1, 3);
    e->addWidget(Check2, 1, 3, 1, 2);

    // Proportions.
    frame4 = new QGroupBox(QStringLiteral("比例设置"), Frame3);
    auto* p = new QVBoxLayout(frame4);
    Text7 = new QPlainTextEdit(frame4);
    Text7->setFixedHeight(60);
    Label11[0] = label(QStringLiteral("示例：如果采用09年1月8日为30%，09年4月10日为40%和09年12月18日为30%的方式支付，"
                                      "则输入30[20090108]/40[20090408]/30[20091218]"),
                       frame4);
    // Without wrapping, the long example would force the panel to the width of a single line.
    Label11[0]->setWordWrap(true);
    p->addWidget(Text7);
    p->addWidget(Label11[0]);

    // Periods and nodes.
    Frame2 = new QGroupBox(QStringLiteral("周期"), Frame3);
    auto* f2 = new QGridLayout(Frame2);
    auto* periodGroup = new QButtonGroup(Frame2);
    const QString periods[4] = {QStringLiteral("按月"), QStringLiteral("按季度"), QStringLiteral("按年"),
                                QStringLiteral("控制节点")};
    for (int i = 0; i < 4; ++i) {
        Option1[size_t(i)] = new QRadioButton(periods[i], Frame2);
        // This group takes the indexes 0 to 3 of Option1 and the long-term group below takes 5 to
        // 7, so the index alone tells Option1_Click which group was used.
        periodGroup->addButton(Option1[size_t(i)], i);
        f2->addWidget(Option1[size_t(i)], 0, i);
    }
    List1 = new platform::ListBox(Frame2);
    // In this mode a plain click toggles one item and keeps the others, so several nodes can be
    // picked without holding a key.
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    List1->setFixedHeight(80);
    Label11[1] = label(QStringLiteral("请输入所选节点的收付比例"), Frame2);
    Text9 = new QLineEdit(Frame2);
    Label11[2] = label(QStringLiteral("20/70/10表示三次付款比例为20%、70%和10%"), Frame2);
    // The list spans rows 1 to 3 in the two left columns, level with the prompt, the input and the
    // hint on the right.
    f2->addWidget(List1, 1, 0, 3, 2);
    f2->addWidget(Label11[1], 1, 2, 1, 2);
    f2->addWidget(Text9, 2, 2, 1, 2);
    f2->addWidget(Label11[2], 3, 2, 1, 2);

    // Long-term contract.
    Frame5 = new QGroupBox(QStringLiteral("计划设置"), Frame3);
    auto* f5 = new QGridLayout(Frame5);
    Label11[4] = label(QStringLiteral("起始日期"), Frame5);
    DTPicker4 = new platform::DatePicker(Frame5);
    Label6[1] = label(QStringLiteral("计划次数"), Frame5);
    Text6 = new QLineEdit(QStringLiteral("1"), Frame5);
    auto* longGroup = new QButtonGroup(Frame5);
    Option1[7] = new QRadioButton(QStringLiteral("按月"), Frame5);
    Option1[6] = new QRadioButton(QStringLiteral("按季度"), Frame5);
    Option1[5] = new QRadioButton(QStringLiteral("按年"), Frame5);
    // Here 7 is monthly, 6 quarterly and 5 yearly, the reverse of the run 0, 1, 2 in the other
    // group. Code that maps an index to a period must treat the two runs separately.
    for (int i : {7, 6, 5}) longGroup->addButton(Option1[size_t(i)], i);
    Label6[2] = label(QStringLiteral("计划每次金额"), Frame5);
    Text5 = new QLineEdit(Frame5);
    Label6[3] = label(QStringLiteral("（元）"), Frame5);
    f5->addWidget(Label11[4], 0, 0);
    f5->addWidget(DTPicker4, 0, 1);
    f5->addWidget(Label6[1], 0, 2);
    f5->addWidget(Text6, 0, 3);
    f5->addWidget(Option1[7], 1, 0);
    f5->addWidget(Option1[6], 1, 1);
    f5->addWidget(Option1[5], 1, 2);
    f5->addWidget(Label6[2], 2, 0);
    f5->addWidget(Text5, 2, 1, 1, 2);
    f5->addWidget(Label6[3], 2, 3);

    // Two columns of two methods: the radio buttons stand in rows 0 and 2, and the inputs that
    // belong to each stand in the row below it.
    methods->addWidget(Option4[0], 0, 0);
    methods->addWidget(equal, 1, 0);
    methods->addWidget(Option4[1], 2, 0);
    methods->addWidget(frame4, 3, 0);
    methods->addWidget(Option4[2], 0, 1);
    methods->addWidget(Frame2, 1, 1);
    methods->addWidget(Option4[3], 2, 1);
    methods->addWidget(Frame5, 3, 1);
    root->addWidget(Frame3, 1);

    Command6 = button(QStringLiteral("生成计划"), Picture1);
    Command7 = button(QStringLiteral("取消"), Picture1);
    root->addLayout(platform::buttonRow({Command6, Command7}));

    // The state the panel is created in: proportions chosen, months for
    // both period choices, only the proportions' inputs open.
    Option4[1]->setChecked(true);
    // Both monthly buttons can be checked at once because they belong to different button groups.
    Option1[0]->setChecked(true);
    Option1[7]->setChecked(true);
    // setChecked does not emit clicked, so no handler would set these states. List1 and Text9 are
    // disabled in their own right although Frame2 contains them: Qt then keeps them disabled when
    // Frame2 is enabled again, until each is enabled itself.
    for (QWidget* w : std::initializer_list<QWidget*>{Label6[0], Text4, Label6[4], Text10, Check1, Frame2, Frame5,
                                                      List1, Text9})
        w->setEnabled(false);
}

// Needs both buildControls and buildPanel to have run, since it uses buttons from the window and
// from the panel. Calling it twice would connect the signals twice.
void frm合同收付款计划设置::connectHandlers() {
    platform::onClick(Command1, this, &frm合同收付款计划设置::Command1_Click);
    platform::onClick(Command2, this, &frm合同收付款计划设置::Command2_Click);
    platform::onClick(Command3, this, &frm合同收付款计划设置::Command3_Click);
    platform::onClick(Command4, this, &frm合同收付款计划设置::Command4_Click);
    platform::onClick(Command5, this, &frm合同收付款计划设置::Command5_Click);
    platform::onClick(Command6, this, &frm合同收付款计划设置::Command6_Click);
    platform::onClick(Command7, this, &frm合同收付款计划设置::Command7_Click);
    platform::onClick(Command8, this, &frm合同收付款计划设置::Command8_Click);
    platform::onClick(Command9, this, &frm合同收付款计划设置::Command9_Click);
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    // textChanged also fires when code calls setText with a different text, not just on typing, so
    // Text1_Change runs when the box is filled from the program too.
    QObject::connect(Text1, &QLineEdit::textChanged, this, [this] { Text1_Change(); });
    // clicked comes from the user alone; code that checks an option with setChecked must do the
    // handler's work itself. The index is captured by value because the loop variable is gone when
    // the click arrives.
    for (int i = 0; i < 4; ++i)
        QObject::connect(Option4[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option4_Click(i); });
    // Index 4 is left out because no button is created for it.
    for (int i : {0, 1, 2, 3, 5, 6, 7})
        QObject::connect(Option1[size_t(i)], &QRadioButton::clicked, this, [this, i] { Option1_Click(i); });
}

// Call it once the layout has placed the grid and the editor, and again after their geometry
// changes, as no layout moves the panel along.
void frm合同收付款计划设置::placePanel() {
    // The panel covers the grid and the editor below it.
    const QRect grid = MSFlexGrid1->geometry();
    // All three are children of the window, so their rectangles share one coordinate system. A
    // grid at y 40, 260 high, and an editor at y 306, 110 high, unite to y 40, 376 high, gap
    // included.
    const QRect editor = Frame1->geometry();
    Picture1->setGeometry(grid.united(editor));
}
