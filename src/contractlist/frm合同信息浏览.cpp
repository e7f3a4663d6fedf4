/*
 * Fills one window with a contract's register fields, its payment or receipt plan and its
 * performance nodes. openContractBrowse puts the contract number in Text1 and the department code
 * in Text10Tag, and activate() then reads everything from those two values. The lists are loaded
 * before the details, because the details select entries in them by code. Showing the window, or
 * coming back to it from another window, runs the same load again. If a read fails, the error is
 * shown and the window is unloaded.
 */
#include "contractlist/frm合同信息浏览.h"

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

#include "common/error_box.h"
#include "common/grid_fit.h"
#include "common/key_filter.h"
#include "contractlist/contract_browse.h"
#include "contractlist/countersign_route.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/msgbox.h"
#include "platform/runtime_error.h"
#include "values/values.h"

using namespace contractlist;

namespace {

// Stands for a date that is not set, since a picker has to show some date. It is also the lower
// end of the pickers' range, so it can be set like a real one.
const QDate kNoDate(1000, 1, 1);
// Seven columns: the trailing bar makes an unnamed last one, which holds the row's id. The receipt
// header below has the same layout, so both kinds of plan are filled by the same code.
const QString kPaymentHeader = QStringLiteral("序|计划付款日期|计划付款金额|已付金额     |余额        |科目代号|");
const QString kReceiptHeader = QStringLiteral("序|计划收款日期|计划收款金额|已收金额     |余额        |科目代号|");
// The design header; trailing blanks give the columns their first widths.
const QString kNodeHeader = QStringLiteral("<序|<阶段") + QString(6, u' ') + QStringLiteral("|<要求") + QString(21, u' ') +
                            QStringLiteral("|<时间节点") + QString(3, u' ') + QStringLiteral("|完成情况") + QString(13, u' ') +
                            QStringLiteral("|检查人") + QString(5, u' ') + QStringLiteral("|检查日期|");

void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
}

void setDate(platform::DatePicker* p, const std::optional<QDate>& d) { p->setValue(d.value_or(kNoDate)); }

QString dateText(const std::optional<QDate>& d) { return d ? values::formatDate(*d) : QString(); }

// Leaves the grid with its header row only. The header text sets the number of columns, so it has
// to come before the width of the last column, the id, is set to 0.
void prepareGrid(platform::FlexGrid& g, const QString& header) {
    g.setRows(1);
    g.setFormatString(header);
    g.setFixedRows(1);
    g.setFixedCols(1);
    g.setRowHeightMin(300);
    g.setColWidth(g.cols() - 1, 0);
}

}  // namespace

namespace contractlist {

// Both inputs are set before the window is shown, because showEvent reads them at once. A window
// that is already visible gets no new show event, so activate() is called directly for it.
void openContractBrowse(const QString& number, const QString& deptCode) {
    auto& w = platform::form<frm合同信息浏览>();
    w.Text1->setText(number);
    w.Text10Tag = deptCode;
    if (w.isVisible()) w.activate();
    else w.show();
    w.raise();
}

}  // namespace contractlist

frm合同信息浏览::frm合同信息浏览() {
    setWindowTitle(QStringLiteral("合同信息浏览"));
    buildControls();
    connectHandlers();
    resize(820, 600);
}

