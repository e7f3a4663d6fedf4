#pragma once
// Which contracts the contract lists and statistics leave out: those of the
// lease type, and only those. A type without a name is no lease type; a plain
// "<>" would drop it too, since a comparison with NULL is never true.
#include <QString>

namespace contractlist {

// A condition on a 合同类型 name column, e.g. "t.合同类型"; the column is a
// fixed name from the caller, never window text.
QString notLeaseType(const QString& typeNameColumn);

}  // namespace contractlist
