// The receipt window's frame: loading, activation, the plan grid with its
// ticks, amounts and allocation, and the way into the bill panel.
#include "receipts/frm合同收款.h"

#include "receipts/einvoice.h"

#include <QCheckBox>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "common/cell_editor.h"
#include "common/error_box.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/deferred.h"
#include "platform/fit_text.h"
#include "platform/grid.h"
#include "platform/grid_editor.h"
#include "platform/msgbox.h"
#include "receipts/bill_windows.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_plan.h"
#include "receipts/window_support.h"
#include "values/values.h"

using namespace receipts;
using namespace receipts::ui;

namespace {

// Plan grid columns.
enum PlanCol : int { ColSerial = 0, ColTick, ColDate, ColPlanned, ColReceived, ColOutstanding, ColThisTime, ColSpare };

// Cell positions come in twips while widgets are placed in pixels; the division drops a fraction
// of a pixel.
int px(int twips) { return twips / platform::GridModel::kTwipsPerPixel; }

}  // namespace

namespace receipts {

BillWindows& billWindows() {
    // One table for the whole program, built with empty entries at the first call. It is handed
    // out by reference, so what the program fills in is what the receipt window finds later.
    static BillWindows w;
    return w;
}

// An empty key gives one empty piece, not none, and a key without an ID gives two, so the size has
// to be checked before a later piece is read.
QStringList splitBillKey(const QString& key) { return key.split(u','); }

void openReceipt(const QString& number, const QString& name, const QString& department) {
    platform::form<frm合同收款>().open(number, name, department);
}

void handBackBillKey(const QString& key) {
    // With no receipt window loaded the key is dropped; no window is opened to receive it.
    if (auto* w = platform::loadedForm<frm合同收款>()) frm合同收款::setTag(w->Command16, key);
}

void handBackUnregisteredInvoice(const QString& number) {
    // The number goes to a field of its own and not to the tag of Command16, where it would be
    // taken for the key of a registered bill.
    if (auto* w = platform::loadedForm<frm合同收款>()) w->unregisteredInvoice = number;
}

}  // namespace receipts

// Tags are kept as dynamic properties of the widget; one that was not set reads as an empty text.
QString frm合同收款::tagOf(const QWidget* w) { return w->property("tag").toString(); }
void frm合同收款::setTag(QWidget* w, const QString& tag) { w->setProperty("tag", tag); }

// ---------------------------------------------------------------- loading

frm合同收款::frm合同收款() {
    setWindowTitle(QStringLiteral("合同收款"));
    setFixedSize(980, 660);
    buildFrame();
    buildBillPanel();
    buildScanPanel();
    // The handlers are attached to widgets of the bill and scan panels too, such as Text4 and
    // Command26, so this has to follow the three build steps.
    connectHandlers();

    // Form.Load.
    Module1::CenterForm(*this);
    DTPicker1->setValue(QDate::currentDate());
    DTPicker2->setValue(QDate::currentDate());
    Option2[0]->setEnabled(true);
    Option2[1]->setEnabled(true);
    const Session& s = session();
    StatusPanels[1]->setText(s.SessionDeptName + u' ');
    StatusPanels[3]->setText(s.SessionPostName + u' ');
    updateClock();
    // A constructor cannot report that the lists failed to load, so the result is kept for open(),
    // which then unloads the window instead of showing it.
    loaded_ = InitReceiptLists();
    MSFlexGrid1->setColWidth(ColSpare, 0);
}

frm合同收款::~frm合同收款() = default;

