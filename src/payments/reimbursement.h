#pragma once
// A contract payment saved as a reimbursement form: the numbered form with
// its line, its document, its attachments, one payment record per paid plan
// row, the plan rows' balances and the approval path, all in one transaction.
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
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

struct SavedForm {
    long long id = 0;
    QString number;
    long long serial = 0;
};

// The serial after the highest in use (1 for none), moved on past numbers
// that a form of the year and department already has.
long long nextSerial(int year, const QString& handlingDepartment);

// Saves the form and hands it to approval. Each plan row's balance is set
// from its amount less every valid payment recorded against it, this one
// included. A number taken by another save at the same moment is retried
// with the next serial. Throws on any failure, leaving nothing written.
SavedForm saveReimbursement(const Reimbursement& r, const QString& operatorCode, const QDate& submitted,
                            const QDateTime& now);

}  // namespace payments
