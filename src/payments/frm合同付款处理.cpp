/*
 * Takes one payment on a contract from entry to submission for approval. openPaymentWindow fills
 * the contract boxes before showing the window, because activation reads the plan and defaults
 * from them. The plan rows in MSFlexGrid1 hold ticks and amounts for this payment, Text1 holds the
 * total, and a submission needs the two to agree. Command1 runs validate, then SubmitPayment,
 * whose steps leave the card, server date, department category and approval steps in members for
 * the save at the end. After a save the invoice data is cleared and the plan is read again.
 */
#include "payments/frm合同付款处理.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <stdexcept>

#include "common/cell_editor.h"
#include "common/db_utility.h"
#include "common/error_box.h"
#include "common/grid_fit.h"
#include "common/key_filter.h"
#include "common/session.h"
#include "common/window_helpers.h"
#include "db/connection.h"
#include "db/query.h"
#include "payments/attachments.h"
#include "payments/budget.h"
#include "payments/frm财务科目浏览.h"
#include "payments/plan_rows.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/shell.h"
#include "platform/grid.h"
#include "platform/grid_editor.h"
#include "platform/grid_rows.h"
#include "platform/msgbox.h"
#include "platform/runtime_error.h"
#include "platform/wait_cursor.h"
#include "values/values.h"
#include "platform/twips.h"

using platform::px;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

const QString kSys = QStringLiteral("系统提示");
// Matched against the text of Combo2: it picks the default nature for a known subject and switches
// on the budget steps in Command5_Click and SubmitPayment. If the entry in the box is worded
// differently, those steps are passed over.
const QString kBudget = QStringLiteral("预算");
// Matched against the text of Combo1 in validate: cash needs the handler's bank card, while other
// methods need the counterparty's name, bank and account.
const QString kCash = QStringLiteral("现金");
// The text shown in Label4 is also the state: LoadPaymentPlan writes it and Text12_LostFocus
// compares with it to tell invoiceTax whether the amount includes tax. Both must use this
// constant.
const QString kTaxIncluded = QStringLiteral("含税金额");
constexpr int kEnter = 13;

void showError(const std::exception& e) { errbox::show(e, errbox::Form::Numbered, QStringLiteral("提示")); }
void tell(const QString& text, const QString& title = kSys) { platform::inform(text, title); }

// Reads only the number a text begins with, so "6000x" counts as 6000. Where the rest of the text
// matters, amountRefusal, boxAmount or parseNumber has to look at it first.
Decimal num(const QString& text) { return values::leadingNumber(text); }
Decimal num(const QLineEdit* box) { return values::leadingNumber(box->text()); }

}  // namespace

// Only what does not depend on a contract is prepared here, since the contract boxes are filled
// after construction. A failure to read the categories is kept in openFailed_, and activate closes
// the window when it is first shown.
frm合同付款处理::frm合同付款处理() {
    // The controls must exist before connectHandlers uses them, and the handlers are connected
    // before loadCategories fills Combo3, so Combo3_Click already runs during the load.
    buildControls();
    connectHandlers();
    // Form.Load
    Label2->clear();
    try {
        loadCategories();
    } catch (const std::exception& e) {
        showError(e);
        // Without its categories no payment can be entered: the window
        // does not open.
        openFailed_ = true;
    }
    prepareGrids();
    Text19->clear();
    DTPicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DTPicker1->setValue(QDate::currentDate());
    Activated = false;
}

void frm合同付款处理::connectHandlers() {
    // The submission reads the plan grid: an amount still being typed over
    // it is taken first.
    connect(Command1, &QPushButton::clicked, this, [this] {
        // takePaymentEditor returns false for a refused amount, such as one above the row's
        // balance. The submission then does not start and the editor stays open with what was
        // typed.
        if (Module1::TakeOpenEditor(*Text2, [this] { return takePaymentEditor(); })) Command1_Click();
    });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
    connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
    connect(Command11, &QPushButton::clicked, this, [this] { Command11_Click(); });
    connect(Command12, &QPushButton::clicked, this, [this] { Command12_Click(); });
    MSFlexGrid4->onClick = [this] { MSFlexGrid4_Click(); };
    MSFlexGrid4->onDblClick = [this] { MSFlexGrid4_DblClick(); };
    // The user's choice of a nature clears the subject; the window's own
    // default selection does not.
    connect(Combo2, &QComboBox::activated, this, [this](int) { Combo2_Click(); });
    // Listens to changes made by code as well, unlike Combo2: the category that
    // setDefaultsFromSubject selects must bring its tax subject into Text15 and Text16 just as a
    // user's choice does.
    connect(Combo3, &QComboBox::currentIndexChanged, this, [this](int) { Combo3_Click(); });
    MSFlexGrid1->onClick = [this] { MSFlexGrid1_Click(); };
    MSFlexGrid1->onScroll = [this] { MSFlexGrid1_Scroll(); };
    // The key presses of these boxes reach their KeyPress handlers through eventFilter, and so
    // does the loss of focus that makes Text12 work out the tax.
    for (QLineEdit* box : {Text1, Text2, Text12, Text19}) box->installEventFilter(this);
    // Leaving the cell editor takes its amount by the same path as Enter, so the limit against the
    // row's balance holds either way.
    Module1::TakeOnLeaving(*Text2, [this] { return takePaymentEditor(); });
}

// Turns Qt events into calls of the handlers. A KeyPress handler answers 0 to swallow the key and
// any other code to let it through: Enter in Text1 arrives as 13, Text1_KeyPress moves the focus
// and returns 0, and the box itself does not see the key.
bool frm合同付款处理::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image2 && event->type() == QEvent::MouseButtonPress) {
        Image2_MouseDown();
        return true;
    }
    if (watched == Image2 && event->type() == QEvent::MouseButtonRelease) {
        Image2_MouseUp();
        // A click is a release over the picture.
        if (Image2->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) Image2_Click();
        return true;
    }
    // There is no return here: the event goes on to the base filter on the next line, so the box
    // still gets its own focus handling.
    if (event->type() == QEvent::FocusOut && watched == Text12) Text12_LostFocus();
    if (event->type() != QEvent::KeyPress) return Form::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = Module1::KeyAscii(*key);
    // Code 0 must not reach the handlers. They hand back codes they do not use, and a 0 handed
    // back would be read below as a key to swallow.
    if (code == 0) return Form::eventFilter(watched, event);
    int result = code;
    if (watched == Text1) result = Text1_KeyPress(code);
    else if (watched == Text2) result = Text2_KeyPress(code);
    else if (watched == Text12) result = Text12_KeyPress(code);
    else if (watched == Text19) result = Text19_KeyPress(code);
    return result == 0;
}