void frm合同收款::buildFrame() {
    const auto label = [this](const QString& text, int x, int y, int w = 64) {
        return platform::placed<QLabel>(text, this, {x, y, w, 22});
    };
    Label3[0] = label(QStringLiteral("合同名称"), 8, 8);
    Text3[0] = platform::placed<QLineEdit>(this, {76, 8, 360, 22});
    Text3[0]->setReadOnly(true);
    Label3[1] = label(QStringLiteral("对应管理处"), 456, 8, 76);
    Combo3 = platform::placed<platform::ComboBox>(this, {536, 8, 240, 22});
    Label3[2] = label(QStringLiteral("对应部门"), 8, 36);
    Text3[1] = platform::placed<QLineEdit>(this, {76, 36, 360, 22});
    Text3[1]->setReadOnly(true);

    MSFlexGrid1 = platform::placed<platform::FlexGrid>(this, {8, 66, 964, 470});
    // Eight columns to match PlanCol. The heading text below has seven bars, with nothing after
    // the last one for ColSpare; a new column needs a change in all three places.
    MSFlexGrid1->setCols(8);
    MSFlexGrid1->setRows(1);
    MSFlexGrid1->setFixedRows(1);
    MSFlexGrid1->setFixedCols(0);
    // Trailing blanks in the headings set the first widths.
    MSFlexGrid1->setFormatString(QStringLiteral("^序   |^选择  |<收款日期        |>计划金额            |"
                                                ">已收金额            |>余额                |>本次收款            |"));
    // This centres the heading cells; the marks in the heading text still align the rows beneath
    // them.
    for (int c = 0; c < MSFlexGrid1->cols(); ++c) MSFlexGrid1->setFixedAlignment(c, platform::AlignCenterCenter);
    // One box serves the whole amount column: openAmountEditor() lays it over a cell and
    // amountRow_ records the row it belongs to.
    Text2 = new QLineEdit(this);
    Text2->hide();

    Label3[3] = label(QStringLiteral("合计收款"), 8, 546);
    Text3[2] = platform::placed<QLineEdit>(this, {76, 546, 150, 24});
    platform::showFiguresWhole(*Text3[2]);
    Command2 = platform::placed<QPushButton>(QStringLiteral("分摊"), this, {236, 544, 80, 28});
    Command5 = platform::placed<QPushButton>(QStringLiteral("收款处理"), this, {612, 544, 110, 28});
    Command3 = platform::placed<QPushButton>(QStringLiteral("已开票据查询"), this, {730, 544, 120, 28});
    Command4 = platform::placed<QPushButton>(QStringLiteral("关闭"), this, {858, 544, 110, 28});

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, 632, 980, 28);
    const QString fixedTexts[7] = {QStringLiteral("部门"), {}, QStringLiteral("岗位"), {}, {}, {}, {}};
    for (int i = 0; i < 7; ++i) {
        StatusPanels[i] = new QLabel(fixedTexts[i], StatusBar1);
        // Panel 4 takes the spare width and so pushes the date and the time to the right end.
        StatusBar1->addWidget(StatusPanels[i], i == 4 ? 1 : 0);
    }
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    QObject::connect(clock_, &QTimer::timeout, this, [this] { updateClock(); });
    clock_->start();
}

void frm合同收款::updateClock() {
    const QDateTime now = QDateTime::currentDateTime();
    StatusPanels[5]->setText(values::formatDate(now.date()));
    StatusPanels[6]->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}

