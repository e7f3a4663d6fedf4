/*
 * Runs the modal window over one contract's bills: it lists them, shows the selected one, and
 * voids, reopens, confirms or requests an invoice for it. The constructor makes the widgets, the
 * contract number is stored next, and the opening reads depend on it. From then on List1 and
 * ListedBills run in parallel, and the current row picks the record that an action works on. An
 * action changes the stored bill first; once that succeeds, the record in memory is marked and its
 * list entry rewritten, without reading the bills again. shownRow_ remembers which entry the pane
 * holds, so that a failed read can put the selection back.
 */
#include "billquery/frm票据查询.h"

#include <utility>

#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "billquery/bill_query_einvoice.h"
#include "common/error_box.h"
#include "common/http_post.h"
#include "common/grid_fit.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "db/query.h"
#include "platform/control_build.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/grid_rows.h"
#include "platform/msgbox.h"
#include "platform/shell.h"
#include "receipts/receipt_lists.h"
#include "values/values.h"
#include "platform/twips.h"

using platform::px;
using namespace billquery;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

const QString kSystemTitle = QStringLiteral("系统提示");
const QColor kStripe(255, 0, 0);
const QColor kSubjectBack(230, 210, 240);

// The window's boxes: information icon, titled with the program file's name.
void tell(const QString& text) {
    platform::msgBox(text, Buttons::Ok, Icon::Information, platform::programFileTitle());
}
void showError(const std::exception& e) {
    errbox::show(e, errbox::Form::DescriptionOnly, platform::programFileTitle(), Icon::Information);
}
// The electronic-invoice actions use the numbered form, titled "系统提示".
void showInvoiceError(const std::exception& e) {
    errbox::show(e, errbox::Form::CodeShort, kSystemTitle, platform::Icon::Information);
}
// A refusal of a void or reopen: the exchanged bill's box is titled
// "系统提示", the others with the program file's name.
void refuse(Outcome o, const QString& text) {
    if (o == Outcome::Exchanged)
        platform::msgBox(text, Buttons::Ok, Icon::Information, kSystemTitle);
    else
        tell(text);
}

// Runs a void or reopen against the stored bill: a failure shows its error
// box and a refusal its message; true only when the bill was changed.
template <class Action, class Message>
bool carriedOut(Action action, Message message) {
    // Left without a value here: the try assigns it, and the catch returns before it could be
    // read.
    Outcome o;
    try {
        o = action();
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    if (o == Outcome::Done) return true;
    // The text is built at this point because it depends on which refusal came back.
    refuse(o, message(o));
    return false;
}

QLabel* caption(const QString& text, QWidget* parent, int x, int y, int w) {
    return platform::placed<QLabel>(text, parent, {x, y, w, 22});
}
QLabel* valueLabel(QWidget* parent, int x, int y, int w) {
    auto* l = new QLabel(parent);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setGeometry(x, y, w, 22);
    return l;
}

// While the reissue waits for the service, the window's buttons are off and
// the window stays; they come back as they were.
class RequestGuard {
public:
    RequestGuard(frm票据查询& w, bool& running, QList<QPushButton*> buttons)
        : window_(&w), running_(&running), buttons_(std::move(buttons)) {
        running = true;
        // Goes over the member, not the parameter: the parameter was moved from in the initializer
        // list and may be empty by now.
        for (auto* b : buttons_) {
            // The state is noted before the button goes off; the other way round, the destructor
            // would restore "off" for all of them.
            states_ << b->isEnabled();
            b->setEnabled(false);
        }
    }
    // Runs on a normal return and on an exception alike. If the window was destroyed during the
    // wait, window_ has become null, and running_ and the buttons point into freed memory, so
    // nothing may be touched.
    ~RequestGuard() {
        if (!window_) return;
        *running_ = false;
        // Matched by index with the states noted on entry: a button that was off before the
        // request, such as the receipt confirmation, stays off after it.
        for (int i = 0; i < buttons_.size(); ++i) buttons_[i]->setEnabled(states_[i]);
    }

private:
    QPointer<frm票据查询> window_;
    // Points at a member of the window, so it is valid just as long as window_ is not null.
    bool* running_;
    QList<QPushButton*> buttons_;
    QList<bool> states_;
};

}  // namespace