// Fills Combo3 and CategoryTaxSubjects in the same pass, so that entry i of one belongs to entry i
// of the other. Combo3_Click relies on this; sorting or inserting in only one of them would pair
// categories with the wrong tax subject.
void frm合同付款处理::loadCategories() {
    // The left join keeps a category that has no tax subject or whose code is not in the subject
    // table. Its nulls become empty strings, and validate refuses such a category only when the
    // invoice carries tax.
    db::Query q(QStringLiteral("SELECT k.类别, s.科目名称, k.税额科目 FROM 科目类别 k LEFT JOIN 财务科目 s ON s.科目代号 = k.税额科目 "
                               "WHERE k.终止 = 0 ORDER BY k.类别"));
    q.exec();
    Combo3->clear();
    CategoryTaxSubjects.clear();
    while (q.next()) {
        // Adding the first entry to an empty combo box normally selects it, which calls
        // Combo3_Click before the matching tax subject is stored. The range check there ends that
        // call.
        Combo3->addItem(q.text(0));
        CategoryTaxSubjects.push_back({q.isNull(1) ? QString() : q.text(1), q.isNull(2) ? QString() : q.text(2)});
    }
    // Takes back the selection made while filling, so that the category is a deliberate choice or
    // the subject's default. validate refuses the payment while the index is -1.
    Combo3->setCurrentIndex(-1);
}

