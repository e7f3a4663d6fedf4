#include "plans/frm合同收付款计划设置.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>

#include "common/error_box.h"
#include "common/grid_fit.h"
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

const QString kAdd = QStringLiteral("新增计划");
const QString kCancelAdd = QStringLiteral("取消新增");
const QString kReceiptCaption = QStringLiteral("合同收款计划设置");

const QString kReceiptFormat = QStringLiteral(
    "^序|<合同编号    |<收款日期   |>收款金额    |>余额        |<收款条件                      |");
const QString kPaymentFormat = QStringLiteral(
    "^序|<合同编号    |<付款日期   |>付款金额    |>余额        |<付款条件                      |");

// Failures of the window's database actions show their description, titled
// as the window's other boxes are.
void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle());
}

}  // namespace

frm合同收付款计划设置::frm合同收付款计划设置() {
    platform::fixedDialog(*this, QStringLiteral("合同收付款计划设置"));
    buildControls();
    buildPanel();
    connectHandlers();
    setFixedSize(780, 580);

    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFormatString(kReceiptFormat);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(1);

    // Form.Load.
    DTPicker1->setValue(QDate::currentDate());
    DTPicker4->setValue(QDate::currentDate());
}

void frm合同收付款计划设置::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    placePanel();
    if (!e->spontaneous()) activate();
}

void frm合同收付款计划设置::resizeEvent(QResizeEvent* e) {
    Form::resizeEvent(e);
    placePanel();
}

QString frm合同收付款计划设置::contractNumber() const {
    return values::firstWord(Label1->text());
}

bool frm合同收付款计划设置::addMode() const { return Command2->text() == kCancelAdd; }

bool frm合同收付款计划设置::hasRows() const { return MSFlexGrid1->rows() > 1; }

void frm合同收付款计划设置::cutToHeader() {
    MSFlexGrid1->setRows(1);
    // The rows the editor's changes were for are gone.
    editorSettled();
}

int frm合同收付款计划设置::appendRow() {
    const int r = platform::appendNumberedRow(*MSFlexGrid1, {});
    MSFlexGrid1->setRow(r);
    return r;
}

void frm合同收付款计划设置::widen(int r) { gridfit::widenColumns(*MSFlexGrid1, r, ColNo, ColCondition); }

// A grid date may be in any of the forms the load, the editor and the
// generators write; one that is no date leaves the picker as it was.
void frm合同收付款计划设置::setEditorDate(const QString& text) {
    if (auto d = values::parseDate(text)) DTPicker1->setValue(*d);
}

void frm合同收付款计划设置::editorFromRow(int r) {
    setEditorDate(MSFlexGrid1->textMatrix(r, ColDate));
    Text1->setText(MSFlexGrid1->textMatrix(r, ColAmount));
    Text2->setText(MSFlexGrid1->textMatrix(r, ColBalance));
    Text3->setPlainText(MSFlexGrid1->textMatrix(r, ColCondition));
    editorSettled();
}

QStringList frm合同收付款计划设置::editorState() const {
    return {values::formatDate(DTPicker1->date()), Text1->text(), Text2->text(), Text3->toPlainText()};
}

void frm合同收付款计划设置::editorSettled() {
    settledEditor_ = editorState();
    editorRow_ = MSFlexGrid1->row();
}

bool frm合同收付款计划设置::takeEditor() {
    if (editorState() == settledEditor_) return true;
    // The changes go into the row the editor shows (or a new one, in add
    // mode), whichever row the user has moved to since.
    platform::FlexGrid& g = *MSFlexGrid1;
    const int current = g.row();
    if (!addMode() && editorRow_ >= 1 && editorRow_ < g.rows()) g.setRow(editorRow_);
    const bool written = writeEditor();
    g.setRow(current);
    return written;
}

// ---------------------------------------------------------------- activation

