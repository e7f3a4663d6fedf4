// The contract record's controls: where they sit and which handler each
// event runs.
#include "contract/frm合同信息.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "contract/supplier_picker.h"
#include "platform/control_build.h"
#include "platform/fit_text.h"
#include "platform/grid.h"

using namespace contract;

namespace {
// Creates the controls of the record window, places them and ties their events to the handlers.
// The record panel has to be built first, because the follow-up panel takes over four labels made
// there, and connectHandlers has to come after the builders, since it reaches into the controls of
// each panel and of the supplier picker. Lists, calendars and side panels stay outside the main
// layouts, so the code that shows them also positions them. Controls are addressed by index
// throughout, and those indexes tie a box to its button and its handler.
QPushButton* button(const QString& caption, QWidget* parent) { return new QPushButton(caption, parent); }
QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }
}  // namespace

void Frm合同信息::buildRecordPanel() {
    // Text1[7] stays null because the terms need a multi-line box, Text1_7. Code that walks
    // through Text1 must skip the null entry, as connectHandlers does.
    for (int i = 0; i < 15; ++i)
        if (i != 7) Text1[i] = new QLineEdit(this);
    Text1_7 = new QPlainTextEdit(this);
    // Read-only stops typing but not setText, so the handlers can still fill these boxes;
    // Command24_Click, for example, writes the chosen supplier's name into box 2.
    for (int i : {2, 3, 10, 11, 12, 14}) Text1[i]->setReadOnly(true);
    // Only these entries of Label1 are created; the others stay null and must not be used. Labels
    // 24, 25, 33 and 34 move to the follow-up panel later.
    for (int i : {16, 17, 18, 24, 25, 33, 34}) Label1[i] = new QLabel(this);
    Label1[16]->setText(QStringLiteral("对方单位是合格供方"));
    Label1[16]->setStyleSheet(QStringLiteral("color: green"));
    Label1[17]->setStyleSheet(QStringLiteral("color: brown"));

    Check1 = new QCheckBox(QStringLiteral("采用自动编号"), this);
    Check2 = new QCheckBox(QStringLiteral("签定即生效"), this);
    Command1 = button(QStringLiteral("选择合格供方"), this);
    Command2 = button(QStringLiteral("确定"), this);
    Command3 = button(QStringLiteral("删除"), this);
    Command4 = button(QStringLiteral("输入对方资料"), this);
    Command5 = button(QStringLiteral("▼"), this);
    Command6 = button(QStringLiteral("退出"), this);
    Command7 = button(QStringLiteral("收付款计划"), this);
    Command8 = button(QStringLiteral("删除资料"), this);
    Command9 = button(QStringLiteral("提交"), this);
    Command10 = button(QStringLiteral("作废"), this);
    Command11 = button(QStringLiteral("添加资料"), this);
    Command12 = button(QStringLiteral("…"), this);
    Command13 = button(QStringLiteral("…"), this);
    Command14 = button(QStringLiteral("…"), this);
    Command15 = button(QStringLiteral("…"), this);
    Command16 = button(QStringLiteral("设置履行计划"), this);
    Command17 = button(QStringLiteral("主要条款保存为模板"), this);
    Command18 = button(QStringLiteral("合同签订"), this);
    Command19 = button(QStringLiteral("合同中止"), this);
    Command20 = button(QStringLiteral("续签"), this);
    Command26 = button(QStringLiteral("…"), this);
    Command29 = button(QStringLiteral("使用模板"), this);
    Command31 = button(QStringLiteral("补充"), this);
    Text3 = new QLineEdit(this);
    Text3->setReadOnly(true);
    // Every value shows whole: a type as long as its name, dates at their
    // full width; the small calendar and drop-down buttons leave them room.
    platform::growWithText(*Text1[3]);
    for (int i : {5, 6, 10, 11, 12}) platform::fitToText(*Text1[i], platform::sampleDateText());
    for (QPushButton* b : {Command5, Command12, Command13, Command14, Command15, Command26}) platform::narrowButton(*b);

    auto* panel = new QWidget(this);  // Picture3
    // The controls made above are children of the window; Qt moves them under this panel as its
    // layout takes them in.
    auto* g = new QGridLayout(panel);
    g->addWidget(caption(QStringLiteral("合同名称"), panel), 0, 0);
    g->addWidget(Text1[0], 0, 1, 1, 5);
    g->addWidget(caption(QStringLiteral("合同编号"), panel), 1, 0);
    g->addWidget(Text1[1], 1, 1);
    g->addWidget(Check1, 1, 2);
    g->addWidget(caption(QStringLiteral("合同类型"), panel), 1, 3);
    auto* typeRow = new QHBoxLayout;
    // The stretch of 1 gives the spare width to the type box, while the two buttons keep their own
    // size.
    typeRow->addWidget(Text1[3], 1);
    typeRow->addWidget(Command5);
    typeRow->addWidget(Command7);
    // A row layout is created without a parent and gets its owner here, along with a place over
    // columns 4 and 5.
    g->addLayout(typeRow, 1, 4, 1, 2);
    g->addWidget(caption(QStringLiteral("对方单位"), panel), 2, 0);
    g->addWidget(Text1[2], 2, 1, 1, 2);
    auto* partyRow = new QHBoxLayout;
    partyRow->addWidget(Command1);
    partyRow->addWidget(Command4);
    partyRow->addWidget(Label1[16]);
    g->addLayout(partyRow, 2, 3, 1, 3);
    g->addWidget(caption(QStringLiteral("合同金额"), panel), 3, 0);
    auto* amountRow = new QHBoxLayout;
    amountRow->addWidget(Text1[4], 1);
    amountRow->addWidget(caption(QStringLiteral("元"), panel));
    g->addLayout(amountRow, 3, 1);
    g->addWidget(caption(QStringLiteral("合同期 从"), panel), 3, 2);
    auto* periodRow = new QHBoxLayout;
    periodRow->addWidget(Text1[5], 1);
    periodRow->addWidget(Command13);
    periodRow->addWidget(caption(QStringLiteral("至"), panel));
    periodRow->addWidget(Text1[6], 1);
    periodRow->addWidget(Command14);
    periodRow->addWidget(Label1[17]);
    g->addLayout(periodRow, 3, 3, 1, 3);
    g->addWidget(caption(QStringLiteral("主要条款 或要点"), panel), 4, 0);
    // The terms box covers columns 1 to 4 and leaves column 5 to the template buttons.
    g->addWidget(Text1_7, 4, 1, 1, 4);
    auto* termsButtons = new QVBoxLayout;
    termsButtons->addWidget(Command17);
    termsButtons->addWidget(Command29);
    // Takes up the height left over, so that both buttons stay at the top beside the tall terms
    // box.
    termsButtons->addStretch();
    g->addLayout(termsButtons, 4, 5);
    auto* signers = new QHBoxLayout;
    signers->addWidget(caption(QStringLiteral("对方签字人"), panel));
    signers->addWidget(Text1[8], 1);
    signers->addWidget(caption(QStringLiteral("本方经办人"), panel));
    signers->addWidget(Text1[9], 1);
    signers->addWidget(Command16);
    g->addLayout(signers, 5, 0, 1, 6);

    // The frame must exist before buildAttachmentFrame, which makes the grid its child and
    // installs a layout on it. Command8 and Command11 must exist too, as that layout takes them
    // in.
    Frame3 = new QGroupBox(QStringLiteral("合同资料或附件"), panel);
    buildAttachmentFrame();
    g->addWidget(Frame3, 6, 0, 1, 6);

    Frame1 = new QGroupBox(QStringLiteral("合同状态信息"), panel);
    auto* f = new QGridLayout(Frame1);
    f->addWidget(caption(QStringLiteral("合同状态："), Frame1), 0, 0);
    f->addWidget(Label1[18], 0, 1, 1, 2);
    f->addWidget(Check2, 0, 3);
    f->addWidget(Command18, 0, 4);
    f->addWidget(Command19, 0, 5);
    f->addWidget(Command20, 0, 6);
    f->addWidget(Command31, 0, 7);
    // Each caption goes with the index of its date box in Text1.
    const std::array<std::pair<const char*, int>, 3> dates{{{"签订日期", 10}, {"生效日期", 11}, {"中止日期", 12}}};
    // In the same order as the dates: Command15 stands beside box 10, Command26 beside box 11 and
    // Command12 beside box 12. The table in connectHandlers must pair them the same way, or a
    // button would open the calendar for another box.
    const std::array<QPushButton*, 3> calendars{Command15, Command26, Command12};
    for (int k = 0; k < 3; ++k) {
        // Each date takes three grid columns, one for the caption and two for the box with its
        // button. For k = 2 the caption sits in column 6 and the box spans columns 7 and 8.
        f->addWidget(caption(QString::fromUtf8(dates[k].first), Frame1), 1, k * 3);
        auto* row = new QHBoxLayout;
        row->addWidget(Text1[dates[k].second], 1);
        row->addWidget(calendars[k]);
        f->addLayout(row, 1, k * 3 + 1, 1, 2);
    }
    f->addWidget(caption(QStringLiteral("中止原因"), Frame1), 2, 0);
    f->addWidget(Text1[13], 2, 1, 1, 4);
    f->addWidget(caption(QStringLiteral("续签合同编号"), Frame1), 2, 5);
    f->addWidget(Text1[14], 2, 6, 1, 2);
    g->addWidget(Frame1, 7, 0, 1, 6);
    // Extra window height goes to row 4, the terms box; the other rows have no stretch of their
    // own.
    g->setRowStretch(4, 1);

    auto* bottom = new QHBoxLayout;  // Picture1 with the button bar Picture5
    bottom->addWidget(caption(QStringLiteral("部门"), this));
    bottom->addWidget(Text3, 1);
    bottom->addStretch();
    // The order of this list is the order of the buttons from left to right.
    for (QPushButton* b : {Command9, Command2, Command3, Command10, Command6}) bottom->addWidget(b);

    auto* top = new QVBoxLayout(this);
    // The panel takes the extra height, so the bar with the department and the buttons stays at
    // the bottom edge.
    top->addWidget(panel, 1);
    top->addLayout(bottom);

    // The list and the calendar belong to no layout and are created after the panel, so they
    // appear on top of it when shown.
    List1 = new QListWidget(this);
    List1->hide();
    MonthView1 = new QCalendarWidget(this);  // its date starts as today
    MonthView1->hide();
}

