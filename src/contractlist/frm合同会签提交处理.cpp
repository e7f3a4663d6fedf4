/*
 * A modal editor in which the user arranges the approval steps of one contract and submits them.
 * openCountersignEditor fills the tree and the contract's texts, then showing the window runs
 * activate, which puts the proposed route into the grid. From there the grid itself holds the
 * route: the handlers change its rows, and Command3_Click reads them back through steps. The
 * caption of Command1 tells whether it adds or modifies, and Check2 whether the route is parallel.
 * The outcome returns through the submitted pointer, which points into the opener's stack frame.
 */
#include "contractlist/frm合同会签提交处理.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include "common/error_box.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "contract/contract_store.h"
#include "contract/contract_changes.h"
#include "contractlist/department_tree.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/msgbox.h"

using contractlist::CountersignStep;

namespace {

// These two captions are also the state of Command1: its handler compares the button's text with
// kAdd, so a caption changed elsewhere changes what the button does.
const QString kAdd = QStringLiteral("添加");
const QString kModify = QStringLiteral("修改确定");
const QString kRecordTag = QStringLiteral("合同信息");
// Shown for a step with the decision right. Reading back tests only whether the cell is empty, so
// the wording may change but must not become empty.
const QString kHas = QStringLiteral("有");
const QString kTreeImage = QStringLiteral("1");

void showError(const std::exception& e) { errbox::show(e, errbox::Form::Numbered, QStringLiteral("提示")); }

void say(const QString& text) { platform::msgBox(text); }

}  // namespace

namespace contractlist {

// Returns true only when the route was submitted; closing the window or a failed read gives false.
bool openCountersignEditor(const CountersignOpening& o) {
    // The departments as the contract list's tree shows them, read from
    // their own rows: the list need not be open.
    DepartmentTree tree;
    // Read before the form is touched, so a failure returns without showing an editor.
    try {
        tree = DepartmentTree::build(loadDepartments());
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    auto& w = platform::form<frm合同会签提交处理>();
    w.tag = kRecordTag;
    w.TreeView1->clearNodes();
    for (const DepartmentNode& n : tree.nodes()) w.TreeView1->addNode(n.parentKey, n.key, n.text, kTreeImage);
    // The texts must be set before showModal: activate reads the type from Text1[2] while the
    // window is being shown.
    w.Text1[0]->setText(o.number);
    w.Text1[1]->setText(o.name);
    w.Text1[2]->setText(o.typeText);
    bool submitted = false;
    // The form writes its result into this local variable, so the pointer is valid only until this
    // function returns.
    w.submitted = &submitted;
    w.showModal();
    // The form may still be loaded after the modal loop. Its pointer is cleared then, or it would
    // refer to a variable that is gone.
    if (auto* still = platform::loadedForm<frm合同会签提交处理>()) still->submitted = nullptr;
    return submitted;
}

}  // namespace contractlist

// The controls must exist before connectHandlers, which uses their pointers.
frm合同会签提交处理::frm合同会签提交处理() {
    platform::fixedDialog(*this, QStringLiteral(" "));
    buildControls();
    connectHandlers();
    setFixedSize(820, 520);
}

void frm合同会签提交处理::buildControls() {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    const char* labels[] = {"合同编号", "合同名称", "合同类型"};
    for (int i = 0; i < 3; ++i) {
        Text1[i] = new QLineEdit(this);
        Text1[i]->setReadOnly(true);
        top->addWidget(new QLabel(QString::fromUtf8(labels[i]), this));
        top->addWidget(Text1[i], i == 1 ? 2 : 1);
    }
    root->addLayout(top);

    auto* middle = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("部门"), this));
    TreeView1 = new platform::KeyedTree(this);
    TreeView1->setHeaderHidden(true);
    TreeView1->setImageList({{kTreeImage, style()->standardIcon(QStyle::SP_DirIcon)}});
    left->addWidget(TreeView1, 1);
    auto* postRow = new QHBoxLayout;
    postRow->addWidget(new QLabel(QStringLiteral("岗位"), this));
    Combo1 = new QComboBox(this);
    postRow->addWidget(Combo1, 1);
    left->addLayout(postRow);
    auto* checks = new QHBoxLayout;
    Check1 = new QCheckBox(QStringLiteral("决策权"), this);
    Check2 = new QCheckBox(QStringLiteral("平行会签"), this);
    checks->addWidget(Check1);
    checks->addWidget(Check2);
    left->addLayout(checks);
    auto* editButtons = new QHBoxLayout;
    Command1 = new QPushButton(kAdd, this);
    Command2 = new QPushButton(QStringLiteral("删除"), this);
    editButtons->addWidget(Command1);
    editButtons->addWidget(Command2);
    left->addLayout(editButtons);
    middle->addLayout(left, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("流转路径"), this));
    MSFlexGrid1 = new platform::FlexGrid(this);
    right->addWidget(MSFlexGrid1, 1);
    auto* order = new QHBoxLayout;
    order->addWidget(new QLabel(QStringLiteral("次序调整"), this));
    Command5[0] = new QPushButton(QStringLiteral("↑"), this);
    Command5[1] = new QPushButton(QStringLiteral("↓"), this);
    order->addWidget(Command5[0]);
    order->addWidget(Command5[1]);
    order->addStretch(1);
    right->addLayout(order);
    middle->addLayout(right, 3);
    root->addLayout(middle, 1);

    Command3 = new QPushButton(QStringLiteral("提交确定"), this);
    Command4 = new QPushButton(QStringLiteral("退出"), this);
    root->addLayout(platform::buttonRow({Command3, Command4}));

    auto& g = *MSFlexGrid1;
    g.setCols(5);
    // One fixed header row and no steps. stepCount, and the loops that start at row 1, rely on
    // this header staying in place.
    g.setRows(1);
    g.setFixedRows(1);
    g.setFixedCols(1);
    const char* headers[] = {"序", "部门", "岗位", "员工姓名", "决策权"};
    const int widths[] = {400, 2200, 2400, 1300, 800};
    for (int c = 0; c < 5; ++c) {
        g.setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        g.setColWidth(c, widths[c]);
        g.setFixedAlignment(c, c == ColDecision ? platform::AlignCenterCenter : platform::AlignLeftCenter);
        g.setColAlignment(c, c == ColDecision ? platform::AlignCenterCenter : platform::AlignLeftCenter);
    }
}

