/*
 * Brings the grid rows of one contract up to date with a single database read. Matching rows are
 * collected first, so a contract that is not listed costs no query.
 */
#include "contractlist/row_refresh.h"

#include "contractlist/contract_list_query.h"
#include "db/query.h"
#include "platform/grid_model.h"

namespace contractlist {

int refreshContractRows(platform::GridModel& grid, const QString& number) {
    QList<int> rows;
    for (int r = grid.fixedRows(); r < grid.rows(); ++r)
        if (grid.textMatrix(r, ColNumber) == number) rows << r;
    if (rows.isEmpty() || grid.cols() < kColumnCount) return 0;

    const BuiltQuery built = buildContractRowQuery(number);
    db::Query q(built.sql);
    for (const QVariant& v : built.binds) q.bind(v);
    q.exec();
    if (!q.next()) return 0;
    RowCells cells;
    readRow(q, cells);
    // One record fills every matching row; starting at the number column leaves the serial number
    // alone.
    for (const int r : rows)
        for (int c = ColNumber; c < kColumnCount; ++c) grid.setTextMatrix(r, c, cells[c]);
    return int(rows.size());
}

}  // namespace contractlist
