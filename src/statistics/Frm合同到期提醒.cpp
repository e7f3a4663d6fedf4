/*
 * Shows the contracts falling due within a set number of days, receipts on one tab and payments on
 * the other, each with a count per contract type above the contract list. The constructor builds
 * the controls and loads both tabs, from reads handed over through HandOver or from its own; a
 * failed load is kept in openFailed_, and activate() then closes the window. Each load sets
 * limit_, which the export reuses. Clicking a count colours its contracts, and saving the setting
 * reloads the lists.
 */
#include "statistics/Frm合同到期提醒.h"

#include "db/query.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/error_box.h"
#include "common/key_filter.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "db/connection.h"
#include "platform/control_build.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/msgbox.h"
#include "statistics/department_scope.h"
#include "statistics/reminder_rules.h"
#include "statistics/window_support.h"
#include "values/values.h"
#include "platform/twips.h"

using platform::px;
using namespace statistics;

namespace {

// These numbers must follow both the heading order in layoutDetails and the value order in
// fillDetails. appendNumberedRow fills column 0 itself, so the first value given, the department,
// lands in column 1 and the type in column 5.
enum DetailCol { DSerial = 0, DDepartment = 1, DNumber = 2, DName = 3, DCounterparty = 4, DType = 5, DStart = 6, DEnd = 7 };

const QString kReceipt = QStringLiteral("收款合同");
const QString kPayment = QStringLiteral("付款合同");

void layoutCounts(platform::FlexGrid& g) {
    g.setFormatString(QStringLiteral("^序  |<合同类型名称%1|>合同数量      ").arg(QString(179, u' ')));
    g.setFixedRows(1);
    g.setFixedCols(1);
}

void layoutDetails(platform::FlexGrid& g) {
    g.setFormatString(QStringLiteral("^序  |<职能部门名称     |<合同编号%1|<合同名称%2|<对方单位%3|<合同类型%4|>起始日期      |>终止日期      ")
                          .arg(QString(14, u' '), QString(42, u' '), QString(44, u' '), QString(32, u' ')));
    g.setFixedRows(1);
    g.setFixedCols(1);
}

void styleGrid(platform::FlexGrid& g) {
    g.setBackColorFixed(QColor(242, 242, 242));
    g.setGridColor(QColor(192, 192, 192));
    g.setFontName(QStringLiteral("微软雅黑"));
    g.setRows(1);
}

// Cutting the grid to its heading row first makes a reload replace the old rows. The contract's ID
// is kept as row data, not in a column, for openRow to pass on.
void fillDetails(platform::FlexGrid& g, const QList<DueContract>& rows) {
    g.setRows(1);
    for (const DueContract& c : rows) {
        const int r =
            platform::appendNumberedRow(g, {c.department, c.number, c.name, c.counterparty, c.type, c.start, c.end});
        g.setRowData(r, c.id);
    }
}

void fillCounts(platform::FlexGrid& g, const QList<TypeCount>& rows) {
    g.setRows(1);
    for (const TypeCount& t : rows) {
        platform::appendNumberedRow(g, {t.type, QString::number(t.count)});
    }
}

}  // namespace

Frm合同到期提醒::Frm合同到期提醒() {
    setWindowTitle(QStringLiteral("合同到期提醒"));
    buildControls();

    // Form.Load.
    Module1::CenterForm(*this);
    MSFlexGrid2->setMergeCells(platform::MergeRestrictColumns);
    MSFlexGrid2->setMergeCol(DDepartment, true);
    sorter_.Clear();
    sorter_.setGrid(MSFlexGrid2);
    for (int c = 1; c <= MSFlexGrid2->cols() - 2; ++c)
        sorter_.Add(c, true, platform::SortStringAscending, platform::SortStringDescending, std::nullopt);
    openFailed_ = !LoadDueContracts(handedOver());
}

// Returns the pointer by reference so that HandOver can set it. It is null while no HandOver is
// alive, and the load then reads for itself.
const ReminderOpeningReads*& Frm合同到期提醒::handedOver() {
    static const ReminderOpeningReads* read = nullptr;
    return read;
}

// Only the address is kept, so the reads must outlive this object, and the window must be
// constructed while it lives. Do not nest two: the end of the inner one clears the pointer for the
// outer.
Frm合同到期提醒::HandOver::HandOver(const ReminderOpeningReads& read) { handedOver() = &read; }
Frm合同到期提醒::HandOver::~HandOver() { handedOver() = nullptr; }

