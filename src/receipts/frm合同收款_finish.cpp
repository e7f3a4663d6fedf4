// The ways the receipt window finishes a receipt: recording it against a
// bill written by hand, handing it to a bill printer and completing it with
// the bill the printer hands back, and issuing an electronic invoice.
#include "receipts/frm合同收款.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QCheckBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QUrl>
#include <utility>

#include "common/http_post.h"
#include "common/log_file.h"
#include "common/session.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/controls.h"
#include "platform/grid.h"
#include "platform/msgbox.h"
#include "platform/settings.h"
#include "platform/shell.h"
#include "receipts/bill_choice.h"
#include "receipts/bill_windows.h"
#include "receipts/einvoice.h"
#include "receipts/item_grid.h"
#include "receipts/receipt_plan.h"
#include "receipts/window_support.h"
#include "values/values.h"

using namespace receipts;
using namespace receipts::ui;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

// A box of 收款确定: every one has the information icon.
Answer ask(const QString& text, Buttons buttons = Buttons::Ok, const QString& title = QString()) {
    return platform::msgBox(text, buttons, Icon::Information, title);
}

// Set while a request to the invoice service waits; the window takes no
// input meanwhile, so what the reply completes is what the user confirmed.
class RequestGuard {
public:
    RequestGuard(QWidget& window, bool& flag) : window_(&window), flag_(&flag) {
        flag = true;
        window.setEnabled(false);
    }
    ~RequestGuard() {
        if (!window_) return;
        *flag_ = false;
        window_->setEnabled(true);
    }

private:
    QPointer<QWidget> window_;
    bool* flag_;
};

}  // namespace

BillIssue frm合同收款::billIssue() const {
    BillIssue b;
    b.deptCode = session().SessionDeptCode;
    b.office = officeCode();
    b.contract = contractNumber();
    b.billDate = DTPicker2->date();
    b.receiptDate = DTPicker1->date();
    b.preIssued = Check2->isChecked();
    b.payer = Text5[0]->text();
    b.taxNumber = Text5[1]->text();
    b.address = Text5[2]->text();
    b.account = Text5[3]->text();
    b.remark = Text5[4]->text();
    b.issuer = Combo6->currentText();
    b.payee = Combo7->currentText();
    b.paymentMethod = Combo1->currentText();
    b.amount = amountOf(Text1[1]->text());
    b.tax = amountOf(Text1[3]->text());
    return b;
}

bool frm合同收款::billWithinReceipt() const {
    constexpr auto kHalfAway = Decimal::Rounding::HalfAwayFromZero;
    const Decimal bill = amountOf(Text1[1]->text()).round(2, kHalfAway);
    Decimal received;
    for (const ReceiptLine& l : receiptLines()) received += l.amount;
    if (bill <= received.round(2, kHalfAway)) return true;
    say(QStringLiteral("票据金额%1超过了本次收款合计%2，请核对！").arg(values::money(bill), values::money(received)));
    return false;
}

bool frm合同收款::planStillAsLoaded() {
    try {
        checkOutstanding(receiptLines());
        return true;
    } catch (const PlanRowReceived& e) {
        planReceivedMeanwhile(e);
        return false;
    }
}

void frm合同收款::planReceivedMeanwhile(const PlanRowReceived& e) {
    say(e.message(planDateOf(e.planId())));
    LoadReceiptPlanGrid();
}

void frm合同收款::clearBillPanel() {
    MSFlexGrid2->setRows(1);
    Text4->hide();
    TreeView3->hide();
    for (int i = 1; i <= 3; ++i) Text1[i]->setText(QStringLiteral("0"));
    Picture4->hide();
}

void frm合同收款::resetBillPanel() {
    clearBillPanel();
    const bool was = std::exchange(afterSave_, true);
    const bool shown = LoadReceiptPlanGrid();
    afterSave_ = was;
    Picture4->hide();
    // Its box said that the receipt was saved and that the window closes.
    if (!shown) unload();
}

// ---------------------------------------------------------------- 收款确定

