/*
 * Runs a dialog in which a contract's nodes are either planned or checked for completion.
 * editMode() decides which of two panels, stacked in one place, is shown and which grid activate()
 * fills when the window opens, so the contract number must be in Text4[0] by then. From there the
 * grid is the working copy: its hidden last column holds each node's database id, and the handlers
 * take the id from the current row, write through the plans functions, and change the grid only
 * after that has succeeded. Whether 确定 inserts or updates depends on add mode, which is kept
 * solely in the caption of Command3.
 */
#include "plans/frm合同履行计划.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/error_box.h"
#include "common/grid_fit.h"
#include "common/window_helpers.h"
#include "plans/performance_nodes.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/msgbox.h"
#include "values/values.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// These captions are also state: addMode() compares the button's text with kCancelAdd, so the two
// must differ and the text must not be set from elsewhere.
const QString kAdd = QStringLiteral("新增");
const QString kCancelAdd = QStringLiteral("取消新增");

// The closing bar makes one more column without a title, which holds the node's id: four titles
// here give five columns, the id in column 4.
const QString kEditFormat = QStringLiteral("序号|阶段|要求|时间节点|");
// Seven titles and the untitled id column make eight. Stage, requirement and date stand in the
// same places as in kEditFormat, which lets writeNode() serve both grids.
const QString kCheckFormat = QStringLiteral("序|阶段      |要求                     |时间节点   |完成情况             |检查人     |检查日期|");

void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle());
}

// A page of the lower area: a column without margins, the whole page wide.
QVBoxLayout* pageColumn(QWidget* page) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    return column;
}

// A titled box that takes the room its page's column has to spare, holding a
// grid that fills it.
platform::FlexGrid* framedGrid(QGroupBox* frame, QVBoxLayout* column) {
    auto* inside = new QVBoxLayout(frame);
    auto* grid = new platform::FlexGrid(frame);
    inside->addWidget(grid);
    column->addWidget(frame, 1);
    return grid;
}

// A few lines of free text, with the scroll bar always shown.
QPlainTextEdit* noteBox(QWidget* parent) {
    auto* box = new QPlainTextEdit(parent);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setFixedHeight(70);
    return box;
}

// Leaves a grid with just its heading row. The last column gets width 0, which hides the id from
// the user while textMatrix() can still read it.
void prepareGrid(platform::FlexGrid& g, const QString& format) {
    g.setRows(1);
    g.setFormatString(format);
    g.setFixedRows(1);
    g.setFixedCols(1);
    g.setColWidth(g.cols() - 1, 0);
}

// `last` is included, so callers pass the column before the id.
void alignLeft(platform::FlexGrid& g, int first, int last) {
    for (int c = first; c <= last; ++c) g.setColAlignment(c, platform::AlignLeftCenter);
}

// The new row becomes the current one, and the current row is what currentId() and the handlers
// work on. After a load that is the last node.
int appendRow(platform::FlexGrid& g) {
    const int r = platform::appendNumberedRow(g, {});
    g.setRow(r);
    return r;
}

// Shows the current row's node in the edit boxes; false when there is none.
bool showCurrentNode(const platform::FlexGrid& g, QLineEdit* stage, QPlainTextEdit* requirement, QLineEdit* due) {
    // Row 0 is the heading, so a current row below 1 means no node; the boxes then keep their
    // text.
    if (g.rows() <= 1 || g.row() < 1) return false;
    stage->setText(g.textMatrix(g.row(), frm合同履行计划::ColStage));
    requirement->setPlainText(g.textMatrix(g.row(), frm合同履行计划::ColRequirement));
    due->setText(g.textMatrix(g.row(), frm合同履行计划::ColDue));
    return true;
}

// Writes only what both grids share. The row number comes from appendRow(), and the id must be set
// by the caller, or the row cannot be updated or deleted later.
void writeNode(platform::FlexGrid& g, int r, const plans::PerformanceNode& n) {
    g.setTextMatrix(r, frm合同履行计划::ColStage, n.stage);
    g.setTextMatrix(r, frm合同履行计划::ColRequirement, n.requirement);
    g.setTextMatrix(r, frm合同履行计划::ColDue, values::formatDate(n.due));
}

}  // namespace

// The controls must exist before handlers are connected and grids prepared, as both steps use the
// pointers that buildControls() sets. No nodes are read here; that waits for showEvent(), when the
// opener has had its chance to name the contract.
frm合同履行计划::frm合同履行计划() {
    platform::fixedDialog(*this, QStringLiteral("合同履行控制节点计划"));
    buildControls();
    connectHandlers();
    setFixedSize(760, 560);
    prepareGrid(*MSFlexGrid1, kEditFormat);
    prepareGrid(*MSFlexGrid2, kCheckFormat);
}

