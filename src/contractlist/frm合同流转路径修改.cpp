/*
 * Edits the approval route of one contract in a modal dialog, where each change is stored at once:
 * there is no separate save step. The contract number comes in tag and the number of steps already
 * passed in Text13Tag; activate() then fills the department tree and the route grid. A department
 * chosen in the tree goes into Text13, whose change loads the posts into Combo5, and from both a
 * step is added. Adding and deleting write to the database first and then adjust the grid by hand,
 * while moving a step reads the whole route again. In a multi-level route the passed steps can be
 * neither deleted nor moved.
 */
#include "contractlist/frm合同流转路径修改.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "common/error_box.h"
#include "common/grid_fit.h"
#include "contractlist/countersign_route.h"
#include "contractlist/route_department_tree.h"
#include "contractlist/route_edit.h"
#include "db/connection.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/runtime_error.h"

using namespace contractlist;

namespace {

// Background of the steps the contract has already passed.
const QColor kPassed(200, 190, 250);
// These texts are data as well as display: Command6_Click compares a row's mode with kSingle to
// choose its step number.
const QString kSingle = QStringLiteral("单级流转");
const QString kMulti = QStringLiteral("多级流转");
const QString kHas = QStringLiteral("有");

void say(const QString& text) {
    platform::msgBox(text, platform::Buttons::Ok, platform::Icon::Information, platform::programFileTitle());
}

void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::SpaceNumbered, platform::programFileTitle(), platform::Icon::Information);
}

}  // namespace

namespace contractlist {

// Both values must be set before showModal(), because showing the dialog already loads the route
// with them.
void openRouteModification(const QString& number, int passedSteps) {
    auto& w = platform::form<frm合同流转路径修改>();
    w.tag = number;
    w.Text13Tag = QString::number(passedSteps);
    w.showModal();
}

}  // namespace contractlist

frm合同流转路径修改::frm合同流转路径修改() {
    platform::fixedDialog(*this, QStringLiteral("合同流转路径修改"));
    buildControls();
    connectHandlers();
    setFixedSize(820, 520);
}

frm合同流转路径修改::~frm合同流转路径修改() = default;

void frm合同流转路径修改::buildControls() {
    auto* root = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel(QStringLiteral("部门"), this), 0, 0);
    auto* deptBox = new QHBoxLayout;
    deptBox->setSpacing(0);
    Text13 = new QLineEdit(this);
    Command3 = new QPushButton(this);
    Command3->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    Command3->setFixedWidth(24);
    deptBox->addWidget(Text13, 1);
    deptBox->addWidget(Command3);
    form->addLayout(deptBox, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("岗位"), this), 0, 2);
    Combo5 = new QComboBox(this);
    Combo5->setEditable(true);
    form->addWidget(Combo5, 0, 3);
    Check1 = new QCheckBox(QStringLiteral("单级流转"), this);
    // Disabled because the mode belongs to the route: activate() sets it from the stored rows, and
    // the handlers read it from here.
    Check1->setEnabled(false);
    Check2 = new QCheckBox(QStringLiteral("决策权"), this);
    form->addWidget(Check1, 1, 0, 1, 2);
    form->addWidget(Check2, 1, 2);
    form->addWidget(new QLabel(QStringLiteral("环节序号"), this), 1, 3);
    Text14 = new QLineEdit(this);
    Text14->setEnabled(false);
    form->addWidget(Text14, 1, 4);
    root->addLayout(form);

    MSFlexGrid1 = new platform::FlexGrid(this);
    root->addWidget(MSFlexGrid1, 1);
    auto* buttons = new QHBoxLayout;
    Command32[0] = new QPushButton(QStringLiteral("↑"), this);
    Command32[1] = new QPushButton(QStringLiteral("↓"), this);
    Command6 = new QPushButton(QStringLiteral("添加"), this);
    Command8 = new QPushButton(QStringLiteral("删除"), this);
    for (QPushButton* b : {Command32[0], Command32[1]}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(Command6);
    buttons->addWidget(Command8);
    root->addLayout(buttons);

    // The tree drops down over the controls below the department box.
    TreeView1 = new platform::KeyedTree(this);
    TreeView1->setHeaderHidden(true);
    TreeView1->setImageList({{QStringLiteral("1"), style()->standardIcon(QStyle::SP_DirIcon)}});
    TreeView1->setGeometry(60, 40, 320, 300);
    TreeView1->setVisible(false);
    TreeView1->raise();

    auto& g = *MSFlexGrid1;
    // The eighth column has an empty header and holds the step's id, which deleting and moving
    // read back from the grid.
    g.setCols(8);
    g.setRows(1);
    g.setFixedRows(1);
    g.setFixedCols(1);
    const char* headers[] = {"序", "合同编号", "部门", "岗位", "决策权", "环节序号", "流转方式", ""};
    for (int c = 0; c < 8; ++c) {
        g.setTextMatrix(0, c, QString::fromUtf8(headers[c]));
        const int align = c == ColNo ? platform::AlignCenterCenter : platform::AlignLeftCenter;
        g.setFixedAlignment(c, align);
        g.setColAlignment(c, align);
        g.setColWidth(c, c == ColNo ? 400 : 900);
    }
}

