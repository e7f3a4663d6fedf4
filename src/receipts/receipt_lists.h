#pragma once
// The fixed lists of the receipt window: payment methods and the staff who
// may draw a bill or take the money.
#include <QList>
#include <QString>
#include <QStringList>

namespace db {
class Reads;
}

namespace receipts {

struct PaymentMethod {
    QString text;
    qint64 id = 0;
};
// Every row of 收款方式列表, in the table's order.
QList<PaymentMethod> paymentMethods();
// The same read added to a group of reads: `methods` holds them once it ran.
void readPaymentMethods(db::Reads& reads, QList<PaymentMethod>& methods);

// The name of the holder of every post of the department, by post code;
// ended posts count, posts without a holder in 员工档案 do not, and a person
// holding several posts is named once per post.
QStringList staffNames(const QString& deptCode);
void readStaffNames(db::Reads& reads, const QString& deptCode, QStringList& names);

// The entry whose text, trimmed, equals the user's name trimmed; -1 when
// there is none.
int entryOfUser(const QStringList& names, const QString& userName);

}  // namespace receipts
