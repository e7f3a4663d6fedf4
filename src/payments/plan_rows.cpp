/*
 * Reads a contract's terms and payment plan, and does the arithmetic of the payment window on
 * them. The terms lead to the key contract, whose plan rows are then read with the sum already
 * paid on each. What those rows still owe is the input for spreading an amount over them. Form
 * numbering, invoice tax and the office's tax rate are separate helpers that keep no state between
 * calls.
 */
#include "payments/plan_rows.h"

#include <memory>

#include "db/query.h"
#include "plans/plan_records.h"
#include "values/values.h"

namespace payments {

namespace {
void readPlan(db::Reads& reads, const QString& keyContract, std::vector<PlanRow>& plan) {
    // Rows of the key contract, then (duplicates kept) those of the contracts
    // merged into it, each with its valid payments.
    const plans::PlanTable& t = plans::PlanTable::payment();
    // The contract is bound twice, once for its own rows and once for those merged into it.
    // COALESCE makes a row without valid payments count as zero paid.
    reads.addRows(QStringLiteral("SELECT p.ID, p.付款日期, p.付款金额, COALESCE(") +
                      plans::validRecordSum(t, QStringLiteral("p.ID")) + QStringLiteral(", 0) FROM ") +
                      plans::mergedPlanRows(t) + QStringLiteral(" p ORDER BY ") +
                      db::Connection::shared().dialect().nullsFirst(QStringLiteral("p.付款日期")) +
                      QStringLiteral(", p.part, p.ID"),
                  plan, [](const db::Query& row) { return PlanRow{row.toLongLong(0), row.date(1), row.dec(2), row.dec(3)}; })
        .bind(keyContract)
        .bind(keyContract);
}
}  // namespace

// The callbacks run after this function has returned, so they share the key through a pointer they
// own; terms and plan belong to the caller and must outlive the run. The plan query needs the key
// as a parameter, so it is queued from inside the terms callback, which must stay behind the key
// read.
void readContractTerms(db::Reads& reads, const QString& number, ContractTerms& terms, std::vector<PlanRow>* plan) {
    // The key and the terms are read together; the terms count only where
    // the key was found, as when the one followed the other.
    auto key = std::make_shared<std::optional<QString>>();
    // Emptied at once because no plan read is queued when the terms are not found, and old rows
    // would otherwise remain.
    if (plan) plan->clear();
    plans::readKeyContract(reads, number, [key](const std::optional<QString>& k) { *key = k; });
    reads.add(QStringLiteral("SELECT 是否含税, 约定税率 FROM 合同信息 WHERE 合同编号 = ?"),
              [&reads, &terms, plan, key](db::Query& q) {
                  terms = ContractTerms();
                  if (!*key || !q.next()) return;
                  terms.found = true;
                  terms.keyContract = **key;
                  terms.taxIncluded = q.toInt(0) != 0;
                  if (!q.isNull(1)) terms.agreedRate = q.dec(1);
                  if (plan) readPlan(reads, terms.keyContract, *plan);
              })
        .bind(number);
}

ContractTerms readContractTerms(const QString& number) {
    return db::readAlone<ContractTerms>([&](db::Reads& r, ContractTerms& t) { readContractTerms(r, number, t, nullptr); });
}

std::vector<PlanRow> readPlan(const QString& keyContract) {
    return db::readAlone<std::vector<PlanRow>>([&](db::Reads& r, std::vector<PlanRow>& out) { readPlan(r, keyContract, out); });
}

bool isDue(const QDate& planDate, const QDate& today) {
    // Year and month form one number, so December 2024 (202412) sorts before January 2025
    // (202501). The day is ignored: a plan date of the 31st is due from the 1st.
    return planDate.year() * 100 + planDate.month() <= today.year() * 100 + today.month();
}

// With 100, 0 and 50 outstanding, an amount of 120 gives 100.00, skips the settled row and gives
// 20.00. Paying 200 fills both open rows and leaves 50 that is not reported to the caller.
void allocate(std::vector<Allocation>& rows, Decimal amount) {
    for (auto& r : rows) {
        r.ticked = false;
        r.thisPayment = QStringLiteral("0.00");
    }
    if (amount <= Decimal(0)) return;
    Decimal remaining = amount;
    for (auto& r : rows) {
        if (!r.outstanding.isZero()) {
            if (r.outstanding >= remaining) {
                r.thisPayment = values::money(remaining);
                remaining = Decimal(0);
            } else {
                r.thisPayment = values::money(r.outstanding);
                remaining -= r.outstanding;
            }
            r.ticked = true;
        }
        if (remaining.isZero()) break;
    }
}

// Six is a minimum width: serial 37 becomes 000037, while a seven-digit serial is written in full.
QString formNumber(int year, const QString& department, long long serial) {
    return QStringLiteral("%1-%2-%3").arg(year).arg(department).arg(serial, 6, 10, QLatin1Char('0'));
}

// Without tax included, the tax comes from the rate: 1000 at 6 gives 60.00, and the rate stays
// unset. With tax included, it is the payment less the invoice: 1060 less 1000 gives 60.00 and a
// rate of 6.00.
InvoiceTax invoiceTax(bool taxIncluded, const QString& payment, const QString& invoice, const QString& rate) {
    const Decimal inv = values::leadingNumber(invoice);
    InvoiceTax out{values::money(inv), {}, {}};
    if (!taxIncluded) {
        out.tax = values::money(values::leadingNumber(rate) * inv / Decimal(100));
        return out;
    }
    const Decimal tax = values::leadingNumber(payment) - inv;
    out.tax = values::money(tax);
    // The rate is worked out from the tax only when there is an invoice
    // amount to divide by; otherwise it stays as it was.
    if (!inv.isZero()) out.rate = values::money((tax * Decimal(100)).divide(inv, 6, Decimal::Rounding::HalfAwayFromZero));
    return out;
}

std::optional<Decimal> officeTaxRate(const QString& department, const QString& taxSubject) {
    db::Query office(QStringLiteral("SELECT GYD_DH FROM 设置管理处 WHERE 对应部门代号 = ?"));
    office.bind(department).exec();
    if (!office.next()) return std::nullopt;
    db::Query item(QStringLiteral("SELECT 税率 FROM 税控盘收费项目设置 WHERE 管理处 = ? AND 应税科目 = ?"));
    item.bind(office.text(0)).bind(taxSubject).exec();
    // A null rate is treated like a missing item, so the caller does not mistake it for a zero
    // rate.
    if (!item.next() || item.isNull(0)) return std::nullopt;
    return item.dec(0);
}

}  // namespace payments
