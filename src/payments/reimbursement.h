#pragma once
// A contract payment saved as a reimbursement form: the numbered form with
// its line, its document, its attachments, one payment record per paid plan
// row, the plan rows' balances and the approval path, all in one transaction.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <stdexcept>
#include <vector>

#include "payments/approval_path.h"
#include "values/decimal.h"

namespace payments {

struct Card {
    QString bank;
    QString name;
    QString number;
};

struct PaidPlanRow {
    long long planId = 0;
    Decimal amount;
};

// A file stored with the form's document (报销附件图片).
struct StoredAttachment {
    QString suffix;
    QByteArray picture;  // J图片: the picture or the document
    QByteArray icon;     // J图标: the thumbnail of a picture; empty for a document
    QString file;        // the file it was read from, for a message
};

struct Reimbursement {
    QString handlingDepartment;  // the user's department: the middle of the number
    QString department;          // the contract's department
    QString departmentCategory;
    QString expenseCategory;
    QString nature;  // 预算, 非预算, 其他
    QDate paymentDate;
    QString method;  // 银行-网上银行 or 现金
    QString counterparty, counterpartyAccount, counterpartyBank;  // bank transfer
    Card card;                                                    // cash
    QString handlerName;
    QString contractNumber, contractName;
    Decimal amount;
    QString summary, subject, taxSubject;
    Decimal invoiceAmount, tax;
    QString invoiceNumber;  // stored without its outer blanks
    std::vector<StoredAttachment> attachments;
    std::vector<PaidPlanRow> rows;
    std::vector<ApprovalStep> steps;
};

// A plan row that no longer covers its share of the payment: another station
// paid it meanwhile, or it was deleted with its contract. Nothing is saved.
class PlanChanged : public std::runtime_error {
public:
    PlanChanged(long long planId, bool gone, const Decimal& outstanding, const Decimal& paying);
    long long planId() const { return planId_; }
    bool gone() const { return gone_; }
    const Decimal& outstanding() const { return outstanding_; }
    const Decimal& paying() const { return paying_; }
    // What the user is told; `planDate` names the row as the window shows it
    // (empty: not known).
    QString message(const QString& planDate) const;

private:
    long long planId_;
    bool gone_;
    Decimal outstanding_, paying_;
};

struct SavedForm {
    long long id = 0;
    QString number;
    long long serial = 0;
};

// The serial after the highest in use (1 for none), moved on past numbers
// that a form of the year and department already has.
long long nextSerial(int year, const QString& handlingDepartment);

// Saves the form and hands it to approval. The plan rows paid on are held
// for the save; each must still exist and still owe at least its share, or
// PlanChanged is thrown. Each row's balance is then set from its amount less
// every valid payment recorded against it, this one included. A number taken
// by another save at the same moment is retried with the next serial. Throws
// on any failure, leaving nothing written.
SavedForm saveReimbursement(const Reimbursement& r, const QString& operatorCode, const QDate& submitted,
                            const QDateTime& now);

}  // namespace payments