void frm合同信息浏览::buildControls() {
    auto* root = new QVBoxLayout(this);
    SSTab1 = new QTabWidget(this);
    root->addWidget(SSTab1, 1);

    auto* basic = new QWidget(SSTab1);
    auto* f = new QGridLayout(basic);
    auto line = [basic] { return new QLineEdit(basic); };
    // The range has to start at kNoDate, or the picker could not take the value that stands for no
    // date.
    auto picker = [basic] {
        auto* p = new platform::DatePicker(basic);
        p->setRange(kNoDate, QDate(9999, 12, 31));
        p->setValue(kNoDate);
        return p;
    };
    Text1 = line(); Text2 = line(); Text3 = line(); Text4 = line(); Text5 = line(); Text6 = line();
    Text7 = line(); Text8 = line(); Text9 = line(); Text10 = line(); Text12 = line();
    Text11 = new QPlainTextEdit(basic);
    Text11->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Combo1 = new QComboBox(basic);
    Combo2 = new QComboBox(basic);
    // Editable, so that a stored unit other than the three listed can still be shown as text.
    Combo2->setEditable(true);
    Combo2->addItems({QStringLiteral("年"), QStringLiteral("月"), QStringLiteral("日")});
    Combo2->setEditText(QString());
    Combo3 = new QComboBox(basic);
    Combo3->addItems({QStringLiteral("签约中"), QStringLiteral("履行中"), QStringLiteral("中止"), QStringLiteral("履行完成")});
    Combo3->setCurrentIndex(-1);
    Combo4 = new QComboBox(basic);
    Combo4->setEditable(true);
    Check1 = new QCheckBox(QStringLiteral("合格供方"), basic);
    DTPicker1 = picker(); DTPicker2 = picker(); DTPicker3 = picker(); DTPicker4 = picker();

    // col counts pairs of label and field, not grid columns: pair 1 puts its label in grid column
    // 2 and its field in column 3.
    auto put = [&](int row, int col, const char* label, QWidget* w, int span = 1) {
        f->addWidget(new QLabel(QString::fromUtf8(label), basic), row, col * 2);
        f->addWidget(w, row, col * 2 + 1, 1, span);
    };
    put(0, 0, "合同编号", Text1);
    put(0, 1, "合同名称", Text2);
    put(1, 0, "合同类别", Combo1);
    put(1, 1, "合同签订日期", DTPicker1);
    put(2, 0, "合同生效日期", DTPicker2);
    // Number and unit of the term share one field cell, so this pair is laid out by hand at the
    // place of row 2, pair 1.
    auto* term = new QHBoxLayout;
    term->addWidget(Text3, 1);
    term->addWidget(Combo2);
    f->addWidget(new QLabel(QStringLiteral("合同期限"), basic), 2, 2);
    f->addLayout(term, 2, 3);
    put(3, 0, "合同终止日期", DTPicker3);
    put(3, 1, "合同中止日期", DTPicker4);
    put(4, 0, "合同状态", Combo3);
    f->addWidget(Check1, 4, 2);
    f->addWidget(Combo4, 4, 3);
    put(5, 0, "对方单位", Text4);
    put(5, 1, "对方开户行", Text5);
    put(6, 0, "对方帐号", Text6);
    put(6, 1, "对应部门", Text7);
    put(7, 0, "本方签约人", Text8);
    put(7, 1, "对方签约人", Text9);
    put(8, 0, "合同金额", Text10);
    put(8, 1, "对应续约合同编号", Text12);
    put(9, 0, "主要条款", Text11, 3);
    f->setRowStretch(9, 1);
    SSTab1->addTab(basic, QStringLiteral("基本信息"));

    auto* plan = new QWidget(SSTab1);
    auto* p = new QVBoxLayout(plan);
    MSFlexGrid1 = new platform::FlexGrid(plan);
    Label20 = new QLabel(QStringLiteral("合计"), plan);
    p->addWidget(MSFlexGrid1, 1);
    p->addWidget(Label20);
    SSTab1->addTab(plan, QStringLiteral("付款计划及支付情况"));

    auto* nodes = new QWidget(SSTab1);
    auto* n = new QVBoxLayout(nodes);
    MSFlexGrid2 = new platform::FlexGrid(nodes);
    n->addWidget(MSFlexGrid2);
    SSTab1->addTab(nodes, QStringLiteral("节点控制计划"));

    Command4 = new QPushButton(QStringLiteral("关闭"), this);
    root->addLayout(platform::buttonRow({Command4}));

    // The payment header is provisional here; ShowContractDetail sets the one that fits the
    // contract's category.
    prepareGrid(*MSFlexGrid1, kPaymentHeader);
    prepareGrid(*MSFlexGrid2, kNodeHeader);
}

void frm合同信息浏览::connectHandlers() {
    // clicked and activated report the user's actions only. Filling the window from the database
    // therefore does not run these handlers, and ShowContractDetail has to enable Combo4 itself.
    QObject::connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    QObject::connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
    platform::onClick(Command4, this, &frm合同信息浏览::Command4_Click);
    for (platform::DatePicker* p : {DTPicker1, DTPicker2, DTPicker3, DTPicker4})
        p->onDoubleClick = [p] { p->setValue(kNoDate); };
    for (QWidget* w : std::initializer_list<QWidget*>{Text1, Text2, Text3, Text4, Text5, Text6, Text7, Text8, Text9,
                                                      Text10, Text11, Text12})
        w->installEventFilter(this);
}

