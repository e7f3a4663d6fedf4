#include "receipts/receipt_plan.h"

#include <stdexcept>

#include "db/query.h"
#include "plans/plan_records.h"
#include "values/values.h"

namespace receipts {

namespace {

constexpr auto kHalfAway = Decimal::Rounding::HalfAwayFromZero;

[[noreturn]] void contractMissing(const QString& number) {
    throw std::runtime_error(QStringLiteral("没有找到合同“%1”").arg(number).toStdString());
}

}  // namespace

QList<PlanRow> loadPlanRows(const QString& contractNumber) {
    const std::optional<QString> found = plans::readKeyContract(contractNumber);
    if (!found) contractMissing(contractNumber);
    const QString& key = *found;

    // By date and ID alone: a supplement's rows mix with the main contract's.
    const plans::PlanTable& t = plans::PlanTable::receipt();
    db::Query q(QStringLiteral("SELECT p.ID, p.收款日期, p.收款金额, ") + plans::validRecordSum(t, QStringLiteral("p.ID")) +
                QStringLiteral(" FROM ") + plans::mergedPlanRows(t) + QStringLiteral(" p ORDER BY ") +
                db::Connection::shared().dialect().nullsFirst(QStringLiteral("p.收款日期")) + QStringLiteral(", p.ID"));
    return q.bind(key).bind(key).rows([](const db::Query& row) {
        return PlanRow{row.toLongLong(0), row.date(1), row.dec(2), row.dec(3), !row.isNull(3)};
    });
}

Payer readPayer(const QString& contractNumber) {
    db::Query q(QStringLiteral("SELECT c.对方单位, c.对方开户行, c.对方帐号 FROM 合同信息 c "
                               "JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 WHERE c.合同编号 = ?"));
    q.bind(contractNumber).exec();
    if (!q.next()) contractMissing(contractNumber);
    return {q.text(0), q.text(1) + u' ' + q.text(2)};
}

Decimal amountOf(QStringView text) { return values::leadingNumber(text).round(4, kHalfAway); }

Decimal sumOfAmounts(const QStringList& texts) {
    Decimal sum;
    for (const QString& t : texts) sum += amountOf(t);
    return sum;
}

QList<std::optional<Decimal>> allocate(Decimal total, const QList<Decimal>& outstanding) {
    QList<std::optional<Decimal>> out(outstanding.size());
    Decimal rest = total.round(4, kHalfAway);
    for (qsizetype i = 0; i < outstanding.size(); ++i) {
        const Decimal owed = outstanding[i];
        if (owed.isZero()) continue;
        if (rest > owed) {
            out[i] = owed;
            rest -= owed;
        } else {
            out[i] = rest;
            break;
        }
    }
    return out;
}

Decimal unallocated(Decimal total, const QList<Decimal>& outstanding) {
    Decimal rest = total.round(4, kHalfAway);
    for (const std::optional<Decimal>& share : allocate(total, outstanding))
        if (share) rest -= *share;
    return rest;
}

}  // namespace receipts