// Buttons that read typed amounts or item lines call takeEditors() first, and a refused text stops
// the click. Command2 is wired without it because its handler drops the open amount editor itself.
// The combo boxes use `activated`, which answers a user's choice and not a change made by code, so
// filling a list does not run its handler.
void frm合同收款::connectHandlers() {
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    // A scroll leaves the editor; a refused text keeps it where it was.
    MSFlexGrid1->onScroll = [this] { Module1::TakeOpenEditor(*Text2, [this] { return takeAmountEditor(); }); };
    QObject::connect(Text2, &QLineEdit::returnPressed, this, [this] { Text2_KeyPress(13); });
    Module1::TakeOnLeaving(*Text2, [this] { return takeAmountEditor(); });
    Module1::TakeOnLeaving(*Text4, [this] { return takeItemEditor(); });
    platform::onClick(Command2, this, &frm合同收款::Command2_Click);
    QObject::connect(Command5, &QAbstractButton::clicked, this, [this] {
        if (takeEditors()) Command5_Click();
    });
    platform::onClick(Command3, this, &frm合同收款::Command3_Click);
    platform::onClick(Command4, this, &frm合同收款::Command4_Click);
    QObject::connect(Image4[0], &QAbstractButton::clicked, this, [this] {
        if (takeEditors()) Image4_Click();
    });
    QObject::connect(Combo3, &QComboBox::activated, this, [this] { Combo3_Click(); });
    QObject::connect(Combo1, &QComboBox::activated, this, [this] { Combo1_Click(); });
    platform::onClick(Command26, this, &frm合同收款::Command26_Click);
    platform::onClick(Command19, this, &frm合同收款::Command19_Click);
    QObject::connect(Combo2, &QComboBox::activated, this, [this] { Combo2_Click(); });
    QObject::connect(Check6, &QCheckBox::clicked, this, [this] { Check6_Click(); });
    QObject::connect(Option2[0], &QRadioButton::clicked, this, [this] { Option2_Click(0); });
    QObject::connect(Option2[1], &QRadioButton::clicked, this, [this] { Option2_Click(1); });
    QObject::connect(Combo5, &QComboBox::activated, this, [this] { Combo5_Click(); });
    QObject::connect(Text10, &QLineEdit::returnPressed, this, [this] { Text10_KeyPress(13); });
    QObject::connect(Command8, &QAbstractButton::clicked, this, [this] {
        if (takeEditors()) Command8_Click();
    });
    QObject::connect(TreeView3, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem* node) { TreeView3_NodeClick(node); });
    MSFlexGrid2->onClick = [this] { MSFlexGrid2_Click(); };
    QObject::connect(Text4, &QLineEdit::returnPressed, this, [this] { Text4_KeyPress(13); });
    // The ways of finishing a receipt and the item settings read the item
    // lines: a cell still being typed is taken first.
    QObject::connect(Command22, &QAbstractButton::clicked, this, [this] {
        if (takeEditors()) Command22_Click();
    });
    QObject::connect(Command1, &QAbstractButton::clicked, this, [this] {
        if (takeEditors()) Command1_Click();
    });
    QObject::connect(Command16, &QAbstractButton::clicked, this, [this] {
        if (takeEditors()) Command16_Click();
    });
    // The two boxes whose whole text is selected when they get the focus.
    Text4->installEventFilter(this);
    Text10->installEventFilter(this);
}

bool frm合同收款::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == Text4 || watched == Text10)) {
        auto* box = static_cast<QLineEdit*>(watched);
        // The selection is made after the focus event is over: a mouse click that brings the focus
        // places the cursor afterwards and would undo a selection made at once.
        platform::later(box, [box] { box->selectAll(); });
    }
    // The event is only watched here; it still has to reach the box for the focus to work as
    // usual.
    return platform::Form::eventFilter(watched, event);
}

// ---------------------------------------------------------------- opening

void frm合同收款::open(const QString& number, const QString& name, const QString& department) {
    // The box shows the contract's name while its tag carries the number. These fields come before
    // refresh(), which takes the department code from the first word of Text3[1].
    setTag(Text3[0], number);
    Text3[0]->setText(name);
    Text3[1]->setText(department);
    // The first activation reads before the window shows: one whose lists
    // or rows could not be read is not shown at all, its box having said
    // that the opening ended; a receipt taken in it would lack what was not
    // read.
    if (!loaded_ || !refresh()) {
        unload();
        return;
    }
    showModal();
}

// The result is not needed here: after a failed read the window stays open with what it showed
// before.
void frm合同收款::activate() { refresh(); }

void frm合同收款::activateAfterSave() {
    // Closed already, its box having said that the receipt was saved.
    if (platform::loadedForm<frm合同收款>() != this) return;
    // The flag makes a read error appear through the box for a receipt already saved. The former
    // value is put back, not plain false, so a nested call leaves the outer one's setting alone.
    const bool was = std::exchange(afterSave_, true);
    const bool shown = refresh();
    afterSave_ = was;
    // Rows that could not be read again would still show the balances from before the save, so the
    // window closes.
    if (!shown) unload();
}