void frm合同流转路径修改::connectHandlers() {
    platform::onClick(Command3, this, &frm合同流转路径修改::Command3_Click);
    QObject::connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this] { TreeView1_DblClick(); });
    // Listens to the text and not to the tree, so a department typed by hand loads its posts just
    // as a chosen one does.
    QObject::connect(Text13, &QLineEdit::textChanged, this, [this] { Text13_Change(); });
    platform::onClick(Command6, this, &frm合同流转路径修改::Command6_Click);
    platform::onClick(Command8, this, &frm合同流转路径修改::Command8_Click);
    for (int i = 0; i < 2; ++i)
        QObject::connect(Command32[i], &QPushButton::clicked, this, [this, i] { Command32_Click(i); });
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
}

void frm合同流转路径修改::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    if (e->spontaneous()) return;
    activate();
}

// Row 0 is the header, so a grid with only that row has no steps.
int frm合同流转路径修改::stepCount() const { return MSFlexGrid1->rows() - 1; }

// Throws a type mismatch when the tag is no number, so that loading or moving stops with a message
// instead of taking the count as 0.
int frm合同流转路径修改::passedCount() const {
    bool ok = false;
    const int n = Text13Tag.trimmed().toInt(&ok);
    if (!ok) throw platform::RuntimeError(13, QStringLiteral("类型不匹配"));
    return n;
}

// The passed steps are the first rows: with a count of 2, rows 1 and 2 are passed and row 3 is
// not. Unlike passedCount() it does not throw; an unreadable count gives false.
bool frm合同流转路径修改::isPassed(int row) const {
    bool ok = false;
    const int n = Text13Tag.trimmed().toInt(&ok);
    return ok && row >= 1 && row <= n;
}

void frm合同流转路径修改::fitRow(int r) { gridfit::widenColumns(*MSFlexGrid1, r, ColNo, ColMode); }

// The header row and rows outside the grid are ignored. The column is set to 0 first, and the
// selection is then extended from there to the last column.
void frm合同流转路径修改::selectWhole(int r) {
    auto& g = *MSFlexGrid1;
    if (r < 1 || r >= g.rows()) return;
    g.setRow(r);
    g.setCol(0);
    g.setColSel(g.cols() - 1);
}

void frm合同流转路径修改::activate() {
    try {
        DataToTreeView();
        LoadRouteGrid();
        // A contract without route rows has no mode to take; the box keeps
        // its state and steps added follow it.
        if (const std::optional<bool> single = routeIsSingleLevel(tag)) {
            // Steps of a single-level route all carry step number 0, so there is no order to
            // change and the arrows are disabled.
            Check1->setChecked(*single);
            Command32[0]->setEnabled(!*single);
            Command32[1]->setEnabled(!*single);
        }
    } catch (const std::exception& e) {
        showError(e);
        // Steps added to a route not shown would be numbered after the
        // wrong ones: the editor does not open.
        unload();
    }
}

namespace {

// Handed to RouteDepartmentTree as its way to look up one department by code. No row gives
// nullopt, and of several the first is taken.
std::optional<DepartmentEntry> firstDepartmentRow(const QString& code) {
    const QList<DepartmentEntry> rows = routeDepartmentRows(false, code);
    if (rows.isEmpty()) return std::nullopt;
    return rows.first();
}

}  // namespace

// Copies to the control the nodes from index from onwards. It relies on tree_ adding new nodes at
// the end: with 10 nodes shown and 12 in the list, from = 10 adds the last two.
void frm合同流转路径修改::showNewNodes(int from) {
    for (int i = from; i < tree_->nodes().size(); ++i) {
        const DepartmentNode& n = tree_->nodes()[i];
        TreeView1->addNode(n.parentKey, n.key, n.text, QStringLiteral("1"));
    }
}