// Returning true swallows a key, returning false lets the box have it. Keys other than Enter are
// checked in two boxes only, the term (Text3) and the amount (Text10).
bool frm合同信息浏览::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return Form::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // On as the Tab key goes; the key itself still reaches the box.
        focusNextChild();
        return false;
    }
    if (watched == Text3 || watched == Text10) {
        const int code = Module1::KeyAscii(*key);
        if (code == 0) return false;
        // A filter result of 0 means the character is refused. The cast holds because both boxes
        // that get here are QLineEdits; Text11, which is not, never does.
        if (Module1::NumericKeyFilter(code, *static_cast<QLineEdit*>(watched)) == 0) return true;
    }
    return false;
}

void frm合同信息浏览::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored, and are no new opening.
    if (e->spontaneous()) return;
    // Cleared so that the activation that goes with showing the window does not load the contract
    // a second time.
    leftAway_ = false;
    activate();
}

// Leaving and returning are two separate events, so the reason for leaving is kept in the two
// flags between them. Switching to another window sets only leftAway_, and the return reloads. A
// message box is an active modal widget at that moment, so leftForABox_ is set too and the return
// does nothing.
void frm合同信息浏览::changeEvent(QEvent* e) {
    Form::changeEvent(e);
    if (e->type() != QEvent::ActivationChange) return;
    if (!isActiveWindow()) {
        leftAway_ = true;
        leftForABox_ = QApplication::activeModalWidget() != nullptr;
        return;
    }
    const bool again = leftAway_ && !leftForABox_;
    // Cleared before activate(), which may show an error box: that box deactivates the window
    // again and sets the flags anew.
    leftAway_ = leftForABox_ = false;
    if (again) activate();
}

void frm合同信息浏览::activate() {
    try {
        LoadTypeAndSupplierLists();
        ShowContractDetail();
    } catch (const std::exception& e) {
        showError(e);
        // Half read, it would show another contract's details as this
        // one's: the window does not open, or closes.
        unload();
    }
}

// Both lists are cleared first, since this runs again at each activation. Entry 0 of Combo4 is the
// fixed choice for no supplier; the department's suppliers follow from entry 1.
void frm合同信息浏览::LoadTypeAndSupplierLists() {
    Combo1->clear();
    Combo1->addItems(contractTypeEntries());
    Combo1->setCurrentIndex(-1);
    Combo4->clear();
    Combo4->addItem(QStringLiteral("无"));
    Combo4->addItems(departmentSupplierEntries(Text10Tag));
}

