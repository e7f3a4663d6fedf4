/*
 * Summarises contracts by department, counterparty or type, and leads from a summary row to its
 * contracts and on to one contract's view. The constructor builds the controls and loads the trees
 * and lists; a failed load sets openFailed_, on which activate() unloads the window. In the
 * condition panel the two pickers confirm into StatusList and CounterpartyList, and
 * Command10_Click checks all conditions, keeps them in SummaryConditions and fills the summary
 * grid. Command5_Click fills the detail panel from those kept conditions, not from the controls,
 * so the details fit the summary even after the controls have been changed.
 */
#include "statistics/frm合同汇总统计.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>

#include "common/error_box.h"
#include "common/permissions.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "contractlist/listed_types.h"
#include "db/query.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "statistics/department_scope.h"
#include "statistics/window_support.h"
#include "values/values.h"
#include "platform/twips.h"

using platform::px;
using platform::twips;
using namespace statistics;

namespace {

// Both trees register their folder icon under this key, and the type nodes name it when they are
// added, so the two uses have to agree.
const QString kImage = QStringLiteral("1");
// The blank after the T keeps the two root keys apart from the type keys. A type's key is T
// followed by its trimmed code, so it cannot begin with T and a blank.
const QString kReceiptNode = QStringLiteral("T 收款合同");
const QString kPaymentNode = QStringLiteral("T 付款合同");

}  // namespace

frm合同汇总统计::frm合同汇总统计() {
    setWindowTitle(QStringLiteral("合同汇总统计"));
    buildControls();
    buildConditionPanel();
    buildDetailPanel();
    // Restored from maximised, the window still holds the condition panel and
    // the whole status bar.
    setMinimumSize(std::max(Picture7->width(), StatusBar1->sizeHint().width()),
                   Picture7->height() + Frame3->height() + StatusBar1->sizeHint().height());

    // Form.Load.
    Module1::CenterForm(*this);
    // The panels start hidden, Frame2 included: unlike Frame4, it is not hidden where it is built.
    Picture7->setVisible(false);
    Frame2->setVisible(false);
    const Session& s = session();
    try {
        // This has to be known before 合同类型列表 runs, which uses it to decide whether the types are
        // limited to the user's department.
        AllDepartmentsRight = permissions::hasAllDepartmentsRight(s.SessionDeptCode, s.SessionPostCode);
        if (AllDepartmentsRight) LoadDeptTree();
        else LoadScopedDeptTree();
        // The states, the types and the counterparties go together.
        db::Reads reads;
        // The fill methods only queue their queries, each with a callback that fills the control.
        // The lists get their entries when reads.run() is called, so an error in a query surfaces
        // there and not in the fill methods.
        fillStates(reads);
        const QDate today = QDate::currentDate();
        // Both date ranges start as the current month up to today: opened on 17 May, they run from
        // 1 May to 17 May. They count only once Check6 or Check9 is ticked.
        DTPicker1->setValue(QDate(today.year(), today.month(), 1));
        DTPicker3->setValue(QDate(today.year(), today.month(), 1));
        DTPicker2->setValue(today);
        DTPicker4->setValue(today);
        合同类型列表(reads);
        // Both grids start with the heading alone. Equal neighbours in columns 1 and 2, the
        // category and the group or department, are drawn as one cell.
        for (platform::FlexGrid* g : {MSFlexGrid1, MSFlexGrid2}) {
            g->setRows(1);
            g->setFixedAlignment(0, platform::AlignCenterCenter);
            g->setMergeCells(platform::MergeRestrictColumns);
            g->setMergeCol(1, true);
            g->setMergeCol(2, true);
        }
        fillCounterparties(reads);
        reads.run();
        Panels[1]->setText(u' ' + s.SessionDeptName + u' ' + s.SessionUserName);
    } catch (const std::exception& e) {
        showLoadError(e);
        openFailed_ = true;
    }
}

// Sizes are set here, but the grid, the button bar and the status bar get their final places in
// resizeEvent, which works from the window's real size.
void frm合同汇总统计::buildControls() {
    MSFlexGrid1 = new platform::FlexGrid(this);
    MSFlexGrid1->move(0, px(45));
    MSFlexGrid1->setFormatString(QStringLiteral("序|<合同类别|<职能部门名称  |>合同数量|>合同金额 |^明细   "));
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(0);
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };

    Frame3 = new QFrame(this);
    Command1 = new QPushButton(QStringLiteral("统计条件"), Frame3);
    Command3 = new QPushButton(QStringLiteral("输出到Excel"), Frame3);
    Command2 = new QPushButton(QStringLiteral("退出"), Frame3);
    for (QPushButton* b : {Command1, Command3, Command2}) b->resize(px(1215), px(345));
    Frame3->resize(400, px(400) + 6);

    StatusBar1 = new QStatusBar(this);
    // The first panel carries the progress text of a run, the second the department and user, the
    // third the date on which the window was built. Only the second stretches, so it takes the
    // spare width.
    for (int i = 0; i < 3; ++i) {
        Panels[i] = new QLabel(StatusBar1);
        StatusBar1->addWidget(Panels[i], i == 1 ? 1 : 0);
    }
    Panels[2]->setText(values::formatDate(QDate::currentDate()));

    // The button is a child of the form, as MSFlexGrid1 is. placeButton counts on this shared
    // parent when it lays the button over a cell of the grid.
    Command5 = new QPushButton(QStringLiteral("…"), this);
    Command5->setVisible(false);

    platform::onClick(Command1, this, &frm合同汇总统计::Command1_Click);
    platform::onClick(Command2, this, &frm合同汇总统计::Command2_Click);
    platform::onClick(Command3, this, &frm合同汇总统计::Command3_Click);
    platform::onClick(Command5, this, &frm合同汇总统计::Command5_Click);
}