void frm合同收付款计划设置::activate() {
    const bool receipt = windowTitle() == kReceiptCaption;
    table_ = receipt ? &plans::PlanTable::receipt() : &plans::PlanTable::payment();
    Frame1->setTitle(receipt ? QStringLiteral("收款信息") : QStringLiteral("付款信息"));
    Label2->setText(table_->date);
    Label3->setText(table_->amount);
    Label4->setText(table_->balance);
    Label5->setText(table_->condition);
    MSFlexGrid1->setFormatString(receipt ? kReceiptFormat : kPaymentFormat);
    MSFlexGrid1->setColWidth(ColId, 0);
    const bool browse = tag == kBrowseTag;
    for (QPushButton* b : {Command5, Command2, Command1, Command3, Command8, Command9, Command6}) b->setEnabled(!browse);

    try {
        LoadPlanGrid();
        LoadPerformanceNodes();
    } catch (const std::exception& e) {
        showError(e);
        // A plan not read would show as empty, and what the user typed into
        // it would be saved beside the stored rows: the editor does not open.
        unload();
        return;
    }
    // After the load: the editor keeps the last row's amounts but shows
    // today's date.
    DTPicker1->setValue(QDate::currentDate());
    Combo1->setCurrentIndex(0);
    editorSettled();
}

void frm合同收付款计划设置::LoadPlanGrid() {
    const QList<plans::PlanCells> rows = plans::loadPlan(*table_, contractNumber());
    cutToHeader();
    loaded_.clear();
    for (const plans::PlanCells& c : rows) {
        loaded_.insert(c.id, c);
        const int r = appendRow();
        platform::FlexGrid& g = *MSFlexGrid1;
        g.setTextMatrix(r, ColNumber, contractNumber());
        g.setTextMatrix(r, ColDate, c.date);
        g.setTextMatrix(r, ColAmount, c.amount);
        g.setTextMatrix(r, ColBalance, c.balance);
        g.setTextMatrix(r, ColCondition, c.condition);
        g.setTextMatrix(r, ColId, c.id);
        widen(r);
    }
    if (rows.isEmpty()) {
        Command2_Click();
        return;
    }
    const int last = MSFlexGrid1->rows() - 1;
    setEditorDate(MSFlexGrid1->textMatrix(last, ColDate));
    const auto amount = values::parseNumber(MSFlexGrid1->textMatrix(last, ColAmount));
    Text1->setText(amount ? values::format(*amount, u"#.00") : QString());
    Text2->setText(MSFlexGrid1->textMatrix(last, ColBalance));
    Text3->setPlainText(MSFlexGrid1->textMatrix(last, ColCondition));
}

void frm合同收付款计划设置::LoadPerformanceNodes() {
    List1->clear();
    const QList<plans::PerformanceNode> nodes = plans::loadNodes(contractNumber());
    if (nodes.isEmpty()) {
        List1->setEnabled(false);
        Option1[3]->setEnabled(false);
        return;
    }
    NodeDates.assign(size_t(nodes.size()), QDate());
    for (int i = 0; i < nodes.size(); ++i) {
        List1->addItem(nodes[i].stage);
        NodeDates[size_t(i)] = nodes[i].due;
    }
    Option1[3]->setEnabled(true);
}

// ---------------------------------------------------------------- editor

void frm合同收付款计划设置::ClearPlanEditor() {
    DTPicker1->setValue(QDate::currentDate());
    Text1->clear();
    Text2->clear();
    Text3->clear();
    editorSettled();
}

void frm合同收付款计划设置::Text1_Change() { Text2->setText(Text1->text()); }

void frm合同收付款计划设置::Command1_Click() { writeEditor(); }

bool frm合同收付款计划设置::writeEditor() {
    if (Text1->text().trimmed().isEmpty()) {
        platform::msgBox(QStringLiteral("请输入") + Label3->text() + QStringLiteral("！"), Buttons::Ok, Icon::Information,
                         platform::programFileTitle());
        Text1->setFocus();
        return false;
    }
    platform::FlexGrid& g = *MSFlexGrid1;
    int r = g.row();
    // With no row to rewrite the editor's row is added, so that the header
    // row is never written over.
    if (addMode() || !hasRows() || r < 1) {
        r = appendRow();
        g.setTextMatrix(r, ColNumber, contractNumber());
    }
    g.setTextMatrix(r, ColDate, values::formatDate(DTPicker1->date()));
    g.setTextMatrix(r, ColAmount, Text1->text());
    g.setTextMatrix(r, ColBalance, Text2->text());
    g.setTextMatrix(r, ColCondition, Text3->toPlainText());
    widen(r);
    editorSettled();
    return true;
}

