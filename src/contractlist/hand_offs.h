#pragma once
// The windows the contract list hands a contract to. They belong to other
// subsystems, which the list's library does not link, so each is reached
// through an entry here that the program fills where it wires its windows.
// An empty entry leaves its button doing nothing.
#include <QString>
#include <functional>

namespace contractlist {

// frm合同收款, shown modally: Text3(0) tag = number, Text3(0) text = name,
// Text3(1) text = the department's code-and-name text ("" when the
// department is not in the list's tree).
struct ReceiptHandOff {
    QString number;
    QString name;
    QString department;
};

// frm合同付款处理, shown modally: Text3(0) text = number, Text3(0) tag = id,
// Text3(1) = name, Text3(2) = amount as the grid shows it, Text3(5) = the
// contract's department text, Text10 = the type's subject, Text8 text/tag =
// the user's department (code and name / code), Text5/Text6/Text7 =
// counterparty, bank, account.
struct PaymentHandOff {
    QString number;
    QString id;
    QString name;
    QString amount;
    QString department;
    QString subject;
    QString userDepartmentText;
    QString userDepartmentCode;
    QString counterparty;
    QString bank;
    QString account;
};

struct HandOffs {
    std::function<void(const ReceiptHandOff&)> receipt;
    std::function<void(const PaymentHandOff&)> payment;
    // frm合同履行计划 in check mode, shown modally: caption
    // "合同履行情况及检查记录", Text4(0) = number, Text4(1) = name, tag "浏览".
    std::function<void(const QString& number, const QString& name)> performancePlan;
    // frm合同到期处理, shown modally: Text1(0) = number, Text1(1) = name. Its
    // button is hidden, so nothing calls it in use.
    std::function<void(const QString& number, const QString& name)> expiry;
};
HandOffs& handOffs();

}  // namespace contractlist