void frm合同会签提交处理::connectHandlers() {
    QObject::connect(TreeView1, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem* n, int) { TreeView1_NodeClick(n); });
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    platform::onClick(Command1, this, &frm合同会签提交处理::Command1_Click);
    platform::onClick(Command2, this, &frm合同会签提交处理::Command2_Click);
    platform::onClick(Command3, this, &frm合同会签提交处理::Command3_Click);
    platform::onClick(Command4, this, &frm合同会签提交处理::Command4_Click);
    // The route mode follows the box whether the user or the code changes it.
    QObject::connect(Check2, &QCheckBox::toggled, this, [this] { Check2_Click(); });
    for (int i = 0; i < 2; ++i)
        QObject::connect(Command5[i], &QPushButton::clicked, this, [this, i] { Command5_Click(i); });
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Running activate for them would replace the user's edits with the proposed route.
void frm合同会签提交处理::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    if (e->spontaneous()) return;
    Module1::CenterForm(*this);
    activate();
}

int frm合同会签提交处理::stepCount() const { return MSFlexGrid1->rows() - 1; }

// Rebuilds the steps from the grid in row order, which becomes the order of a sequential route.
// The number column is not read; submitRoute numbers the steps itself.
QList<CountersignStep> frm合同会签提交处理::steps() const {
    QList<CountersignStep> out;
    const auto& g = *MSFlexGrid1;
    for (int r = 1; r < g.rows(); ++r)
        out.append({g.textMatrix(r, ColDept), g.textMatrix(r, ColPost), g.textMatrix(r, ColHolder),
                    !g.textMatrix(r, ColDecision).isEmpty()});
    return out;
}

// The old row count is both the index of the new row and its step number: with the header and two
// steps, rows() is 3, so the third step goes into row 3 as number 3. The new row becomes the
// current one, which highlightRow relies on.
void frm合同会签提交处理::appendStep(const CountersignStep& s) {
    auto& g = *MSFlexGrid1;
    const int r = g.rows();
    g.setRows(r + 1);
    g.setTextMatrix(r, ColNo, Check2->isChecked() ? QStringLiteral("0") : QString::number(r));
    g.setTextMatrix(r, ColDept, s.department);
    g.setTextMatrix(r, ColPost, s.post);
    g.setTextMatrix(r, ColHolder, s.holder);
    g.setTextMatrix(r, ColDecision, s.decision ? kHas : QString());
    g.setRow(r);
}

// Shows the numbers that submitRoute will store: 0 for each step of a parallel route, otherwise
// the row index.
void frm合同会签提交处理::renumber() {
    auto& g = *MSFlexGrid1;
    for (int r = 1; r < g.rows(); ++r)
        g.setTextMatrix(r, ColNo, Check2->isChecked() ? QStringLiteral("0") : QString::number(r));
}

// Extends the selection from column 0 to the last column; the caller sets the current row
// beforehand.
void frm合同会签提交处理::highlightRow() {
    MSFlexGrid1->setCol(0);
    MSFlexGrid1->setColSel(MSFlexGrid1->cols() - 1);
}