void frm合同汇总统计::buildConditionPanel() {
    Picture7 = new QFrame(this);
    Picture7->setFrameShape(QFrame::Panel);
    Picture7->setAutoFillBackground(true);
    // The selector names the panel by its object name, so the white background does not spread to
    // the child frames and labels, as a style without a selector would.
    Picture7->setStyleSheet(QStringLiteral("QFrame#p7 { background: white }"));
    Picture7->setObjectName(QStringLiteral("p7"));
    Picture7->resize(px(7725), px(6975));
    auto* title = platform::placed<QLabel>(QStringLiteral("统计条件"), Picture7, twips(0, 0, 7740, 345));
    title->setStyleSheet(QStringLiteral("color: white; background: rgb(58, 84, 158)"));
    auto label = [this](const QString& t, int x, int y) {
        auto* l = new QLabel(t, Picture7);
        l->move(px(x), px(y));
        return l;
    };
    label(QStringLiteral("部门列表："), 90, 480);
    Check4 = new QCheckBox(QStringLiteral("下级联动"), Picture7);
    Check4->move(px(1110), px(480));
    // With this box ticked, a tick on a node passes down to everything below it; see
    // TreeView_NodeCheck.
    Check4->setChecked(true);
    Check1 = new QCheckBox(QStringLiteral("全部"), Picture7);
    Check1->move(px(2580), px(480));
    QMap<QString, QIcon> images{{kImage, style()->standardIcon(QStyle::SP_DirIcon)}};
    TreeView1 = platform::placed<platform::KeyedTree>(Picture7, twips(90, 780, 3015, 6090));
    TreeView1->setCheckBoxes(true);
    TreeView1->setImageList(images);
    label(QStringLiteral("合同类别列表："), 3390, 480);
    Check2 = new QCheckBox(QStringLiteral("全部"), Picture7);
    Check2->move(px(6840), px(480));
    TreeView2 = platform::placed<platform::KeyedTree>(Picture7, twips(3450, 780, 3945, 2730));
    TreeView2->setCheckBoxes(true);
    TreeView2->setImageList(images);

    Frame1 = platform::placed<QGroupBox>(QStringLiteral("汇总类型"), Picture7, twips(3360, 3720, 4215, 735));
    // The three buttons exclude one another because they share Frame1 as their parent. One is
    // checked from the start, so a run has a grouping without the user choosing.
    Option1 = new QRadioButton(QStringLiteral("按部门"), Frame1);
    Option2 = new QRadioButton(QStringLiteral("按对方单位"), Frame1);
    Option3 = new QRadioButton(QStringLiteral("按合同类别"), Frame1);
    Option1->setGeometry(twips(120, 300, 1200, 300));
    Option2->setGeometry(twips(1400, 300, 1500, 300));
    Option3->setGeometry(twips(2900, 300, 1300, 300));
    Option1->setChecked(true);

    Check3 = new QCheckBox(QStringLiteral("合同状态"), Picture7);
    Check3->move(px(3390), px(4740));
    Text3 = platform::placed<QLineEdit>(Picture7, twips(4470, 4680, 2955, 330));
    Text3->setReadOnly(true);
    // The field and its arrow button start disabled to match the unticked box beside them.
    // Check3_Click switches them together, and the pickers and the counterparty field below follow
    // the same pattern with their own boxes.
    Text3->setEnabled(false);
    Command14 = platform::placed<QPushButton>(QStringLiteral("▾"), Picture7, twips(7160, 4690, 255, 300));
    Command14->setEnabled(false);

    Check6 = new QCheckBox(QStringLiteral("起始日期"), Picture7);
    Check6->move(px(3390), px(5190));
    Check9 = new QCheckBox(QStringLiteral("终止日期"), Picture7);
    Check9->move(px(3390), px(5640));
    auto picker = [this](int x, int y) {
        auto* p = platform::placed<platform::DatePicker>(Picture7, twips(x, y, 1335, 330));
        p->setEnabled(false);
        return p;
    };
    DTPicker1 = picker(4470, 5130);
    DTPicker2 = picker(6090, 5130);
    DTPicker3 = picker(4470, 5580);
    DTPicker4 = picker(6090, 5580);
    QLabel* to1 = label(QStringLiteral("至"), 5850, 5190);
    QLabel* to2 = label(QStringLiteral("至"), 5850, 5640);

    Check7 = new QCheckBox(QStringLiteral("对方单位"), Picture7);
    Check7->move(px(3390), px(6090));
    Text1 = platform::placed<QLineEdit>(Picture7, twips(4470, 6000, 2955, 330));
    Text1->setReadOnly(true);
    Text1->setEnabled(false);
    Command12 = platform::placed<QPushButton>(QStringLiteral("▾"), Picture7, twips(7160, 6010, 255, 300));
    Command12->setEnabled(false);
    // This call moves and widens Check2, the pickers, both text fields and their arrow buttons, so
    // it has to come after all of them exist.
    fitDatePickers({to1, to2}, title);
    Command10 = platform::placed<QPushButton>(QStringLiteral("确定"), Picture7, twips(4020, 6540, 1050, 345));
    Command9 = platform::placed<QPushButton>(QStringLiteral("关闭"), Picture7, twips(5610, 6540, 1050, 345));

    QFont listFont(QStringLiteral("微软雅黑"));
    listFont.setPointSize(9);
    Frame4 = new QGroupBox(QStringLiteral("选择合同状态"), Picture7);
    Frame4->resize(px(4095), px(3255));
    Frame4->setAutoFillBackground(true);
    Frame4->setVisible(false);
    List1 = platform::placed<QListWidget>(Frame4, twips(120, 240, 3885, 2595));
    List1->setSelectionMode(QAbstractItemView::MultiSelection);
    List1->setFont(listFont);
    Check5 = new QCheckBox(QStringLiteral("全选"), Frame4);
    Check5->move(px(120), px(2900));
    Command11 = platform::placed<QPushButton>(QStringLiteral("确定"), Frame4, twips(1800, 2880, 1000, 300));
    Command13 = platform::placed<QPushButton>(QStringLiteral("取消"), Frame4, twips(2900, 2880, 1000, 300));

    Frame2 = new QGroupBox(QStringLiteral("选择对方单位"), Picture7);
    Frame2->resize(px(4095), px(3975));
    Frame2->setAutoFillBackground(true);
    List2 = platform::placed<QListWidget>(Frame2, twips(120, 240, 3885, 3165));
    List2->setSelectionMode(QAbstractItemView::MultiSelection);
    List2->setFont(listFont);
    auto* find = new QLabel(QStringLiteral("模糊查找："), Frame2);
    find->move(px(120), px(3520));
    Text2 = platform::placed<QLineEdit>(Frame2, twips(1000, 3480, 1800, 300));
    // The filter lets eventFilter see each key before the search box does.
    Text2->installEventFilter(this);
    Command6 = platform::placed<QPushButton>(QStringLiteral("确定"), Frame2, twips(2900, 3480, 1000, 300));

    platform::onClick(Check1, this, &frm合同汇总统计::Check1_Click);
    platform::onClick(Check2, this, &frm合同汇总统计::Check2_Click);
    platform::onClick(Check3, this, &frm合同汇总统计::Check3_Click);
    platform::onClick(Check5, this, &frm合同汇总统计::Check5_Click);
    platform::onClick(Check6, this, &frm合同汇总统计::Check6_Click);
    platform::onClick(Check7, this, &frm合同汇总统计::Check7_Click);
    platform::onClick(Check9, this, &frm合同汇总统计::Check9_Click);
    platform::onClick(Command6, this, &frm合同汇总统计::Command6_Click);
    platform::onClick(Command9, this, &frm合同汇总统计::Command9_Click);
    platform::onClick(Command10, this, &frm合同汇总统计::Command10_Click);
    platform::onClick(Command11, this, &frm合同汇总统计::Command11_Click);
    platform::onClick(Command12, this, &frm合同汇总统计::Command12_Click);
    platform::onClick(Command13, this, &frm合同汇总统计::Command13_Click);
    platform::onClick(Command14, this, &frm合同汇总统计::Command14_Click);
    // Each change of the text reads the counterparties again, so the list follows the typing
    // without a search button.
    QObject::connect(Text2, &QLineEdit::textChanged, this, [this] { Text2_Change(); });
    TreeView1->onNodeCheck = [this](QTreeWidgetItem* n) { TreeView_NodeCheck(n, *TreeView1); };
    TreeView2->onNodeCheck = [this](QTreeWidgetItem* n) { TreeView_NodeCheck(n, *TreeView2); };
}