void frm合同收款::Command1_Click() {
    if (requestRunning_) return;
    WaitCursor wait;
    try {
        if (amountOf(Text1[1]->text()).isZero()) {
            wait.restore();
            say(QStringLiteral("合计金额不能为0，请确定收费项目!"));
            return;
        }
        if (Combo1->currentIndex() < 0 && !Check2->isChecked()) {
            wait.restore();
            ask(QStringLiteral("请选择收款方式!"), Buttons::YesNo);
            return;
        }
        wait.restore();
        if (!billWithinReceipt()) return;
        if (Option2[0]->isChecked()) {
            wait.restore();
            if (amountOf(Text1[3]->text()).isZero()) {
                say(QStringLiteral("合计税额不能为0，请确定收费项目!"));
                return;
            }
            if (!Combo2->currentText().contains(QStringLiteral("电子发票"))) {
                say(QStringLiteral("您目前开具的是电子发票，\n票据类型请选择电子发票！"));
                Combo2->setFocus();
                return;
            }
            const QString mobile = Text1[4]->text().trimmed(), email = Text1[5]->text().trimmed();
            if (mobile.isEmpty() && email.isEmpty()) {
                say(QStringLiteral("请输入手机号码或E_Mail地址！"));
                Text1[4]->setFocus();
                return;
            }
            if (!email.isEmpty() && !email.contains(u'@')) {
                say(QStringLiteral("请输入合法EMail地址！"));
                Text1[5]->setFocus();
                return;
            }
            // The ticket is a bill number: a stale receipt takes none.
            if (!planStillAsLoaded()) return;
            WaitCursor requestWait;
            QCoreApplication::processEvents();
            if (!电子发票处理New()) return;
            requestWait.restore();
            say(QStringLiteral("收款处理完成，电子发票已开具！"));
            QCoreApplication::processEvents();
            MSFlexGrid2->setRows(1);
            for (int i = 1; i <= 3; ++i) Text1[i]->setText(QStringLiteral("0"));
            Text1[4]->clear();
            Text5[4]->clear();
            return;
        }
        wait.restore();
        if (!Check6->isChecked()) {
            if (ask(QStringLiteral("是否要开始打印票据？"), Buttons::YesNo) == Answer::Yes) Command16_Click();
            return;
        }
        recordWithoutPrinting();
    } catch (const std::exception& e) {
        wait.restore();
        showError(e);
    }
}