void frm合同付款处理::prepareGrids() {
    auto& g = *MSFlexGrid1;
    g.setRows(2);
    g.setCols(10);
    g.setFixedRows(1);
    g.setFixedCols(1);
    // The bars separate the ten columns; <, ^ and > align a column left, centre or right, and the
    // blanks after a heading set its width. The empty part after the last bar is the tenth column,
    // ColId.
    g.setFormatString(QStringLiteral("序  |^选|<计划付款日期     |>计划付款金额|>已付金额     |>余额        |>本次付款金额|"
                                     "<科目代号                  |<税金科目               |"));
    for (int c = 0; c < g.cols(); ++c) g.setFixedAlignment(c, platform::AlignCenterCenter);
    // The hidden column keeps the database id of each plan row. SaveReimbursement sends it with
    // the amount, and it also finds the row that another user has changed.
    g.setColWidth(ColId, 0);

    auto& a = *MSFlexGrid4;
    a.setRows(1);
    a.setCols(4);
    a.setFixedRows(1);
    a.setFixedCols(1);
    a.setFormatString(QStringLiteral("序  |^类型   |<路径及文件名%1|").arg(QString(88, u' ')));
    for (int c = 0; c < a.cols(); ++c) a.setFixedAlignment(c, platform::AlignCenterCenter);
    // Column 3 holds the thumbnail path. It is of no use to the user, but readAttachment needs it
    // at the save.
    a.setColWidth(3, 0);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. They must not centre the window again or start the loading.
void frm合同付款处理::showEvent(QShowEvent* e) {
    Form::showEvent(e);
    if (e->spontaneous()) return;
    Module1::CenterForm(*this);
    activate();
}

// Reads what the window needs once per opening. Activated keeps a later show event from loading
// again, which would overwrite amounts already entered.
void frm合同付款处理::activate() {
    if (Activated) return;
    if (openFailed_) {
        unload();
        return;
    }
    try {
        db::Connection::shared().reopen();
        Activated = true;
        // The subject's defaults, the handlers and the contract's terms go
        // together; the plan rows follow once the contract they are kept on
        // is known.
        db::Reads reads;
        SubjectDefaults subject;
        if (!Text10->text().isEmpty()) readSubjectDefaults(reads, subject);
        QList<QPair<QString, QString>> handlers;
        readHandlers(reads, handlers);
        payments::ContractTerms terms;
        std::vector<payments::PlanRow> plan;
        payments::readContractTerms(reads, Text3[0]->text(), terms, &plan);
        // The calls above only queue their reads, with callbacks that write into the locals by
        // reference. The results can be used only after this line, and the locals must live at
        // least until it has run.
        reads.run();
        if (!Text10->text().isEmpty()) setDefaultsFromSubject(subject);
        fillHandlers(handlers);
        // The terms and rows just read are handed over, which spares LoadPaymentPlan its own
        // queries. Its later calls pass nothing and read the current state.
        LoadPaymentPlan(&terms, &plan);
        Text17->setText(QStringLiteral("支付") + Text3[1]->text().trimmed() + QStringLiteral("的合同款"));
        Text18->setText(QStringLiteral("进项税金"));
        // The user starts with the amount.
        Text1->setFocus();
    } catch (const std::exception& e) {
        showError(e);
        // A plan not read would be paid as if it were empty: the window
        // does not open.
        unload();
    }
}

// Queues two reads for the contract's subject: its name and category, and its approved budget line
// for this year in the user's department. Both write into d, which must outlive the run of the
// reads.
void frm合同付款处理::readSubjectDefaults(db::Reads& reads, SubjectDefaults& d) {
    reads.add(QStringLiteral("SELECT 科目名称, 费用类别 FROM 财务科目 WHERE 科目代号 = ?"), [&d](db::Query& s) {
             d.found = s.next();
             if (!d.found) return;
             d.name = s.text(0);
             d.category = s.isNull(1) ? QString() : s.text(1);
         }).bind(Text10->text());
    payments::readApprovedBudgetLine(reads, Text8Tag, QDate::currentDate().year(), Text10->text(), d.line);
}

void frm合同付款处理::setDefaultsFromSubject(const SubjectDefaults& d) {
    if (d.found) {
        Combo1->setCurrentIndex(0);
        // Selecting by code does not emit activated, so Combo2_Click does not run and the subject
        // code in Text10 is kept. A text that is not in the list gives -1, which leaves nothing
        // selected.
        Combo2->setCurrentIndex(Combo2->findText(kBudget));
        Combo3->setCurrentIndex(Combo3->findText(d.category));
        Text9->setText(d.name);
    }
    const auto& line = d.line;
    if (!line) return;
    // This and the next message only warn, and the window stays open so that another subject can
    // be picked. For a budget payment SubmitPayment refuses the same two kinds of line.
    if (!line->formula.isEmpty()) platform::msgBox(QStringLiteral("科目是有公式项，不可使用，请更改。"), Buttons::Ok, Icon::None, QStringLiteral("提示!"));
    if (!line->dataCode.isEmpty()) platform::msgBox(QStringLiteral("科目是提取项目，不可使用，请更改。"), Buttons::Ok, Icon::None, QStringLiteral("提示!"));
}

void frm合同付款处理::readHandlers(db::Reads& reads, QList<QPair<QString, QString>>& handlers) {
    reads.addRows(QStringLiteral("SELECT e.工号, e.姓名 FROM 岗位信息new p JOIN 员工档案 e ON e.工号 = p.工号 WHERE p.职能部门代号 = ?"),
                  handlers, [](const db::Query& q) { return qMakePair(q.text(0), q.text(1)); })
        .bind(Text8Tag);
}

void frm合同付款处理::fillHandlers(const QList<QPair<QString, QString>>& handlers) {
    for (const auto& [number, name] : handlers) {
        // The form "number, blank, name" is taken apart again later: validate looks up the bank
        // card by the first word, and SaveReimbursement stores what follows it as the handler's
        // name.
        Combo4->addItem(number + u' ' + name);
        // Preselects the logged-in user when that user belongs to the department. Otherwise this
        // loop makes no choice of its own.
        if (number == session().SessionUserCode) Combo4->setCurrentIndex(Combo4->count() - 1);
    }
}

void frm合同付款处理::Command2_Click() {
    // Reset so that the next opening reads the contract's data again instead of stopping at the
    // guard in activate.
    Activated = false;
    unload();
}

// ---- Plan grid ----

bool frm合同付款处理::isTicked(int row) const { return MSFlexGrid1->isTicked(row, ColTick); }

void frm合同付款处理::setTick(int row, bool on) {
    MSFlexGrid1->setTicked(row, ColTick, on);
}

// Adds the amount column of all rows without looking at the ticks. That works because unticking a
// row blanks its amount, and an amount typed as zero unticks its row.
void frm合同付款处理::sumIntoText1() {
    Decimal sum;
    for (int r = 1; r < MSFlexGrid1->rows(); ++r) sum += num(MSFlexGrid1->textMatrix(r, ColThis));
    Text1->setText(values::money(sum));
}

// Rebuilds the plan grid, the proposed payment and the paid and remaining totals. Activation
// passes in what it has already read; after a save, or when the plan was changed by someone else,
// it is called without arguments and reads for itself. Amounts typed into the old rows are lost.
void frm合同付款处理::LoadPaymentPlan(const payments::ContractTerms* readTerms, const std::vector<payments::PlanRow>* readPlan) {
    auto& g = *MSFlexGrid1;
    Frame1->hide();
    Frame2->hide();
    Frame3->hide();
    // Whatever happens, the window is left usable.
    struct Restore {
        frm合同付款处理& w;
        ~Restore() {
            w.MSFlexGrid1->setRedraw(true);
            w.Frame1->show();
            w.Frame2->show();
            w.Frame3->show();
        }
    } restore{*this};

    const auto terms = readTerms ? *readTerms : payments::readContractTerms(Text3[0]->text());
    if (terms.found) {
        Label4->setText(terms.taxIncluded ? kTaxIncluded : QStringLiteral("不含税金额"));
        Label4->adjustSize();
        Text3[6]->setText(terms.agreedRate ? values::format(*terms.agreedRate, u"0") : QString());
        // An agreed rate of 0 is still an agreement and is filled in with its label. Only an empty
        // or negative rate leaves Text19 blank for the user to enter.
        if (!Text3[6]->text().isEmpty() && num(Text3[6]) >= Decimal(0)) {
            Text19->setText(Text3[6]->text());
            Label1[39]->setText(QStringLiteral("% (合同约定税率)"));
        } else {
            Text19->clear();
            Label1[39]->setText(QStringLiteral("% "));
        }
    }
    const auto rows = readPlan ? *readPlan
                      : terms.found ? payments::readPlan(terms.keyContract)
                                    : std::vector<payments::PlanRow>{};

    Text1->setText(QStringLiteral("0"));
    g.setRedraw(false);
    // Leaves just the heading row, so a reload does not add the plan below the old rows.
    g.setRows(1);
    g.setColWidth(ColId, 0);
    const QDate today = QDate::currentDate();
    Decimal paid;
    Decimal total;
    for (const auto& p : rows) {
        const int r = g.rows();
        g.setRows(r + 1);
        g.setTextMatrix(r, ColNo, QString::number(r));
        g.setTextMatrix(r, ColDate, values::formatDate(p.date));
        g.setTextMatrix(r, ColAmount, values::money(p.amount));
        g.setTextMatrix(r, ColPaid, values::money(p.paid));
        // The test and the sum below use the balance as written in the cell, not the figure behind
        // it. The ticked cells therefore add up to what Text1 shows, which validate compares.
        const QString outstanding = values::money(p.outstanding());
        g.setTextMatrix(r, ColBalance, outstanding);
        // Rows that are due and not settled are proposed in full. With due balances of 1000 and
        // 500 and a third row not yet due, Text1 goes to 1000, then to 1500, and the third row
        // stays unticked.
        if (!num(outstanding).isZero() && payments::isDue(p.date, today)) {
            setTick(r, true);
            g.setTextMatrix(r, ColThis, outstanding);
            total += num(outstanding);
            Text1->setText(values::money(total));
        }
        g.setTextMatrix(r, ColId, QString::number(p.id));
        gridfit::widenColumns(g, r, ColDate, ColTaxSubject);
        paid += num(g.textMatrix(r, ColPaid));
    }
    Text3[3]->setText(values::money(paid));
    // The contract amount less what the plan rows show as paid: 10000 with 4000 paid leaves 6000.
    // Command4_Click refuses to spread more than this.
    Text3[4]->setText(values::money(num(Text3[2]) - paid));
    g.setRedraw(true);
    QCoreApplication::processEvents();

    // Nothing is left to pay, so the submission is switched off. This also happens on the reload
    // after the payment that settles the contract.
    if (num(Text3[4]).isZero()) {
        Label2->setText(QStringLiteral("状态：本次合同付款已完成！"));
        tell(QStringLiteral("本次合同付款已完成！"));
        Command1->setEnabled(false);
    }
}

void frm合同付款处理::MSFlexGrid1_Scroll() {
    // A refused amount keeps the editor where it was.
    Module1::TakeOpenEditor(*Text2, [this] { return takePaymentEditor(); });
}

// A click in the tick column switches the row between nothing and its whole balance. A click
// elsewhere in a ticked row opens the editor over its amount for a part payment. Settled rows and
// the heading do not respond.
void frm合同付款处理::MSFlexGrid1_Click() {
    auto& g = *MSFlexGrid1;
    // An amount still open in another row is taken first. If it is refused, the click has no
    // further effect, so the editor cannot move to a new row with a wrong amount in it.
    if (!Module1::TakeOpenEditor(*Text2, [this] { return takePaymentEditor(); })) return;
    const int r = g.row();
    if (r < g.fixedRows()) return;
    if (num(g.textMatrix(r, ColBalance)).isZero()) return;
    if (g.col() == ColTick) {
        if (isTicked(r)) {
            setTick(r, false);
            g.setTextMatrix(r, ColThis, QString());
        } else {
            setTick(r, true);
            g.setTextMatrix(r, ColThis, g.textMatrix(r, ColBalance));
        }
        sumIntoText1();
        return;
    }
    g.setCol(ColTick);
    if (!isTicked(r)) return;
    // placeOverCell works from the grid's current cell, so the column is moved to the amount just
    // for that call. Afterwards the selection runs from the tick column to the last one.
    g.setCol(ColThis);
    platform::placeOverCell(*Text2, g);
    g.setCol(ColTick);
    g.setColSel(g.cols() - 1);
    // Remembers the row being edited, because the grid's current row can change while the editor
    // is open. The value -1 means that no editor is open.
    editRow_ = r;
    platform::openEditor(*Text2, g.textMatrix(r, ColThis));
}

int frm合同付款处理::Text2_KeyPress(int keyAscii) {
    if (keyAscii != kEnter) return Module1::NumericKeyFilter(keyAscii, *Text2);
    takePaymentEditor();
    return 0;
}

// The one way an edited amount enters the grid, used by Enter, leaving the box, scrolling,
// clicking and submitting. True means the caller may go on, also when no editor was open; false
// means the amount was refused and the editor stays as it was.
bool frm合同付款处理::takePaymentEditor() {
    const int r = editRow_;
    if (r < 1) return true;
    auto& g = *MSFlexGrid1;
    if (const QString refusal = values::amountRefusal(QStringLiteral("本次付款金额"), Text2->text()); !refusal.isEmpty()) {
        platform::msgBox(refusal);
        return false;
    }
    const Decimal typed = num(Text2);
    // Part payments are allowed, overpayments are not: with a balance of 500, typing 300 or 500 is
    // taken and 600 is refused.
    if (typed > num(g.textMatrix(r, ColBalance))) {
        platform::msgBox(QStringLiteral("输入的付款金额大于余额，请核对！"));
        return false;
    }
    g.setTextMatrix(r, ColThis, Text2->text());
    Text2->hide();
    editRow_ = -1;
    // The tick follows the amount: typing 0 unticks the row, so 合计 and the save both leave it out.
    setTick(r, typed > Decimal(0));
    sumIntoText1();
    return true;
}

int frm合同付款处理::Text1_KeyPress(int keyAscii) {
    if (keyAscii == kEnter) {
        focusNextChild();
        return 0;
    }
    return Module1::NumericKeyFilter(keyAscii, *Text1);
}

// Sums the ticked rows only, for validate to compare with Text1. It moves the grid's current cell
// to the tick column of the last row, so callers cannot count on the row that was current before.
Decimal frm合同付款处理::合计() {
    auto& g = *MSFlexGrid1;
    g.setCol(ColTick);
    Decimal total;
    for (int r = 1; r < g.rows(); ++r) {
        g.setRow(r);
        if (isTicked(r)) total += num(g.textMatrix(r, ColThis));
    }
    return total;
}

// Spreads the total in Text1 over the plan rows, replacing the ticks and amounts set by hand. The
// checks come first, so a refused total leaves the grid untouched.
void frm合同付款处理::Command4_Click() {
    try {
        // Stricter than num: the whole text must be a number, so an empty box or "12x" ends in the
        // type mismatch error instead of being spread as 0 or 12.
        const auto amount = values::parseNumber(Text1->text().trimmed());
        if (!amount) throw platform::RuntimeError(13, QStringLiteral("类型不匹配"));
        // Spread rounded, an amount of more places would leave the box
        // holding what the rows do not; it is refused as the submit refuses it.
        if (const QString refusal = values::amountRefusal(QStringLiteral("付款金额"), Text1->text()); !refusal.isEmpty()) {
            platform::msgBox(refusal, Buttons::Ok, Icon::Information, kSys);
            Text1->setFocus();
            return;
        }
        if (num(Text3[4]) < *amount) {
            platform::msgBox(QStringLiteral("付款金额超出合同支付余额，请检查！"), Buttons::Ok, Icon::Information, kSys);
            Text1->setFocus();
            return;
        }
        auto& g = *MSFlexGrid1;
        if (*amount > Decimal(0)) {
            // The spread sets every row's amount, the one being typed among
            // them; left open, the editor would later write over its share.
            Text2->hide();
            editRow_ = -1;
            // Drops rows that carry no plan id, since there would be nothing to book their share
            // to. Going from the bottom up keeps the numbers of the rows still to be looked at
            // unchanged by a removal.
            for (int r = g.rows() - 1; r >= 1; --r) {
                if (!g.textMatrix(r, ColId).isEmpty()) continue;
                if (g.rows() == 2) g.setRows(1);
                else g.removeItem(r);
            }
            if (g.rows() == 1) return;
            std::vector<payments::Allocation> rows;
            // The list has no entry for the heading, so grid row r is entry r - 1. The loop that
            // writes the result back depends on the same shift.
            for (int r = 1; r < g.rows(); ++r) rows.push_back({num(g.textMatrix(r, ColBalance)), false, {}});
            payments::allocate(rows, *amount);
            for (int r = 1; r < g.rows(); ++r) {
                setTick(r, rows[r - 1].ticked);
                g.setTextMatrix(r, ColThis, rows[r - 1].thisPayment);
            }
        }
        // After a successful save Command1 stays disabled, and spreading the next amount is what
        // enables it again.
        Command1->setEnabled(true);
    } catch (const std::exception& e) {
        showError(e);
    }
}

// ---- Entry ----

QString frm合同付款处理::contractDepartment() const { return values::firstWord(Text3[5]->text()); }

void frm合同付款处理::Combo2_Click() {
    // Command5_Click asks for subjects of the chosen nature, so one picked under another nature
    // may no longer fit. With the code empty, validate insists on a new choice.
    Text9->clear();
    Text10->clear();
}

void frm合同付款处理::Combo3_Click() {
    const int i = Combo3->currentIndex();
    // Covers -1 for no selection, and the call made while loadCategories is still adding its first
    // entry.
    if (i < 0 || i >= int(CategoryTaxSubjects.size())) return;
    Text15->setText(CategoryTaxSubjects[i].name);
    Text16->setText(CategoryTaxSubjects[i].code);
}

int frm合同付款处理::Text12_KeyPress(int keyAscii) {
    if (keyAscii != kEnter) return keyAscii;
    // Moving the focus away also triggers Text12_LostFocus, so the tax is worked out before the
    // user reaches the rate.
    Text19->setFocus();
    return 0;
}

int frm合同付款处理::Text19_KeyPress(int keyAscii) {
    if (keyAscii != kEnter) return keyAscii;
    Text13->setFocus();
    return 0;
}

void frm合同付款处理::Text12_LostFocus() {
    // Rewritten as its leading number, "6000x" would pass as 6000.00, and
    // rewritten with two places "6000.123" as 6000.12; either stays as typed,
    // and the submission refuses it by name.
    if (!values::boxAmount(Text12->text())) return;
    // Works from the payment amount, the invoice amount and the rate, and depends on whether the
    // contract amount includes tax. The rate box is overwritten only when the calculation returns
    // a rate; otherwise the user's entry stays.
    const auto t = payments::invoiceTax(Label4->text() == kTaxIncluded, Text1->text(), Text12->text(), Text19->text());
    Text12->setText(t.invoice);
    Text13->setText(t.tax);
    if (t.rate) Text19->setText(*t.rate);
}

void frm合同付款处理::Command5_Click() {
    if (Combo2->currentIndex() < 0) {
        tell(QStringLiteral("请选择报销费用性质！"));
        Combo2->setFocus();
        return;
    }
    if (Combo3->currentIndex() < 0) {
        tell(QStringLiteral("请选择报销费用类别！"));
        return;
    }
    const QString department = contractDepartment();
    if (Combo2->currentText() == kBudget) {
        try {
            // The newest year comes first, so one row tells both whether the department has a
            // budget plan and how recent it is. Any year but the current one needs the user's
            // consent.
            db::Query q(QStringLiteral("SELECT 年度 FROM 预算计划 WHERE 部门代号 = ? ORDER BY 年度 DESC"));
            q.bind(department).exec();
            if (!q.next()) {
                tell(QStringLiteral("部门【") + Text3[5]->text() + QStringLiteral("】没有建立预算体系，\n无法获取预算科目！"));
                return;
            }
            const QString year = q.text(0);
            if (year != QString::number(QDate::currentDate().year())) {
                if (!platform::askYesNo(QStringLiteral("部门预算计划年度是【") + year + QStringLiteral("】年，\n是否使用该年度的预算科目？"), kSys))
                    return;
            } else {
                tell(QStringLiteral("部门预算计划年度是【") + year + QStringLiteral("】年"));
            }
        } catch (const std::exception& e) {
            showError(e);
            return;
        }
    }
    payments::browseFinanceSubjects(department, Combo2->currentText(), Combo3->currentText(), Text10->text(),
                                    Text9->text());
}

// ---- Attachments ----

void frm合同付款处理::Command8_Click() {
    // The attachment panel is laid over Frame3 and raised, since sibling widgets could otherwise
    // cover it. Hiding it keeps the rows entered so far.
    Picture6->move(Frame3->pos());
    Picture6->show();
    Picture6->raise();
}

void frm合同付款处理::Command12_Click() { Picture6->hide(); }

void frm合同付款处理::Image2_Click() { Picture6->hide(); }

// The picture looks pressed while the button is held.
void frm合同付款处理::Image2_MouseDown() {
    Image2->setFrameShape(QFrame::Box);
    Image2->setLineWidth(1);
}

void frm合同付款处理::Image2_MouseUp() { Image2->setFrameShape(QFrame::NoFrame); }

void frm合同付款处理::countAttachments() {
    // The heading row is not an attachment, hence the minus one. Code that changes the number of
    // rows has to call this afterwards or the label goes stale.
    Label1[21]->setText(QStringLiteral("资料 %1 份").arg(MSFlexGrid4->rows() - 1));
    Label1[21]->adjustSize();
}

void frm合同付款处理::addAttachmentRow(const QString& type, const QString& path, const QString& thumbnail) {
    auto& a = *MSFlexGrid4;
    // The order type, path, thumbnail fills columns 1 to 3, and SaveReimbursement reads them back
    // by these positions.
    platform::appendNumberedRow(a, {type, path, thumbnail});
    countAttachments();
}

void frm合同付款处理::Command9_Click() {
    const QString chosen = platform::getOpenFileName(this, QString(), QString(), QStringLiteral("图片文件|*.Bmp;*.Jpg"));
    if (chosen.isEmpty()) return;
    platform::WaitCursor busy;
    // A file the loader cannot read adds nothing, without a message; one that
    // is not a file at all is named in a message.
    try {
        if (const auto files = payments::storePicture(chosen))
            addAttachmentRow(QStringLiteral("图片"), files->picture, files->thumbnail);
    } catch (const std::exception& e) {
        // The normal pointer has to be back before the message box waits for the user.
        busy.restore();
        platform::msgBox(QString::fromStdString(e.what()));
    }
}

void frm合同付款处理::Command10_Click() {
    const QString chosen = platform::getOpenFileName(this, QString(), QString(),
                                                     QStringLiteral("文档文件|*.Doc;*.Docx;*.Xls;*.Xlsx;*.pdf"));
    if (chosen.isEmpty()) return;
    // Read only when the form is saved: what is not a file, or is too large
    // to be stored, is refused now, while the user still knows which one was
    // meant.
    try {
        payments::refuseUnlessStorable(chosen);
    } catch (const std::exception& e) {
        platform::msgBox(QString::fromStdString(e.what()));
        return;
    }
    addAttachmentRow(QStringLiteral("文件"), chosen, QString());
}

void frm合同付款处理::Command11_Click() {
    auto& a = *MSFlexGrid4;
    if (a.rows() <= 1) return;
    // The current row can be the heading, row 0, when nothing has been clicked. The first
    // attachment is then the one offered for deletion.
    const int r = std::max(a.row(), 1);
    if (platform::msgBox(QStringLiteral("确认要删除 ") + a.textMatrix(r, 2) + QStringLiteral(" 这份资料"), Buttons::YesNo) !=
        Answer::Yes)
        return;
    // The last row is dropped by setting the row count, because a grid of this kind does not let
    // its last non-fixed row be removed as an item.
    if (a.rows() == 2) {
        a.setRows(1);
    } else {
        a.removeItem(r);
        // Column 0 shows the row number, so the rows that moved up are numbered again: after row 2
        // of 4 is removed, the former rows 3 and 4 become 2 and 3.
        for (int i = r; i < a.rows(); ++i) a.setTextMatrix(i, 0, QString::number(i));
    }
    countAttachments();
}

void frm合同付款处理::MSFlexGrid4_Click() {
    if (MSFlexGrid4->rows() > 1) Command11->setEnabled(true);
}

void frm合同付款处理::MSFlexGrid4_DblClick() {
    if (MSFlexGrid4->rows() <= 1) return;
    const QString file = MSFlexGrid4->textMatrix(MSFlexGrid4->row(), 2);
    // A double click that does nothing would leave the user guessing.
    if (!platform::openWithAssociatedProgram(file))
        platform::msgBox(QStringLiteral("没有能打开“%1”的程序。").arg(file), Buttons::Ok, Icon::Information, kSys);
}

// ---- Submission ----

bool frm合同付款处理::validate() {
    // Shows a refusal and returns false, so each check below can end in one return statement. The
    // checks run in order and stop at the first refusal, so the user sees one message at a time.
    auto refuse = [this](const QString& text, QWidget* focus = nullptr, const QString& status = QString(),
                         const QString& title = kSys) {
        if (!status.isEmpty()) Label2->setText(status);
        platform::msgBox(text, Buttons::Ok, Icon::Information, title);
        if (focus) focus->setFocus();
        return false;
    };
    // Every number box is read by its leading number below; a text that is
    // more than a number would be saved as the number it begins with.
    // The amounts keep two places as stored, the rate what a number keeps:
    // nothing typed is rounded unseen.
    struct NumberBox { QLineEdit* box; QString field; int places; };
    const NumberBox numberBoxes[] = {{Text1, QStringLiteral("付款金额"), values::kMoneyPlaces},
                                     {Text12, QStringLiteral("发票金额"), values::kMoneyPlaces},
                                     {Text13, QStringLiteral("发票税额"), values::kMoneyPlaces},
                                     {Text19, QStringLiteral("税率"), Decimal::kScale}};
    for (const auto& [box, field, places] : numberBoxes)
        if (const QString refusal = values::amountRefusal(field, box->text(), places); !refusal.isEmpty())
            return refuse(refusal, box);
    const Decimal amount = num(Text1);
    if (amount.isZero()) return refuse(QStringLiteral("付款金额不能为零！"), Text1);
    // Text1 can be typed over after the rows were ticked. With 1000 and 500 ticked and 1600 typed,
    // the payment is refused until Command4 spreads the new total.
    if (amount != 合计()) return refuse(QStringLiteral("付款金额与所选中的金额不符，请点击分摊按钮进行分摊！"));
    if (Combo1->currentIndex() < 0) return refuse(QStringLiteral("请选择付款方式！"), Combo1);
    if (Combo2->currentIndex() < 0) return refuse(QStringLiteral("请选择报销费用性质！"), Combo2);
    if (Combo3->currentIndex() < 0) return refuse(QStringLiteral("请选择报销费用类别！"), Combo3);
    Label2->setText(QStringLiteral("状态：正在审核信息完整性..."));
    if (Text10->text().trimmed().isEmpty()) return refuse(QStringLiteral("请选择财务科目！"));
    if (Combo4->currentIndex() < 0) return refuse(QStringLiteral("请选择经办人！"), Combo4);
    db::Connection::shared().reopen();

    const QString handler = Combo4->currentText();
    const QString cardStatus = QStringLiteral("状态：员工银行卡未设置！");
    if (Combo1->currentText() == kCash) {
        db::Query q(QStringLiteral("SELECT 银行, 卡名, 卡号 FROM 银行卡设置 WHERE 员工编号 = ?"));
        q.bind(values::firstWord(handler)).exec();
        if (!q.next())
            return refuse(QStringLiteral("你选择现金付款，但经办人【") + handler + QStringLiteral("】的银行卡信息未设置，请核对!"),
                          nullptr, cardStatus, QString());
        if (q.isNull(0))
            return refuse(QStringLiteral("员工【") + handler + QStringLiteral("】的银行卡发卡银行未设置，请核对！"), nullptr,
                          cardStatus, QStringLiteral("系统设置"));
        if (q.isNull(2))
            return refuse(QStringLiteral("员工【") + handler + QStringLiteral("】的银行卡号未设置，请核对！"), nullptr,
                          cardStatus, QStringLiteral("系统设置"));
        // Bank and card number are required above, while a missing holder name is stored as empty.
        // SaveReimbursement takes the card from this member, so validate must have run before it.
        card_ = {q.text(0), q.isNull(1) ? QString() : q.text(1), q.text(2)};
    } else {
        const QString settings = QStringLiteral("系统设置");
        if (Text5->text().isEmpty())
            return refuse(QStringLiteral("对方单位不能为空！"), Text5, QStringLiteral("状态：对方单位没有输入！"), settings);
        if (Text6->text().isEmpty())
            return refuse(QStringLiteral("对方单位开户银行不能为空！"), Text6, QStringLiteral("状态：对方单位开户银行没有输入！"), settings);
        if (Text7->text().isEmpty())
            return refuse(QStringLiteral("银行帐号不能为空！"), Text7, QStringLiteral("状态：对方银行账号没有输入！"), settings);
    }
    if (Text4->text().isEmpty())
        return refuse(QStringLiteral("你未输入发票编号，请核对！"), Text4, QStringLiteral("状态：发票号码没有输入！"));
    const Decimal invoice = num(Text12);
    const Decimal tax = num(Text13);
    if (invoice.isZero()) return refuse(QStringLiteral("请填写报销金额！"), Text12, QStringLiteral("状态：报销金额没有输入！"));
    // Compared exactly, without tolerance: an invoice of 943.40 with 56.60 tax matches a payment
    // of 1000.00, and one cent more or less is refused.
    if (invoice + tax != amount)
        return refuse(QStringLiteral("付款金额不等于发票金额加发票税额，请检查！"), nullptr,
                      QStringLiteral("状态：付款金额与发票金额不一致！"));
    // An invoice without tax needs neither a tax subject nor a rate. With tax, Text16 must hold
    // the code that Combo3_Click took from the chosen category.
    if (!tax.isZero() && Text16->text().isEmpty())
        return refuse(QStringLiteral("没有设置【") + Combo3->currentText() +
                          QStringLiteral("】对应的应税科目！\n\n请在【系统设置】中的“会计科目类别设置”模块中\n设置对应的应税科目！"),
                      nullptr, QStringLiteral("状态：会计科目类别的应税科目没有设置！"));
    if (!tax.isZero() && num(Text19).isZero())
        return refuse(QStringLiteral("有税金，税率不能为零，请输入计算税金的税率！"), Text19,
                      QStringLiteral("状态：发票税金的税率没有输入！"));
    return true;
}

// Submitting and reloading stand in separate try blocks, so an error while the plan is read again
// is not reported as a failed submission.
void frm合同付款处理::Command1_Click() {
    try {
        if (!validate()) return;
        platform::WaitCursor busy;
        if (!SubmitPayment()) {
            tell(QStringLiteral("合同付款提交审批失败，请检查！"));
            return;
        }
    } catch (const std::exception& e) {
        if (!errbox::outcomeUnknown(e)) {
            showError(e);
            return;
        }
        // Saved or not, nobody could tell: the box says so and nothing after
        // it says otherwise. The plan and papers shown may belong to a saved
        // form, and sent again they would pay it twice; the window closes,
        // and opened again it shows the plan as it stands.
        errbox::show(e, errbox::Form::CodeNumbered, kSys);
        unload();
        return;
    }
    // Saved: whatever the reload meets, the user is told so.
    clearSavedPayment();
    try {
        platform::WaitCursor busy;
        db::readAfterSave([this] { LoadPaymentPlan(); });
    } catch (const std::exception& e) {
        tell(QStringLiteral("合同付款提交审批成功！"));
        errbox::showAfterSaved(e, errbox::Form::Numbered, QStringLiteral("提示"));
        unload();
        return;
    }
    tell(QStringLiteral("合同付款提交审批成功！"));
}

// Called only once the save is known to have succeeded. After a refusal or a failed save the
// invoice and attachments stay in place for another attempt.
void frm合同付款处理::clearSavedPayment() {
    // The reloaded plan ticks the next due rows; the invoice and its papers
    // were the saved form's, and left here they would be submitted with
    // the next payment as well.
    Text4->clear();
    Text12->clear();
    Text13->clear();
    MSFlexGrid4->setRows(1);
    countAttachments();
}

// Checks the budget line, then finds the approval path, then saves. The order matters because the
// save uses the steps, server date and department category that 获取审批路径 leaves in members. Failures
// are shown here and return false; only an unknown outcome is thrown on, for Command1_Click to
// handle.
bool frm合同付款处理::SubmitPayment() {
    try {
        const QString department = contractDepartment();
        const QDate today = QDate::currentDate();
        // SaveReimbursement rounds the amount in the same way. Both must stay alike, or the
        // approval path could be chosen for another amount than the one stored.
        const Decimal amount = num(Text1).round(4, Decimal::Rounding::HalfAwayFromZero);
        if (Combo2->currentText() == kBudget) {
            const auto line = payments::approvedBudgetLine(department, today.year(), Text10->text());
            if (!line) {
                tell(QStringLiteral("部门【") + Text3[5]->text() + QStringLiteral("】没有预算计划，暂时无法处理支付！"));
                return false;
            }
            if (!line->formula.isEmpty()) {
                tell(QStringLiteral("科目是有公式项，不可使用，请更改，暂时无法处理支付！"));
                return false;
            }
            if (!line->dataCode.isEmpty()) {
                tell(QStringLiteral("科目是提取项目，不可使用，请更改，暂时无法处理支付！"));
                return false;
            }
            // Hands over the line read above so that CheckBudget does not look it up again.
            if (!CheckBudget(Text10->text(), amount, today.toString(QStringLiteral("yyyy-MM")), department, &line)) {
                tell(QStringLiteral("支付金额超过预算余额,当前余额为【") + values::money(num(txtMoney)) +
                     QStringLiteral("】，请提醒相关部门做预算调整。\n您暂时无法做支付处理！"));
                return false;
            }
        }
        if (!获取审批路径(Combo3->currentText(), amount, department)) {
            Label2->setText(QStringLiteral("状态：获取合同审批路径失败！"));
            tell(QStringLiteral("获取审批路径失败，请检查！"));
            return false;
        }
        long long formId = 0;
        if (!SaveReimbursement(formId)) {
            Label2->setText(QStringLiteral("状态：报销单保存失败！"));
            tell(QStringLiteral("报销单保存失败，请重新操作！"));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        if (errbox::outcomeUnknown(e)) throw;
        showError(e);
        return false;
    }
}

bool frm合同付款处理::CheckBudget(const QString& subject, const Decimal&, const QString& month,
                                  const QString& department, const std::optional<payments::BudgetLine>* known) {
    // The month arrives as year and month only, and a date needs a day, so the first is added.
    // Only the year and month are used afterwards.
    const QDate m = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    std::optional<payments::BudgetLine> line;
    try {
        line = known ? *known : payments::approvedBudgetLine(department, m.year(), subject);
    } catch (const std::exception& e) {
        showError(e);
        return false;
    }
    if (!line) {
        txtMoney->setText(QStringLiteral("0"));
        return true;
    }
    try {
        const auto balance = payments::budgetBalance(line->plan, subject, m.year(), m.month(), department);
        txtMoney->setText(balance ? values::format(*balance, u"#0.00") : QStringLiteral("0"));
    } catch (const std::exception& e) {
        showError(e);
        txtMoney->clear();
        return false;
    }
    return true;
}

bool frm合同付款处理::获取审批路径(const QString& expenseCategory, const Decimal& amount, const QString& department) {
    // The department's category and the server date need no answer from
    // each other; the date is also the submission's (SaveReimbursement).
    std::optional<QString> found;
    // Cleared first, so a read that brings no date is caught by the validity test below instead of
    // passing with the date of an earlier submission.
    ServerToday = QDate();
    db::Reads reads;
    payments::readDepartmentCategory(reads, department, found);
    basDBUtility::readServerDate(reads, ServerToday);
    reads.run();
    // Kept for SaveReimbursement, which stores it as the department's category.
    if (found) DTPicker1Tag = *found;
    const QString category = found.value_or(QString());
    // Replaces the steps of an earlier attempt with a single blank one, so that a failure below
    // does not leave an old path behind.
    ApprovalSteps.assign(1, payments::ApprovalStep{});
    const QDate today = ServerToday;
    if (!today.isValid()) return false;
    const auto path = payments::findApprovalPath(category, expenseCategory, amount, department, today);
    // No message here, since SubmitPayment reports the failure in general words. The missing head
    // below gets a message of its own because it names the department to be set up.
    if (path.result == payments::ApprovalPath::NoRule) return false;
    if (path.result == payments::ApprovalPath::NoHead) {
        platform::msgBox(QStringLiteral("未设置部门【") + Text3[5]->text() +
                             QStringLiteral("】的主管岗位，请核对！\n\n不能获取审批路径，不能生成报销单！"),
                         Buttons::Ok, Icon::Information, kSys);
        return false;
    }
    ApprovalSteps = path.steps;
    return true;
}

bool frm合同付款处理::SaveReimbursement(long long& formId) {
    platform::WaitCursor busy;
    // Keeps a second press from sending the payment again while this one is being saved. The
    // failures that leave the window open enable it again; a success does not.
    Command1->setEnabled(false);
    Label2->setText(QStringLiteral("状态：正在处理报销凭证..."));
    try {
        payments::Reimbursement r;
        r.handlingDepartment = Text8Tag;
        r.department = contractDepartment();
        r.departmentCategory = DTPicker1Tag;
        r.expenseCategory = Combo3->currentText();
        r.nature = Combo2->currentText();
        r.paymentDate = DTPicker1->date();
        r.method = Combo1->currentText();
        r.counterparty = Text5->text();
        r.counterpartyAccount = Text7->text();
        r.counterpartyBank = Text6->text();
        r.card = card_;
        r.handlerName = values::afterFirstWord(Combo4->currentText());
        r.contractNumber = Text3[0]->text();
        r.contractName = Text3[1]->text();
        r.amount = num(Text1).round(4, Decimal::Rounding::HalfAwayFromZero);
        r.summary = Text17->text();
        r.subject = Text10->text();
        r.taxSubject = Text16->text();
        r.invoiceAmount = num(Text12);
        r.tax = num(Text13);
        r.invoiceNumber = Text4->text();
        auto& files = *MSFlexGrid4;
        for (int row = 1; row < files.rows(); ++row) {
            const bool picture = files.textMatrix(row, 1) == u"图片";
            // The files are read before anything is saved. One that cannot be read throws here,
            // and the form is then not stored without its papers.
            r.attachments.push_back(
                payments::readAttachment(picture, files.textMatrix(row, 2), files.textMatrix(row, 3)));
        }
        auto& g = *MSFlexGrid1;
        for (int row = 1; row < g.rows(); ++row)
            if (isTicked(row) && !g.textMatrix(row, ColThis).isEmpty())
                r.rows.push_back({g.textMatrix(row, ColId).toLongLong(), num(g.textMatrix(row, ColThis))});
        r.steps = ApprovalSteps;
        // The server date 获取审批路径 read for this submission.
        const QDate submitted = ServerToday;
        const auto saved = payments::saveReimbursement(r, session().SessionUserCode, submitted,
                                                       QDateTime::currentDateTime());
        formId = saved.id;
        Label2->setText(QStringLiteral("状态：报销单保存完成！"));
        return true;
    } catch (const payments::PlanChanged& e) {
        // The plan as loaded is out of date: say which row, then show the
        // plan as it stands so that the payment can be spread again.
        Command1->setEnabled(true);
        Label2->setText(QStringLiteral("状态：付款计划已被其他用户修改！"));
        QString planDate;
        // The date is looked up while the grid still holds the old rows; the reload below replaces
        // them. If no row has the id, the date stays empty.
        for (int row = 1; row < MSFlexGrid1->rows(); ++row)
            if (MSFlexGrid1->textMatrix(row, ColId) == QString::number(e.planId()))
                planDate = MSFlexGrid1->textMatrix(row, ColDate);
        platform::msgBox(e.message(planDate), Buttons::Ok, Icon::Information, kSys);
        try {
            LoadPaymentPlan();
        } catch (const std::exception& reload) {
            showError(reload);
        }
        return false;
    } catch (const std::exception& e) {
        // An outcome nobody knows is not a failure: the press reports it.
        if (errbox::outcomeUnknown(e)) throw;
        Command1->setEnabled(true);
        Label2->setText(QStringLiteral("状态：报销单保存处理失败！"));
        errbox::show(e, errbox::Form::CodeNumbered, kSys);
        return false;
    }
}

// ---- Budget and tax procedures that no action calls ----

namespace {
void showInfoError(const std::exception& e) {
    errbox::show(e, errbox::Form::Numbered, QStringLiteral("提示"), platform::Icon::Information);
}
}  // namespace

void frm合同付款处理::LookupTaxRate(const QString& taxSubject) {
    const auto rate = payments::officeTaxRate(contractDepartment(), taxSubject);
    if (!rate) return;
    Text19->setText(rate->toString());
    Label1[39]->setText(QStringLiteral("% (设置税率)"));
}

Decimal frm合同付款处理::预算金额(const QString& plan, const QString& monthName, const QString& subject) {
    try {
        const int month = payments::monthOfName(monthName);
        if (month == 0) throw std::invalid_argument(("不是月份：" + monthName).toStdString());
        return payments::budgetAvailable(plan, subject, QDate::currentDate().year(), month, session().SessionDeptCode);
    } catch (const std::exception& e) {
        showInfoError(e);
        return Decimal(0);
    }
}

Decimal frm合同付款处理::已用预算金额(const QString&, const QString&, const QString& subject) {
    try {
        return payments::budgetUsed(subject, session().SessionDeptCode);
    } catch (const std::exception& e) {
        showInfoError(e);
        return Decimal(0);
    }
}

bool frm合同付款处理::填写预算情况数据(int row) {
    try {
        auto& g = *MSFlexGrid4;
        const QDate today = QDate::currentDate();
        const QString month = payments::monthName(today.month());
        const QString subject = g.textMatrix(row, 1);
        const auto line = payments::approvedBudgetLine(session().SessionDeptCode, today.year(), subject);
        const QString plan = line ? line->plan : QString();
        const Decimal available = 预算金额(plan, month, subject);
        const Decimal used = 已用预算金额(plan, month, subject);
        g.setTextMatrix(row, 5, values::money(available));
        g.setTextMatrix(row, 6, values::money(used));
        g.setTextMatrix(row, 7, values::money(num(g.textMatrix(row, 6)) + num(g.textMatrix(row, 4))));
        g.setTextMatrix(row, 8, values::money(num(g.textMatrix(row, 5)) - num(g.textMatrix(row, 7))));
        gridfit::widenColumns(g, row, 5, 8);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool frm合同付款处理::CheckAttachmentTotal(long long lineId, const Decimal& amount) {
    try {
        return payments::attachmentTotalMatches(lineId, amount);
    } catch (const std::exception&) {
        platform::msgBox(QStringLiteral("错误"));
        return false;
    }
}

// ---- Opening ----

namespace payments {

// Hands the chosen contract to the window. The user's department and the contract's department are
// kept apart: the first supplies the list of handlers, the second the budget and the approval
// path.
void openPaymentWindow(const contractlist::PaymentHandOff& o) {
    auto& w = platform::form<frm合同付款处理>();
    w.Text3[0]->setText(o.number);
    w.Text3Tag0 = o.id;
    w.Text3[1]->setText(o.name);
    w.Text3[2]->setText(o.amount);
    w.Text3[5]->setText(o.department);
    w.Text10->setText(o.subject);
    w.Text8->setText(o.userDepartmentText);
    w.Text8Tag = o.userDepartmentCode;
    w.Text5->setText(o.counterparty);
    w.Text6->setText(o.bank);
    w.Text7->setText(o.account);
    // Must come last: showing the window starts activate, which reads the contract number,
    // department code and subject from the boxes set above.
    w.showModal();
}

// Puts a picked subject into the two boxes together. The code in Text10 is what the checks and the
// save use, while Text9 shows the name to the user.
void takeSubject(const QString& code, const QString& name) {
    auto& w = platform::form<frm合同付款处理>();
    w.Text10->setText(code);
    w.Text9->setText(name);
}

QString subjectCodeShown() {
    // The window may not be loaded, in which case the pointer is null and an empty code is
    // returned.
    auto* w = platform::loadedForm<frm合同付款处理>();
    return w ? w->Text10->text() : QString();
}

}  // namespace payments