void frm合同汇总统计::fitDatePickers(std::initializer_list<QWidget*> toLabels, QWidget* title) {
    // A picker too narrow for its date widens; what stands right of the first
    // picker moves right by as much, and the boxes, buttons and panel to the
    // right keep their right edges in line with the second picker.
    const int grow = std::max(0, DTPicker1->sizeHint().width() - DTPicker1->width());
    if (grow == 0) return;
    for (platform::DatePicker* p : {DTPicker1, DTPicker2, DTPicker3, DTPicker4}) p->resize(p->width() + grow, p->height());
    for (QWidget* w : toLabels) w->move(w->x() + grow, w->y());
    for (QWidget* w : {static_cast<QWidget*>(DTPicker2), static_cast<QWidget*>(DTPicker4)}) w->move(w->x() + grow, w->y());
    // The second picker has moved by grow and widened by grow, so its right edge lies 2 * grow
    // further right. With grow at 21, the fields widen by 42, and the arrow buttons and the
    // panel's edge follow by the same 42.
    for (QWidget* w : {static_cast<QWidget*>(Text3), static_cast<QWidget*>(Text1)}) w->resize(w->width() + 2 * grow, w->height());
    for (QWidget* w : {static_cast<QWidget*>(Command14), static_cast<QWidget*>(Command12), static_cast<QWidget*>(Check2)})
        w->move(w->x() + 2 * grow, w->y());
    for (QWidget* w : {static_cast<QWidget*>(Picture7), title}) w->resize(w->width() + 2 * grow, w->height());
}