namespace billquery {
void openBillQuery(const QString& contractNumber) {
    auto& w = platform::form<frm票据查询>();
    // A window whose lists could not be read is not shown: its box said
    // the opening ended.
    // The bills are read before the window shows: one whose lists or bills
    // could not be read is not shown, its box having said that the opening
    // ended.
    w.setContractNumber(contractNumber);
    // The contract number has to be set before this call, since openBills reads it back to choose
    // the bills.
    if (w.openBills()) w.showModal();
    // Reached on both paths, after the window was closed and after a failed read that kept it from
    // showing.
    platform::unloadForm<frm票据查询>();
}
}  // namespace billquery

frm票据查询::frm票据查询() {
    platform::fixedDialog(*this, QStringLiteral("票据查询"), Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The size is set before build(), which places the status bar from height() and width().
    setFixedSize(px(12300), px(8100));
    setFont(QFont(QStringLiteral("微软雅黑"), 9));
    // build() comes before load(), which fills the grid, the status panels and the date picker
    // made there.
    build();
    load();
}

frm票据查询::~frm票据查询() = default;

void frm票据查询::build() {
    caption(QStringLiteral("票据编号"), this, 8, 6, 120);
    List1 = new platform::ListBox(this);
    // Sorting must stay off: an entry's row is also its index in ListedBills, and a sorted list
    // would make the actions work on the wrong bill.
    List1->setSortingEnabled(false);
    List1->setGeometry(8, 30, 180, 438);

    caption(QStringLiteral("票据明细"), this, 200, 6, 120);
    Picture1 = new QFrame(this);
    Picture1->setFrameShape(QFrame::Box);
    Picture1->setGeometry(200, 30, 612, 438);
    const QString heads[4] = {QStringLiteral("付款人（单位）"), QStringLiteral("纳税人识别号"),
                              QStringLiteral("地址、电话"), QStringLiteral("开户行及账号")};
    // Fills Label2 0 to 3, one row of 26 pixels each; the next loop fills 4 to 9. showBill writes
    // its ten texts by the same numbering, so the order of these captions and of that array must
    // change together.
    for (int i = 0; i < 4; ++i) {
        caption(heads[i], Picture1, 8, 6 + 26 * i, 100);
        Label2[size_t(i)] = valueLabel(Picture1, 110, 6 + 26 * i, 492);
    }
    MSFlexGrid1 = platform::placed<platform::FlexGrid>(Picture1, {8, 112, 596, 170});
    MSFlexGrid1->setFontName(QStringLiteral("微软雅黑"));
    MSFlexGrid1->setFontSize(9);

    const QString lower[6] = {QStringLiteral("开票日期"), QStringLiteral("金额"), QStringLiteral("税额"),
                              QStringLiteral("开票人"), QStringLiteral("收款人"), QStringLiteral("收款日期")};
    // Two rows of three. For i = 4, x is 8 + 200 * 1 = 208 and y is 290 + 26 = 316, and the value
    // goes into Label2[8], the payee.
    for (int i = 0; i < 6; ++i) {
        const int x = 8 + 200 * (i % 3), y = 290 + 26 * (i / 3);
        caption(lower[i], Picture1, x, y, 60);
        Label2[size_t(4 + i)] = valueLabel(Picture1, x + 62, y, 130);
    }
    caption(QStringLiteral("作废原因"), Picture1, 8, 346, 60);
    Combo1 = new QComboBox(Picture1);
    // Editable, so a reason outside the three entries can be typed; the void takes the current
    // text, not an index.
    Combo1->setEditable(true);
    Combo1->addItems({QStringLiteral("无"), QStringLiteral("收款方式错误"), QStringLiteral("合同金额错误")});
    Combo1->setCurrentText(QStringLiteral("无"));
    Combo1->setGeometry(70, 346, 200, 24);

    caption(QStringLiteral("预开票据收款"), Picture1, 8, 376, 100);
    auto* line = new QFrame(Picture1);
    line->setFrameShape(QFrame::HLine);
    line->setGeometry(100, 386, 504, 2);
    Picture2 = platform::placed<QFrame>(Picture1, {4, 400, 604, 32});
    caption(QStringLiteral("收款方式"), Picture2, 4, 4, 56);
    Combo2 = platform::placed<platform::ComboBox>(Picture2, {62, 4, 130, 24});
    caption(QStringLiteral("收款日期"), Picture2, 204, 4, 56);
    DTPicker1 = platform::placed<platform::DatePicker>(Picture2, {262, 4, 130, 24});
    caption(QStringLiteral("收款人"), Picture2, 404, 4, 44);
    Combo3 = platform::placed<platform::ComboBox>(Picture2, {450, 4, 150, 24});

    // Holds the addresses of the member pointers, so that the loop can both create a button and
    // store it in its member. The order here is the order on screen, left to right.
    const std::pair<QPushButton**, QString> buttons[6] = {
        {&Command3, QStringLiteral("票据重开")},        {&Command1, QStringLiteral("票据作废")},
        {&Command2, QStringLiteral("预开发票收款确认")}, {&Command13, QStringLiteral("电子票补开")},
        {&Command14, QStringLiteral("查看电子发票")},    {&Command4, QStringLiteral("退出")}};
    for (int i = 0; i < 6; ++i) {
        *buttons[i].first = new QPushButton(buttons[i].second, this);
        (*buttons[i].first)->setGeometry(8 + 134 * i, 478, 128, 28);
    }
    // Stays off until a bill is shown whose state allows confirming.
    Command2->setEnabled(false);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setGeometry(0, height() - 28, width(), 28);
    // The empty texts are filled later: 1 and 3 by load(), 5 and 6 by the clock. Panel 4 stays
    // blank and takes the spare width, which pushes the date and time to the right edge.
    const QString fixedTexts[7] = {QStringLiteral("部门"), {}, QStringLiteral("岗位"), {}, {}, {}, {}};
    for (int i = 0; i < 7; ++i) {
        StatusPanels[size_t(i)] = new QLabel(fixedTexts[i], StatusBar1);
        StatusBar1->addWidget(StatusPanels[size_t(i)], i == 4 ? 1 : 0);
    }
    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    QObject::connect(clock_, &QTimer::timeout, this, [this] { updateClock(); });
    clock_->start();
    // The timer first fires after a second; without this call the two panels would be blank until
    // then.
    updateClock();

    // Fires for the keyboard as well as the mouse, and before itemPressed when a press moves the
    // selection. The row is noted so that the press handler can tell whether this press has shown
    // the bill already. A row of -1 means no current entry, so nothing is shown.
    QObject::connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
        changedTo_ = row;
        if (row >= 0) List1_Click();
    });
    // With entry 0 current, a press on entry 2 first sets changedTo_ to 2 and shows the bill; here
    // the rows match and clickShown_ becomes true. A press on the entry already current moves
    // nothing, so changedTo_ is normally -1 and clickShown_ false.
    QObject::connect(List1, &QListWidget::itemPressed, this, [this](QListWidgetItem* item) {
        clickShown_ = changedTo_ >= 0 && List1->row(item) == changedTo_;
        changedTo_ = -1;
    });
    QObject::connect(List1, &QListWidget::itemClicked, this, [this] {
        // Takes the mark and resets it in one step, so it suppresses a single click. A click on
        // the entry already shown passes on and reads its lines again.
        if (std::exchange(clickShown_, false)) return;
        List1_Click();
    });
    platform::onClick(Command1, this, &frm票据查询::Command1_Click);
    platform::onClick(Command2, this, &frm票据查询::Command2_Click);
    platform::onClick(Command3, this, &frm票据查询::Command3_Click);
    platform::onClick(Command13, this, &frm票据查询::Command13_Click);
    platform::onClick(Command14, this, &frm票据查询::Command14_Click);
    platform::onClick(Command4, this, &frm票据查询::Command4_Click);
}