void frm合同履行计划::buildControls() {
    auto* root = new QVBoxLayout(this);

    Frame1 = new QGroupBox(QStringLiteral("合同信息"), this);
    auto* f1 = new QHBoxLayout(Frame1);
    Text4[0] = new QLineEdit(Frame1);
    Text4[1] = new QLineEdit(Frame1);
    // The opener names the contract; a typed number would attach nodes to
    // any contract.
    Text4[0]->setReadOnly(true);
    f1->addWidget(new QLabel(QStringLiteral("合同编号"), Frame1));
    f1->addWidget(Text4[0]);
    f1->addWidget(new QLabel(QStringLiteral("合同名称"), Frame1));
    f1->addWidget(Text4[1], 1);
    root->addWidget(Frame1);

    // The edit area and the check panel share the space below the contract;
    // the panel covers the edit area in check mode.
    auto* area = new QWidget(this);
    // Both panels are put in cell (0, 0) of this layout, which is what makes them overlap at the
    // same size.
    auto* stack = new QGridLayout(area);
    stack->setContentsMargins(0, 0, 0, 0);
    root->addWidget(area, 1);

    auto* edit = new QWidget(area);
    auto* e = pageColumn(edit);
    Frame2 = new QGroupBox(QStringLiteral("节点控制计划信息"), edit);
    MSFlexGrid1 = framedGrid(Frame2, e);
    Frame3 = new QGroupBox(QStringLiteral("节点控制计划编辑"), edit);
    auto* f3 = new QGridLayout(Frame3);
    Text1 = new QLineEdit(Frame3);
    Text2 = noteBox(Frame3);
    Text3 = new QLineEdit(Frame3);
    f3->addWidget(new QLabel(QStringLiteral("阶段"), Frame3), 0, 0);
    f3->addWidget(Text1, 0, 1);
    f3->addWidget(new QLabel(QStringLiteral("时间节点"), Frame3), 0, 2);
    f3->addWidget(Text3, 0, 3);
    f3->addWidget(new QLabel(QStringLiteral("要求"), Frame3), 1, 0, Qt::AlignTop);
    f3->addWidget(Text2, 1, 1, 1, 3);
    e->addWidget(Frame3);
    Command3 = new QPushButton(kAdd, edit);
    Command1 = new QPushButton(QStringLiteral("确定"), edit);
    Command4 = new QPushButton(QStringLiteral("删除"), edit);
    Command2 = new QPushButton(QStringLiteral("关闭"), edit);
    e->addLayout(platform::buttonRow({Command3, Command1, Command4, Command2}));
    stack->addWidget(edit, 0, 0);

    Picture1 = new QFrame(area);
    // The panel lies over the edit area, which is never hidden itself; without a filled background
    // it would show through.
    Picture1->setAutoFillBackground(true);
    auto* p = pageColumn(Picture1);
    Frame4 = new QGroupBox(QStringLiteral("节点完成情况检查"), Picture1);
    MSFlexGrid2 = framedGrid(Frame4, p);
    Frame5 = new QGroupBox(QStringLiteral("完成情况"), Picture1);
    auto* f5 = new QGridLayout(Frame5);
    Text5 = noteBox(Frame5);
    Text6 = new QLineEdit(Frame5);
    DTPicker1 = new platform::DatePicker(Frame5);
    Command5 = new QPushButton(QStringLiteral("确定"), Frame5);
    // Stays disabled until a click on the check grid, so a result is not saved to a row the user
    // has not picked.
    Command5->setEnabled(false);
    Command6 = new QPushButton(QStringLiteral("退出"), Frame5);
    f5->addWidget(Text5, 0, 0, 3, 1);
    f5->addWidget(new QLabel(QStringLiteral("检查人"), Frame5), 0, 1);
    f5->addWidget(Text6, 0, 2);
    f5->addWidget(new QLabel(QStringLiteral("检查日期"), Frame5), 1, 1);
    f5->addWidget(DTPicker1, 1, 2);
    auto* checkButtons = new QHBoxLayout;
    checkButtons->addWidget(Command5);
    checkButtons->addWidget(Command6);
    f5->addLayout(checkButtons, 2, 1, 1, 2);
    f5->setColumnStretch(0, 1);
    p->addWidget(Frame5);
    stack->addWidget(Picture1, 0, 0);
    Picture1->setVisible(false);
}

void frm合同履行计划::connectHandlers() {
    platform::onClick(Command1, this, &frm合同履行计划::Command1_Click);
    platform::onClick(Command2, this, &frm合同履行计划::Command2_Click);
    platform::onClick(Command3, this, &frm合同履行计划::Command3_Click);
    platform::onClick(Command4, this, &frm合同履行计划::Command4_Click);
    platform::onClick(Command5, this, &frm合同履行计划::Command5_Click);
    platform::onClick(Command6, this, &frm合同履行计划::Command6_Click);
    // The lambdas hold `this`; the grids are children of this window, so they do not outlive it.
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    MSFlexGrid2->onClick = [this] { MSFlexGrid2_Click(); };
}