void Frm合同信息::buildFollowUpPanel() {
    Picture6 = platform::hiddenPanel(this, QFrame::Box);
    auto* g = new QGridLayout(Picture6);
    // These labels were made by buildRecordPanel; without it having run, the pointers would still
    // be null.
    Label1[24]->setParent(Picture6);
    Label1[33]->setParent(Picture6);
    Label1[25]->setParent(Picture6);
    Label1[34]->setParent(Picture6);
    // Starting text only: opening the panel replaces labels 24 and 33, and choosing a type writes
    // its category into label 34.
    for (int i : {24, 33, 34}) Label1[i]->setText(QStringLiteral("合同续签/补充处理"));
    Label1[25]->setText(QStringLiteral("补合同类型"));
    Image1 = new QToolButton(Picture6);
    Image1->setText(QStringLiteral("×"));
    Image1->setAutoRaise(true);
    g->addWidget(Label1[24], 0, 0, 1, 3);
    g->addWidget(Image1, 0, 3, Qt::AlignRight);
    g->addWidget(Label1[33], 1, 0, 1, 4);
    Option2[0] = new QRadioButton(QStringLiteral("续签合同"), Picture6);
    Option2[1] = new QRadioButton(QStringLiteral("补充合同"), Picture6);
    // Both buttons share one parent, so Qt keeps them exclusive and checking one unchecks the
    // other.
    Option2[0]->setChecked(true);
    g->addWidget(Option2[0], 2, 0);
    g->addWidget(Option2[1], 2, 1);
    // The loop variable is a reference to the pointer, so that the new boxes are stored in the
    // array itself.
    for (auto*& t : Text5) t = new QLineEdit(Picture6);
    // The supplement's type comes from List2 only, so createFollowUp looks up the code of a listed
    // name and not of free text.
    Text5[5]->setReadOnly(true);
    Check3 = new QCheckBox(QStringLiteral("采用自动编号"), Picture6);
    Check3->setChecked(true);
    Check4 = new QCheckBox(QStringLiteral("补充合同收付款计划合并"), Picture6);
    // Button 0 drops down the type list; buttons 1 and 2 open the calendar for the start and the
    // end date.
    for (int i = 0; i < 3; ++i) Command23[i] = new QPushButton(i == 0 ? QStringLiteral("▼") : QStringLiteral("…"), Picture6);
    // The calendar buttons start hidden; eventFilter shows the one whose date box has the focus.
    Command23[1]->hide();
    Command23[2]->hide();
    for (QPushButton* b : Command23) platform::narrowButton(*b);
    platform::growWithText(*Text5[5]);
    for (int i : {2, 3}) platform::fitToText(*Text5[i], platform::sampleDateText());
    // The panel floats outside any layout: it widens itself with the type.
    QObject::connect(Text5[5], &QLineEdit::textChanged, Picture6, [this] { Picture6->adjustSize(); });
    g->addWidget(new QLabel(QStringLiteral("新（补）合同名称"), Picture6), 3, 0);
    g->addWidget(Text5[0], 3, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("新（补）合同编号"), Picture6), 4, 0);
    g->addWidget(Text5[1], 4, 1, 1, 2);
    g->addWidget(Check3, 4, 3);
    g->addWidget(new QLabel(QStringLiteral("新（补）合同期 从"), Picture6), 5, 0);
    auto* period = new QHBoxLayout;
    period->addWidget(Text5[2], 1);
    period->addWidget(Command23[1]);
    period->addWidget(new QLabel(QStringLiteral("至"), Picture6));
    period->addWidget(Text5[3], 1);
    period->addWidget(Command23[2]);
    g->addLayout(period, 5, 1, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("新（补）合同金额"), Picture6), 6, 0);
    g->addWidget(Text5[4], 6, 1);
    auto* hint = new QLabel(QStringLiteral("正金额表示合同总金额增加，负数表示减少"), Picture6);
    hint->hide();
    g->addWidget(hint, 6, 2, 1, 2);
    // Row 7 matters to supplements only: Option2_Click hides the label, the box and the button
    // together for a renewal.
    g->addWidget(Label1[25], 7, 0);
    auto* type = new QHBoxLayout;
    type->addWidget(Text5[5], 1);
    type->addWidget(Command23[0]);
    g->addLayout(type, 7, 1, 1, 2);
    g->addWidget(Check4, 8, 0, 1, 2);
    g->addWidget(Label1[34], 8, 2, 1, 2);
    Command28 = new QPushButton(QStringLiteral("确定"), Picture6);
    Command30 = new QPushButton(QStringLiteral("取消"), Picture6);
    g->addLayout(platform::buttonRow({Command28, Command30}), 9, 0, 1, 4);

    // The list and the calendar are children of the panel but not in its grid. They are therefore
    // moved in the panel's coordinates and disappear with it when it is hidden.
    List2 = new QListWidget(Picture6);
    List2->hide();
    MonthView2 = new QCalendarWidget(Picture6);
    MonthView2->hide();
    // Brings the visible controls in line with the renewal checked above. It has to come after the
    // type label, type box, drop-down button and merge box exist, since it touches all four.
    Option2_Click();
}