void frm合同收款::showReadError(const std::exception& e) {
    if (afterSave_) errbox::showAfterSaved(e, errbox::Form::ColonNumbered, kTitle);
    else showError(e);
}

bool frm合同收款::refresh() {
    // The offices, the payer and the plan rows go together; the first
    // office's catalogue and the rows of the contract the plan is settled
    // on follow in a second round.
    const QString dept = values::firstWord(Text3[1]->text());
    // What is read goes into locals and is shown after the whole group has succeeded, so a failure
    // leaves the fields as they were.
    const QString contract = contractNumber();
    QList<Office> offices;
    receipts::ChargeItemCatalogue catalogue;
    Payer p;
    QList<PlanRow> rows;
    {
        WaitCursor wait;
        try {
            reading([&] {
                db::Reads reads;
                // Without a department both lists stay empty, and the window is shown without
                // offices and charge items.
                if (!dept.isEmpty()) readOfficesWithCatalogue(reads, dept, offices, catalogue);
                readPayer(reads, contract, p);
                readPlanRows(reads, contract, rows);
                reads.run();
            });
        } catch (const std::exception& e) {
            // `wait` is still in scope here, so the normal cursor has to be brought back by hand
            // before the message box waits for the user.
            wait.restore();
            showReadError(e);
            return false;
        }
    }
    showManagementOffices(offices);
    showCatalogue(catalogue);
    Text5[0]->setText(p.name);
    Text5[3]->setText(p.account);
    // A total typed for the former rows must not outlive them; the reload below empties their
    // amounts as well.
    Text3[2]->clear();
    showReceiptPlanGrid(rows);
    return true;
}

bool frm合同收款::queryUnload() {
    // A request to the invoice service is waiting: what it brings back is
    // saved from this window's fields, so the window stays until it is in.
    return !requestRunning_;
}

void frm合同收款::Command4_Click() {
    // The same condition as in queryUnload(), for the close button.
    if (requestRunning_) return;
    unload();
}

// ---------------------------------------------------------------- plan grid

bool frm合同收款::LoadReceiptPlanGrid() {
    // Reloads the plan rows alone; refresh() reads the offices, the catalogue and the payer with
    // them.
    QList<PlanRow> rows;
    {
        WaitCursor wait;
        try {
            const QString contract = contractNumber();
            rows = reading([&] { return loadPlanRows(contract); });
        } catch (const std::exception& e) {
            wait.restore();
            // showReceiptPlanGrid() hides the bill panel after a good read, so it is closed
            // whether or not the read succeeds.
            Picture4->hide();
            showReadError(e);
            return false;
        }
    }
    showReceiptPlanGrid(rows);
    return true;
}

void frm合同收款::showReceiptPlanGrid(const QList<PlanRow>& rows) {
    Picture4->hide();
    // A reload discards what was being typed with everything else.
    Text2->hide();
    Text4->hide();
    platform::FlexGrid& g = *MSFlexGrid1;
    g.setRedraw(false);
    // Cutting the grid down to its heading drops the old rows with their ticks and amounts. The
    // loop below does not write those two columns, so without this step they would carry over to
    // the new rows.
    g.setRows(1);
    g.setRows(1 + int(rows.size()));
    loadedOutstanding_.clear();
    for (int i = 0; i < rows.size(); ++i) {
        const PlanRow& p = rows[i];
        // Keeps the balance as read, by plan ID, for receiptLines() to hand on with the amount
        // received.
        loadedOutstanding_.insert(p.id, p.outstanding());
        const int r = i + 1;
        g.setTextMatrix(r, ColSerial, QString::number(r));
        g.setTextMatrix(r, ColDate, values::formatDate(p.date));
        g.setTextMatrix(r, ColPlanned, values::money(p.planned));
        g.setTextMatrix(r, ColReceived, p.hasReceipts ? values::money(p.received) : QStringLiteral("0.00"));
        // Worked out from the two figures on display, so the columns agree on screen: 100.00
        // planned and 30.00 received show 70.00.
        g.setTextMatrix(r, ColOutstanding,
                        values::money(amountOf(g.textView(r, ColPlanned)) - amountOf(g.textView(r, ColReceived))));
        // The plan ID travels with the row; planDateOf() and receiptLines() find their way back
        // from the row to the plan by it.
        g.setRowData(r, p.id);
    }
    g.setRedraw(true);
}