// Starts the editor afresh: add mode, an emptied grid and the route proposed for the type and the
// user's own department. The grid is hidden while it fills, so each way out has to show it again
// or unload the form.
void frm合同会签提交处理::activate() {
    Command1->setText(kAdd);
    auto& g = *MSFlexGrid1;
    g.setRows(1);
    g.setVisible(false);
    try {
        const Session& s = session();
        // Read before the box changes, so that a failing read leaves the
        // route mode as it was.
        const contractlist::ProposedRoute route =
            contractlist::proposeRoute(Text1[2]->text(), s.SessionDeptCode, s.SessionDeptName);
        Check2->setChecked(route.parallel);
        // setChecked emits toggled only when the value changes, so the handler is called directly
        // to set the order buttons in the other case too. The box must be set before the steps are
        // appended, as appendStep takes the numbering from it.
        Check2_Click();
        for (const CountersignStep& step : route.steps) appendStep(step);
    } catch (const std::exception& e) {
        g.setVisible(true);
        showError(e);
        // A route not read would be submitted as the few steps typed
        // instead: the editor does not open.
        unload();
        return;
    }
    if (stepCount() == 0) {
        // An empty route cannot be submitted; adding the first step enables the button again.
        Command3->setEnabled(false);
        say(QStringLiteral("没有设置") + Text1[2]->text() + QStringLiteral("的会签环节路径，您可以手动添加会签环节（至少一个）"));
    } else {
        Command3->setEnabled(true);
    }
    g.setVisible(true);
}

// Fills Combo1 with the posts of one department and returns false when they could not be read, so
// that a caller can stop before showing a step half way.
bool frm合同会签提交处理::岗位列表(const QString& deptCode) {
    QStringList entries;
    try {
        entries = contractlist::postEntries(deptCode);
    } catch (const std::exception& e) {
        // No post of the department shown before is left to be taken for
        // this one.
        Combo1->clear();
        showError(e);
        return false;
    }
    Combo1->clear();
    Combo1->addItems(entries);
    // Filling an empty combo box selects its first entry. Clearing the selection makes the user
    // choose, and Command1_Click refuses until a post is chosen.
    Combo1->setCurrentIndex(-1);
    return true;
}

// A click on a department always returns to add mode, even if a step was being modified.
void frm合同会签提交处理::TreeView1_NodeClick(QTreeWidgetItem* node) {
    if (!node) return;
    Command1->setText(kAdd);
    // The node key is "$" and the code, so "$0102" becomes "0102".
    岗位列表(platform::KeyedTree::keyOf(node).mid(1));
}

// Loads the clicked step into the input controls and switches Command1 to modifying. The switch
// comes last: if the posts cannot be read, the button keeps its former mode.
void frm合同会签提交处理::MSFlexGrid1_Click() {
    auto& g = *MSFlexGrid1;
    if (stepCount() == 0 || g.row() < 1) return;
    const int r = g.row();
    const QString dept = contractlist::firstWord(g.textMatrix(r, ColDept));
    const QString post = contractlist::firstWord(g.textMatrix(r, ColPost));
    // The step's posts are read before anything of it is shown.
    if (!岗位列表(dept)) return;
    Check1->setChecked(!g.textMatrix(r, ColDecision).isEmpty());
    highlightRow();
    for (int i = 0; i < Combo1->count(); ++i) {
        // Compared by code, since the texts differ: a proposed step has "0102 经理" where the list
        // has "0102 经理 [张三]". When no entry matches, the box stays without a selection.
        if (contractlist::firstWord(Combo1->itemText(i)) == post) {
            Combo1->setCurrentIndex(i);
            break;
        }
    }
    // The tree holds only active departments it can reach from the top, so a step's department may
    // have no node; the tree then keeps its selection.
    if (QTreeWidgetItem* n = TreeView1->node(contractlist::departmentKey(dept))) {
        const QSignalBlocker quiet(TreeView1);
        TreeView1->setCurrentItem(n);
    }
    const bool sequential = !Check2->isChecked();
    Command5[0]->setEnabled(sequential);
    Command5[1]->setEnabled(sequential);
    Command1->setText(kModify);
}