void frm票据查询::updateClock() {
    // Taken once for both panels, so that around midnight the date and the time belong to the same
    // moment.
    const QDateTime now = QDateTime::currentDateTime();
    StatusPanels[5]->setText(values::formatDate(now.date()));
    StatusPanels[6]->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}

// Form.Load; its lists are read with the bills (openBills).
void frm票据查询::load() {
    Module1::CenterForm(*this);
    const Session& s = session();
    StatusPanels[1]->setText(u' ' + s.SessionDeptName);
    StatusPanels[3]->setText(u' ' + s.SessionPostName);

    auto& g = *MSFlexGrid1;
    g.setCols(10);
    g.setRows(1);
    g.setFixedRows(1);
    g.setFixedCols(0);
    // Heading text and the number of spaces added after it. The padded text sets the column's
    // starting width: "单价" is measured with 4 spaces behind it, and the 8 pixels below are added
    // as a margin.
    const std::pair<QString, int> heads[10] = {
        {QStringLiteral("项  目"), 17}, {QStringLiteral("摘  要"), 15}, {QStringLiteral("单位"), 0},
        {QStringLiteral("数量"), 1},    {QStringLiteral("单价"), 4},    {QStringLiteral("金额"), 5},
        {QStringLiteral("税率"), 1},    {QStringLiteral("税额"), 4},    {QString(), 0},
        {QStringLiteral("对应科目"), 9}};
    for (int c = 0; c < 10; ++c) {
        const QString text = heads[c].first + QString(heads[c].second, u' ');
        g.setTextMatrix(0, c, text);
        g.setColWidth(c, g.textWidthTwips(text) + 8 * platform::GridModel::kTwipsPerPixel);
        g.setFixedAlignment(c, platform::AlignCenterCenter);
    }
    for (int c : {ColItem, ColSummary, ColSubject}) g.setColAlignment(c, platform::AlignLeftCenter);
    g.setColAlignment(ColUnit, platform::AlignCenterCenter);
    // Relies on the enum running without a gap from ColQuantity (3) to ColTax (7); a column put
    // between them would be right-aligned too.
    for (int c = ColQuantity; c <= ColTax; ++c) g.setColAlignment(c, platform::AlignRightCenter);
    g.setRow(0);
    // The back colour goes to the current cell, so row and column are set first. The width set
    // below replaces the one the loop gave this column from its empty heading.
    g.setCol(ColStripe);
    g.setCellBackColor(kStripe);
    g.setColWidth(ColStripe, 45);

    // A starting value, replaced when a bill with a valid receipt date is shown. Both the void and
    // the receipt confirmation take their date from this picker.
    DTPicker1->setValue(QDate::currentDate());
}