void Frm合同到期提醒::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);

    SSTab1 = new QTabWidget(this);
    auto page = [this](platform::FlexGrid*& counts, QLabel*& caption, const QString& text, platform::FlexGrid*& details) {
        auto* w = new QWidget(SSTab1);
        auto* v = new QVBoxLayout(w);
        counts = new platform::FlexGrid(w);
        counts->setMinimumHeight(px(2430));
        counts->setMaximumHeight(px(2430));
        caption = new QLabel(text, w);
        QFont f(QStringLiteral("微软雅黑"));
        f.setPointSizeF(10.5);
        caption->setFont(f);
        details = new platform::FlexGrid(w);
        v->addWidget(counts);
        v->addWidget(caption);
        v->addWidget(details, 1);
        return w;
    };
    // Receipts must stay the first tab: Command1_Click takes index 0 for them.
    SSTab1->addTab(page(MSFlexGrid1, Label1, QStringLiteral("收款合同明细"), MSFlexGrid2), QStringLiteral("  收款合同提醒"));
    // The numbering is reversed on this tab: MSFlexGrid4 holds the counts and MSFlexGrid3 the
    // contracts.
    SSTab1->addTab(page(MSFlexGrid4, Label2, QStringLiteral("付款合同明细"), MSFlexGrid3), QStringLiteral("  付款合同提醒"));
    for (platform::FlexGrid* g : {MSFlexGrid1, MSFlexGrid2, MSFlexGrid3, MSFlexGrid4}) styleGrid(*g);
    layoutCounts(*MSFlexGrid1);
    layoutCounts(*MSFlexGrid4);
    layoutDetails(*MSFlexGrid2);
    layoutDetails(*MSFlexGrid3);

    // The days strip sits at the top right corner, beside the tabs.
    Picture2 = new QFrame(SSTab1);
    auto* strip = new QHBoxLayout(Picture2);
    strip->setContentsMargins(0, 0, 0, 0);
    strip->addWidget(new QLabel(QStringLiteral("距现在"), Picture2));
    Text1 = new QLineEdit(Picture2);
    Text1->setFixedWidth(px(585));
    Text1->installEventFilter(this);
    strip->addWidget(Text1);
    strip->addWidget(new QLabel(QStringLiteral("天内到期"), Picture2));
    SSTab1->setCornerWidget(Picture2);
    root->addWidget(SSTab1, 1);

    Picture1 = new QFrame(this);
    auto* bar = new QHBoxLayout(Picture1);
    Check1 = new QCheckBox(QStringLiteral("自动提醒"), Picture1);
    Command3 = new QPushButton(QStringLiteral("设置"), Picture1);
    Command1 = new QPushButton(QStringLiteral("输出"), Picture1);
    Command2 = new QPushButton(QStringLiteral("关闭"), Picture1);
    bar->addWidget(Check1);
    bar->addStretch(1);
    for (QPushButton* b : {Command3, Command1, Command2}) {
        b->setFixedSize(px(1125), px(375));
        bar->addWidget(b);
    }
    root->addWidget(Picture1);

    platform::onClick(Command1, this, &Frm合同到期提醒::Command1_Click);
    platform::onClick(Command2, this, &Frm合同到期提醒::Command2_Click);
    platform::onClick(Command3, this, &Frm合同到期提醒::Command3_Click);
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    MSFlexGrid4->onClick = [this] { MSFlexGrid4_Click(); };
    // The sorter is given the press position here, ahead of the Sort() call in
    // MSFlexGrid2_DblClick, which passes none.
    MSFlexGrid2->onMouseDown = [this](int, int, int x, int y) { sorter_.MouseDown(x, y); };
    MSFlexGrid2->onDblClick = [this] { MSFlexGrid2_DblClick(); };
    MSFlexGrid3->onClick = [this] { MSFlexGrid3_Click(); };
}

void Frm合同到期提醒::activate() {
    // Empty lists would read as "nothing falls due": the window does not
    // open.
    if (openFailed_) {
        unload();
        return;
    }
    if (QMdiSubWindow* sub = subWindow()) sub->showMaximized();
}

void Frm合同到期提醒::showError(const std::exception& e) {
    errbox::show(e, errbox::Form::NumberedInline, QStringLiteral("系统提示"), platform::Icon::Information);
}