// Adds a step at the end or changes the current one, depending on the button's caption. Both need
// a chosen post.
void frm合同会签提交处理::Command1_Click() {
    if (Combo1->currentIndex() < 0) {
        say(QStringLiteral("请选择岗位"));
        return;
    }
    const QString entry = Combo1->currentText();
    auto& g = *MSFlexGrid1;
    if (Command1->text() == kAdd) {
        QTreeWidgetItem* node = TreeView1->currentItem();
        if (!node) {
            say(QStringLiteral("请选择部门"));
            return;
        }
        // The holder column stays empty for an added step; the name is in the brackets of the post
        // text.
        appendStep({node->text(0), entry, QString(), Check1->isChecked()});
        highlightRow();
        Command3->setEnabled(true);
        return;
    }
    if (stepCount() == 0 || g.row() < 1) return;
    const int r = g.row();
    // The head's step comes from the type's settings and is locked here, as it is in
    // Command2_Click. It is recognised by the mark at the end of the holder text.
    if (g.textMatrix(r, ColHolder).endsWith(contractlist::kHeadMark)) {
        say(QStringLiteral("主管流程不能修改，如需更改，请在合同类型设置中取消部门主管审核设置！"));
        return;
    }
    // The department of a step is not changed; for another department the step is deleted and a
    // new one added.
    g.setTextMatrix(r, ColPost, entry);
    g.setTextMatrix(r, ColHolder, contractlist::holderOfEntry(entry));
    g.setTextMatrix(r, ColDecision, Check1->isChecked() ? kHas : QString());
}

void frm合同会签提交处理::Command2_Click() {
    auto& g = *MSFlexGrid1;
    if (stepCount() == 0 || g.row() < 1) return;
    const int r = g.row();
    if (g.textMatrix(r, ColHolder).endsWith(contractlist::kHeadMark)) {
        say(QStringLiteral("主管流程不能删除，如需删除，请在合同类型设置中取消部门主管审核设置！"));
        return;
    }
    if (platform::msgBox(QStringLiteral("确认要删除") + g.textMatrix(r, ColDept) + QStringLiteral("会签环节?"),
                         platform::Buttons::YesNo, platform::Icon::Question) != platform::Answer::Yes)
        return;
    // Removing one of several steps leaves submission possible. The last step is handled below,
    // where the grid goes back to its header and submission is disabled.
    if (stepCount() > 1) {
        g.removeItem(r);
        // Deleting the bottom row can leave the current row past the end: with three steps,
        // removing row 3 leaves rows() at 3, and the current row moves to 2.
        if (g.row() >= g.rows()) g.setRow(g.rows() - 1);
        // Parallel steps all show 0, so only a sequential route has a gap to close.
        if (!Check2->isChecked()) renumber();
        return;
    }
    g.setRows(1);
    Command3->setEnabled(false);
    say(QStringLiteral("如果要提交会签，必须设置一个以上会签环节"));
}

// Order means nothing in a parallel route, so the buttons that move a step work only in a
// sequential one.
void frm合同会签提交处理::Check2_Click() {
    renumber();
    const bool sequential = !Check2->isChecked();
    Command5[0]->setEnabled(sequential);
    Command5[1]->setEnabled(sequential);
}

// Moves the current step up (index 0) or down (index 1) by exchanging it with its neighbour. At
// either end of the list nothing moves, as the header row and rows past the end are excluded.
void frm合同会签提交处理::Command5_Click(int index) {
    auto& g = *MSFlexGrid1;
    const int r = g.row();
    const int other = index == 0 ? r - 1 : r + 1;
    if (stepCount() > 0 && r >= 1 && other >= 1 && other < g.rows()) {
        // The number column is left out, so the numbers stay in ascending order while the contents
        // change places.
        for (int c = ColDept; c <= ColDecision; ++c) {
            const QString t = g.textMatrix(r, c);
            g.setTextMatrix(r, c, g.textMatrix(other, c));
            g.setTextMatrix(other, c, t);
        }
        // The current row follows the moved step, so repeated clicks carry the same step further.
        g.setRow(other);
    }
    highlightRow();
}

// Submits the grid's route. On failure the window stays open with the route intact, so the user
// can try again or leave.
void frm合同会签提交处理::Command3_Click() {
    const QString number = Text1[0]->text();
    const QList<CountersignStep> route = steps();
    if (route.isEmpty()) return;
    QDateTime now = QDateTime::currentDateTime();
    // Cuts the time to whole seconds: 10:15:30.789 becomes 10:15:30.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    try {
        contractlist::submitRoute(number, route, Check2->isChecked(), now);
    } catch (const contract::NotWritten& e) {
        say(QString::fromStdString(e.what()));  // submitted or deleted meanwhile: told in plain words
        return;
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The record that opened the editor sets its buttons from the result;
    // the contract list shows the submission time in the contract's row.
    if (submitted) *submitted = true;
    // Announced only after submitRoute has returned, when the new state is committed and listeners
    // can read it.
    contract::announceContractChanged(number);
    unload();
}

// Leaves without writing anything; the opener's result stays false.
void frm合同会签提交处理::Command4_Click() { unload(); }