void frm合同汇总统计::buildDetailPanel() {
    Picture2 = new QFrame(this);
    Picture2->setAutoFillBackground(true);
    Picture2->setVisible(false);
    Label6 = platform::placed<QLabel>(QStringLiteral("合同汇总统计明细"), Picture2, {px(10), px(60), 400, px(315)});
    MSFlexGrid2 = new platform::FlexGrid(Picture2);
    // openDetailRow reads columns 2 and 3 by number, and the click handlers take the last column
    // for the button cell. A column added or moved here has to be followed up there.
    MSFlexGrid2->setFormatString(QStringLiteral(
        "序|<合同类别  |<职能部门名称  |<合同编号  |<合同名称|合同类型|<对方单位|<合同起始日期|<合同签订日期  |<合同终止日期  |<合同状态  |>合同金额  |^明细   "));
    MSFlexGrid2->setFixedRows(1);
    MSFlexGrid2->setFixedCols(1);
    MSFlexGrid2->onClick = [this] { MSFlexGrid2_Click(); };
    MSFlexGrid2->onDblClick = [this] { MSFlexGrid2_DblClick(); };
    Command7 = new QPushButton(QStringLiteral("…"), Picture2);
    Command7->setVisible(false);
    Command8 = new QPushButton(QStringLiteral("导出明细"), Picture2);
    Command4 = new QPushButton(QStringLiteral("关闭"), Picture2);
    for (QPushButton* b : {Command8, Command4}) b->resize(px(1245), px(345));
    // The children have no layout of their own; eventFilter places them whenever the panel is
    // resized.
    Picture2->installEventFilter(this);
    platform::onClick(Command4, this, &frm合同汇总统计::Command4_Click);
    platform::onClick(Command7, this, &frm合同汇总统计::Command7_Click);
    platform::onClick(Command8, this, &frm合同汇总统计::Command8_Click);
}

void frm合同汇总统计::activate() {
    // Without its departments and types every summary would come out
    // empty: the window does not open.
    if (openFailed_) {
        unload();
        return;
    }
    if (QMdiSubWindow* sub = subWindow()) sub->showMaximized();
}

void frm合同汇总统计::showLoadError(const std::exception& e) {
    errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle(), platform::Icon::Information);
}

void frm合同汇总统计::showRunError(const std::exception& e) {
    errbox::show(e, errbox::Form::Numbered, QStringLiteral("提示"), platform::Icon::Information);
}

// ---------------------------------------------------------------- trees and lists

void frm合同汇总统计::LoadDeptTree() { fillTree(*TreeView1, fullTreeNodes(TreeOrder::ByLengthThenCode)); }

// A failure is shown here and does not reach the constructor, which goes on to load the lists. The
// window therefore opens with whatever nodes were added.
void frm合同汇总统计::LoadScopedDeptTree() {
    const Session& s = session();
    try {
        fillTree(*TreeView1, scopedTreeNodes(s.SessionDeptCode, s.SessionDeptName, TreeOrder::ByLengthThenCode));
    } catch (const std::exception& e) {
        showScopedTreeError(e);
    }
}

void frm合同汇总统计::合同类型列表(db::Reads& reads) {
    {
        QString sql = QStringLiteral("SELECT 合同类型编号, 合同类型, 合同类别 FROM 合同类型 t WHERE ") +
                      contractlist::notLeaseType(QStringLiteral("t.合同类型"));
        // Without the right to all departments, a type shows only if 公用 is 1 or 合同使用部门设置 lists it
        // for the user's department. This adds the statement's one placeholder, so the bind below
        // stands under the same condition.
        if (!AllDepartmentsRight)
            sql += QStringLiteral(" AND (公用 = 1 OR EXISTS (SELECT 1 FROM 合同使用部门设置 u "
                                  "WHERE u.合同类型编号 = t.合同类型编号 AND u.部门 = ?))");
        db::Query& q = reads.add(sql + QStringLiteral(" ORDER BY 合同类型编号"), [this](db::Query& q) {
            TreeView2->clearNodes();
            // The two roots have to be in the tree before the rows are read, since each type is
            // hung under one of them by key.
            TreeView2->addNode(QString(), kReceiptNode, QStringLiteral("收款合同"), kImage);
            TreeView2->addNode(QString(), kPaymentNode, QStringLiteral("付款合同"), kImage);
            while (q.next()) {
                // Only the exact category 收款合同 goes under the receipt root. Anything else, an
                // empty category included, lands under the payment root.
                const QString parent = q.text(2) == u"收款合同" ? kReceiptNode : kPaymentNode;
                // A code 01 with the name 采购 gives the key T01 and the text 01 采购. Command10_Click
                // takes the code back from the first word of that text, so the code has to stay in
                // front with a blank after it.
                TreeView2->addNode(parent, u'T' + q.text(0).trimmed(), q.text(0) + u' ' + q.text(1), kImage);
            }
        });
        if (!AllDepartmentsRight) q.bind(session().SessionDeptCode);
    }
}

