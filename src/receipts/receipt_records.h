#pragma once
// What finishing a receipt writes: the bill's issue columns, its item lines
// from the item grid, and one receipt record per settled plan row. Each
// writer runs in one transaction (joining the caller's when there is one),
// so a failure leaves nothing of it half-written.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

#include "db/connection.h"
#include "platform/grid_model.h"
#include "values/decimal.h"

namespace db {
class Reads;
}

namespace receipts {

// One ticked plan row with the amount received against it, and what the row
// still owed when the receipt was prepared on it (its amount less its valid
// records, as the plan grid was loaded). None: a receipt made without a
// listed plan, not compared.
struct ReceiptLine {
    qint64 planId = 0;
    Decimal amount;
    std::optional<Decimal> outstanding;
};

// A plan row a receipt was taken against is gone: its contract was deleted
// meanwhile (allowed while it had no receipt records).
class PlanRowGone : public std::runtime_error {
public:
    explicit PlanRowGone(qint64 planId);
};

// A plan row no longer owes what it owed when the receipt was prepared on
// it: another station received on it (or its amount was changed) meanwhile.
// The receipt was made on a stale view of the row, so nothing is written.
// Receiving more than a row owes stays allowed; only the stale view is
// refused.
class PlanRowReceived : public std::runtime_error {
public:
    PlanRowReceived(qint64 planId, const Decimal& outstanding);
    qint64 planId() const { return planId_; }
    const Decimal& outstanding() const { return outstanding_; }
    // What the user is told; `planDate` names the row as the grid shows it
    // (empty: not known).
    QString message(const QString& planDate) const;

private:
    qint64 planId_;
    Decimal outstanding_;
};

// Throws PlanRowReceived for the first line whose row owes something else
// now than the line says it owed, PlanRowGone for a row that is gone. Run
// inside insertReceiptRecords with the rows locked; a window runs it before
// a bill is issued, so that a stale receipt takes no bill number.
void checkOutstanding(const QList<ReceiptLine>& lines, db::Connection& c = db::Connection::shared());
// As above, the reads added to `reads`, judged when it runs.
void addOutstandingChecks(db::Reads& reads, const QList<ReceiptLine>& lines);

// Inserts one 合同收款记录 per line, stamped `at`; 作废 keeps its default 0.
// The plan rows are read and locked first, in the order of their IDs and in
// the same transaction: a row deleted meanwhile throws PlanRowGone, a row
// received on since the receipt was prepared throws PlanRowReceived, and in
// either case nothing is written. A contract deletion that comes later waits
// for this write and then finds the records (the deletion takes the same
// lock), and so does a receipt on the same row from another station, which
// then finds this one's records and is refused.
void insertReceiptRecords(const QString& book, const QString& number, const QList<ReceiptLine>& lines,
                          const QDateTime& at, db::Connection& c = db::Connection::shared());

// The item lines of a bill: one per item grid row with an item, in grid
// order. Empty text cells are stored as NULL. Numbers are the numbers the
// cells begin with; an empty cell gives 0, except that the VAT invoice's
// 数量, 单价 and 金额 stay NULL when empty.
enum class EmptyAmounts { Zero, Null };
void insertBillLines(const QString& book, const QString& number, qint64 billId, const platform::GridModel& items,
                     EmptyAmounts rule = EmptyAmounts::Zero, db::Connection& c = db::Connection::shared());

// The bill panel's values that a bill is issued with.
struct BillIssue {
    QString deptCode;  // the user's department
    QString office;    // management office code; empty when none is chosen
    QString contract;
    QDate billDate;
    QDate receiptDate;
    bool preIssued = false;
    QString payer;
    QString taxNumber;
    QString address;
    QString account;
    QString remark;
    QString issuer;
    QString payee;
    QString paymentMethod;
    Decimal amount;
    Decimal tax;
};

// The chosen bill was issued or voided since it was listed as free.
class BillNotFree : public std::runtime_error {
public:
    BillNotFree() : std::runtime_error("bill not free") {}
};

// A bill recorded without printing (the paper bill was written by hand):
// item lines, the issue columns with 无需打印票据 1, and the receipt
// records. The bill must still be free; otherwise BillNotFree and nothing
// is written. Nor is anything written when the receipt records are refused
// (PlanRowGone, PlanRowReceived).
void issueWithoutPrinting(const QString& book, const QString& number, qint64 billId, const BillIssue& bill,
                          const platform::GridModel& items, const QList<ReceiptLine>& receipts, const QDateTime& at);

// A VAT invoice the invoicing software has made on a registered number:
// the issue columns (管理处 only when an office is chosen) on the row
// `billId` of that book and number, and its item lines, in one
// transaction. The row must still be free (neither issued nor voided):
// otherwise BillNotFree and nothing is written, so an invoice another
// station recorded is never written over. The receipt records are a
// separate write (insertReceiptRecords), made once this one is committed:
// the invoice is printed, and stays registered whatever happens to them.
void completeVatInvoice(const QString& book, const QString& number, qint64 billId, const BillIssue& bill,
                        const platform::GridModel& items, db::Connection& c = db::Connection::shared());

// An electronic invoice's bill, issued today under the ticket the service
// gave, with its item lines; returns the bill's ID. As for a VAT invoice,
// the receipt records follow as their own write.
struct ElectronicContact {
    QString mobile;
    QString email;
    QString pdfUrl;
    QString secondUrl;
};
qint64 saveElectronicBill(const QString& book, const QString& number, const BillIssue& bill,
                          const ElectronicContact& contact, const platform::GridModel& items, const QDateTime& at);

// Registers a bill book made by this program (the electronic-invoice book)
// the first time it is needed.
void registerBook(const QString& book, const QString& typeCode, const QDateTime& at);

}  // namespace receipts