void frm合同履行计划::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored. Loading again then would rebuild the grid while the user is at work.
    if (e->spontaneous()) return;
    Module1::CenterForm(*this);
    activate();
}

bool frm合同履行计划::addMode() const { return Command3->text() == kCancelAdd; }

// 删除 is closed because the boxes now describe a node that is not stored yet. The boxes are not
// cleared here; Command3_Click() does that before calling.
void frm合同履行计划::enterAddMode() {
    Command3->setText(kCancelAdd);
    Command4->setEnabled(false);
    Text1->setFocus();
}

// Starts the selection at column 0 and stretches it to the last column, so the current row is
// marked as a whole.
void frm合同履行计划::highlight(platform::FlexGrid& g) {
    g.setCol(0);
    g.setColSel(g.cols() - 1);
}

// False for a grid with only its heading, for the heading row itself, and for an id cell that is
// not a whole number. Callers must test the result, because `id` is not a node's id then.
bool frm合同履行计划::currentId(const platform::FlexGrid& g, int idCol, long long& id) const {
    if (g.rows() < 2 || g.row() < 1) return false;
    bool ok = false;
    id = g.textMatrix(g.row(), idCol).toLongLong(&ok);
    return ok;
}

// ---------------------------------------------------------------- loading

void frm合同履行计划::activate() {
    const bool edit = editMode();
    platform::FlexGrid& g = edit ? *MSFlexGrid1 : *MSFlexGrid2;
    const int idCol = edit ? ColEditId : ColCheckId;
    QList<plans::PerformanceNode> nodes;
    try {
        // The nodes are fetched before the grid is touched, so a failure leaves no half-filled
        // list.
        nodes = plans::loadNodes(Text4[0]->text());
    } catch (const std::exception& e) {
        showError(e);
        // The grid would show another contract's nodes, or none: the window
        // does not open.
        unload();
        return;
    }
    // Drops the rows of an earlier showing; without this, opening the window again would list each
    // node twice.
    g.setRows(1);
    g.setColWidth(idCol, 0);
    for (const plans::PerformanceNode& n : nodes) {
        const int r = appendRow(g);
        writeNode(g, r, n);
        if (!edit) {
            g.setTextMatrix(r, ColCompletion, n.completion);
            g.setTextMatrix(r, ColChecker, n.checker);
            g.setTextMatrix(r, ColCheckDate, values::formatDate(n.checkDate));
        }
        g.setTextMatrix(r, idCol, QString::number(n.id));
        // Comes after all texts of the row are in place, since the fit depends on them. The range
        // ends before the zero-width id column.
        gridfit::fitRow(g, r, ColNo, idCol - 1);
    }
    alignLeft(g, ColStage, idCol - 1);

    if (edit) {
        Picture1->setVisible(false);
        // A contract without nodes has no row to update, so the window starts in add mode and the
        // first 确定 inserts.
        if (nodes.isEmpty()) enterAddMode();
    } else {
        Picture1->setVisible(true);
        // The panel shares its cell with the edit area and has to be on top to receive the clicks.
        Picture1->raise();
        DTPicker1->setValue(QDate::currentDate());
    }
}

// ---------------------------------------------------------------- edit mode