// The list offers the states found in the contracts themselves, so a state that no contract has at
// the moment cannot be chosen.
void frm合同汇总统计::fillStates(db::Reads& reads) {
    reads.add(QStringLiteral("SELECT DISTINCT 合同状态 FROM 合同信息 WHERE 合同状态 IS NOT NULL ORDER BY 合同状态"),
              [this](db::Query& q) {
                  List1->clear();
                  while (q.next()) List1->addItem(q.text(0));
              });
}

// Serves both the first load, when the search box is empty and every name is listed, and each
// change of the search text. Refilling the list drops its selection, but CounterpartyList keeps
// the last confirmed names until Command6_Click replaces them.
void frm合同汇总统计::fillCounterparties(db::Reads& reads) {
    List2->clear();
    QString sql = QStringLiteral("SELECT DISTINCT c.对方单位 FROM 合同信息 c INNER JOIN 合同类型 t ON t.合同类型编号 = c.合同类型 "
                                 "WHERE c.对方单位 IS NOT NULL AND ") +
                  contractlist::notLeaseType(QStringLiteral("t.合同类型"));
    const QString search = Text2->text().trimmed();
    // The condition brings a placeholder with it, so the search text is bound below under the same
    // test. A text of blanks alone is trimmed to nothing and adds neither.
    if (!search.isEmpty()) sql += QStringLiteral(" AND ") + db::Connection::shared().dialect().likeEscaped(QStringLiteral("c.对方单位"));
    db::Query& q = reads.add(sql + QStringLiteral(" ORDER BY c.对方单位"), [this](db::Query& q) {
        List2->clear();
        while (q.next()) List2->addItem(q.text(0));
    });
    if (!search.isEmpty()) q.bind(db::likeContains(search));
}

void frm合同汇总统计::Text2_Change() {
    try {
        db::Reads reads;
        fillCounterparties(reads);
        reads.run();
    } catch (const std::exception& e) {
        showLoadError(e);
    }
}

// Finds the children by comparing parent keys over the tree's whole node list, then calls itself
// for each child that has children. The child is set before the call, because the call reads the
// state to pass on from the node it is given.
void frm合同汇总统计::子节点联动(QTreeWidgetItem* node, platform::KeyedTree& tree) {
    const bool on = platform::KeyedTree::isChecked(node);
    const QString key = platform::KeyedTree::keyOf(node);
    const QList<QTreeWidgetItem*> nodes = tree.nodes();
    for (QTreeWidgetItem* n : nodes) {
        if (platform::KeyedTree::parentKeyOf(n) != key) continue;
        platform::KeyedTree::setChecked(n, on);
        if (n->childCount() > 0) 子节点联动(n, tree);
    }
}

void frm合同汇总统计::TreeView_NodeCheck(QTreeWidgetItem* node, platform::KeyedTree& tree) {
    // A node check raised while a cascade is setting nodes returns here at once, so the cascade is
    // not started again for each child. With Check4 unticked, or on a node without children, only
    // the clicked node changes.
    if (cascading_ || !Check4->isChecked() || node->childCount() == 0) return;
    cascading_ = true;
    子节点联动(node, tree);
    cascading_ = false;
}

void frm合同汇总统计::Check1_Click() {
    // tickAll covers the whole tree by itself, so the flag keeps the single node checks from
    // starting cascades of their own.
    cascading_ = true;
    tickAll(*TreeView1, Check1->isChecked());
    cascading_ = false;
}

void frm合同汇总统计::Check2_Click() {
    cascading_ = true;
    tickAll(*TreeView2, Check2->isChecked());
    cascading_ = false;
}

// ---------------------------------------------------------------- condition boxes and pickers

void frm合同汇总统计::placePicker(QGroupBox* picker, QLineEdit* above) {
    // The picker opens upwards, its bottom one pixel above the field. At 15 twips to the pixel,
    // Text3 lies at 312 and Frame4 is 217 high, so the top comes to 312 - 1 - 217 = 94. Opening
    // downwards would run past the panel's lower edge.
    picker->move(Check7->x(), above->y() - 1 - picker->height());
    picker->raise();
}

// Ticking the box opens the state list at once, after closing the counterparty list, which would
// take up the same place. Unticking leaves StatusList as it was, but Command10_Click refuses to
// run while the box is unticked.
void frm合同汇总统计::Check3_Click() {
    Frame2->setVisible(false);
    const bool on = Check3->isChecked();
    Text3->setEnabled(on);
    Command14->setEnabled(on);
    if (on) placePicker(Frame4, Text3);
    Frame4->setVisible(on);
}

