#pragma once
// The receipt plan of a contract as the receipt window lists it: each planned
// receipt with what its valid receipt records add up to, and the spreading
// of a typed total over what is still outstanding.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "values/decimal.h"

namespace db {
class Reads;
}

namespace receipts {

struct PlanRow {
    qint64 id = 0;
    QDate date;
    Decimal planned;
    Decimal received;  // records whose 作废 is 0
    bool hasReceipts = false;
    // What a receipt is checked against when it is written.
    Decimal outstanding() const { return planned - received; }
};

// The plan rows shown for a contract, by plan date: a merged supplementary
// contract shows its main contract's rows; either shows the rows of every
// supplementary contract merged into that main contract. Throws when the
// contract has no row.
QList<PlanRow> loadPlanRows(const QString& contractNumber);
// The same added to a group of reads: the key contract with its first
// round, the rows in the next; `rows` holds them once it ran.
void readPlanRows(db::Reads& reads, const QString& contractNumber, QList<PlanRow>& rows);

// The payer and account texts of the bill panel: 对方单位, and 对方开户行, a
// blank, 对方帐号. The contract is read joined with its type, so a contract
// whose type has no row is not found: that throws.
struct Payer {
    QString name;
    QString account;
};
Payer readPayer(const QString& contractNumber);
void readPayer(db::Reads& reads, const QString& contractNumber, Payer& payer);

// An amount as the plan grid and the totals read it: the number the text
// begins with, held to four places.
Decimal amountOf(QStringView text);
// The receipt total of the amounts typed into the plan rows, held to four
// places.
Decimal sumOfAmounts(const QStringList& texts);

// Spreads `total` over the outstanding amounts from the first row on. A row
// with nothing outstanding is passed over; the others take their whole
// outstanding amount while the rest of the total is larger, and the last one
// ticked takes what is left. nullopt: the row is not ticked.
QList<std::optional<Decimal>> allocate(Decimal total, const QList<Decimal>& outstanding);
// What allocate() leaves to no row: the part of `total` above all that is
// outstanding. A bill of the whole total would exceed the money recorded.
Decimal unallocated(Decimal total, const QList<Decimal>& outstanding);

}  // namespace receipts