bool frm票据查询::openBills() {
    // The load's lists go with the bills, the first bill's lines after them:
    // two round trips. Nothing is shown unless all was read.
    const Session& s = session();
    clearList();
    // Declared outside the try because the queued reads fill them by reference: they must outlive
    // reads.run() and are used after it.
    QList<receipts::PaymentMethod> methods;
    QStringList payees;
    QList<ListedBill> bills;
    QList<BillLine> lines;
    try {
        db::Reads reads;
        receipts::readPaymentMethods(reads, methods);
        receipts::readStaffNames(reads, s.SessionDeptCode, payees);
        // The callback needs the bills to be in already, as it takes the first one to queue the
        // read of its lines. With no bills it queues nothing, and front() is not called on an
        // empty list.
        readBills(reads, contractNumber(), s.SessionDeptCode, bills, [&] {
            if (!bills.isEmpty()) readBillLines(reads, bills.front().book, bills.front().number, lines);
        });
        reads.run();
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    // The boxes are filled after the whole batch has succeeded, so a failure leaves them empty.
    for (const auto& m : methods) Combo2->addItem(m.text);
    if (Combo2->count() > 0) Combo2->setCurrentIndex(0);
    Combo3->addItems(payees);
    // The index is looked up in payees and holds for Combo3 because the box was empty before these
    // names were added. showBill may then change the choice to suit the first bill.
    Combo3->setCurrentIndex(receipts::entryOfUser(payees, s.SessionUserName));
    fillList(bills);
    // A contract without bills is no failure: the window still opens, with an empty list.
    if (List1->count() == 0) return true;
    {
        // The first bill's lines came with the batch; if the signal got through, List1_Click would
        // read them a second time.
        const QSignalBlocker quiet(List1);
        List1->setCurrentRow(0);
    }
    // Needs the current row set above, since showBill takes its bill from the selection.
    showBill(lines);
    return true;
}

// Kept as a property of the label, which clear() does not touch, so the contract number survives
// clearBill() emptying the text.
QString frm票据查询::contractNumber() const { return Label2[0]->property("tag").toString(); }
void frm票据查询::setContractNumber(const QString& number) { Label2[0]->setProperty("tag", number); }

// Reads the list afresh and goes to its first entry; an earlier selection is not kept.
void frm票据查询::activate() { LoadBillList(); }

// Points into ListedBills, so the result must not be used after the list is cleared or added to.
// Callers test for null, which stands for no current entry.
const ListedBill* frm票据查询::selectedBill() const {
    const int i = List1->currentRow();
    return i >= 0 && i < ListedBills.size() ? &ListedBills[i] : nullptr;
}

void frm票据查询::clearBill() {
    // Cuts the grid back to its heading row, leaving headings and column widths in place.
    MSFlexGrid1->setRows(1);
    for (auto* l : Label2) l->clear();
}

// Empties List1 and ListedBills together, keeping their indexes in step. The signal is held back
// so that the vanishing selection starts no reads while the two differ. The void and reopen
// buttons keep their state, but their handlers return when no entry is selected.
void frm票据查询::clearList() {
    {
        const QSignalBlocker quiet(List1);
        List1->clear();
    }
    ListedBills.clear();
    clearBill();
    shownRow_ = -1;
    Command2->setEnabled(false);
    Picture2->setEnabled(false);
}

// Appends to both lists in the same order. It does not empty them, so clearList() has to come
// first, as it does in both callers.
void frm票据查询::fillList(const QList<ListedBill>& bills) {
    const QSignalBlocker quiet(List1);
    for (const auto& b : bills) {
        ListedBills << b;
        List1->addItem(entryText(b));
    }
}

// The reload for a window already set up: unlike openBills it leaves the payment method and payee
// boxes alone, which would otherwise get their entries twice. The selected bill's lines are read
// separately, through showSelected().
bool frm票据查询::LoadBillList() {
    clearList();
    try {
        // loadBills finishes before fillList starts, so a failed read leaves an empty list and not
        // a partial one.
        fillList(loadBills(contractNumber(), session().SessionDeptCode));
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    if (List1->count() == 0) return true;
    {
        // Shown once, here, where a failure ends the loading.
        const QSignalBlocker quiet(List1);
        List1->setCurrentRow(0);
    }
    return showSelected();
}

void frm票据查询::setBillButtons(const BillButtons& b) {
    Command1->setEnabled(b.voidBill);
    Command2->setEnabled(b.confirm);
    Command3->setEnabled(b.reopen);
    Picture2->setEnabled(b.receiptStrip);
}

void frm票据查询::List1_Click() { showSelected(); }

bool frm票据查询::showSelected() {
    const ListedBill* sel = selectedBill();
    // Having nothing selected counts as success, since no read has failed.
    if (!sel) return true;
    // Read before anything of the bill is shown, so that a failed read
    // leaves no pane with parts of two bills.
    QList<BillLine> lines;
    try {
        lines = billLines(sel->book, sel->number);
    } catch (const std::exception& e) {
        showError(e);
        // Without the blocker, going back would itself count as a selection and start another
        // read. If entry 2 is shown and reading entry 5 fails, the list returns to 2; if nothing
        // was shown yet, shownRow_ is -1 and the selection is removed.
        const QSignalBlocker quiet(List1);
        List1->setCurrentRow(shownRow_);
        return false;
    }
    showBill(lines);
    return true;
}

// Requires a selected bill, because the pointer is used without a test, and lines that belong to
// that bill. No database read happens here, so callers do theirs first.
void frm票据查询::showBill(const QList<BillLine>& lines) {
    const ListedBill b = *selectedBill();
    shownRow_ = List1->currentRow();
    MSFlexGrid1->setRows(1);
    // In the order of Label2: four payer fields, then issue date, amount, tax, issuer, payee and
    // receipt date.
    const QString shown[10] = {b.payer,     b.taxNumber, b.address, b.account, b.issueText,
                               b.amount,    b.tax,       b.issuer,  b.payee,   b.receiptText};
    for (int i = 0; i < 10; ++i) Label2[size_t(i)]->setText(shown[i]);
    if (b.receiptDate.isValid()) DTPicker1->setValue(b.receiptDate);
    // -1 leaves the box without a choice; findText gives the same when the stored method is not
    // among the entries.
    Combo2->setCurrentIndex(b.method.isEmpty() ? -1 : Combo2->findText(b.method));
    Combo1->setCurrentText(b.voidReason);
    // A bill that already has a payee shows that name with the box locked; one without starts with
    // no choice, so that confirming it requires picking someone.
    if (!b.payee.isEmpty()) {
        Combo3->setEnabled(false);
        for (int i = 0; i < Combo3->count(); ++i) {
            // The entry is trimmed before comparing, so that spaces around a name in the list do
            // not prevent a match.
            if (Combo3->itemText(i).trimmed() != b.payee) continue;
            Combo3->setCurrentIndex(i);
            break;
        }
    } else {
        Combo3->setCurrentIndex(-1);
        Combo3->setEnabled(true);
    }
    showLines(lines);
    setBillButtons(buttonsFor(b));
}

// Adds below the rows already there; showBill cuts the grid to its heading first, or the lines of
// two bills would mix.
void frm票据查询::showLines(const QList<BillLine>& lines) {
    auto& g = *MSFlexGrid1;
    // Drawing is held until all rows are in, as every cell set and column widened could otherwise
    // repaint the grid.
    g.setRedraw(false);
    for (const auto& l : lines) {
        // The eight values fill columns 0 to 7 in enum order. The subject is set on its own
        // because the stripe, column 8, lies between.
        const int r =
            platform::appendRow(g, {l.item, l.summary, l.unit, l.quantity, l.unitPrice, l.amount, l.rate, l.tax});
        g.setTextMatrix(r, ColSubject, l.subject);
        g.setRow(r);
        g.setCol(ColStripe);
        g.setCellBackColor(kStripe);
        g.setCol(ColSubject);
        g.setCellBackColor(kSubjectBack);
        // Columns only grow, across bills too, while the window is open.
        gridfit::widenColumns(g, r, ColItem, ColTax);
        // Called separately for the subject so that the stripe column is passed over and keeps its
        // narrow width.
        gridfit::widenColumns(g, r, ColSubject, ColSubject);
    }
    g.setRedraw(true);
}

// Builds the text from the record in memory, so the record must be marked before this is called.
void frm票据查询::rewriteSelected() {
    const int i = List1->currentRow();
    if (i < 0) return;
    List1->item(i)->setText(entryText(ListedBills[i]));
}

// ---------------------------------------------------------------- void, reopen, confirm

void frm票据查询::Command1_Click() {
    const int i = List1->currentRow();
    if (i < 0 || i >= ListedBills.size()) return;
    ListedBill& b = ListedBills[i];
    // Tests the record in memory first, so that a bill known to be unfit is refused before the
    // user is asked. voidBill can still refuse afterwards, going by the stored bill.
    if (const Outcome o = checkVoid(b); o != Outcome::Done) {
        refuse(o, voidMessage(o, b.number));
        return;
    }
    if (platform::msgBox(QStringLiteral("确定要作废 ") + List1->item(i)->text() + QStringLiteral(" 这张票票吗？"),
                         Buttons::YesNo, Icon::Exclamation, platform::programFileTitle()) != Answer::Yes)
        return;
    // Taken once, so that the stored bill and the record marked below carry the same date.
    const QDate voidDate = DTPicker1->date();
    const auto run = [&] {
        return voidBill(contractNumber(), b, voidDate, Combo1->currentText(), session().SessionUserName);
    };
    // After an error or a refusal the record, its entry and the buttons all stay as they were.
    if (!carriedOut(run, [&](Outcome o) { return voidMessage(o, b.number); })) return;
    markVoided(b, voidDate);
    rewriteSelected();
    Command1->setEnabled(false);
    Command2->setEnabled(false);
    Command3->setEnabled(false);
}

void frm票据查询::Command3_Click() {
    const int i = List1->currentRow();
    if (i < 0 || i >= ListedBills.size()) return;
    ListedBill& b = ListedBills[i];
    // A bill reopened already is found out once the user has said yes, as
    // the stored row is read.
    if (const Outcome o = checkReopen(b); o != Outcome::Done && o != Outcome::NotIssued) {
        refuse(o, reopenMessage(o, b.number));
        return;
    }
    if (platform::msgBox(QStringLiteral("确定要重开票据吗？"), Buttons::YesNo, Icon::Exclamation,
                         platform::programFileTitle()) != Answer::Yes)
        return;
    const auto run = [&] { return reopenBill(contractNumber(), b); };
    if (!carriedOut(run, [&](Outcome o) { return reopenMessage(o, b.number); })) return;
    // The record keeps what was shown, its receipt date included; only the
    // state and what guards the next action follow the bill.
    markReopened(b);
    // Empties the pane while the entry and its record remain; the entry's text is rebuilt from the
    // marked record below.
    clearBill();
    Combo2->setCurrentIndex(-1);
    Combo3->setCurrentIndex(-1);
    rewriteSelected();
}

void frm票据查询::Command2_Click() {
    const int i = List1->currentRow();
    if (i < 0 || i >= ListedBills.size()) return;
    ListedBill& b = ListedBills[i];
    const QDate date = DTPicker1->date();
    if (platform::msgBox(QStringLiteral("确认预开票据收款？\n收款日期为：") + values::formatDate(date), Buttons::YesNo,
                         Icon::Information) != Answer::Yes)
        return;
    // A payee is required, while a payment method is not: without a choice in Combo2 an empty text
    // is passed on.
    if (Combo3->currentIndex() < 0) {
        platform::msgBox(QStringLiteral("请确定收款人"));
        return;
    }
    const QString payee = Combo3->currentText();
    const QString method = Combo2->currentIndex() < 0 ? QString() : Combo2->currentText();
    // carriedOut is not used here: its refusals may take the other box title, while these all go
    // through tell().
    Outcome o;
    try {
        o = confirmReceipt(b, date, payee, method);
    } catch (const std::exception& e) {
        showError(e);
        return;
    }
    if (o != Outcome::Done) {
        tell(confirmMessage(o, b.number));
        return;
    }
    // Marks the record with the same values that were just stored, so the entry agrees with the
    // bill without a new read.
    markConfirmed(b, date, payee, method);
    rewriteSelected();
    Command2->setEnabled(false);
    Picture2->setEnabled(false);
}

// ---------------------------------------------------------------- electronic invoices

void frm票据查询::Command14_Click() {
    const ListedBill* b = selectedBill();
    // currentItem() may be used without a test of its own: a non-null b means that a row is
    // selected.
    if (!b || List1->currentItem()->text().isEmpty()) return;
    ShowEInvoice(b->book, b->number);
}

void frm票据查询::ShowEInvoice(const QString& book, const QString& number) {
    try {
        const InvoiceAddresses a = replacingInvoice(book, number);
        if (a.none()) {
            platform::msgBox(QStringLiteral("无发票下载地址！"), Buttons::Ok, Icon::Information, kSystemTitle);
            return;
        }
        const QString address = a.address();
        if (address.isEmpty()) return;
        // Only a web address from the service is handed to the shell, and
        // exactly as it was checked: anything else could start a program or
        // open a local file.
        const std::optional<QUrl> web = platform::webAddress(address);
        if (!web) {
            platform::msgBox(QStringLiteral("发票下载地址不是网址，不能打开：") + address, Buttons::Ok, Icon::Information,
                             kSystemTitle);
            return;
        }
        // FullyEncoded keeps percent escapes and writes spaces and Chinese characters in the path
        // as escapes, so the address is passed on as plain ASCII.
        ShellOpenFile(web->toString(QUrl::FullyEncoded));
    } catch (const std::exception& e) {
        showInvoiceError(e);
    }
}

void frm票据查询::ShellOpenFile(const QString& fileOrAddress) { platform::openWithAssociatedProgram(fileOrAddress); }

void frm票据查询::Command13_Click() {
    const ListedBill* b = selectedBill();
    if (!b || !isElectronicBook(b->book)) return;
    // Copied because b points into ListedBills, while the text is needed for the question and
    // again for the request after it.
    const QString book = b->book, number = b->number;
    if (platform::msgBox(QStringLiteral("您确定要为\n【") + book + u' ' + number + QStringLiteral("】\n补开电子发票吗？"),
                         Buttons::YesNo, Icon::Question, kSystemTitle) != Answer::Yes)
        return;
    bool accepted = false;
    QString why;
    try {
        accepted = RequestEInvoiceReissue(number, &why);
    } catch (const std::exception& e) {
        showInvoiceError(e);
        return;
    }
    // Must follow the request: the guard inside it restores the buttons on return and would undo a
    // change made earlier. After a failure the button stays on for another try.
    Command13->setEnabled(!accepted);
    platform::msgBox(accepted ? QStringLiteral("电子发票补开请求成功！")
                              : Module1::withReason(QStringLiteral("电子发票补开请求失败，请重新补开！"), why),
                     Buttons::Ok, Icon::Information, kSystemTitle);
}

bool frm票据查询::RequestEInvoiceReissue(const QString& number, QString* why) {
    const ListedBill* b = selectedBill();
    if (!b) return false;
    // The book comes from the selection but the number from the argument, so the caller must pass
    // the number of the selected bill.
    const QString book = b->book;
    // A named local, so it lasts until the request has returned or thrown; an unnamed temporary
    // would give the buttons back at once.
    RequestGuard guard(*this, requestRunning_, {Command3, Command1, Command2, Command13, Command14, Command4});
    return requestReissue(this, book, number, session().SessionUserCode, QDateTime::currentDateTime(), why) ==
           Reissue::Accepted;
}

// Refuses to close while a reissue is waiting, since that call still works with this window.
bool frm票据查询::queryUnload() { return !requestRunning_; }

void frm票据查询::Command4_Click() {
    if (requestRunning_) return;
    unload();
}