// Gives an empty text when no row carries the ID.
QString frm合同收款::planDateOf(qint64 planId) const {
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        if (MSFlexGrid1->rowData(r) == planId) return MSFlexGrid1->textMatrix(r, ColDate);
    return {};
}

bool frm合同收款::isTicked(int row) const { return MSFlexGrid1->isTicked(row, ColTick); }

// Turns the ticked rows into the lines of a receipt, in grid order. A ticked row with an empty or
// zero amount is left out, so the result can be empty although something is ticked.
QList<ReceiptLine> frm合同收款::receiptLines() const {
    QList<ReceiptLine> out;
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) {
        if (!isTicked(r)) continue;
        const Decimal amount = amountOf(MSFlexGrid1->textView(r, ColThisTime));
        if (amount.isZero()) continue;
        // Amounts carry two places, as the totals and the bill show them.
        const qint64 id = MSFlexGrid1->rowData(r);
        const auto loaded = loadedOutstanding_.constFind(id);
        // An amount of 12.345 goes out as 12.35. A plan without a loaded balance gets nullopt,
        // which differs from a balance of zero.
        out << ReceiptLine{id, amount.round(2, Decimal::Rounding::HalfAwayFromZero),
                           loaded == loadedOutstanding_.cend() ? std::nullopt : std::optional<Decimal>(*loaded)};
    }
    return out;
}

void frm合同收款::recomputeReceiptTotal() {
    QStringList amounts;
    // Unticked rows are summed too, but add nothing because unticking empties their amount. The
    // result replaces whatever was typed as the total, here and in the bill panel.
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) amounts << MSFlexGrid1->textMatrix(r, ColThisTime);
    const QString total = values::money(sumOfAmounts(amounts));
    Text3[2]->setText(total);
    Text1[1]->setText(total);
}

void frm合同收款::openAmountEditor(int row) {
    platform::FlexGrid& g = *MSFlexGrid1;
    const QString typed = g.textMatrix(row, ColThisTime);
    // A cell without an amount starts from the full balance: with 70.00 outstanding the box opens
    // on 70.00, while an amount of 20 typed earlier is kept.
    const QString text = amountOf(typed).isZero() ? g.textMatrix(row, ColOutstanding) : typed;
    // The cell gets the text before the box opens, so the total already counts it if the user
    // changes nothing.
    g.setTextMatrix(row, ColThisTime, text);
    g.setRow(row);
    g.setCol(ColThisTime);
    // takeAmountEditor() writes to this row and not to the grid's current one, which a click may
    // have moved by then.
    amountRow_ = row;
    platform::openOverCell(*Text2, *MSFlexGrid1, text);
}

void frm合同收款::MSFlexGrid1_Click() {
    // With a refused text the click has no effect and the box stays open over its cell.
    if (!Module1::TakeOpenEditor(*Text2, [this] { return takeAmountEditor(); })) return;
    platform::FlexGrid& g = *MSFlexGrid1;
    if (g.rows() <= 1) return;
    const int r = g.row();
    // Tested against zero, so a negative balance counts as owed too. A row without a balance
    // cannot be ticked, but a tick it has can be taken off.
    const bool owed = !amountOf(g.textView(r, ColOutstanding)).isZero();
    if (g.col() == ColTick) {
        if (isTicked(r)) {
            g.setTicked(r, ColTick, false);
            g.setTextMatrix(r, ColThisTime, QString());
        } else if (owed) {
            g.setTicked(r, ColTick, true);
            openAmountEditor(r);
        }
    } else if (g.col() == ColThisTime && isTicked(r) && owed) {
        openAmountEditor(r);
    }
    // Runs for a click on any column, so a total typed by hand is replaced by the sum of the rows
    // at the next click in the grid.
    recomputeReceiptTotal();
}

