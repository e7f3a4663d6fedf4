#pragma once
// The contract list's rows of one contract read again from the database,
// after another window has written the contract.
#include <QString>

namespace platform {
class GridModel;
}

namespace contractlist {

// Rewrites columns 1 to 24 of every data row of the list's grid whose
// contract number is `number` from the contract as it is stored now; the row
// number and the current row stay. A contract the list's query no longer
// finds (deleted meanwhile) leaves its rows as they were. Returns how many
// rows were rewritten. Throws db::Error.
int refreshContractRows(platform::GridModel& grid, const QString& number);

}  // namespace contractlist