// Mirrors Check3_Click for the counterparties, with one difference in the run: this condition is
// optional, and an unticked box means that CounterpartyList is ignored.
void frm合同汇总统计::Check7_Click() {
    Frame4->setVisible(false);
    const bool on = Check7->isChecked();
    Text1->setEnabled(on);
    Command12->setEnabled(on);
    if (on) placePicker(Frame2, Text1);
    Frame2->setVisible(on);
}

void frm合同汇总统计::Check6_Click() {
    DTPicker1->setEnabled(Check6->isChecked());
    DTPicker2->setEnabled(Check6->isChecked());
}

void frm合同汇总统计::Check9_Click() {
    DTPicker3->setEnabled(Check9->isChecked());
    DTPicker4->setEnabled(Check9->isChecked());
}

void frm合同汇总统计::Command14_Click() {
    placePicker(Frame4, Text3);
    Frame4->setVisible(!Frame4->isVisible());
}

void frm合同汇总统计::Command12_Click() {
    placePicker(Frame2, Text1);
    Frame2->setVisible(!Frame2->isVisible());
}

// StatusList is not touched, so the states confirmed last stay in force.
void frm合同汇总统计::Command13_Click() { Frame4->setVisible(false); }

void frm合同汇总统计::Check5_Click() {
    for (int i = 0; i < List1->count(); ++i) List1->item(i)->setSelected(Check5->isChecked());
}

namespace {
// The chosen entries of a picker list, and their display text.
QStringList chosen(const QListWidget* list) {
    QStringList out;
    // The entries come out in list order, whatever order they were clicked in.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected()) out << list->item(i)->text();
    return out;
}
}  // namespace

void frm合同汇总统计::Command11_Click() {
    // The choice is replaced before it is checked. Confirming with nothing selected therefore
    // discards the earlier states as well, and the list stays open for a new choice.
    StatusList = chosen(List1);
    if (!StatusList.isEmpty()) Frame4->setVisible(false);
    else platform::msgBox(QStringLiteral("请选择合同状态"));
    Text3->setText(StatusList.join(u',').trimmed() + QStringLiteral("   "));
}

void frm合同汇总统计::Command6_Click() {
    CounterpartyList = chosen(List2);
    if (!CounterpartyList.isEmpty()) Frame2->setVisible(false);
    else platform::msgBox(QStringLiteral("请选择合同对方单位"));
    Text1->setText(CounterpartyList.join(u',').trimmed() + QStringLiteral("   "));
}

void frm合同汇总统计::Command1_Click() {
    // The small detail buttons lie over a grid cell, so they are taken away before the condition
    // panel comes up in front of the grids.
    Command5->setVisible(false);
    Command7->setVisible(false);
    Frame2->setVisible(false);
    Picture7->setVisible(!Picture7->isVisible());
    if (Picture7->isVisible()) Picture7->raise();
}

void frm合同汇总统计::Command9_Click() { Picture7->setVisible(false); }
void frm合同汇总统计::Command2_Click() { unload(); }

// ---------------------------------------------------------------- the run