void frm合同收款::Text2_KeyPress(int keyAscii) {
    if (keyAscii == 13) takeAmountEditor();
}

bool frm合同收款::takeAmountEditor() {
    // The grid keeps the text as typed and is read by its leading number,
    // so it must be a number with no more places than the records keep.
    if (const QString refusal = values::amountRefusal(QStringLiteral("本次收款"), Text2->text()); !refusal.isEmpty()) {
        say(refusal);
        return false;
    }
    // The total is summed from the cells, so the text has to be in its cell before the sum is
    // made. Callers rely on the result: false means the box is still open and their action must
    // not go on.
    MSFlexGrid1->setTextMatrix(amountRow_, ColThisTime, Text2->text());
    Text2->hide();
    recomputeReceiptTotal();
    return true;
}

bool frm合同收款::takeEditors() {
    // The item editor is not tried once the amount is refused, so the user gets one message at a
    // time.
    return Module1::TakeOpenEditor(*Text2, [this] { return takeAmountEditor(); }) &&
           Module1::TakeOpenEditor(*Text4, [this] { return takeItemEditor(); });
}

namespace {
// The typed total (合计收款) is spread and billed; a text that is more than
// a number is refused before either.
bool totalIsNumber(QLineEdit* box) {
    const QString refusal = values::amountRefusal(QStringLiteral("合计收款"), box->text());
    if (refusal.isEmpty()) return true;
    say(refusal);
    // The focus returns to the total after the message is closed, ready for a correction.
    box->setFocus();
    return false;
}
}  // namespace

void frm合同收款::Command2_Click() {
    platform::FlexGrid& g = *MSFlexGrid1;
    if (!totalIsNumber(Text3[2])) return;
    QList<Decimal> owed;
    // Entry i belongs to grid row i + 1, because row 0 is the heading. allocate() below gives its
    // shares in the same order.
    for (int r = 1; r < g.rows(); ++r) owed << amountOf(g.textView(r, ColOutstanding));
    const Decimal total = amountOf(Text3[2]->text());
    // The excess would be carried by no row, yet 收款处理 bills the whole
    // total: the bill would exceed the money recorded.
    if (unallocated(total, owed) > Decimal()) {
        say(QStringLiteral("合计收款超过了应收余额合计，请重新输入！"));
        return;
    }
    // The spread sets every row's amount from the typed total, the one being
    // typed among them; left open, the editor would later write its text
    // over the row's share.
    Text2->hide();
    // Earlier ticks and amounts go first; a row that gets no share would otherwise keep its old
    // one and be recorded with the receipt.
    for (int r = 1; r < g.rows(); ++r) {
        g.setTicked(r, ColTick, false);
        g.setTextMatrix(r, ColThisTime, QString());
    }
    const QList<std::optional<Decimal>> shares = allocate(total, owed);
    for (int i = 0; i < shares.size(); ++i) {
        // No share means the row stays unticked and blank, as cleared above. The total box is left
        // as typed, since the shares were made from it.
        if (!shares[i]) continue;
        g.setTicked(i + 1, ColTick, true);
        g.setTextMatrix(i + 1, ColThisTime, values::money(*shares[i]));
    }
}

