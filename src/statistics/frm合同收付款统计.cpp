/*
 * Fills one of two grids with plan rows for the ticked departments and the chosen dates, and
 * exports the grid in front. The constructor builds the controls and loads the department tree; if
 * that load throws, openFailed_ is set and activate() unloads the window. The floating condition
 * panel holds the tree and the dates, and its 统计 button picks the receipt or the payment run by
 * the current tab. Both runs check the ticks first, then pass a query to runStatistics, which
 * empties, fills and fits the grid and hands an exception to showError.
 */
#include "statistics/frm合同收付款统计.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/error_box.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/msgbox.h"
#include "common/permissions.h"
#include "statistics/department_scope.h"
#include "statistics/plan_statistics.h"
#include "statistics/window_support.h"
#include "values/values.h"
#include "platform/twips.h"

using platform::px;
using namespace statistics;

namespace {

// The 13 headings fix the column order: a row's cells after the serial number have to come in this
// order, and mergeContractColumns counts on columns 1 to 9 being the contract's own. Both tabs
// share the layout, so fillGrid serves either.
void layoutGrid(platform::FlexGrid& g, bool receipt) {
    g.setFormatString(receipt
        ? QStringLiteral("序|<合同编号|<合同名称|<对方单位|<合同类型|<合同状态|<合同生效日期|<合同终止日期|>合同金额|>已收金额|<计划收款日期|>计划收款金额|>应收余额")
        : QStringLiteral("序|<合同编号|<合同名称|<对方单位|<合同类型|<合同状态|<合同生效日期|<合同终止日期|>合同金额|>已付金额|<计划付款日期|>计划付款金额|>应付余额"));
    g.setFixedRows(1);
    g.setFixedCols(1);
    // One blank row stands under the heading until the first run cuts the grid back to the heading
    // alone.
    g.setRows(2);
}

// Rows are added below what the grid already holds, so the caller has to cut it back to its
// heading first.
void fillGrid(platform::FlexGrid& g, const QList<PlanStatCells>& rows) {
    for (const PlanStatCells& cells : rows) {
        // The first cell gives way to the row's serial number.
        platform::appendNumberedRow(g, QStringList(cells.begin() + 1, cells.end()));
    }
}

// A contract with three plan lines gives three rows that agree in columns 1 to 9, and these are
// drawn merged. Columns 10 to 12 hold the plan date, the plan amount and the balance, which belong
// to the single line and stay apart.
void mergeContractColumns(platform::FlexGrid& g) {
    g.setMergeCells(platform::MergeRestrictColumns);
    for (int c = 1; c <= 9; ++c) g.setMergeCol(c, true);
}

// Runs a statistics query into its grid, hidden while it fills, and fits the
// columns. A failure shows the grid again, with the usual cursor, before
// `fail` reports it; the answer says whether the run went through.
template <class Query, class Fail>
bool runStatistics(platform::FlexGrid& g, const QWidget& window, Query query, Fail fail) {
    WaitCursor wait;
    // The old rows go before the query runs, so a query that fails cannot leave earlier figures
    // standing under new conditions.
    g.setRows(1);
    g.setVisible(false);
    try {
        fillGrid(g, query());
    } catch (const std::exception& e) {
        g.setVisible(true);
        wait.restore();
        fail(e);
        return false;
    }
    mergeContractColumns(g);
    g.setVisible(true);
    Module1::FitGridColWidth(g, window);
    return true;
}

}  // namespace

frm合同收付款统计::frm合同收付款统计() {
    setWindowTitle(QStringLiteral("合同汇总统计"));
    buildControls();

    // Form.Load.
    DTPicker1->setValue(QDate::currentDate());
    DTPicker2->setValue(QDate::currentDate());
    const Session& s = session();
    // A failure is shown at once, but closing is left to activate(), which reads openFailed_.
    // LoadScopedDeptTree catches its own exceptions, so a scoped tree that fails does not set the
    // flag.
    try {
        if (permissions::hasAllDepartmentsRight(s.SessionDeptCode, s.SessionPostCode)) LoadDeptTree();
        else LoadScopedDeptTree();
    } catch (const std::exception& e) {
        showError(e);
        openFailed_ = true;
    }
}