void frm合同汇总统计::Command10_Click() {
    Frame2->setVisible(false);
    Command5->setVisible(false);
    Command7->setVisible(false);
    // The conditions are gathered in a local value and stored only when all checks have passed. A
    // refused run leaves the summary on screen and the conditions that belong to it unchanged.
    statistics::SummaryConditions c;
    c.departments = tickedCodes(*TreeView1);
    if (c.departments.isEmpty()) {
        platform::msgBox(QStringLiteral("请选择合同部门"));
        return;
    }
    for (QTreeWidgetItem* n : TreeView2->nodes()) {
        const QString text = n->text(0);
        // The two roots only group the types and have no code, so they are skipped by their text
        // even when ticked.
        if (platform::KeyedTree::isChecked(n) && text != u"收款合同" && text != u"付款合同") c.types << firstWord(text);
    }
    if (c.types.isEmpty()) {
        platform::msgBox(QStringLiteral("请选择合同类别"));
        return;
    }
    // The state is a required condition: the box has to be ticked and a choice confirmed. Dates
    // and counterparties may be left out.
    if (!Check3->isChecked() || StatusList.isEmpty()) {
        platform::msgBox(QStringLiteral("请选择合同状态"));
        return;
    }
    c.states = StatusList;
    // The range is checked only when its box is ticked. Equal dates pass and stand for a single
    // day.
    if (Check6->isChecked() && DTPicker1->date() > DTPicker2->date()) {
        platform::msgBox(QStringLiteral("合同起始日期的日期范围开始日期不能大于结束日期!"), platform::Buttons::Ok,
                         platform::Icon::Information, platform::programFileTitle());
        return;
    }
    if (Check9->isChecked() && DTPicker3->date() > DTPicker4->date()) {
        platform::msgBox(QStringLiteral("合同终止日期的日期范围开始日期不能大于结束日期!"), platform::Buttons::Ok,
                         platform::Icon::Information, platform::programFileTitle());
        return;
    }
    if (Check7->isChecked() && CounterpartyList.isEmpty()) {
        platform::msgBox(QStringLiteral("请选择对方单位！"), platform::Buttons::Ok, platform::Icon::Information);
        Text1->setFocus();
        return;
    }
    // Conditions whose box is unticked are not set at all, whatever their controls still show.
    if (Check7->isChecked()) c.counterparties = CounterpartyList;
    if (Check6->isChecked()) c.startRange = DateRange{DTPicker1->date(), DTPicker2->date()};
    if (Check9->isChecked()) c.endRange = DateRange{DTPicker3->date(), DTPicker4->date()};
    c.empty = false;

    WaitCursor wait;
    Panels[0]->setText(QStringLiteral("请稍候，正在进行统计..."));
    const Grouping g = Option2->isChecked() ? Grouping::Counterparty : Option3->isChecked() ? Grouping::Type : Grouping::Department;
    MSFlexGrid1->setRows(1);
    // The heading of column 2 also records the grouping: Command5_Click passes it to groupKeyOf to
    // learn what the rows were grouped by. Its text has to remain the one groupingHeader gives.
    MSFlexGrid1->setTextMatrix(0, 2, groupingHeader(g));
    // The grid was emptied above, so the new conditions never stand beside rows counted under the
    // old ones, even when the queries below fail.
    SummaryConditions = c;
    MSFlexGrid1->setRedraw(false);
    try {
        // Both halves are read before the grid is filled, so an error in the second query cannot
        // leave a summary of receipts alone.
        const QList<SummaryGroup> receipts = summaryGroups(c, g, QStringLiteral("收款合同"));
        const QList<SummaryGroup> payments = summaryGroups(c, g, QStringLiteral("付款合同"));
        fillSummaryGrid(*MSFlexGrid1, g, receipts, payments);
    } catch (const std::exception& e) {
        MSFlexGrid1->setRedraw(true);
        wait.restore();
        // The grid was emptied for this run: no line over it may say the
        // statistics are being made, or were.
        Panels[0]->clear();
        showRunError(e);
        return;
    }
    MSFlexGrid1->setRedraw(true);
    AdjustColWidth(*this, *MSFlexGrid1, 0);
    wait.restore();
    Panels[0]->setText(QStringLiteral("统计结束，请核对数据！"));
    // Reached only after a good run; an error returns earlier and leaves the panel open with its
    // conditions.
    platform::hidePanel(Picture7, MSFlexGrid1);
}

void frm合同汇总统计::Command3_Click() {
    const QString title = QStringLiteral("合同汇总统计");
    exportGrid(*MSFlexGrid1, title, title);
}

// ---------------------------------------------------------------- drill-down

void frm合同汇总统计::placeButton(platform::FlexGrid& grid, QPushButton* button) {
    // The cell's position is measured in twips from the grid's corner, so it is turned into pixels
    // and the grid's own position is added. The result is right only while button and grid have
    // the same parent.
    const int l = px(grid.cellLeft()), t = px(grid.cellTop());
    button->setGeometry(grid.x() + l, grid.y() + t, px(grid.cellWidth()), px(grid.cellHeight()));
    button->setVisible(true);
    button->raise();
}

void frm合同汇总统计::MSFlexGrid1_Click() {
    // Both buttons go first, so none is left over a row that is no longer the chosen one. The
    // button comes back only for a click in the last column, below a heading that has rows under
    // it.
    Command5->setVisible(false);
    Command7->setVisible(false);
    if (MSFlexGrid1->rows() <= 1 || MSFlexGrid1->col() <= 1) return;
    if (MSFlexGrid1->col() == MSFlexGrid1->cols() - 1) placeButton(*MSFlexGrid1, Command5);
}

void frm合同汇总统计::MSFlexGrid2_Click() {
    Command7->setVisible(false);
    if (MSFlexGrid2->rows() <= 1 || MSFlexGrid2->col() <= 1) return;
    // A row with an empty first cell gets no button, and MSFlexGrid2_DblClick turns it away by the
    // same test.
    if (MSFlexGrid2->textMatrix(MSFlexGrid2->row(), 0).isEmpty()) return;
    if (MSFlexGrid2->col() == MSFlexGrid2->cols() - 1) placeButton(*MSFlexGrid2, Command7);
}

void frm合同汇总统计::Command5_Click() {
    Command7->setVisible(false);
    if (MSFlexGrid1->rows() <= 1) return;
    WaitCursor wait;
    // Kept so that a failed drill-down can put back the line that belongs to the summary.
    const QString shownBefore = Panels[0]->text();
    Panels[0]->setText(QStringLiteral("请稍候，正在进行统计..."));
    MSFlexGrid2->setRows(1);
    MSFlexGrid2->setRedraw(false);
    const int r = MSFlexGrid1->row();
    try {
        // The group is rebuilt from the grid's own text: the heading of column 2, then the row's
        // first cell and group name. Column 1 gives the category, so changes to how the summary is
        // filled have to keep these cells readable here.
        const auto key = groupKeyOf(MSFlexGrid1->textMatrix(0, 2), MSFlexGrid1->textMatrix(r, 0), MSFlexGrid1->textMatrix(r, 2));
        fillDetailGrid(*MSFlexGrid2, detailContracts(SummaryConditions, key, categoryOf(MSFlexGrid1->textMatrix(r, 1))));
    } catch (const std::exception& e) {
        MSFlexGrid2->setRedraw(true);
        wait.restore();
        // The summary under it stays as it was, and so does its line.
        Panels[0]->setText(shownBefore);
        showRunError(e);
        return;
    }
    MSFlexGrid2->setRedraw(true);
    AdjustColWidth(*this, *MSFlexGrid2, 0);
    // The panel is placed before it is shown, so it comes up at its full size.
    placeDetailPanel();
    Picture2->setVisible(true);
    Picture2->raise();
    wait.restore();
    Panels[0]->setText(QStringLiteral("统计结束，请核对数据！"));
    platform::hidePanel(Command5, MSFlexGrid2);
}

