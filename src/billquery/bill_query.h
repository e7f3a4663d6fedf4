#pragma once
// The rules behind the bill query window: which bills of a contract a
// department sees, the state each is in and what that state allows, and the
// three actions on a bill (void, reopen, receipt of a pre-issued bill), each
// one transaction whose writes name the state the user saw.
#include <QDate>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace db {
class Reads;
}

namespace billquery {

enum class BillState {
    Used,              // issued and received
    PreIssued,         // issued before the money came in
    Settled,           // 核销日期 set
    Voided,            // 作废日期 set
    ReceiptVouchered,  // 收款凭证编号 set
    TaxVouchered,      // 税额凭证编号 set
    Free,              // not issued: what a reopen leaves
    Confirmed,         // a pre-issued bill whose receipt was confirmed here
};

// What decides a bill's state, as read from its 票据 row.
struct BillFacts {
    QString receiptVoucher;  // 收款凭证编号; null when there is none
    QString taxVoucher;      // 税额凭证编号; null when there is none
    bool received = false;   // 收款日期 set
    bool settled = false;    // 核销日期 set
    bool voided = false;     // 作废日期 set
    bool exchanged = false;  // 内换日期 set: exchanged for an electronic invoice
};

// The first rule that applies, in order: receipt voucher, tax voucher,
// settled, voided, pre-issued, used.
BillState stateOf(const BillFacts& f);
// The state's text in the list, with " 换票" appended for an exchanged bill.
QString stateText(const BillFacts& f);

// One bill of the list: the columns the window shows, as text (a null column
// is empty text), and what its writes are guarded by.
struct ListedBill {
    QString book;         // 入库单编号
    QString number;       // 票据编号
    QString issueText;    // 开票日期
    QString payer;        // 付款人
    QString amount;       // 金额
    QString receiptText;  // 收款日期
    QString issuer;       // 开票人
    QString payee;        // 收款人
    QString tax;          // 税额
    QString taxNumber;    // 税号
    QString account;      // 账号
    QString address;      // 地址
    QString method;       // 收款方式
    QString voidReason;   // 作废原因

    // The state the entry shows, and the record's two dates (a null date:
    // the column has no value). The dates stay as loaded after a void or a
    // reopen; the receipt strip and the picker follow them.
    BillState state = BillState::Used;
    bool exchanged = false;
    QString stateText;
    QDate issueDate;
    QDate receiptDate;

    // The bill row as this window last knew it, column by column of
    // guardedColumns() (nullopt: no value). Every write of the window
    // requires the row still to hold exactly these values, so that a bill
    // reopened and issued again meanwhile by another user is not touched.
    std::vector<std::optional<QString>> seen;
};

// The columns of a bill row whose values guard the window's writes: its
// state, and everything an issue of the number writes.
const QStringList& guardedColumns();

// The bills that department `dept` issued against contract `contract`: those
// named by a receipt record (valid or voided) of one of the contract's plan
// rows, each once, in the order they were written; bills without an issue
// date are left out.
QList<ListedBill> loadBills(const QString& contract, const QString& dept);
// The same read added to a group of reads: `bills` holds them once it ran,
// and `then` runs then (it may add the reads that need them).
void readBills(db::Reads& reads, const QString& contract, const QString& dept, QList<ListedBill>& bills,
               std::function<void()> then = {});

// The list entry of a bill: its number, then " (" state text ")"; a bill
// confirmed here shows its number alone.
QString entryText(const ListedBill& b);

// What the window enables for a bill.
struct BillButtons {
    bool voidBill = false;  // Command1 票据作废
    bool reopen = false;    // Command3 票据重开
    bool confirm = false;   // Command2 预开发票收款确认
    bool receiptStrip = false;  // Picture2: enabled while the bill has no receipt date
};
BillButtons buttonsFor(const ListedBill& b);

// One item line of a bill as the item grid shows it, columns 0 to 7 and 9.
struct BillLine {
    QString item, summary, unit, quantity, unitPrice, amount, rate, tax, subject;
};
QList<BillLine> billLines(const QString& book, const QString& number);
void readBillLines(db::Reads& reads, const QString& book, const QString& number, QList<BillLine>& lines);

// How an action ended. Everything but Done wrote nothing.
enum class Outcome {
    Done,
    Settled,            // "已核销": neither void nor reopen
    Exchanged,          // exchanged for an electronic invoice: neither void nor reopen
    NotAllowed,         // the state allows no such action (vouchered, voided, ...)
    IssueDateClosed,    // the issue date is on or before the closing date
    ReceiptDateClosed,  // the receipt date is on or before the closing date
    NotIssued,          // a reopen of a bill that is not issued (gone, or reopened already)
    ReceiptBeforeIssue, // a receipt date before the issue date
    ChangedMeanwhile,   // the row is no longer as the user saw it
};

// The checks a void or a reopen makes before it asks the user: Settled,
// Exchanged, NotAllowed (NotIssued for a reopen of a bill that is free) or
// Done when the action may go on.
Outcome checkVoid(const ListedBill& b);
Outcome checkReopen(const ListedBill& b);

// Voids the bill: the bill row takes the void date, reason (none when empty)
// and the voiding user, and the bill's receipt records of `contract` are
// marked void. A bill row that no longer exists still has its records marked.
Outcome voidBill(const QString& contract, const ListedBill& b, const QDate& voidDate, const QString& reason,
                 const QString& userName);

// Reopens the bill: its item lines and its receipt records of `contract` go,
// and its issue data is cleared so that the number is free again in its book.
Outcome reopenBill(const QString& contract, const ListedBill& b);

// Records the receipt of a pre-issued bill on the bill row and on every
// receipt record of the bill, whatever its contract. The pre-issued flag
// stays as it is.
Outcome confirmReceipt(const ListedBill& b, const QDate& receiptDate, const QString& payee, const QString& method);

// The entry's record after the action was Done: its state, and the row as
// the action left it for the guard of the next one. A confirmation also
// takes the receipt date and the payee into the record; a void and a
// reopen leave the record's shown fields as they were loaded.
void markVoided(ListedBill& b, const QDate& voidDate);
void markReopened(ListedBill& b);
void markConfirmed(ListedBill& b, const QDate& receiptDate, const QString& payee, const QString& method);

// The message the window shows for an outcome of a void or reopen; empty for
// Done. `number` is the bill number, for the message of a changed row.
QString voidMessage(Outcome o, const QString& number);
QString reopenMessage(Outcome o, const QString& number);
QString confirmMessage(Outcome o, const QString& number);

}  // namespace billquery