// Needs the lists from LoadTypeAndSupplierLists. The contract is read before the first box is
// changed, but the plan and the nodes are read later, so a failure there leaves the window partly
// filled and activate() closes it.
void frm合同信息浏览::ShowContractDetail() {
    const BrowsedContract c = loadBrowsedContract(Text1->text());
    Text2->setText(c.name);
    // Set to none first, so that a type code missing from the list shows no type instead of the
    // one selected before.
    Combo1->setCurrentIndex(-1);
    if (!c.typeCode.isEmpty()) {
        for (int i = 0; i < Combo1->count(); ++i)
            if (firstWord(Combo1->itemText(i)) == c.typeCode) {
                Combo1->setCurrentIndex(i);
                break;
            }
    }
    setDate(DTPicker1, c.signedOn);
    setDate(DTPicker2, c.effective);
    Text3->setText(c.term);
    Combo2->setEditText(c.unit);
    setDate(DTPicker3, c.end);
    setDate(DTPicker4, c.stopped);
    // findText gives -1 for a state that is not in the list, which leaves the box without a
    // selection.
    Combo3->setCurrentIndex(Combo3->findText(c.state));
    Check1->setChecked(c.qualifiedSupplier);
    Combo4->setEnabled(c.qualifiedSupplier);
    // Entry 0 stays selected unless the supplier is qualified and its code is found; the search
    // starts at 1 to pass over it.
    Combo4->setCurrentIndex(0);
    if (c.qualifiedSupplier && !c.supplierCode.isEmpty()) {
        for (int i = 1; i < Combo4->count(); ++i)
            if (firstWord(Combo4->itemText(i)) == c.supplierCode) {
                Combo4->setCurrentIndex(i);
                break;
            }
    }
    Text4->setText(c.counterparty);
    Text5->setText(c.bank);
    Text6->setText(c.account);
    Text8->setText(c.signatory);
    Text9->setText(c.counterSignatory);
    Text10->setText(c.amount ? values::format(*c.amount, u"#.00") : QStringLiteral("0.00"));
    Text11->setPlainText(c.terms);

    if (c.category == u"付款合同" || c.category == u"收款合同") {
        auto& g = *MSFlexGrid1;
        // Columns only grow, also over reloads that set the header again.
        std::vector<int> widths;
        // The widths are noted before the header is set, as that gives the columns their first
        // widths again. A column widened to 1500 whose header asks for 1200 gets 1500 back. The
        // last column is left out because it stays hidden.
        for (int col = 0; col < g.cols(); ++col) widths.push_back(g.colWidth(col));
        g.setFormatString(c.category == u"付款合同" ? kPaymentHeader : kReceiptHeader);
        for (int col = 0; col < g.cols() - 1 && col < int(widths.size()); ++col)
            g.setColWidth(col, std::max(widths[size_t(col)], g.colWidth(col)));
        g.setRows(1);
        Label20->setText(planTotalLine(c.category, {}));
        const QList<BrowsedPlanRow> plan = loadBrowsedPlan(c.category, Text1->text());
        const QDate today = QDate::currentDate();
        const QColor buttonFace = palette().color(QPalette::Button);
        for (const BrowsedPlanRow& p : plan) {
            // A missing balance counts as zero, so the whole amount shows as settled. An amount of
            // 1000 with a balance of 300 gives 700 settled; without a balance it gives 1000.
            const Decimal balance = p.balance.value_or(Decimal());
            const int r = platform::appendNumberedRow(g, {dateText(p.date), values::money(p.amount),
                                                          values::money(p.amount - balance), values::money(balance),
                                                          p.subject, QString::number(p.id)});
            // The colour goes to the current cell, so row and column are set first. Only the date
            // cell of an overdue row is marked.
            if (isOverdue(p, today)) {
                g.setRow(r);
                g.setCol(1);
                g.setCellBackColor(buttonFace);
            }
            gridfit::widenColumns(g, r, 1, 5);
        }
        g.setColAlignment(1, platform::AlignLeftBottom);
        // Hides the id column again after the header was set anew above.
        g.setColWidth(6, 0);
        Label20->setText(planTotalLine(c.category, plan));
    }

    auto& n = *MSFlexGrid2;
    n.setRows(1);
    n.setColWidth(n.cols() - 1, 0);
    const QList<BrowsedNode> nodes = loadBrowsedNodes(Text1->text());
    for (const BrowsedNode& node : nodes) {
        const int r = platform::appendNumberedRow(n, {node.stage, node.requirement, dateText(node.due), node.completion,
                                                      node.checker, dateText(node.checked), QString::number(node.id)});
        // Columns 0 to 6 only; column 7 holds the node's id and keeps its width of 0.
        gridfit::fitRow(n, r, 0, 6);
    }
    for (int c2 = 1; c2 <= 6; ++c2) n.setColAlignment(c2, platform::AlignLeftCenter);
}

void frm合同信息浏览::Check1_Click() { Combo4->setEnabled(Check1->isChecked()); }

// Proposes the end date when the user picks a unit. Without a term nothing changes, and DTPicker3
// also keeps its date when endFromTerm gives no result. The start is the effective date's value,
// or the picker's plain date if it has no value.
void frm合同信息浏览::Combo2_Click() {
    if (Text3->text().isEmpty()) return;
    const QDate from = DTPicker2->value().value_or(DTPicker2->date());
    if (const std::optional<QDate> end = endFromTerm(from, Text3->text(), Combo2->currentText())) DTPicker3->setValue(*end);
}

void frm合同信息浏览::Command4_Click() { unload(); }
