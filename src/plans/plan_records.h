#pragma once
// What the queries of every window share about a plan's rows and the records
// that settle them, as SQL text they compose. A voided record (作废 = 1)
// settles nothing; 作废 is never NULL, the schema defaults it to 0. A
// record's amount column has the name of its plan's amount column. Inside
// these fragments the records are "vr" and the plan rows "vp", names no
// caller uses, so an outer query's aliases never get mixed in.
#include <QString>
#include <functional>
#include <optional>

#include "plans/plan_table.h"

namespace db {
class Reads;
}

namespace plans {

// The record under alias is valid.
QString validRecord(const QString& alias);

// A scalar subquery: the sum of the valid records' amounts on the plan row
// whose ID is planId (an SQL expression: a column or "?"); NULL when the row
// has none.
QString validRecordSum(const PlanTable& t, const QString& planId);

// A scalar subquery: the sum of the valid records on every plan row of the
// contract whose number is contractNumber (an SQL expression), the rows
// narrowed further by rowCondition on alias "vp" when given (its binds are
// the caller's); NULL when there are none.
QString contractValidRecordSum(const PlanTable& t, const QString& contractNumber, const QString& rowCondition = {});

// "EXISTS (…)": the plan row whose ID is planId has a valid record.
QString hasValidRecord(const PlanTable& t, const QString& planId);

// The contract whose plan rows the contract `number` is settled on
// (keyContract), read from its row; nothing when there is no such contract.
// The key contract is what mergedPlanRows binds.
std::optional<QString> readKeyContract(const QString& number);
// The same read added to a group of reads: `then` is given the key once
// it ran (and may add the reads that need it).
void readKeyContract(db::Reads& reads, const QString& number,
                     std::function<void(const std::optional<QString>& key)> then);

// The rows a contract is settled on, as a derived table to alias: those of
// the key contract, then (duplicates kept: a main contract that names itself
// as its own main contract shows its rows twice) those of the supplements
// whose plans are merged into it. Columns: ID, the table's date and amount
// columns under their own names, and part (0 the key contract's rows, 1 a
// supplement's). Binds: the key contract, twice.
QString mergedPlanRows(const PlanTable& t);

}  // namespace plans