void frm合同收付款统计::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    SSTab1 = new QTabWidget(this);
    MSFlexGrid1 = new platform::FlexGrid(SSTab1);
    MSFlexGrid2 = new platform::FlexGrid(SSTab1);
    layoutGrid(*MSFlexGrid1, true);
    layoutGrid(*MSFlexGrid2, false);
    SSTab1->addTab(MSFlexGrid1, QStringLiteral("  合同收款统计  "));
    SSTab1->addTab(MSFlexGrid2, QStringLiteral("  合同付款统计  "));
    root->addWidget(SSTab1, 1);

    Picture3 = new QFrame(this);
    auto* bar = new QHBoxLayout(Picture3);
    bar->addStretch(1);
    Command5 = new QPushButton(QStringLiteral("统计条件"), Picture3);
    Command2 = new QPushButton(QStringLiteral("输出EXCEL"), Picture3);
    Command4 = new QPushButton(QStringLiteral("退出"), Picture3);
    for (QPushButton* b : {Command5, Command2, Command4}) bar->addWidget(b);
    root->addWidget(Picture3);
    StatusBar1 = new QStatusBar(this);
    root->addWidget(StatusBar1);

    // The condition panel floats over the grids.
    Picture2 = new QFrame(this);
    Picture2->setFrameShape(QFrame::Panel);
    Picture2->setAutoFillBackground(true);
    // At 15 twips to the pixel this is 515 by 461 pixels. The title bar and the two buttons at the
    // bottom right are placed from the panel's size, so the size has to be set before they are.
    Picture2->resize(px(7725), px(6915));
    Picture2->setVisible(false);
    Label5 = platform::placed<QLabel>(QStringLiteral(" 统计条件"), Picture2, {0, 0, Picture2->width(), px(345)});
    Label5->setStyleSheet(QStringLiteral("color: white; background: rgb(58, 84, 158)"));
    platform::placed<QLabel>(QStringLiteral("部门"), Picture2, {8, 30, 60, 20});
    Check1 = platform::placed<QCheckBox>(QStringLiteral("全部"), Picture2, {px(3555) - 50, 30, 60, 20});
    TreeView1 = platform::placed<platform::KeyedTree>(Picture2, {8, 54, px(3555), px(6090)});
    TreeView1->setCheckBoxes(true);
    TreeView1->setImageList({{QStringLiteral("1"), style()->standardIcon(QStyle::SP_DirIcon)}});
    auto* box = platform::placed<QFrame>(Picture2, {px(3555) + 20, 54, 250, 80});
    box->setStyleSheet(QStringLiteral("background: white"));
    platform::placed<QLabel>(QStringLiteral("统计日期"), box, {6, 4, 100, 20});
    DTPicker1 = platform::placed<platform::DatePicker>(box, {6, 30, 110, 26});
    platform::placed<QLabel>(QStringLiteral("至"), box, {120, 32, 16, 20});
    DTPicker2 = platform::placed<platform::DatePicker>(box, {136, 30, 110, 26});
    Command1 = platform::placed<QPushButton>(QStringLiteral("统计"), Picture2, {Picture2->width() - 180, Picture2->height() - 40, 80, 28});
    Command3 = platform::placed<QPushButton>(QStringLiteral("关闭"), Picture2, {Picture2->width() - 90, Picture2->height() - 40, 80, 28});

    // Qt does not emit clicked for setChecked, so only a click on the box ticks or clears the
    // whole tree.
    QObject::connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });
    platform::onClick(Command1, this, &frm合同收付款统计::Command1_Click);
    platform::onClick(Command2, this, &frm合同收付款统计::Command2_Click);
    platform::onClick(Command3, this, &frm合同收付款统计::Command3_Click);
    platform::onClick(Command4, this, &frm合同收付款统计::Command4_Click);
    platform::onClick(Command5, this, &frm合同收付款统计::Command5_Click);
}

