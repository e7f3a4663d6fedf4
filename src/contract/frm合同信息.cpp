#include "contract/frm合同信息.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/error_box.h"
#include "common/session.h"
#include "contract/contract_rules.h"
#include "contract/contract_store.h"
#include "contract/contract_types.h"
#include "contract/supplier_picker.h"
#include "contract/suppliers.h"
#include "db/connection.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "values/values.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace contract {
namespace {
std::function<void()>& listReload() {
    static std::function<void()> f;
    return f;
}

void say(const QString& text) { platform::msgBox(text, Buttons::Ok); }
bool ask(const QString& text) { return platform::msgBox(text, Buttons::YesNo) == Answer::Yes; }

QString withoutLineBreaks(QString s) {
    s.remove(u'\r');
    s.remove(u'\n');
    return s;
}

const QString kFollowUpDone =
    QStringLiteral("请继续补充收付款计划等续签合同的相关信息，并按[确定]保存补充的信息");
const QString kNumberExists = QStringLiteral("编号的合同已经存在，请输入其他的合同编号");
}  // namespace

void setContractListReload(std::function<void()> reload) { listReload() = std::move(reload); }

QString goneMessage(const QString& number) {
    return QStringLiteral("合同编号为 ") + number + QStringLiteral(" 的合同已不存在，可能已被其他用户删除！");
}

}  // namespace contract

using namespace contract;

// ---------------------------------------------------------------------------
// Construction

Frm合同信息::Frm合同信息() {
    setWindowTitle(QStringLiteral("合同信息"));
    makeTempFolder();
    buildRecordPanel();
    buildFollowUpPanel();
    buildCounterpartyPanel();
    buildPicker();
    connectHandlers();
    resetFields();
    showState();
}

Frm合同信息::~Frm合同信息() { delete Picture9; }

namespace {
QPushButton* button(const QString& caption, QWidget* parent) { return new QPushButton(caption, parent); }
QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }
}  // namespace