void Frm合同信息::buildCounterpartyPanel() {
    Picture8 = platform::hiddenPanel(this, QFrame::Box);
    auto* g = new QGridLayout(Picture8);
    // The order is that of Text4, which other methods rely on: Command21_Click takes the name from
    // box 0, and 保存对方资料 passes boxes 1 to 3 on as bank, account and tax number.
    const char* labels[] = {"对方单位名称", "对方开户行", "对方帐号", "对方税号"};
    for (int i = 0; i < 4; ++i) {
        Text4[i] = new QLineEdit(Picture8);
        g->addWidget(new QLabel(QString::fromUtf8(labels[i]), Picture8), i, 0);
        g->addWidget(Text4[i], i, 1);
    }
    Command21 = new QPushButton(QStringLiteral("确定"), Picture8);
    Command22 = new QPushButton(QStringLiteral("关闭"), Picture8);
    g->addLayout(platform::buttonRow({Command21, Command22}), 4, 0, 1, 2);
    // No layout around the panel gives it a size, so it has to size itself to its contents.
    Picture8->adjustSize();
}

void Frm合同信息::buildPicker() {
    Picture9 = new SupplierPicker(this);
    // The supplier list is read with the first activation's reads.
    suppliersPending_ = true;
}

void Frm合同信息::connectHandlers() {
    connectAttachmentHandlers();
    // toggled, unlike clicked, also fires when code changes the tick, so Check1_Click runs then as
    // well.
    QObject::connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    platform::onClick(Command2, this, &Frm合同信息::Command2_Click);
    platform::onClick(Command3, this, &Frm合同信息::Command3_Click);
    platform::onClick(Command5, this, &Frm合同信息::Command5_Click);
    platform::onClick(Command6, this, &Frm合同信息::Command6_Click);
    platform::onClick(Command10, this, &Frm合同信息::Command10_Click);
    platform::onClick(Command18, this, &Frm合同信息::Command18_Click);
    platform::onClick(Command19, this, &Frm合同信息::Command19_Click);
    // itemClicked comes only from the user's click, so filling the list or setting its current row
    // does not choose a type.
    QObject::connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });

    platform::onClick(Command17, this, &Frm合同信息::Command17_Click);
    platform::onClick(Command29, this, &Frm合同信息::Command29_Click);
    platform::onClick(Command16, this, &Frm合同信息::Command16_Click);
    platform::onClick(Command7, this, &Frm合同信息::Command7_Click);
    // Each calendar button is paired with the index of the date box it serves in Text1.
    const std::pair<QPushButton*, int> calendars[] = {
        {Command13, 5}, {Command14, 6}, {Command15, 10}, {Command26, 11}, {Command12, 12}};
    for (const auto& [b, field] : calendars)
        QObject::connect(b, &QPushButton::clicked, this, [this, field] { calendarButton_Click(field); });
    QObject::connect(MonthView1, &QCalendarWidget::clicked, this, [this](QDate d) { MonthView1_DateClick(d); });
    // textChanged also fires on setText, so Text1_Change runs for dates written by code as well as
    // for typed ones.
    for (int i : {5, 6})
        QObject::connect(Text1[i], &QLineEdit::textChanged, this, [this, i] { Text1_Change(i); });
    for (QLineEdit* t : Text1)
        if (t) t->installEventFilter(this);
    // The terms box is not in Text1, so it needs its own filter for eventFilter to notice its
    // focus.
    Text1_7->installEventFilter(this);

    platform::onClick(Command20, this, &Frm合同信息::Command20_Click);
    platform::onClick(Command31, this, &Frm合同信息::Command31_Click);
    // clicked fires once per choice, whereas toggled would fire for both buttons. It stays silent
    // on setChecked, which is why the openers call Option2_Click themselves.
    for (QRadioButton* o : Option2) QObject::connect(o, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    for (int i = 0; i < 3; ++i)
        QObject::connect(Command23[i], &QPushButton::clicked, this, [this, i] { Command23_Click(i); });
    QObject::connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
    QObject::connect(MonthView2, &QCalendarWidget::clicked, this, [this](QDate d) { MonthView2_DateClick(d); });
    platform::onClick(Command28, this, &Frm合同信息::Command28_Click);
    platform::onClick(Command30, this, &Frm合同信息::closeFollowUpPanel);
    platform::onClick(Image1, this, &Frm合同信息::closeFollowUpPanel);
    // All six boxes are watched, not just the two dates, because focus on one of the others has to
    // hide the calendar.
    for (QLineEdit* t : Text5) t->installEventFilter(this);

    platform::onClick(Command1, this, &Frm合同信息::Command1_Click);
    platform::onClick(Picture9->Command24, this, &Frm合同信息::Command24_Click);
    QObject::connect(Picture9->Command25, &QPushButton::clicked, this, [this] { Picture9->hide(); });
    // Text2_Change and MSFlexGrid3_Click both write to this box and count on the search running
    // again. It settles because the second run finds the full name already there and does not set
    // it again.
    QObject::connect(Picture9->Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    Picture9->MSFlexGrid3->onClick = [this] { MSFlexGrid3_Click(); };
    // The button's index serves as the byName argument, so Option1[1] lists the suppliers by name.
    for (int i = 0; i < 2; ++i)
        QObject::connect(Picture9->Option1[i], &QRadioButton::clicked, this, [this, i] { SupplierList(i); });
    platform::onClick(Command4, this, &Frm合同信息::Command4_Click);
    platform::onClick(Command21, this, &Frm合同信息::Command21_Click);
    // Closing only hides the panel; what was typed is taken over by Command21_Click alone.
    QObject::connect(Command22, &QPushButton::clicked, this, [this] { Picture8->hide(); });
}