void frm合同汇总统计::openDetailRow() {
    const int r = MSFlexGrid2->row();
    // Columns 2 and 3 stand under the headings for department name and contract number; the third
    // value is the one attached to the row, which no column shows.
    openContractView(MSFlexGrid2->textMatrix(r, 2), MSFlexGrid2->textMatrix(r, 3), MSFlexGrid2->rowData(r));
}

void frm合同汇总统计::Command7_Click() { openDetailRow(); }

void frm合同汇总统计::MSFlexGrid2_DblClick() {
    // A double click opens the contract from any column after the category, so the small button is
    // not needed for it.
    if (MSFlexGrid2->rows() <= 1 || MSFlexGrid2->col() < 2) return;
    if (MSFlexGrid2->textMatrix(MSFlexGrid2->row(), 0).isEmpty()) return;
    openDetailRow();
}

void frm合同汇总统计::Command8_Click() {
    Command7->setVisible(false);
    const QString title = QStringLiteral("合同汇总统计明细");
    // The headings' blanks widen their columns on screen; they are no part
    // of the headings.
    exportGrid(*MSFlexGrid2, title, title, std::nullopt, Headings::PaddedForWidth);
}

void frm合同汇总统计::Command4_Click() { Picture2->setVisible(false); }

// ---------------------------------------------------------------- layout

void frm合同汇总统计::resizeEvent(QResizeEvent* e) {
    platform::Form::resizeEvent(e);
    // The grid gets what the button bar and the status bar leave over. In a very low window the
    // difference would fall below zero, so it stops at 0.
    const int gridHeight = std::max(0, height() - Frame3->height() - StatusBar1->sizeHint().height() - MSFlexGrid1->y());
    MSFlexGrid1->resize(std::max(0, width() - px(100)), gridHeight);
    Frame3->setGeometry(0, MSFlexGrid1->y() + gridHeight + px(50), MSFlexGrid1->width(), Frame3->height());
    int right = Frame3->width() - px(200);
    // The buttons are set from the right edge inwards. At 15 twips to the pixel and a bar 800
    // wide, the first 81 pixel button ends at 787 and starts at 706, the next starts at 612 and
    // the last at 518.
    for (QPushButton* b : {Command2, Command3, Command1}) {
        b->move(right - b->width(), 3);
        right = b->x() - px(200);
    }
    StatusBar1->setGeometry(0, height() - StatusBar1->sizeHint().height(), width(), StatusBar1->sizeHint().height());
    Picture7->move((width() - Picture7->width()) / 2, (height() - Picture7->height()) / 2);
    // Comes last because the detail panel takes its size from the grid and the button bar placed
    // above.
    placeDetailPanel();
}

void frm合同汇总统计::placeDetailPanel() {
    // Hidden or shown, the panel keeps the window's size, so that whenever it
    // is in front nothing of the summary grid or its buttons shows beside it;
    // the status bar stays in view below it.
    Picture2->setGeometry(0, 0, MSFlexGrid1->width(), Frame3->y() + Frame3->height());
}

bool frm合同汇总统计::eventFilter(QObject* watched, QEvent* event) {
    // Returning true swallows the key, so the character never reaches the box and no new search
    // starts.
    if (watched == Text2 && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == u"'")
        return true;  // the search box takes no single quote
    // Qt holds back the resize event of a hidden widget until it is shown, so the children are
    // laid out in time even when the window changed size while the panel was hidden.
    if (watched == Picture2 && event->type() == QEvent::Resize) {
        const int w = Picture2->width(), h = Picture2->height();
        Label6->setGeometry(px(10), Label6->y(), std::max(0, w - px(10)), Label6->height());
        const int top = Label6->y() + Label6->height() + 1;
        // The 825 twips kept free below the grid are 55 pixels at 15 twips to the pixel: 18 of gap
        // and 23 of button, with 14 left under them.
        MSFlexGrid2->setGeometry(px(10), top, std::max(0, w - px(10)), std::max(0, h - top - px(825)));
        Command4->move(w - Command4->width() - px(200), MSFlexGrid2->y() + MSFlexGrid2->height() + px(270));
        // Uses the width of Command4 for its own, which holds because buildDetailPanel gives both
        // buttons the same size.
        Command8->move(Command4->x() - Command4->width() - px(200), Command4->y());
    }
    // The resize is passed on, not swallowed, so the panel still handles it as usual.
    return platform::Form::eventFilter(watched, event);
}