void Frm合同信息::buildRecordPanel() {
    for (int i = 0; i < 15; ++i)
        if (i != 7) Text1[i] = new QLineEdit(this);
    Text1_7 = new QPlainTextEdit(this);
    for (int i : {2, 3, 10, 11, 12, 14}) Text1[i]->setReadOnly(true);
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

    auto* panel = new QWidget(this);  // Picture3
    auto* g = new QGridLayout(panel);
    g->addWidget(caption(QStringLiteral("合同名称"), panel), 0, 0);
    g->addWidget(Text1[0], 0, 1, 1, 5);
    g->addWidget(caption(QStringLiteral("合同编号"), panel), 1, 0);
    g->addWidget(Text1[1], 1, 1);
    g->addWidget(Check1, 1, 2);
    g->addWidget(caption(QStringLiteral("合同类型"), panel), 1, 3);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(Text1[3], 1);
    typeRow->addWidget(Command5);
    typeRow->addWidget(Command7);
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
    g->addWidget(Text1_7, 4, 1, 1, 4);
    auto* termsButtons = new QVBoxLayout;
    termsButtons->addWidget(Command17);
    termsButtons->addWidget(Command29);
    termsButtons->addStretch();
    g->addLayout(termsButtons, 4, 5);
    auto* signers = new QHBoxLayout;
    signers->addWidget(caption(QStringLiteral("对方签字人"), panel));
    signers->addWidget(Text1[8], 1);
    signers->addWidget(caption(QStringLiteral("本方经办人"), panel));
    signers->addWidget(Text1[9], 1);
    signers->addWidget(Command16);
    g->addLayout(signers, 5, 0, 1, 6);

    Frame3 = new QGroupBox(QStringLiteral("合同资料或附件"), panel);
    auto* files = new QHBoxLayout(Frame3);
    files->addWidget(caption(QStringLiteral("附件支持WORD、PDF、Excel、图片（Jpg、Bmp）格式，建议单个文件大小控制在10M内"), Frame3), 1);
    files->addWidget(Command11);
    files->addWidget(Command8);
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
    const std::array<std::pair<const char*, int>, 3> dates{{{"签订日期", 10}, {"生效日期", 11}, {"中止日期", 12}}};
    const std::array<QPushButton*, 3> calendars{Command15, Command26, Command12};
    for (int k = 0; k < 3; ++k) {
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
    g->setRowStretch(4, 1);

    auto* bottom = new QHBoxLayout;  // Picture1 with the button bar Picture5
    bottom->addWidget(caption(QStringLiteral("部门"), this));
    bottom->addWidget(Text3, 1);
    bottom->addStretch();
    for (QPushButton* b : {Command9, Command2, Command3, Command10, Command6}) bottom->addWidget(b);

    auto* top = new QVBoxLayout(this);
    top->addWidget(panel, 1);
    top->addLayout(bottom);

    List1 = new QListWidget(this);
    List1->hide();
}

void Frm合同信息::buildFollowUpPanel() {
    Picture6 = new QFrame(this);
    Picture6->setFrameShape(QFrame::Box);
    Picture6->setAutoFillBackground(true);
    Picture6->hide();
    auto* g = new QGridLayout(Picture6);
    Label1[24]->setParent(Picture6);
    Label1[33]->setParent(Picture6);
    Label1[25]->setParent(Picture6);
    Label1[34]->setParent(Picture6);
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
    Option2[0]->setChecked(true);
    g->addWidget(Option2[0], 2, 0);
    g->addWidget(Option2[1], 2, 1);
    for (auto*& t : Text5) t = new QLineEdit(Picture6);
    Text5[5]->setReadOnly(true);
    Check3 = new QCheckBox(QStringLiteral("采用自动编号"), Picture6);
    Check3->setChecked(true);
    Check4 = new QCheckBox(QStringLiteral("补充合同收付款计划合并"), Picture6);
    for (int i = 0; i < 3; ++i) Command23[i] = new QPushButton(i == 0 ? QStringLiteral("▼") : QStringLiteral("…"), Picture6);
    Command23[1]->hide();
    Command23[2]->hide();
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
    g->addWidget(Label1[25], 7, 0);
    auto* type = new QHBoxLayout;
    type->addWidget(Text5[5], 1);
    type->addWidget(Command23[0]);
    g->addLayout(type, 7, 1, 1, 2);
    g->addWidget(Check4, 8, 0, 1, 2);
    g->addWidget(Label1[34], 8, 2, 1, 2);
    Command28 = new QPushButton(QStringLiteral("确定"), Picture6);
    Command30 = new QPushButton(QStringLiteral("取消"), Picture6);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command28);
    buttons->addWidget(Command30);
    g->addLayout(buttons, 9, 0, 1, 4);

    List2 = new QListWidget(Picture6);
    List2->hide();
    MonthView2 = new QCalendarWidget(Picture6);
    MonthView2->hide();
    Option2_Click();
}

void Frm合同信息::buildCounterpartyPanel() {
    Picture8 = new QFrame(this);
    Picture8->setFrameShape(QFrame::Box);
    Picture8->setAutoFillBackground(true);
    Picture8->hide();
    auto* g = new QGridLayout(Picture8);
    const char* labels[] = {"对方单位名称", "对方开户行", "对方帐号", "对方税号"};
    for (int i = 0; i < 4; ++i) {
        Text4[i] = new QLineEdit(Picture8);
        g->addWidget(new QLabel(QString::fromUtf8(labels[i]), Picture8), i, 0);
        g->addWidget(Text4[i], i, 1);
    }
    Command21 = new QPushButton(QStringLiteral("确定"), Picture8);
    Command22 = new QPushButton(QStringLiteral("关闭"), Picture8);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command21);
    buttons->addWidget(Command22);
    g->addLayout(buttons, 4, 0, 1, 2);
    Picture8->adjustSize();
}

void Frm合同信息::buildPicker() {
    Picture9 = new SupplierPicker;
    SupplierList(0);
}

void Frm合同信息::makeTempFolder() {
    // Attachments are opened from here.
    const QString folder = platform::programFolder();
    if (!QDir(folder).mkpath(QStringLiteral("Temp")))
        platform::msgBox(QStringLiteral("无法建立文件夹：") + QDir(folder).filePath(QStringLiteral("Temp")), Buttons::Ok,
                         Icon::Information, platform::programFileTitle());
}