void frm合同收款::recordWithoutPrinting() {
    WaitCursor wait;
    const bool reserve = billTypeCode() == ProgramNumbered;
    QString book;
    if (reserve) {
        // The template's numbers are made here: its prefix is the book, and
        // its unissued numbers are listed.
        book = typeKey(Combo2->currentText());
        Combo5->clear();
        Combo8->clear();
        Combo5->addItem(book + QStringLiteral(" 自定义票据"));
        Combo5->setCurrentIndex(0);
        // Its box said the confirmation was not saved: nothing is.
        if (!LoadBillNumbers()) return;
    } else {
        if (Combo8->currentIndex() < 0) {
            wait.restore();
            ask(QStringLiteral("请选择票据编号!"), Buttons::YesNo);
            return;
        }
        book = typeKey(Combo5->currentText()).trimmed();
    }
    // Every line needs its charge item; checked before anything is written,
    // so that a refused confirmation reserves no number.
    for (int r = 1; r < MSFlexGrid2->rows(); ++r) {
        if (items::hasItem(*MSFlexGrid2, r)) continue;
        wait.restore();
        say(QStringLiteral("请确定收费项目!"));
        return;
    }

    const BillIssue bill = billIssue();
    const QList<ReceiptLine> lines = receiptLines();
    const QDateTime now = QDateTime::currentDateTime();
    QString number;
    // The reservation, the bill, its lines and its receipt records go in
    // one transaction. Another workstation reserving the same number at the
    // same moment makes the unique index refuse one of them, which then
    // tries the next number.
    for (int attempt = 1;; ++attempt) {
        try {
            db::Transaction t;
            qint64 id = 0;
            if (reserve) {
                const FreeBill f = 获取自定义编号(book, bill.deptCode);
                number = f.number;
                id = f.id;
            } else {
                number = Combo8->currentText();
                id = Combo8->dataAt(Combo8->currentIndex());
            }
            issueWithoutPrinting(book, number, id, bill, *MSFlexGrid2, lines, now);
            t.commit();
            break;
        } catch (const db::Error& e) {
            if (reserve && e.isUniqueViolation() && attempt < 10) continue;
            throw;
        } catch (const BillNotFree&) {
            wait.restore();
            say(QStringLiteral("票据%1已被使用或作废，请重新选择票据！").arg(number));
            LoadBillNumbers();
            return;
        } catch (const PlanRowReceived& e) {
            // Nothing was written, the reserved number neither.
            wait.restore();
            planReceivedMeanwhile(e);
            return;
        }
    }

    const int used = Combo8->findText(number, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (used >= 0) Combo8->removeItem(used);
    Combo8->setCurrentIndex(Combo8->count() > 0 ? 0 : -1);
    wait.restore();
    ask(QStringLiteral("收款记录处理完成！"));
    resetBillPanel();
}

// ---------------------------------------------------------------- 票据打印

void frm合同收款::Command16_Click() {
    // A bill window closed over this one: the activation runs once this
    // handler has done all it does with the ticks.
    if (票据打印()) activateAfterSave();
}

bool frm合同收款::票据打印() {
    if (Combo2->currentIndex() < 0) {
        platform::msgBox(QStringLiteral("请选择票据类型"));
        return false;
    }
    if (Combo1->currentIndex() < 0 && !Check2->isChecked()) {
        ask(QStringLiteral("请选择收款方式!"), Buttons::YesNo);
        return false;
    }
    if (amountOf(Text1[3]->text()).isZero()) {
        say(QStringLiteral("请确定收费项目!"));
        return false;
    }
    const int code = billTypeCode();
    // The bill windows write the bill before the receipt comes back.
    if ((code == VatInvoice || code == ProgramNumbered || code == BookTemplate) && !billWithinReceipt()) return false;
    const BillWindows& windows = billWindows();
    try {
        // A printer writes and prints its bill before the receipt comes
        // back: a stale receipt is refused before it takes a number.
        if (!planStillAsLoaded()) return false;
        switch (code) {
        case VatInvoice: {
            if (!windows.vatPrinter) return false;
            const VatInvoiceFill fill = vatInvoiceFill();
            setTag(Command16, QString());
            unregisteredInvoice.clear();
            windows.vatPrinter(fill);
            break;
        }
        case ProgramNumbered:
        case BookTemplate:
            if (!windows.templatePrinter) return false;
            setTag(Command16, QString());
            windows.templatePrinter(TemplatePrint{code, Combo2->currentText(), receiptBill()});
            break;
        default:
            return false;
        }

        // The printer has written the bill (and for a template its lines) in
        // its own transaction and the user has confirmed the print; what is
        // left is this side's write. If it never comes, the bill stays issued
        // without receipt records (see completeIssuedBill).
        const QString key = tagOf(Command16);
        const QStringList parts = splitBillKey(key);
        if (key.isEmpty() || parts.value(0).isEmpty()) {
            // The invoicing software has issued an invoice the VAT window
            // could not hand back: the money was taken against it, so the
            // receipt goes into the log like any issued bill left unrecorded.
            if (code == VatInvoice && !unregisteredInvoice.isEmpty()) {
                const QString number = std::exchange(unregisteredInvoice, QString());
                logUnsavedReceipt(QString(), number, false,
                                  QStringLiteral("开票软件已开具增值税发票%1，但未能登记，本次收款未能登记！\n"
                                                 "请在票据中登记这张发票，并补录这笔收款。")
                                      .arg(number));
            }
            if (!key.isEmpty()) BillKeyParts = parts;
            return true;
        }
        BillKeyParts = parts;
        if (code == VatInvoice) {
            票据最终处理();
        } else if (处理收款计划(BillKeyParts.value(0), BillKeyParts.value(1))) {
            // The rows are read again by the activation that follows.
            clearBillPanel();
        }
    } catch (const std::exception& e) {
        showError(e);
    }
    return true;
}

bool frm合同收款::处理收款计划(const QString& book, const QString& number) {
    return completeIssuedBill(QStringLiteral("票据%1,%2").arg(book, number), book, number, {});
}

bool frm合同收款::completeIssuedBill(const QString& bill, const QString& book, const QString& number,
                                     const std::function<void()>& registerBill) {
    // The bill exists outside the database already: printed and in the
    // payer's hands, made by the invoicing software, or ticketed by the
    // invoice service. Its register side is committed first and stays,
    // whatever happens to the receipt records after it; a failed write may
    // be tried again, and given up, the receipt goes into a log file in the
    // program folder with its bill, so that no money taken is lost. A bill
    // another station took meanwhile (BillNotFree) is not retried: the
    // caller tells the user. Nor is a plan row deleted with its contract
    // meanwhile (PlanRowGone): no retry can bring it back, so the receipt
    // goes to the log at once.
    // A write whose COMMIT lost its answer is asked of the server (the
    // commit does that): kept, it is done; not kept, it fails as any lost
    // write does. Only when the server cannot say is it left unknown: it is
    // not tried again (the money would be recorded twice); the box that
    // names the log tells the user to look, and the log keeps the receipt
    // for that check.
    bool maybeSaved = false;
    bool registered = false;
    std::optional<PlanRowReceived> receivedMeanwhile;
    QString why;  // leads the box that names the log file
    try {
        if (registerBill && !retryWrite(bill + QStringLiteral("已开具，但未能登记，是否重试？"), registerBill)) {
            logUnsavedReceipt(book, number);
            return false;
        }
        registered = true;
        const QList<ReceiptLine> lines = receiptLines();
        const QDateTime now = QDateTime::currentDateTime();
        if (retryWrite(bill + QStringLiteral("已开具并登记，但收款记录未能保存，是否重试？"),
                       [&] { insertReceiptRecords(book, number, lines, now); }))
            return true;
    } catch (const PlanRowGone& e) {
        why = QString::fromUtf8(e.what()) + QStringLiteral("。\n\n") + bill +
              QStringLiteral("已开具，重试也无法保存这笔收款。");
    } catch (const PlanRowReceived& e) {
        receivedMeanwhile = e;
    } catch (const db::Error& e) {
        if (!e.outcomeUnknown()) throw;
        // Read back was not possible either. Unsure of the register side,
        // the receipt records were not attempted.
        maybeSaved = registered;
        why = bill + QStringLiteral("已开具。") + e.description();
    }
    if (receivedMeanwhile) {
        // Another station received on the row between the check before the
        // bill and this write. The bill stays issued; the log keeps the
        // receipt against it, and the rows are shown as they stand.
        logUnsavedReceipt(book, number, false,
                          receivedMeanwhile->message(planDateOf(receivedMeanwhile->planId())) +
                              QStringLiteral("\n\n") + bill + QStringLiteral("已开具，重试也无法保存这笔收款。"));
        LoadReceiptPlanGrid();
        return false;
    }
    logUnsavedReceipt(book, number, maybeSaved, why);
    return false;
}

bool frm合同收款::retryWrite(const QString& question, const std::function<void()>& write) {
    // A retry reconnects first, a lost connection being the likely cause.
    for (int attempt = 1;; ++attempt) {
        try {
            if (attempt > 1) db::Connection::shared().reopen();
            write();
            return true;
        } catch (const BillNotFree&) {
            throw;
        } catch (const PlanRowGone&) {
            throw;
        } catch (const PlanRowReceived&) {
            throw;
        } catch (const db::Error& e) {
            // Told once, in the box that names the log keeping the receipt.
            if (e.outcomeUnknown()) throw;
            // The connection's own box says that nothing was saved, yet the
            // bill was: the question below tells what was kept and what not,
            // and a retry reconnects. So also when the server, asked about a
            // lost COMMIT, said it did not keep the write: the session is
            // open again by then.
            if (!db::sessionLost(e)) showError(e);
        } catch (const std::exception& e) {
            showError(e);
        }
        if (platform::msgBox(question, Buttons::RetryCancel, Icon::Exclamation, kTitle) != Answer::Retry) return false;
    }
}

bool frm合同收款::logUnsavedReceipt(const QString& book, const QString& number, bool maybeSaved,
                                    const QString& why) {
    const QDateTime now = QDateTime::currentDateTime();
    QString log = QStringLiteral("%1 合同编号=%2 入库单编号=%3 票据编号=%4 金额=%5\r\n")
                      .arg(values::formatDateTime(now), contractNumber(), book, number, Text1[1]->text());
    for (const ReceiptLine& l : receiptLines())
        log += QStringLiteral("合同收款计划ID=%1 收款金额=%2\r\n").arg(l.planId).arg(values::money(l.amount));
    QString path;
    try {
        path = logfile::writeGbk(QStringLiteral("收款记录未保存"), now, log, logfile::Mode::Append);
    } catch (const std::exception& e) {
        if (!why.isEmpty()) say(why);
        showError(e);
        return false;
    }
    say((why.isEmpty() ? QString() : why + QStringLiteral("\n\n")) +
        (maybeSaved ? QStringLiteral("收款记录可能已经保存，请核对；这笔收款已写入日志文件：")
                    : QStringLiteral("未保存的收款记录已写入日志文件：")) +
        QDir::toNativeSeparators(path));
    return true;
}

void frm合同收款::自定义票据最终处理() {
    platform::FlexGrid& g = *MSFlexGrid1;
    g.setVisible(false);
    for (int r = 1; r < g.rows();) {
        if (!isTicked(r)) {
            ++r;
            continue;
        }
        // The last data row is not removed but the grid cut to its heading.
        if (g.rows() < 3) {
            g.setRows(1);
            break;
        }
        g.removeItem(r);
    }
    for (int r = 1; r < g.rows(); ++r) g.setTextMatrix(r, 0, QString::number(r));
    g.setVisible(true);
}

ReceiptBill frm合同收款::receiptBill() const {
    ReceiptBill r;
    r.billTypeText = Combo2->currentText();
    r.paymentMethod = Combo1->currentText();
    r.billDate = DTPicker2->date();
    r.receiptDate = DTPicker1->date();
    r.preIssue = Check2->isChecked();
    r.payer = Text5[0]->text();
    r.address = Text5[2]->text();
    r.remark = Text5[4]->text();
    r.contractNumber = tagOf(Text3[0]);
    r.taxTotal = Text1[3]->text();
    const platform::FlexGrid& g = *MSFlexGrid2;
    for (int row = 1; row < g.rows(); ++row) {
        QStringList cells;
        for (int c = 0; c < g.cols(); ++c) cells << g.textMatrix(row, c);
        r.items << cells;
    }
    return r;
}

// ---------------------------------------------------------------- VAT invoice

VatInvoiceFill frm合同收款::vatInvoiceFill() const {
    const platform::FlexGrid& g = *MSFlexGrid2;
    VatInvoiceFill f;
    f.invoiceTypeCaption = QStringLiteral("发票类型：") + Combo2->currentText();
    f.officeText = Combo3->currentText();
    f.itemRowCount = g.rows();
    Decimal gross, tax;
    for (int r = 1; r < g.rows(); ++r) {
        using namespace items;
        f.items << std::array<QString, 9>{g.textMatrix(r, Skxm),         规格型号处理(g.textMatrix(r, Summary)),
                                          g.textMatrix(r, Unit),         g.textMatrix(r, Quantity),
                                          g.textMatrix(r, NetUnitPrice), g.textMatrix(r, NetAmount),
                                          g.textMatrix(r, Rate),         g.textMatrix(r, Tax),
                                          g.textMatrix(r, Skdh)};
        gross += valueOf(g, r, Amount);
        tax += valueOf(g, r, Tax);
    }
    for (int i = 0; i < 5; ++i) f.buyer[size_t(i)] = Text5[i]->text();
    f.totalsCaption = QStringLiteral("价税合计：") + values::money(gross) + QStringLiteral("元     税额：") +
                      values::money(tax) + QStringLiteral("元");
    return f;
}

void frm合同收款::票据最终处理() {
    const QString book = BillKeyParts.value(0), number = BillKeyParts.value(1);
    const qint64 id = values::leadingNumber(BillKeyParts.value(2)).integerPart();
    const BillIssue bill = billIssue();
    // The invoicing software has printed the invoice; until its register
    // side is written the register still shows its number as free.
    try {
        const bool done = completeIssuedBill(QStringLiteral("增值税发票%1,%2").arg(book, number), book, number, [&] {
            db::Connection::shared().reopen();
            completeVatInvoice(book, number, id, bill, *MSFlexGrid2);
        });
        // The rows are read again by the activation that follows 票据打印.
        if (done) clearBillPanel();
    } catch (const BillNotFree&) {
        logUnsavedReceipt(book, number, false,
                          QStringLiteral("增值税发票%1,%2已被使用或作废，本次收款未能登记！").arg(book, number));
    }
}

// ---------------------------------------------------------------- electronic invoice

bool frm合同收款::电子发票处理New() {
    const QString address = einvoice::setting(einvoice::kTicketSetting);
    Module1::TextReply answer;
    {
        QPointer<frm合同收款> self(this);
        RequestGuard guard(*this, requestRunning_);
        answer = Module1::HttpPostText(this, address, QString());
        if (!self) return false;
    }
    const QString& reply = answer.text;
    if (reply.isEmpty()) {
        say(Module1::withReason(QStringLiteral("获取PC小票失败，请重新开具电子发票！"), answer.failure));
        return false;
    }
    // A reply that reports success but names nothing that can be a ticket
    // has given nothing a bill could be saved under: it fails like a refusal.
    if (einvoice::isSuccess(answer) && einvoice::ticketIn(reply)) return ProcessPcTicketReply(reply);
    const QDateTime now = QDateTime::currentDateTime();
    einvoice::writeFailureLog(QStringLiteral("获取PC小票失败"), reply, now);
    say(QStringLiteral("获取PC小票失败，请重新开具电子发票！"));
    einvoice::logTicketFailure(address, contractNumber(), session().SessionUserCode, reply, now);
    return false;
}

bool frm合同收款::ProcessPcTicketReply(const QString& reply) {
    const QString ticket = einvoice::ticketOf(reply);
    if (!SaveElectronicInvoiceBill(einvoice::kTicketBook, ticket, QString(), QString())) return false;
    QString why;
    if (RequestEInvoice(ticket, &why)) return true;
    say(Module1::withReason(QStringLiteral("电子发票请求失败！\n请到已开票据查询点击【票据补开】按钮！"), why));
    return false;
}

bool frm合同收款::SaveElectronicInvoiceBill(const QString& book, const QString& number, const QString& pdfUrl,
                                            const QString& secondUrl) {
    QString typeCode;
    for (int i = 0; i < Combo2->count(); ++i) {
        if (!Combo2->itemText(i).contains(QStringLiteral("电子发票"))) continue;
        typeCode = typeKey(Combo2->itemText(i));
        break;
    }
    const BillIssue bill = billIssue();
    const ElectronicContact contact{Text1[4]->text(), Text1[5]->text(), pdfUrl, secondUrl};
    const QDateTime now = QDateTime::currentDateTime();
    const bool saved = completeIssuedBill(QStringLiteral("电子发票%1,%2").arg(book, number), book, number, [&] {
        registerBook(book, typeCode, now);
        saveElectronicBill(book, number, bill, contact, *MSFlexGrid2, now);
    });
    if (!saved) return false;
    resetBillPanel();
    return true;
}

bool frm合同收款::电子发票开具成功处理(const QString& reply) {
    // A reply that names no invoice number saves no bill: it is not success.
    const std::optional<einvoice::IssuedInvoice> invoice = einvoice::issuedInvoiceOf(reply);
    if (!invoice) return false;
    return SaveElectronicInvoiceBill(invoice->code, invoice->number, invoice->pdfUrl, invoice->secondUrl);
}

void frm合同收款::OpenInvoicePdf(const QString& book, const QString& number) {
    db::Query q(QStringLiteral("SELECT PDFURL FROM 票据 WHERE 入库单编号 = ? AND 票据编号 = ? ORDER BY ID"));
    q.bind(book).bind(number).exec();
    if (!q.next()) return;
    const QString address = q.text(0);
    if (!address.isEmpty()) ShellOpenFile(address);
}

bool frm合同收款::ShellOpenFile(const QString& file) {
    // The address comes from the invoice service: the shell gets only what
    // is plainly a document to show, never a program to start.
    const std::optional<QString> target = einvoice::shellTarget(file);
    if (!target) {
        say(QStringLiteral("不能打开“%1”：只能打开网址（http、https）或本机文件。").arg(file));
        return false;
    }
    if (platform::openWithAssociatedProgram(*target)) return true;
    say(QStringLiteral("无法打开“%1”。").arg(file));
    return false;
}

bool frm合同收款::RequestEInvoice(const QString& ticket, QString* why) {
    const QString address = einvoice::setting(einvoice::kInvoiceSetting);
    Module1::TextReply answer;
    {
        RequestGuard guard(*this, requestRunning_);
        // The ticket comes from the service's reply: encoded, it cannot add
        // fields of its own to the request.
        answer = Module1::HttpPostText(this, address,
                                       QStringLiteral("pjbh=") + QString::fromLatin1(QUrl::toPercentEncoding(ticket)));
    }
    if (answer.text.isEmpty()) {
        if (why) *why = answer.failure;
        return false;
    }
    if (einvoice::isSuccess(answer)) return true;
    einvoice::writeFailureLog(QStringLiteral("电子发票请求失败"), answer.text, QDateTime::currentDateTime());
    return false;
}
