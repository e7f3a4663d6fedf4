/*
 * Grows the grid by one row, then fills that row cell by cell.
 */
#include "platform/grid_rows.h"

#include "platform/grid_model.h"

namespace platform {

int appendRow(GridModel& grid, const QStringList& texts) {
    const int r = grid.rows();
    grid.setRows(r + 1);
    for (int i = 0; i < texts.size(); ++i) grid.setTextMatrix(r, i, texts[i]);
    return r;
}

int appendNumberedRow(GridModel& grid, const QStringList& texts) {
    // Counted before the grid grows: with 3 rows, the new one gets "3".
    return appendRow(grid, QStringList{QString::number(grid.rows())} + texts);
}

}  // namespace platform