void Frm合同信息::connectHandlers() {
    QObject::connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
    QObject::connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    QObject::connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    QObject::connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    QObject::connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    QObject::connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
    QObject::connect(Command18, &QPushButton::clicked, this, [this] { Command18_Click(); });
    QObject::connect(Command19, &QPushButton::clicked, this, [this] { Command19_Click(); });
    QObject::connect(List1, &QListWidget::itemClicked, this, [this] { List1_Click(); });

    QObject::connect(Command20, &QPushButton::clicked, this, [this] { Command20_Click(); });
    QObject::connect(Command31, &QPushButton::clicked, this, [this] { Command31_Click(); });
    for (QRadioButton* o : Option2) QObject::connect(o, &QRadioButton::clicked, this, [this] { Option2_Click(); });
    for (int i = 0; i < 3; ++i)
        QObject::connect(Command23[i], &QPushButton::clicked, this, [this, i] { Command23_Click(i); });
    QObject::connect(List2, &QListWidget::itemClicked, this, [this] { List2_Click(); });
    QObject::connect(MonthView2, &QCalendarWidget::clicked, this, [this](QDate d) { MonthView2_DateClick(d); });
    QObject::connect(Command28, &QPushButton::clicked, this, [this] { Command28_Click(); });
    QObject::connect(Command30, &QPushButton::clicked, this, [this] { closeFollowUpPanel(); });
    QObject::connect(Image1, &QToolButton::clicked, this, [this] { closeFollowUpPanel(); });
    for (QLineEdit* t : Text5) t->installEventFilter(this);

    QObject::connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    QObject::connect(Picture9->Command24, &QPushButton::clicked, this, [this] { Command24_Click(); });
    QObject::connect(Picture9->Command25, &QPushButton::clicked, this, [this] { Picture9->hideForm(); });
    QObject::connect(Picture9->Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    Picture9->MSFlexGrid3->onClick = [this] { MSFlexGrid3_Click(); };
    for (int i = 0; i < 2; ++i)
        QObject::connect(Picture9->Option1[i], &QRadioButton::clicked, this, [this, i] { SupplierList(i); });
    QObject::connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    QObject::connect(Command21, &QPushButton::clicked, this, [this] { Command21_Click(); });
    QObject::connect(Command22, &QPushButton::clicked, this, [this] { Picture8->hide(); });
}

// ---------------------------------------------------------------------------
// Fields and state

QString Frm合同信息::text1(int i) const { return i == 7 ? Text1_7->toPlainText() : Text1[i]->text(); }

void Frm合同信息::setText1(int i, const QString& text) {
    if (i == 7) Text1_7->setPlainText(text);
    else Text1[i]->setText(text);
}

QString Frm合同信息::tagOf(const QWidget* w) { return w->property("tag").toString(); }
void Frm合同信息::setTag(QWidget* w, const QString& tag) { w->setProperty("tag", tag); }

void Frm合同信息::showState() {
    tag = state_.mode;
    const std::pair<QPushButton*, const Ctl*> buttons[] = {
        {Command1, &state_.Command1},   {Command2, &state_.Command2},   {Command3, &state_.Command3},
        {Command4, &state_.Command4},   {Command5, &state_.Command5},   {Command7, &state_.Command7},
        {Command8, &state_.Command8},   {Command9, &state_.Command9},   {Command10, &state_.Command10},
        {Command11, &state_.Command11}, {Command12, &state_.Command12}, {Command13, &state_.Command13},
        {Command14, &state_.Command14}, {Command15, &state_.Command15}, {Command16, &state_.Command16},
        {Command17, &state_.Command17}, {Command18, &state_.Command18}, {Command19, &state_.Command19},
        {Command20, &state_.Command20}, {Command26, &state_.Command26}, {Command29, &state_.Command29},
        {Command31, &state_.Command31}};
    for (const auto& [b, c] : buttons) {
        b->setEnabled(c->enabled);
        b->setVisible(c->visible);
        if (!c->caption.isEmpty()) b->setText(c->caption);
    }
    setTag(Command9, state_.Command9Tag);
    Frame1->setEnabled(state_.Frame1);
    Frame3->setEnabled(state_.Frame3);
    Label1[18]->setText(state_.stateLabel);
    Label1[16]->setVisible(state_.qualified);
    setTag(Label1[16], state_.qualified ? QStringLiteral("1") : QString());
    {
        const QSignalBlocker quiet(Check1);
        Check1->setChecked(state_.autoNumber);
    }
    Text1[1]->setReadOnly(state_.numberLocked);
}

void Frm合同信息::resetFields() {
    for (int i = 0; i < 15; ++i) setText1(i, QString());
    setText1(1, kTypeNumberHint);
    setText1(4, QStringLiteral("0"));
    setTag(Text1[1], QString());
    setTag(Text1[2], QString());
    for (QLineEdit* t : Text4) t->clear();
    Label1[17]->clear();
    Check2->setChecked(true);
    List1->hide();
    List1->setCurrentRow(-1);
    Picture8->hide();
    Picture6->hide();
}

// ---------------------------------------------------------------------------
// Opening, activation and loading

void Frm合同信息::open(const Opening& o) {
    state_.mode = o.mode;
    tag = o.mode;
    setTag(Text3, o.deptCode);
    Text3->setText(o.deptText);
    if (o.mode != u"新增") {
        setText1(1, o.number);
        setTag(Text1[1], o.id);
        state_.numberLocked = true;
    }
    showChild();
    activate();
}

void Frm合同信息::activate() {
    state_.mode = tag;
    if (subWindow()) subWindow()->showMaximized();
    合同类型列表();
    if (state_.mode == u"新增") {
        // Nothing of the contract shown before stays live in a new one.
        resetFields();
        state_.activateAdd();
        showState();
    } else {
        LoadContract();
    }
}

void Frm合同信息::合同类型列表() {
    try {
        const auto entries =
            contractTypeEntries(tagOf(Text3), session().SessionDeptCode, session().SessionPostCode);
        List1->clear();
        List2->clear();
        typeCategories_.clear();
        for (const TypeEntry& e : entries) {
            List1->addItem(e.text);
            List2->addItem(e.text);
            typeCategories_ << e.category;
        }
    } catch (const std::exception& e) {
        platform::msgBox(errbox::info(e).description, Buttons::Ok, Icon::Information, platform::programFileTitle());
    }
}

void Frm合同信息::LoadContract() {
    try {
        if (auto row = readContract(text1(1))) {
            const ContractRow& r = *row;
            setText1(0, r.name);
            setTag(Text1[1], QString::number(r.id));
            setText1(2, r.counterparty);
            setTag(Text1[2], r.supplierCode);
            setText1(4, values::money(r.amount.value_or(Decimal())));
            setText1(5, values::formatDate(r.start));
            setText1(6, values::formatDate(r.end));
            setText1(7, r.terms);
            setText1(8, r.otherSigner);
            setText1(9, r.ownSigner);
            setText1(10, values::formatDate(r.signDate));
            setText1(11, values::formatDate(r.effectDate));
            setText1(12, values::formatDate(r.stopDate));
            setText1(13, r.stopReason);
            setText1(14, r.renewalNumber);
            Text4[0]->setText(r.counterparty);
            Text4[1]->setText(r.bank);
            Text4[2]->setText(r.account);
            Text4[3]->setText(r.taxNo);

            state_.loadCounterparty(r.qualified, r.bank, r.account, r.taxNo);
            if (r.qualified) Picture9->Text2->setText(r.counterparty);

            setText1(3, QString());
            List1->setCurrentRow(-1);
            if (!r.typeCode.isEmpty()) {
                for (int i = 0; i < List1->count(); ++i) {
                    if (typeCodeOf(List1->item(i)->text()) == r.typeCode) {
                        List1->setCurrentRow(i);
                        List1_Click();
                        break;
                    }
                }
            }
            state_.applyLoad(loadedState(r), QDate::currentDate());
        }
        state_.applyViewRule();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
    showState();
}

void Frm合同信息::showSaveError(const std::exception& e) {
    platform::msgBox(errbox::text(errbox::Form::SpaceNumbered, errbox::info(e)), Buttons::Ok, Icon::Information,
                     platform::programFileTitle());
}

void Frm合同信息::Command5_Click() {
    const QWidget* typeBox = Text1[3];
    const QPoint below = typeBox->mapTo(this, QPoint(0, typeBox->height() + 2));
    List1->move(below);
    List1->resize(qMax(typeBox->width(), 240), 160);
    List1->setVisible(!List1->isVisible());
    List1->raise();
}

void Frm合同信息::List1_Click() {
    const int i = List1->currentRow();
    if (i < 0) return;
    setText1(3, List1->item(i)->text());
    List1->hide();
    state_.Command7.caption = planCaption(typeCategories_.value(i));
    showState();
}

void Frm合同信息::Command6_Click() {
    if (state_.mode != u"查看" && listReload()) listReload()();
    unload();
}

void Frm合同信息::resizeEvent(QResizeEvent* e) {
    Form::resizeEvent(e);
    placeFollowUpPanel();
}

void Frm合同信息::placeFollowUpPanel() {
    // The follow-up panel floats at the bottom left of the record.
    Picture6->adjustSize();
    Picture6->move(10, qMax(0, height() - Picture6->height() - 50));
}

// ---------------------------------------------------------------------------
// Save and numbering

void Frm合同信息::Check1_Click() {
    state_.autoNumber = Check1->isChecked();
    if (state_.mode != u"新增") return;
    setText1(1, state_.autoNumber ? kAutoNumberHint : kTypeNumberHint);
    state_.numberLocked = state_.autoNumber;
    showState();
}

ContractValues Frm合同信息::counterpartyValues() const {
    ContractValues v;
    v.counterparty = text1(2);
    v.qualified = state_.qualified;
    if (state_.qualified) {
        v.bank = state_.pickedBank;
        v.account = state_.pickedAccount;
        v.taxNo = state_.pickedTaxNo;
        v.supplierCode = tagOf(Text1[2]);
    } else {
        v.bank = Text4[1]->text();
        v.account = Text4[2]->text();
        v.taxNo = Text4[3]->text();
    }
    v.terms = text1(7);
    v.otherSigner = text1(8);
    v.ownSigner = text1(9);
    return v;
}

void Frm合同信息::Command2_Click() {
    const QString check = saveCheck(text1(0), text1(1), text1(3), text1(5), text1(6));
    if (!check.isEmpty()) {
        say(check);
        return;
    }
    try {
        // Every value is checked before anything is written or numbered.
        ContractValues v = counterpartyValues();
        v.name = text1(0);
        const auto code = typeCodeOf(text1(3));
        if (!code) throw noTypeCode();
        v.typeCode = *code;
        v.amount = amountValue(text1(4), QStringLiteral("合同金额"));
        v.start = dateValue(text1(5), QStringLiteral("合同起始日期"));
        v.end = dateValue(text1(6), QStringLiteral("合同终止日期"));
        const QString user = session().SessionUserCode;

        int id = 0;
        if (state_.mode != u"新增") {
            const auto updatedId = updateContract(text1(1), v, user);
            if (!updatedId) {
                say(goneMessage(text1(1)));
                return;
            }
            id = *updatedId;
        } else {
            NewContract c;
            c.department = tagOf(Text3);
            c.values = v;
            c.operatorCode = user;
            if (state_.autoNumber) {
                const QString prefix = 获取字(typeNameOf(text1(3)));
                id = insertWithNextNumber(
                         [&](long long serial) { return automaticNumber(prefix, serial); },
                         [&](const QString& number, long long serial) {
                             c.number = number;
                             c.serial = serial;
                             return insertContract(c);
                         },
                         [&](const QString& number) { setText1(1, number); })
                         .id;
            } else {
                c.number = text1(1);
                bool taken = numberTaken(c.number);
                if (!taken) {
                    try {
                        id = insertContract(c);
                    } catch (const db::Error& e) {
                        if (!e.isUniqueViolation()) throw;
                        taken = true;  // typed by another user at the same moment
                    }
                }
                if (taken) {
                    say(c.number + kNumberExists);
                    return;
                }
            }
        }
        setTag(Text1[1], QString::number(id));
        state_.afterSave();
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

// ---------------------------------------------------------------------------
// Signing, taking effect, termination, voiding, deletion

void Frm合同信息::Command18_Click() {
    const QString number = text1(1);
    try {
        if (Command18->text() == u"合同生效") {
            const auto date = values::parseDate(text1(11));
            if (!date) {
                say(QStringLiteral("请输入正确的生效日期"));
                return;
            }
            if (!takeEffect(number, *date)) {
                say(goneMessage(number));
                return;
            }
            state_.afterTakeEffect();
        } else {
            const auto date = values::parseDate(text1(10));
            if (!date) {
                say(QStringLiteral("请输入正确的签订日期"));
                return;
            }
            if (!ask(QStringLiteral("请核对：\n对方签字人（代表）为 ") + text1(8) +
                     QStringLiteral("\n本方签字人（代表）为 ") + text1(9) + QStringLiteral("\n\n 是否继续？")))
                return;
            const bool takesEffect = Check2->isChecked();
            if (!signContract(number, *date, takesEffect, text1(8), text1(9))) {
                say(goneMessage(number));
                return;
            }
            if (takesEffect) setText1(11, text1(10));
            state_.afterSign(takesEffect);
        }
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command19_Click() {
    if (!ask(QStringLiteral("确定要中止本合同履行吗？"))) return;
    const auto date = values::parseDate(text1(12));
    if (!date) {
        say(QStringLiteral("您输入了非法的中止日期"));
        return;
    }
    try {
        if (!terminateContract(text1(1), *date, text1(13))) {
            say(goneMessage(text1(1)));
            return;
        }
        state_.afterTerminate();
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command10_Click() {
    if (!ask(QStringLiteral("确认要作废本合同？"))) return;
    try {
        if (!voidContract(text1(1), QDate::currentDate())) {
            say(goneMessage(text1(1)));
            return;
        }
        state_.afterVoid();
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command3_Click() {
    const QString number = text1(1);
    if (!ask(QStringLiteral("确定要删除合同编号为 ") + number + QStringLiteral(" 的合同信息吗？"))) return;
    try {
        switch (deleteContract(number)) {
        case DeleteResult::Deleted: say(QStringLiteral("删除操作完成！")); break;
        case DeleteResult::NotFound: say(goneMessage(number)); break;
        case DeleteResult::HasRecords: say(QStringLiteral("该合同已有收款或付款记录，不能删除！")); break;
        }
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

// ---------------------------------------------------------------------------
// Supplementary and renewal contracts

void Frm合同信息::Option2_Click() {
    const bool supplement = Option2[1]->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1[25], Text5[5], Command23[0], Check4})
        w->setVisible(supplement);
}

void Frm合同信息::Command20_Click() {
    Label1[34]->clear();
    if (!text1(14).isEmpty()) {
        say(QStringLiteral("已经有续签合同，不能生成多份续签合同"));
        return;
    }
    Option2[0]->setChecked(true);
    Option2_Click();
    const QString name = withoutLineBreaks(text1(0));
    Label1[24]->setText(QStringLiteral("续签合同处理"));
    Label1[33]->setText(QStringLiteral("您正在处理 ") + name + QStringLiteral(" 的续签信息"));
    placeFollowUpPanel();
    Picture6->show();
    Picture6->raise();
    Command28->setEnabled(true);

    Text5[0]->setText(name);
    Text5[4]->setText(text1(4));
    try {
        const QDate end = dateValue(text1(6), QStringLiteral("合同终止日期"));
        if (!end.isValid()) throw ValueError(13, QStringLiteral("类型不匹配（合同终止日期）"));
        Text5[2]->setText(values::formatDate(end.addDays(1)));
        const QDate start = dateValue(text1(5), QStringLiteral("合同起始日期"));
        if (!start.isValid()) throw ValueError(13, QStringLiteral("类型不匹配（合同起始日期）"));
        Text5[3]->setText(values::formatDate(renewalPeriod(start, end).end));
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command31_Click() {
    Option2[1]->setChecked(true);
    Option2_Click();
    placeFollowUpPanel();
    Picture6->show();
    Picture6->raise();
    Label1[24]->setText(QStringLiteral("补充合同处理"));
    Label1[33]->setText(QStringLiteral("您正在处理 ") + text1(0) + QStringLiteral(" 合同的补充合同"));
    Command28->setEnabled(true);
    for (int i : {0, 4, 2, 3}) Text5[i]->clear();
}

void Frm合同信息::closeFollowUpPanel() { Picture6->hide(); }

void Frm合同信息::Command23_Click(int index) {
    if (index == 0) {
        const QPoint at = Text5[5]->mapTo(Picture6, QPoint(0, 0));
        List2->resize(qMax(Text5[5]->width(), 240), 160);
        List2->move(at.x(), at.y() - List2->height() - 1);
        List2->setVisible(!List2->isVisible());
        List2->raise();
        return;
    }
    QLineEdit* box = Text5[index + 1];
    const bool show = !MonthView2->isVisible() || calendarBox_ != box;
    placeCalendar(box);
    MonthView2->setVisible(show);
}

void Frm合同信息::placeCalendar(QLineEdit* box) {
    calendarBox_ = box;
    MonthView2->adjustSize();
    const QPoint at = box->mapTo(Picture6, QPoint(box->width(), 0));
    MonthView2->move(at.x() - MonthView2->width(), at.y() - MonthView2->height() - 1);
    if (auto d = values::parseDate(box->text())) MonthView2->setSelectedDate(*d);
    MonthView2->raise();
}

bool Frm合同信息::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        auto* box = qobject_cast<QLineEdit*>(watched);
        if (box == Text5[2] || box == Text5[3]) {
            placeCalendar(box);
            MonthView2->show();
            Command23[1]->setVisible(box == Text5[2]);
            Command23[2]->setVisible(box == Text5[3]);
        } else if (box) {
            Command23[1]->hide();
            Command23[2]->hide();
            MonthView2->hide();
        }
    }
    return Form::eventFilter(watched, event);
}

void Frm合同信息::MonthView2_DateClick(const QDate& d) {
    if (calendarBox_) calendarBox_->setText(values::formatDate(d));
    MonthView2->hide();
}

void Frm合同信息::List2_Click() {
    const int i = List2->currentRow();
    if (i < 0) return;
    Text5[5]->setText(List2->item(i)->text());
    Label1[34]->setText(typeCategories_.value(i));
    List2->hide();
}

void Frm合同信息::Command28_Click() {
    const bool renewal = Option2[0]->isChecked();
    if (!(renewal ? 续签合同确定() : 补充合同确定())) return;
    LoadContract();
    if (renewal) Picture6->hide();
    say(kFollowUpDone);
    if (!renewal) Picture6->hide();
}

bool Frm合同信息::续签合同确定() { return createFollowUp(true); }
bool Frm合同信息::补充合同确定() { return createFollowUp(false); }

bool Frm合同信息::createFollowUp(bool renewal) {
    FollowUpInput in;
    in.kind = renewal ? FollowUpKind::Renewal : FollowUpKind::Supplement;
    in.currentRenewalNumber = text1(14);
    in.name = Text5[0]->text();
    in.number = Text5[1]->text();
    in.autoNumber = Check3->isChecked();
    in.start = Text5[2]->text();
    in.end = Text5[3]->text();
    in.typeText = Text5[5]->text();
    in.amount = Text5[4]->text();
    const QString check = followUpCheck(in);
    if (!check.isEmpty()) {
        say(check);
        return false;
    }
    if (needsZeroAmountQuestion(in) && !ask(QStringLiteral("确认补充合同的金额为0"))) return false;
    Command28->setEnabled(false);

    const QString current = text1(1);
    try {
        ContractValues v = counterpartyValues();
        v.name = in.name;
        const auto code = typeCodeOf(renewal ? text1(3) : in.typeText);
        if (!code) throw noTypeCode();
        v.typeCode = *code;
        v.amount = amountValue(in.amount, QStringLiteral("新（补）合同金额"));
        v.start = dateValue(in.start, QStringLiteral("新（补）合同起始日期"));
        v.end = dateValue(in.end, QStringLiteral("新（补）合同终止日期"));

        NewContract c;
        c.department = tagOf(Text3);
        c.values = v;
        if (!renewal) {
            c.supplement = true;
            c.mainNumber = current;
            c.mergePlans = Check4->isChecked();
        }
        // The new contract and the old one's link to it go in together.
        bool currentGone = false;
        auto insert = [&](const QString& number, std::optional<long long> serial) {
            db::Transaction tx;
            c.number = number;
            c.serial = serial;
            const int id = insertContract(c);
            if (renewal && !linkRenewal(current, number)) {
                currentGone = true;
                return 0;  // the transaction rolls back
            }
            tx.commit();
            return id;
        };

        Numbered made;
        if (in.autoNumber) {
            const QString prefix = 获取字(typeNameOf(text1(3)));
            made = insertWithNextNumber([&](long long serial) { return followUpNumber(prefix, serial); },
                                        [&](const QString& number, long long serial) { return insert(number, serial); },
                                        [&](const QString& number) { Text5[1]->setText(number); });
        } else {
            made.number = in.number;
            bool taken = numberTaken(in.number);
            if (!taken) {
                try {
                    made.id = insert(in.number, std::nullopt);
                } catch (const db::Error& e) {
                    if (!e.isUniqueViolation()) throw;
                    taken = true;
                }
            }
            if (taken) {
                say(in.number + kNumberExists);
                Command28->setEnabled(true);
                return false;
            }
        }
        if (currentGone) {
            say(goneMessage(current));
            return false;
        }
        setText1(1, made.number);
        setTag(Text1[1], QString::number(made.id));
        state_.mode = QStringLiteral("修改");
        state_.numberLocked = true;
        showState();
        return true;
    } catch (const std::exception& e) {
        showSaveError(e);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Counterparty

void Frm合同信息::SupplierList(int byName) {
    try {
        Picture9->setRows(currentSuppliers(byName != 0));
    } catch (const std::exception& e) {
        platform::msgBox(errbox::info(e).description, Buttons::Ok, Icon::Information, platform::programFileTitle());
    }
}

void Frm合同信息::Command1_Click() {
    Picture9->showModal();
}

void Frm合同信息::Text2_Change() {
    QLineEdit* box = Picture9->Text2;
    const QString typed = box->text();
    const int r = findByPrefix(Picture9->rows(), typed);
    if (r < 0) return;
    Picture9->selectRow(r);
    const SupplierRow& row = Picture9->rows()[r];
    if (typed != row.name) box->setText(row.name);  // runs the search once more, finding r again
    setTag(box, row.code);
    box->setSelection(int(typed.size()), int(row.name.size() - typed.size()));
}

void Frm合同信息::MSFlexGrid3_Click() {
    const int clicked = Picture9->currentRow();
    if (clicked < 0) return;
    // Assigning the name runs the search, which may land on an earlier row
    // whose name begins with it.
    Picture9->Text2->setText(Picture9->rows()[clicked].name);
    setTag(Picture9->Text2, Picture9->rows()[Picture9->currentRow()].code);
}

void Frm合同信息::Command24_Click() {
    const int r = findByName(Picture9->rows(), Picture9->Text2->text());
    if (r < 0) {
        say(QStringLiteral("未找到您所选择的供方单位，请核对输入或选择的供方单位名称是否正确"));
        return;
    }
    const SupplierRow row = Picture9->rows()[r];
    try {
        // The bank data are read before anything changes, so that a failed
        // lookup leaves the counterparty as it was.
        const BankData bank = supplierBankData(row.code);
        setText1(2, Picture9->Text2->text());
        setTag(Text1[2], row.code);
        Picture9->hideForm();
        state_.pickSupplier(row.qualified, bank.bank, bank.account, bank.taxNo);
        showState();
    } catch (const std::exception& e) {
        showSaveError(e);
    }
}

void Frm合同信息::Command4_Click() {
    Picture8->adjustSize();
    const QPoint at = Command4->mapTo(this, QPoint(Command4->width(), 0));
    Picture8->move(qMax(0, at.x() - Picture8->width()), at.y() + 23);
    Picture8->show();
    Picture8->raise();
    Text4[0]->setFocus();
}

void Frm合同信息::Command21_Click() {
    setText1(2, Text4[0]->text());
    if (!tagOf(Text1[1]).isEmpty() && !保存对方资料()) return;
    Picture8->hide();
    state_.typeCounterparty();
    showState();
}

bool Frm合同信息::保存对方资料() {
    try {
        if (!saveCounterparty(text1(1), Text4[0]->text(), {Text4[1]->text(), Text4[2]->text(), Text4[3]->text()})) {
            say(goneMessage(text1(1)));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        showSaveError(e);
        return false;
    }
}