void frm合同收付款计划设置::Command2_Click() {
    // 新增计划 would clear a row's changes that were never written; 取消新增
    // drops the row being added on purpose.
    if (Command2->text() == kAdd && !takeEditor()) return;
    ClearPlanEditor();
    if (Command2->text() == kAdd) {
        DTPicker1->setFocus();
        Command2->setText(kCancelAdd);
        return;
    }
    if (hasRows() && MSFlexGrid1->row() >= 1) {
        editorFromRow(MSFlexGrid1->row());
        DTPicker1->setFocus();
    }
    Command2->setText(kAdd);
}

void frm合同收付款计划设置::MSFlexGrid1_Click() {
    platform::FlexGrid& g = *MSFlexGrid1;
    if (!hasRows() || g.row() < 1) return;
    if (!takeEditor()) return;
    editorFromRow(g.row());
    g.setCol(0);
    g.setColSel(g.cols() - 1);
    DTPicker1->setFocus();
    Command2->setText(kAdd);
}

void frm合同收付款计划设置::Command3_Click() {
    platform::FlexGrid& g = *MSFlexGrid1;
    if (!hasRows() || g.row() < 1) return;
    const int r = g.row();
    if (platform::msgBox(QStringLiteral("确定要删除") + g.textMatrix(r, ColDate) + QStringLiteral("的收/付款计划吗？"),
                         Buttons::YesNo, Icon::Exclamation, platform::programFileTitle()) != Answer::Yes)
        return;
    const QString id = g.textMatrix(r, ColId);
    if (!id.isEmpty()) {
        try {
            plans::deletePlanRow(*table_, id.toLongLong());
        } catch (const std::exception& e) {
            showError(e);
            return;
        }
    }
    if (g.rows() == 2) {
        cutToHeader();
        Command2_Click();
        return;
    }
    g.removeItem(r);
    for (int i = r; i < g.rows(); ++i) g.setTextMatrix(i, ColNo, QString::number(i));
    // The deleted row's changes go with it.
    editorSettled();
    MSFlexGrid1_Click();
}

void frm合同收付款计划设置::Command8_Click() {
    platform::FlexGrid& g = *MSFlexGrid1;
    if (!takeEditor()) return;
    if (!hasRows()) return;
    QList<plans::PlanCells> rows;
    for (int r = 1; r < g.rows(); ++r)
        rows << plans::PlanCells{g.textMatrix(r, ColId), g.textMatrix(r, ColDate), g.textMatrix(r, ColAmount),
                                 g.textMatrix(r, ColBalance), g.textMatrix(r, ColCondition)};
    QStringList ids;
    try {
        ids = plans::savePlan(*table_, contractNumber(), rows, loaded_);
    } catch (const std::exception& e) {
        showError(e);
        // The added rows may be stored, yet here they still have no ids: a
        // second save would add them again. Opened again, the editor shows
        // the plan as stored.
        if (errbox::outcomeUnknown(e)) unload();
        return;
    }
    // The rows now stored carry their ids, so that the next save updates
    // them instead of adding them again.
    for (int r = 1; r < g.rows(); ++r) {
        g.setTextMatrix(r, ColId, ids[r - 1]);
        rows[r - 1].id = ids[r - 1];
        loaded_.insert(ids[r - 1], rows[r - 1]);
    }
    g.setRow(g.rows() - 1);
    platform::msgBox(QStringLiteral("计划保存完成"));
}

void frm合同收付款计划设置::Command9_Click() {
    if (!hasRows()) return;
    if (platform::msgBox(QStringLiteral("确定要删除吗？"), Buttons::YesNo, Icon::Exclamation,
                         platform::programFileTitle()) != Answer::Yes)
        return;
    try {
        plans::deletePlan(*table_, contractNumber());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    cutToHeader();
    ClearPlanEditor();
    Command2->setText(kAdd);
}

void frm合同收付款计划设置::Command4_Click() { unload(); }