void frm合同收款::Command5_Click() {
    bool any = false;
    for (int r = 1; r < MSFlexGrid1->rows() && !any; ++r) any = isTicked(r);
    if (!any) {
        platform::msgBox(QStringLiteral("您没有选择任何应收，请选择！"));
        return;
    }
    if (!totalIsNumber(Text3[2])) return;
    // A total of zero is refused even with rows ticked, because it would become the amount of the
    // bill.
    if (amountOf(Text3[2]->text()).isZero()) {
        say(QStringLiteral("请选择收款金额!"));
        return;
    }
    // The total becomes the bill's amount; typed above what the ticked rows
    // receive, the bill would exceed the money recorded.
    QStringList amounts;
    for (int r = 1; r < MSFlexGrid1->rows(); ++r)
        if (isTicked(r)) amounts << MSFlexGrid1->textMatrix(r, ColThisTime);
    // Only an excess is refused: against ticked rows of 100.00 a total of 100.01 stops here, and a
    // smaller one is let through.
    if (amountOf(Text3[2]->text()) > sumOfAmounts(amounts)) {
        say(QStringLiteral("合计收款超过了所选应收的本次收款合计，请重新输入！"));
        return;
    }
    Picture4->move(3, MSFlexGrid1->y());
    Picture4->show();
    Picture4->raise();

    platform::FlexGrid& items = *MSFlexGrid2;
    // Going down to the heading and up again wipes the item lines of an earlier opening and leaves
    // one blank line.
    items.setRows(1);
    items.setRows(2);
    // The whole total starts as a single line: quantity 1, with unit price and amount both equal
    // to the total.
    items.setTextMatrix(1, items::Quantity, QStringLiteral("1"));
    items.setTextMatrix(1, items::UnitPrice, Text3[2]->text());
    items.setTextMatrix(1, items::Amount, Text3[2]->text());
    Text1[1]->setText(Text3[2]->text());
    Text1[2]->setText(QStringLiteral("0"));
    Text1[3]->setText(QStringLiteral("0"));

    // cellLeft(), cellTop() and cellWidth() measure the current cell, so row and column have to be
    // set before the button is placed.
    items.setRow(1);
    items.setCol(items::Item);
    const QPoint origin = items.mapTo(Picture4, QPoint(0, 0));
    // The button sits flush with the cell's right edge, in the coordinates of Picture4. With the
    // grid at 10, the cell from 50 to 150 and a button 20 wide, x is 10 + 150 - 20 = 140.
    Command8->move(origin.x() + px(items.cellLeft() + items.cellWidth()) - Command8->width(),
                   origin.y() + px(items.cellTop()));
    Command8->raise();
}

// Ticks and amounts in the plan grid stay, so the user can change them and come back;
// Command5_Click() then builds the item line anew.
void frm合同收款::Image4_Click() { Picture4->hide(); }

void frm合同收款::Command3_Click() {
    const auto& query = billWindows().billQuery;
    // Calling an empty std::function throws, so without an entry the button does nothing.
    if (!query) return;
    query(contractNumber());
    // The query is modal, so this runs after it has closed and shows the figures as they then
    // stand. The reload also clears ticks and typed amounts.
    activate();
}

// ---------------------------------------------------------------- scan-to-pay

void frm合同收款::Combo1_Click() {
    const QString method = Combo1->currentText();
    // The method is matched by a part of its text. Without a service address these methods count
    // as ordinary ones, so Command1 stays usable; one of the two buttons is enabled and the other
    // is not.
    const bool scan = (method.contains(QStringLiteral("支付宝")) || method.contains(QStringLiteral("微信"))) &&
                      !scanPayUrl_.isEmpty();
    Command26->setEnabled(scan);
    Command1->setEnabled(!scan);
    if (!scan) Picture7->hide();
}

void frm合同收款::Command26_Click() {
    // The panel is sized to the whole window at each opening and raised, so it covers the controls
    // beneath it while it is shown.
    Picture7->setGeometry(rect());
    Picture7->raise();
    Picture7->show();
    Text12[1]->setText(Text1[1]->text());
    // Emptied so that the text of an earlier attempt is not used again.
    Text12[0]->clear();
    Text12[0]->setFocus();
}

void frm合同收款::Command19_Click() { Picture7->hide(); }

// Combo1_Click() reads this member, so it has to be filled before a payment method is chosen.
void frm合同收款::获取扫码支付接口设置() { scanPayUrl_ = einvoice::scanPayAddress(); }
