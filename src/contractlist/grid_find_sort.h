#pragma once
// The contract grid's header-click sorting and the counterparty quick find.
#include <QString>
#include <QStringList>

namespace platform {
class GridModel;
}

namespace contractlist {

inline const QString kAscendingMark = QStringLiteral("▼");
inline const QString kDescendingMark = QStringLiteral("▲");

// The column whose header lies under x (twips from the grid's left edge),
// counting the fixed column and then the columns from leftCol on; a press on
// the fixed column counts for leftCol. -1 right of the last column.
int headerColumnAt(const platform::GridModel& grid, int leftCol, int x);

// A press at (x, y) on the grid: in the header row it sorts the contract
// rows by the pressed column, ascending ("▼" before its header) unless the
// header already carries "▼", then descending ("▲"); the old mark goes. The
// pressed column becomes current, and the current row is the one that holds
// the contract (by its number) that was current before. The rows are then
// numbered 1, 2, ... in column 0. Returns false for a press below the header
// row, which changes nothing.
bool sortByHeaderPress(platform::GridModel& grid, int leftCol, int x, int y);

// The first row from `from` on whose counterparty (column 7) is exactly
// `name`; -1 when none.
int findCounterpartyRow(const platform::GridModel& grid, const QString& name, int from);

// The counterparties of all contracts but leases whose name contains the
// text (blanks around it removed), in name order, line breaks removed.
// Throws db::Error.
QStringList findCounterparties(const QString& text);

}  // namespace contractlist