void frm合同收付款统计::activate() {
    // Without its departments every statistic would come out empty: the
    // window does not open.
    if (openFailed_) {
        unload();
        return;
    }
    if (QMdiSubWindow* sub = subWindow()) sub->showMaximized();
}

void frm合同收付款统计::showError(const std::exception& e) {
    errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
}

void frm合同收付款统计::LoadDeptTree() {
    TreeView1->clearNodes();
    fillTree(*TreeView1, fullTreeNodes(TreeOrder::ByCode));
}

void frm合同收付款统计::LoadScopedDeptTree() {
    const Session& s = session();
    try {
        fillTree(*TreeView1, scopedTreeNodes(s.SessionDeptCode, s.SessionDeptName, TreeOrder::ByCode));
    } catch (const std::exception& e) {
        showScopedTreeError(e);
    }
}

void frm合同收付款统计::Check1_Click() { tickAll(*TreeView1, Check1->isChecked()); }

// Callers stop on false before runStatistics has emptied the grid, so a run without a ticked
// department leaves the results on screen alone.
bool frm合同收付款统计::tickedDepartments(QStringList& codes) {
    codes = tickedCodes(*TreeView1);
    if (!codes.isEmpty()) return true;
    platform::msgBox(QStringLiteral("请选择部门!"));
    return false;
}

void frm合同收付款统计::Command1_Click() {
    if (SSTab1->currentIndex() == 0) ReceiptStat();
    else PaymentStat();
}

void frm合同收付款统计::ReceiptStat() {
    QStringList codes;
    if (!tickedDepartments(codes)) return;
    // The lambda holds codes by reference. That works because runStatistics calls it before this
    // method returns; a query kept for later would need its own copy.
    const auto query = [&] { return receiptStatistics(codes, DTPicker1->date(), DTPicker2->date()); };
    // The panel closes only after a run that went through. After an error it stays open with its
    // ticks and dates for another try.
    if (runStatistics(*MSFlexGrid1, *this, query, [this](const std::exception& e) { showError(e); }))
        platform::hidePanel(Picture2, MSFlexGrid1);
}

void frm合同收付款统计::PaymentStat() {
    QStringList codes;
    if (!tickedDepartments(codes)) return;
    const auto query = [&] { return paymentStatistics(codes, DTPicker1->date(), DTPicker2->date()); };
    // The payment run leaves the panel open.
    runStatistics(*MSFlexGrid2, *this, query, [this](const std::exception& e) { showError(e); });
}

void frm合同收付款统计::Command2_Click() {
    platform::FlexGrid& g = SSTab1->currentIndex() == 0 ? *MSFlexGrid1 : *MSFlexGrid2;
    const QString title = QStringLiteral("合同收款情况统计");
    exportGrid(g, title, title,
               QStringLiteral("统计日期范围：") + values::formatDate(DTPicker1->date()) + QStringLiteral("至") +
                   values::formatDate(DTPicker2->date()));
}

void frm合同收付款统计::Command5_Click() {
    Picture2->setVisible(!Picture2->isVisible());
    if (Picture2->isVisible()) {
        centreConditionPanel();
        Picture2->raise();
    }
}

void frm合同收付款统计::centreConditionPanel() {
    // In a window 1000 pixels wide a 515 pixel panel starts at x = 242. In one 400 wide it starts
    // at -57, so both sides are cut off about equally.
    Picture2->move((width() - Picture2->width()) / 2, (height() - Picture2->height()) / 2);
}

void frm合同收付款统计::resizeEvent(QResizeEvent* e) {
    platform::Form::resizeEvent(e);
    // Maximised, tiled or made smaller, the open panel stays in the middle
    // with its buttons in reach.
    centreConditionPanel();
}

void frm合同收付款统计::Command3_Click() { Picture2->setVisible(false); }
void frm合同收付款统计::Command4_Click() { unload(); }
