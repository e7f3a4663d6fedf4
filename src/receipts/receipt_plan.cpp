/*
 * Reads a contract's plan rows and payer, and spreads a typed total over the outstanding amounts.
 * Both reads can join a caller's group or run alone, and both throw when the contract is not
 * found. Typed texts become amounts of four places before they are summed or spread.
 */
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

// The row query needs the key contract, so it is added from the callback once that is known. The
// callback holds the number by value but `reads` and `rows` by reference, so both must outlive the
// run.
void readPlanRows(db::Reads& reads, const QString& contractNumber, QList<PlanRow>& rows) {
    plans::readKeyContract(reads, contractNumber, [&reads, &rows, contractNumber](const std::optional<QString>& key) {
        if (!key) contractMissing(contractNumber);
        // By date and ID alone: a supplement's rows mix with the main contract's.
        const plans::PlanTable& t = plans::PlanTable::receipt();
        reads.addRows(QStringLiteral("SELECT p.ID, p.收款日期, p.收款金额, ") + plans::validRecordSum(t, QStringLiteral("p.ID")) +
                          QStringLiteral(" FROM ") + plans::mergedPlanRows(t) + QStringLiteral(" p ORDER BY ") +
                          db::Connection::shared().dialect().nullsFirst(QStringLiteral("p.收款日期")) + QStringLiteral(", p.ID"),
                      rows,
                      [](const db::Query& row) {
                          // A null sum means that there are no valid records, which hasReceipts
                          // keeps apart from records adding up to zero.
                          return PlanRow{row.toLongLong(0), row.date(1), row.dec(2), row.dec(3), !row.isNull(3)};
                      })
            .bind(*key)
            .bind(*key);
    });
}

QList<PlanRow> loadPlanRows(const QString& contractNumber) {
    return db::readAlone<QList<PlanRow>>([&](db::Reads& r, QList<PlanRow>& out) { readPlanRows(r, contractNumber, out); });
}

void readPayer(db::Reads& reads, const QString& contractNumber, Payer& payer) {
    reads.add(QStringLiteral("SELECT c.对方单位, c.对方开户行, c.对方帐号 FROM 合同信息 c "
                             "JOIN 合同类型 t ON c.合同类型 = t.合同类型编号 WHERE c.合同编号 = ?"),
              [&payer, contractNumber](db::Query& q) {
                  if (!q.next()) contractMissing(contractNumber);
                  payer = {q.text(0), q.text(1) + u' ' + q.text(2)};
              })
        .bind(contractNumber);
}

Payer readPayer(const QString& contractNumber) {
    return db::readAlone<Payer>([&](db::Reads& r, Payer& out) { readPayer(r, contractNumber, out); });
}

Decimal amountOf(QStringView text) { return values::leadingNumber(text).round(4, kHalfAway); }

Decimal sumOfAmounts(const QStringList& texts) {
    Decimal sum;
    for (const QString& t : texts) sum += amountOf(t);
    return sum;
}

// A total of 100 over 60, 0 and 50 gives 60, no tick and 40.
QList<std::optional<Decimal>> allocate(Decimal total, const QList<Decimal>& outstanding) {
    QList<std::optional<Decimal>> out(outstanding.size());
    Decimal rest = total.round(4, kHalfAway);
    for (qsizetype i = 0; i < outstanding.size(); ++i) {
        const Decimal owed = outstanding[i];
        if (owed.isZero()) continue;
        // When the rest equals what is owed, the other branch takes it and stops, so no later row
        // is ticked with zero.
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

// Rounds the total as allocate() does, then takes off each share: 100 over 60 and 30 leaves 10,
// while 100 over 60 and 50 leaves 0.
Decimal unallocated(Decimal total, const QList<Decimal>& outstanding) {
    Decimal rest = total.round(4, kHalfAway);
    for (const std::optional<Decimal>& share : allocate(total, outstanding))
        if (share) rest -= *share;
    return rest;
}

}  // namespace receipts
