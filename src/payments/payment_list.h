#pragma once
// What the payment list and the reimbursement form view read: the
// contract's payments with the state of their forms, a form's lines and its
// approval tasks.
#include <QDate>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

#include "values/decimal.h"

namespace db {
class Reads;
}

namespace payments {

// The state of a form as the list shows it: 审批中, 审批未通过, 出纳退回,
// 审批完成 or 支付完成.
QString formState(const QDate& answered, bool approved, bool returned, const QDate& returnedOn,
                  const QString& confirmation);

struct ListedPayment {
    QDate date;
    Decimal amount;
    QString form;
    QString state;
    QString confirmation;  // line breaks removed
    QDate paidOn;
};
std::vector<ListedPayment> readPaymentList(const QString& contract, bool includeVoid);

struct FormHeader {
    long long id = 0;
    QString number, category, nature, method, maker;
    QDate date;
    bool returned = false;  // approved and then returned by the cashier
    QString returnReason;
};

struct FormLine {
    QString summary, subject, subjectName;
    Decimal amount, tax;
};

struct ApprovalTask {
    QString post;      // department name, a blank, post name
    QString approver;  // who answered, else the post's holder
    QString opinion;
    QString date;      // the answer's date, or 在审批中
    QString mark;      // √, × or nothing
};

// What the form view shows of the form numbered `number`: nothing when there
// is no such form.
struct FormView {
    std::optional<FormHeader> header;
    std::vector<FormLine> lines;
    std::vector<ApprovalTask> approvals;
};
FormView readForm(const QString& number);
// The same reads, added to a group: `view` holds them once it ran.
void readForm(db::Reads& reads, const QString& number, FormView& view);

}  // namespace payments