void frm合同履行计划::Command1_Click() {
    // Both the insert and the update use this one set of texts, and nothing is written unless
    // checkNode() finds no problem in it.
    const plans::NodeTexts texts{Text1->text(), Text2->toPlainText(), Text3->text()};
    switch (plans::checkNode(texts)) {
    case plans::NodeProblem::NoStage:
        platform::msgBox(QStringLiteral("请输入阶段！"), Buttons::Ok, Icon::Information, platform::programFileTitle());
        Text1->setFocus();
        return;
    case plans::NodeProblem::NoDate:
        platform::msgBox(QStringLiteral("请输入时间节点"));
        Text3->setFocus();
        Text3->selectAll();
        return;
    case plans::NodeProblem::None: break;
    }

    platform::FlexGrid& g = *MSFlexGrid1;
    if (addMode()) {
        plans::PerformanceNode node;
        try {
            node = plans::insertNode(Text4[0]->text(), texts);
        } catch (const std::exception& e) {
            showError(e);
            return;
        }
        // The row is added only once the insert has returned the node with its id. Add mode stays
        // on and the boxes are emptied, so several nodes can be entered one after another.
        const int r = appendRow(g);
        writeNode(g, r, node);
        g.setTextMatrix(r, ColEditId, QString::number(node.id));
        gridfit::fitRow(g, r, ColNo, ColDue);
        Text1->clear();
        Text2->clear();
        Text3->clear();
        return;
    }

    long long id = 0;
    // Outside add mode the current row says which node to overwrite; without one, nothing is
    // written and no message appears.
    if (!currentId(g, ColEditId, id)) return;
    plans::PerformanceNode node;
    try {
        node = plans::updateNode(id, texts);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The grid gets the node that updateNode() returned, not the typed text, so the date appears
    // in the form formatDate() gives it.
    writeNode(g, g.row(), node);
    gridfit::fitRow(g, g.row(), ColStage, ColDue);
}

// One button switches both ways, and the boxes are emptied in either case. On leaving add mode
// they are filled again from the current row, or stay empty when the grid has no node.
void frm合同履行计划::Command3_Click() {
    Text1->clear();
    Text2->clear();
    Text3->clear();
    if (!addMode()) {
        enterAddMode();
        return;
    }
    // Leaving add mode by the button opens 删除 again, as leaving it by a
    // click on the grid does.
    Command3->setText(kAdd);
    Command4->setEnabled(true);
    if (showCurrentNode(*MSFlexGrid1, Text1, Text2, Text3)) highlight(*MSFlexGrid1);
}

void frm合同履行计划::Command4_Click() {
    platform::FlexGrid& g = *MSFlexGrid1;
    long long id = 0;
    // Without a node on the current row there is nothing to delete.
    if (!currentId(g, ColEditId, id)) return;
    if (platform::msgBox(QStringLiteral("是否确认删除") + Text1->text() + QStringLiteral("信息？"), Buttons::YesNo) !=
        Answer::Yes)
        return;
    try {
        plans::deleteNode(id);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // The heading counts as a row, so more than 2 means another node remains after this one. The
    // last node is removed by cutting the grid back to its heading, and the window returns to add
    // mode.
    if (g.rows() > 2) {
        const int r = g.row();
        g.removeItem(r);
        // The number shown is the row's index, so the rows that moved up are renumbered. Deleting
        // row 2 of four nodes leaves rows 1 to 3, and the loop rewrites rows 2 and 3.
        for (int i = r; i < g.rows(); ++i) g.setTextMatrix(i, ColNo, QString::number(i));
    } else {
        g.setRows(1);
        enterAddMode();
    }
}

void frm合同履行计划::MSFlexGrid1_Click() {
    if (showCurrentNode(*MSFlexGrid1, Text1, Text2, Text3)) highlight(*MSFlexGrid1);
    // Picking a row ends add mode, so the next 确定 updates that node instead of inserting a copy of
    // it.
    if (addMode()) {
        Command3->setText(kAdd);
        Command4->setEnabled(true);
    }
}

void frm合同履行计划::Command2_Click() { unload(); }

// ---------------------------------------------------------------- check mode

void frm合同履行计划::MSFlexGrid2_Click() {
    platform::FlexGrid& g = *MSFlexGrid2;
    if (g.rows() < 2 || g.row() < 1) return;
    const int r = g.row();
    Text5->setPlainText(g.textMatrix(r, ColCompletion));
    Text6->setText(g.textMatrix(r, ColChecker));
    // A cell without a readable date, as on a node not yet checked, leaves the picker at the date
    // it already shows.
    if (auto d = values::parseDate(g.textMatrix(r, ColCheckDate))) DTPicker1->setValue(*d);
    highlight(g);
    Command5->setEnabled(true);
}

void frm合同履行计划::Command5_Click() {
    // Only an empty text is turned away here; one made of blanks passes.
    if (Text5->toPlainText().isEmpty()) {
        platform::msgBox(QStringLiteral("请输入检查检查情况"));
        return;
    }
    if (Text6->text().isEmpty()) {
        platform::msgBox(QStringLiteral("请输入检查人"));
        return;
    }
    platform::FlexGrid& g = *MSFlexGrid2;
    long long id = 0;
    if (!currentId(g, ColCheckId, id)) return;
    // Read once, so that the stored date and the one written to the grid are the same.
    const QDate checked = DTPicker1->date();
    try {
        plans::saveCheck(id, Text5->toPlainText(), Text6->text(), checked);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    const int r = g.row();
    g.setTextMatrix(r, ColCompletion, Text5->toPlainText());
    g.setTextMatrix(r, ColChecker, Text6->text());
    g.setTextMatrix(r, ColCheckDate, values::formatDate(checked));
    // Only the three columns just written are fitted again.
    gridfit::fitRow(g, r, ColCompletion, ColCheckDate);
}

void frm合同履行计划::Command6_Click() { unload(); }