// Control and tree_ are both started afresh, since later additions are found by comparing
// positions in the node list; clearing only one would lose or repeat nodes.
void frm合同流转路径修改::DataToTreeView() {
    TreeView1->clearNodes();
    tree_ = std::make_unique<RouteDepartmentTree>(firstDepartmentRow);
    // Departments whose superiors cannot be placed are left out; the route
    // grid loads all the same.
    tree_->fill(routeDepartmentRows(true));
    showNewNodes(0);
}

// Adds one department together with its superiors to the tree, creating tree_ if it is not there
// yet.
void frm合同流转路径修改::寻找上级(const QString& deptCode) {
    if (!tree_) tree_ = std::make_unique<RouteDepartmentTree>(firstDepartmentRow);
    const int before = int(tree_->nodes().size());
    try {
        tree_->placeWithSuperiors(deptCode);
    } catch (...) {
        // Nodes placed before the failure are already in tree_, so they are shown before the error
        // is passed on. Otherwise the next call would start after them and they would stay
        // missing.
        showNewNodes(before);
        throw;
    }
    showNewNodes(before);
}

void frm合同流转路径修改::LoadRouteGrid() {
    // Read before the grid is emptied, so a failed read leaves the rows as they were.
    const QList<RouteRow> route = loadRoute(tag);
    auto& g = *MSFlexGrid1;
    g.setRows(1);
    for (const RouteRow& s : route) {
        const int r = g.rows();
        g.setRows(r + 1);
        g.setRow(r);
        g.setTextMatrix(r, ColNo, QString::number(r));
        g.setTextMatrix(r, ColNumber, tag);
        g.setTextMatrix(r, ColDept, s.deptCode + u' ' + s.deptName);
        g.setTextMatrix(r, ColPost, s.postCode + u' ' + s.postName);
        g.setTextMatrix(r, ColDecision, s.decision ? kHas : QStringLiteral("无"));
        g.setTextMatrix(r, ColStep, QString::number(s.stepNo));
        g.setTextMatrix(r, ColMode, s.single ? kSingle : kMulti);
        g.setTextMatrix(r, ColId, QString::number(s.id));
        fitRow(r);
        // Colours columns 0 to 6 of a passed row cell by cell, because the colour applies to the
        // current cell. The id column is left out.
        if (passedCount() >= r) {
            for (int c = ColNo; c <= ColMode; ++c) {
                g.setCol(c);
                g.setCellBackColor(kPassed);
            }
            g.setCol(0);
        }
    }
}

void frm合同流转路径修改::Command3_Click() { TreeView1->setVisible(!TreeView1->isVisible()); }

void frm合同流转路径修改::TreeView1_DblClick() {
    QTreeWidgetItem* n = TreeView1->currentItem();
    if (!n) return;
    // Setting the text runs Text13_Change, which loads the department's posts.
    Text13->setText(n->text(0));
    TreeView1->setVisible(false);
}

// Empties the post box first, so that posts of the previous department cannot stay behind when the
// text is blank or the read fails.
void frm合同流转路径修改::Text13_Change() {
    Combo5->clear();
    Combo5->setEditText(QString());
    const QString text = Text13->text().trimmed();
    if (text.isEmpty()) return;
    try {
        Combo5->addItems(currentPostEntries(firstWord(text)));
        // Filling an empty combo box selects its first entry. Undoing that makes the user choose a
        // post, and Command6_Click refuses an empty one.
        Combo5->setCurrentIndex(-1);
        Combo5->setEditText(QString());
    } catch (const std::exception& e) {
        showError(e);
    }
}

