/*
 * Turns stored contract payments and reimbursement forms into display-ready values. The list query
 * returns its rows at once, and the state of each row's form is worked out from approval, return
 * and confirmation fields. The form view instead queues three reads on a shared group, all looked
 * up by the form number, so its header, lines and approvals are filled only when that group runs.
 */
#include "payments/payment_list.h"

#include "db/query.h"
#include "plans/plan_records.h"
#include "values/values.h"

namespace payments {

// The order of the tests decides the state: a form without an answer date is 审批中 whatever its
// other fields hold, and a refusal hides a later return. A return flag without a valid date is
// passed over, so the confirmation number then decides.
QString formState(const QDate& answered, bool approved, bool returned, const QDate& returnedOn,
                  const QString& confirmation) {
    if (!answered.isValid()) return QStringLiteral("审批中");
    if (!approved) return QStringLiteral("审批未通过");
    if (returned && returnedOn.isValid()) return QStringLiteral("出纳退回");
    return confirmation.isEmpty() ? QStringLiteral("审批完成") : QStringLiteral("支付完成");
}

std::vector<ListedPayment> readPaymentList(const QString& contract, bool includeVoid) {
    // Payments on several plan rows become one listed row with their sum when they share date,
    // form, confirmation and subject. 科目代号 is grouped but not selected, so two subjects on one
    // form give two rows. The left join keeps payments that have no confirmation yet.
    db::Query q(QStringLiteral(
        "SELECT r.付款日期, SUM(r.付款金额), r.凭证编号, r.支付确认单编号, c.支付日期, f.审批日期, f.审批通过, f.出纳退回, "
        "f.出纳退回日期 FROM 合同付款记录 r JOIN 合同付款计划表 p ON p.ID = r.合同付款计划ID "
        "JOIN 报销单表 f ON f.报销单编号 = r.凭证编号 "
        "LEFT JOIN 报销支付确认单 c ON c.报销支付单编号 = r.支付确认单编号 "
        "WHERE p.合同编号 = ?%1 "
        "GROUP BY r.付款日期, r.凭证编号, r.支付确认单编号, r.科目代号, c.支付日期, f.部门代号, f.报批日期, f.审批日期, "
        "f.审批通过, f.作废日期, f.出纳退回, f.出纳退回日期 ORDER BY %2")
                    .arg(includeVoid ? QString() : QStringLiteral(" AND ") + plans::validRecord(QStringLiteral("r")),
                         db::Connection::shared().dialect().nullsFirst(QStringLiteral("r.付款日期"))));
    return q.bind(contract).rows<std::vector>([](const db::Query& row) {
        ListedPayment p{row.date(0), row.dec(1), row.text(2), {}, {}, {}};
        const QString confirmation = row.isNull(3) ? QString() : row.text(3);
        // Null columns become an invalid date or false here, which formState takes as not
        // answered, not approved or not returned.
        p.state = formState(row.isNull(5) ? QDate() : row.date(5), !row.isNull(6) && row.toInt(6) != 0,
                            !row.isNull(7) && row.toInt(7) != 0, row.isNull(8) ? QDate() : row.date(8), confirmation);
        // A returned form may still carry a confirmation number; it is listed without that number
        // and without a payment date.
        if (p.state == u"支付完成") {
            p.confirmation = QString(confirmation).remove(QStringLiteral("\r\n"));
            if (!row.isNull(4)) p.paidOn = row.date(4);
        }
        return p;
    });
}

namespace {
// A form's own rows are keyed by its id; the view knows the form by its
// number (unique), so they are read with the header, not after it.
const QString kFormOfNumber = QStringLiteral("(SELECT 报销单ID FROM 报销单表 WHERE 报销单编号 = ?)");
}  // namespace

// The callbacks keep a reference to the view, so it must stay alive until the group has run.
void readForm(db::Reads& reads, const QString& number, FormView& view) {
    reads.add(QStringLiteral("SELECT 报销单ID, 报销单编号, 报销费用类别, 报销类型, 付款方式, 报销日期, 制单人, 审批日期, 审批通过, "
                             "出纳退回日期, 出纳退回原因 FROM 报销单表 WHERE 报销单编号 = ?"),
              [&view](db::Query& q) {
                  // Cleared before the row is looked for, so a reused view does not keep an
                  // earlier form's header when the number is unknown.
                  view.header.reset();
                  if (!q.next()) return;
                  auto text = [&](int c) { return q.isNull(c) ? QString() : q.text(c); };
                  FormHeader h{q.toLongLong(0), text(1), text(2), text(3), text(4), text(6),
                               q.isNull(5) ? QDate() : q.date(5), false, text(10)};
                  // A return date counts only on a form that was answered and approved.
                  h.returned = !q.isNull(7) && !q.isNull(8) && q.toInt(8) != 0 && !q.isNull(9);
                  view.header = h;
              })
        .bind(number);
    // The left join keeps a line whose subject code is missing from 财务科目.
    reads.addRows(QStringLiteral("SELECT l.摘要, l.科目代号, s.科目名称, l.金额, l.税额 FROM 报销单明细 l "
                                 "LEFT JOIN 财务科目 s ON s.科目代号 = l.科目代号 WHERE l.报销单ID = ") +
                      kFormOfNumber + QStringLiteral(" ORDER BY l.ID"),
                  view.lines, [](const db::Query& row) {
                      return FormLine{row.text(0), row.text(1), row.text(2), row.isNull(3) ? Decimal(0) : row.dec(3),
                                      row.isNull(4) ? Decimal(0) : row.dec(4)};
                  })
        .bind(number);
    reads.addRows(QStringLiteral(
                      "SELECT d.职能部门名称, p.岗位名称, a.审批人, e.姓名, a.审批意见, a.审批日期, a.同意 FROM 报销单审批 a "
                      "JOIN 岗位信息new p ON p.岗位代号 = a.岗位代号 JOIN 职能部门new d ON d.职能部门编号 = a.部门代号 "
                      "LEFT JOIN 员工档案 e ON e.工号 = p.工号 WHERE a.报销单ID = ") +
                      kFormOfNumber + QStringLiteral(" ORDER BY a.审批环节序号"),
                  view.approvals, [](const db::Query& row) {
                      const bool answered = !row.isNull(5);
                      const bool agreed = !row.isNull(6) && row.toInt(6) != 0;
                      // The mark tests agreement first; × needs an answer date, so a task still
                      // waiting is not shown as refused.
                      return ApprovalTask{row.text(0) + u' ' + row.text(1),
                                          row.text(2).isEmpty() ? row.text(3) : row.text(2), row.text(4),
                                          answered ? values::formatDate(row.date(5)) : QStringLiteral("在审批中"),
                                          agreed ? QStringLiteral("√") : answered ? QStringLiteral("×") : QString()};
                  })
        .bind(number);
}

FormView readForm(const QString& number) {
    return db::readAlone<FormView>([&](db::Reads& r, FormView& out) { readForm(r, number, out); });
}

}  // namespace payments