// Wraps loadDueContracts, whose name differs only in its first letter: this one shows the error
// and returns false, the other lets it through so that Command3_Click can report it as a failure
// after saving.
bool Frm合同到期提醒::LoadDueContracts(const ReminderOpeningReads* read) {
    try {
        loadDueContracts(read);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    return true;
}

// Both lists are read before a grid is touched, so a failed query leaves the old rows standing
// beside a new days value and limit_. The window is therefore closed when this throws.
void Frm合同到期提醒::loadDueContracts(const ReminderOpeningReads* read) {
    const Session& s = session();
    // Declared outside the if below because read may point to it until the end of the method.
    ReminderOpeningReads own;
    if (!read) {
        // The setting goes with the scope's reads, the two lists together
        // after them: two round trips on a server.
        db::Reads first;
        own.add(first, s.SessionDeptCode, s.SessionPostCode);
        first.run();
        read = &own;
    }
    const std::optional<QStringList> scope = read->scope.scope();
    Text1->setText(QString::number(read->setting.days));
    Check1->setChecked(read->setting.enabled);
    limit_ = reminderLimitDate(QDate::currentDate(), Text1->text());
    db::Reads lists;
    QList<DueContract> receipts, payments;
    QList<TypeCount> receiptCounts, paymentCounts;
    // readDue only queues its reads; run() fills the lists and counts, which must stay alive until
    // then.
    readDue(lists, kReceipt, scope, limit_, receipts, receiptCounts);
    readDue(lists, kPayment, scope, limit_, payments, paymentCounts);
    lists.run();
    fillDetails(*MSFlexGrid2, receipts);
    fillCounts(*MSFlexGrid1, receiptCounts);
    fillDetails(*MSFlexGrid3, payments);
    fillCounts(*MSFlexGrid4, paymentCounts);
    // Headings keep their widths; a value wider than its heading widens it.
    for (platform::FlexGrid* g : {MSFlexGrid1, MSFlexGrid2, MSFlexGrid3, MSFlexGrid4}) Module1::FitGridColWidth(*g, *this);
}

// A failure in the first block, be it an unusable days text or the save itself, leaves the window
// open for another try. Once the setting is saved, a failed reload closes the window instead.
// reminderLimitDate is called here only for the exception it may throw; its result is dropped.
void Frm合同到期提醒::Command3_Click() {
    const Session& s = session();
    try {
        // A count the lists could never use is not stored.
        reminderLimitDate(QDate::currentDate(), Text1->text());
        saveReminderSetting(s.SessionDeptCode, s.SessionPostCode, Text1->text(), Check1->isChecked());
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    // Saved: lists that cannot follow it are out of date.
    try {
        db::readAfterSave([this] { loadDueContracts(); });
    } catch (const std::exception& e) {
        errbox::showAfterSaved(e, errbox::Form::NumberedInline, QStringLiteral("系统提示"));
        unload();
    }
}

void Frm合同到期提醒::Command1_Click() {
    const bool receipt = SSTab1->currentIndex() == 0;
    // limit_ is the date the lists were loaded with, so a count typed but not yet saved does not
    // alter the export's text.
    exportGrid(receipt ? *MSFlexGrid2 : *MSFlexGrid3, values::formatDate(limit_) + QStringLiteral("到期合同"),
               receipt ? QStringLiteral("收款到期合同") : QStringLiteral("付款到期合同"));
}

void Frm合同到期提醒::Command2_Click() { unload(); }

// Colours the contracts whose type equals the one in the summary's current row and sets the rest
// back to black on white, which clears the previous choice. With contracts of types A, B and A,
// choosing A turns rows 1 and 3 blue on cyan and leaves row 2 plain. The colour setters act on the
// current cell, hence setRow and setCol before them.
void Frm合同到期提醒::highlight(platform::FlexGrid& summary, platform::FlexGrid& detail) {
    if (detail.rows() <= 1 || summary.rows() <= 1) return;
    const QString type = summary.textMatrix(summary.row(), 1);
    for (int r = 1; r < detail.rows(); ++r) {
        const bool match = detail.textMatrix(r, DType) == type;
        // Starts at 2 so that the serial and department columns keep their look.
        for (int c = 2; c < detail.cols(); ++c) {
            detail.setRow(r);
            detail.setCol(c);
            detail.setCellForeColor(match ? QColor(0, 0, 255) : QColor(0, 0, 0));
            detail.setCellBackColor(match ? QColor(100, 255, 255) : QColor(255, 255, 255));
        }
    }
    // The loop left the current cell at the bottom right, so it is put back on the first contract.
    detail.setRow(1);
    detail.setCol(1);
    summary.setCol(0);
    summary.setColSel(summary.cols() - 1);
}

void Frm合同到期提醒::MSFlexGrid1_Click() { highlight(*MSFlexGrid1, *MSFlexGrid2); }
void Frm合同到期提醒::MSFlexGrid4_Click() { highlight(*MSFlexGrid4, *MSFlexGrid3); }

void Frm合同到期提醒::openRow(const platform::FlexGrid& grid) {
    if (grid.rows() <= 1) return;
    const int r = grid.row();
    // Row 0 is the heading, and a row without a department is not opened.
    if (r < 1 || grid.textMatrix(r, DDepartment).isEmpty()) return;
    openContractView(grid.textMatrix(r, DDepartment), grid.textMatrix(r, DNumber), grid.rowData(r));
}

void Frm合同到期提醒::MSFlexGrid2_DblClick() {
    sorter_.Sort();
    openRow(*MSFlexGrid2);
}

void Frm合同到期提醒::MSFlexGrid3_Click() { openRow(*MSFlexGrid3); }

// Returning true swallows the key. A code of 0 is let through unfiltered, while FilterKey gives 0
// for a character it refuses: a typed 5 reaches the box and a typed x does not.
bool Frm合同到期提醒::eventFilter(QObject* watched, QEvent* event) {
    // The days box takes digits, with the editing keys; Enter does nothing.
    if (watched == Text1 && event->type() == QEvent::KeyPress) {
        const int code = Module1::KeyAscii(*static_cast<QKeyEvent*>(event));
        if (code == 13) return true;
        if (code != 0 && Module1::FilterKey(code, Module1::IsDigitCharacter) == 0) return true;
    }
    return platform::Form::eventFilter(watched, event);
}