void frm合同流转路径修改::Command6_Click() {
    const QString dept = Text13->text().trimmed();
    const QString post = Combo5->currentText().trimmed();
    if (dept.isEmpty()) return say(QStringLiteral("请选择部门！"));
    if (post.isEmpty()) return say(QStringLiteral("请选择岗位！"));
    auto& g = *MSFlexGrid1;
    // Compares the post text only and not the department, so the same post text cannot appear
    // twice in the route shown.
    for (int r = 1; r < g.rows(); ++r)
        if (g.textMatrix(r, ColPost) == Combo5->currentText()) return say(QStringLiteral("此岗位信息已存在！"));
    const bool single = Check1->isChecked();
    long long id = 0;
    try {
        // stepCount() is taken before the grid grows: with 3 steps shown the new one is passed as
        // number 4. An empty result means the department or post was not found, and the grid stays
        // unchanged.
        const auto added = addRouteStep(tag, firstWord(dept), firstWord(post), Check2->isChecked(), single, stepCount() + 1);
        if (!added) return say(QStringLiteral("部门或岗位不存在，请从列表中选择！"));
        id = *added;
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The row is added only once the step is stored, because it needs the id the database gave.
    const int r = g.rows();
    g.setRows(r + 1);
    g.setRow(r);
    g.setTextMatrix(r, ColNo, QString::number(r));
    g.setTextMatrix(r, ColNumber, tag);
    g.setTextMatrix(r, ColDept, dept);
    g.setTextMatrix(r, ColPost, post);
    g.setTextMatrix(r, ColDecision, Check2->isChecked() ? kHas : QStringLiteral("无"));
    // The first row takes its mode from Check1, later rows copy it from row 1. The mode must be
    // filled in before the step number, which depends on it: 0 for single-level, the row number
    // for multi-level.
    g.setTextMatrix(r, ColMode, r == 1 ? (single ? kSingle : kMulti) : g.textMatrix(1, ColMode));
    g.setTextMatrix(r, ColStep, g.textMatrix(r, ColMode) == kSingle ? QStringLiteral("0") : QString::number(r));
    g.setTextMatrix(r, ColId, QString::number(id));
    fitRow(r);
}

void frm合同流转路径修改::Command8_Click() {
    auto& g = *MSFlexGrid1;
    const int r = g.row();
    // Stays false when no step row is current or the id cannot be read, and nothing happens then.
    bool ok = false;
    const long long id = r >= 1 && r < g.rows() ? g.textMatrix(r, ColId).toLongLong(&ok) : 0;
    if (!ok) return;
    const bool single = Check1->isChecked();
    // The check for passed steps applies to multi-level routes only.
    if (!single && isPassed(r)) return say(QStringLiteral("已经流转不能删除！"));
    try {
        // A single-level step is identified by its id and post code, since its step number is 0; a
        // multi-level step by its id and step number.
        if (single) deleteSingleLevelStep(tag, id, firstWord(g.textMatrix(r, ColPost)));
        else deleteMultiLevelStep(tag, id, g.textMatrix(r, ColStep).toInt());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The last remaining step is removed by cutting the grid down to its header row, not with
    // removeItem.
    if (stepCount() > 1) g.removeItem(r);
    else g.setRows(1);
    // After the bottom row is deleted, the current row would lie outside the grid.
    if (g.row() >= g.rows()) g.setRow(g.rows() - 1);
    // Closes the gap: when row 2 of 4 is deleted, the old rows 3 and 4 become 2 and 3. In a
    // multi-level route the step numbers follow the rows; in a single-level one they stay 0.
    for (int i = 1; i < g.rows(); ++i) {
        g.setTextMatrix(i, ColNo, QString::number(i));
        if (!single) g.setTextMatrix(i, ColStep, QString::number(i));
    }
}

void frm合同流转路径修改::Command32_Click(int index) {
    auto& g = *MSFlexGrid1;
    const int r = g.row();
    if (isPassed(r)) return say(QStringLiteral("已经流转不能改变环节序号！"));
    int select = r;
    try {
        bool ok = false;
        const int s = r >= 1 && r < g.rows() ? g.textMatrix(r, ColStep).toInt(&ok) : 0;
        // Also reached when the current row is the header, as ok then stays false.
        if (!ok) throw platform::RuntimeError(13, QStringLiteral("类型不匹配"));
        // planMove decides from the row, its step number and the two counts whether to swap, with
        // which row, and which row to select afterwards.
        const MovePlan plan = planMove(index == 0, r, s, passedCount(), stepCount());
        if (plan.swap) {
            // Step number of the neighbour: step 3 trades places with 2 when moved up and with 4
            // when moved down. swapSteps gets the ids and present numbers of both steps.
            const int other = index == 0 ? s - 1 : s + 1;
            swapSteps(g.textMatrix(r, ColId).toLongLong(), s, g.textMatrix(plan.with, ColId).toLongLong(), other);
        }
        select = plan.select;
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The steps are swapped: a grid that cannot show it is out of date.
    try {
        // Runs also when the plan had no swap. Errors here are handled apart from those above
        // because the swap may already be stored.
        db::readAfterSave([this] { LoadRouteGrid(); });
    } catch (const std::exception& e) {
        errbox::showAfterSaved(e, errbox::Form::SpaceNumbered, platform::programFileTitle());
        unload();
        return;
    }
    // Reloading rebuilt the rows, so the selection is set again. After a swap this lets the user
    // go on moving the step if planMove names its new row.
    selectWhole(select);
}

// Selecting the whole row shows which step the delete and arrow buttons will act on, as they use
// the grid's current row.
void frm合同流转路径修改::MSFlexGrid1_Click() { selectWhole(MSFlexGrid1->row()); }
