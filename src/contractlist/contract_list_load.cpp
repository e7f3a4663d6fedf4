#include "contractlist/contract_list_load.h"

#include <algorithm>
#include <array>

#include "db/query.h"
#include "platform/fonts.h"
#include "platform/grid_model.h"
#include "values/values.h"

namespace contractlist {

namespace {
// Every shown column follows its contents, so that no value is cut off.
constexpr int kFittedColumns = kFirstHiddenColumn;
}  // namespace

void layoutContractGrid(platform::GridModel& grid, ColumnFitter& fit) {
    grid.setCols(kColumnCount);
    grid.setRows(1);
    grid.setFixedRows(1);
    grid.setFixedCols(1);
    const auto& headers = columnHeaders();
    for (int c = 0; c < kColumnCount; ++c) {
        grid.setTextMatrix(0, c, headers[c]);
        grid.setFixedAlignment(c, platform::AlignCenterCenter);
        grid.setColAlignment(c, c == ColSerial ? platform::AlignCenterCenter
                                 : isRightAligned(c) ? platform::AlignRightCenter
                                                     : platform::AlignLeftCenter);
        grid.setColWidth(c, c >= kFirstHiddenColumn ? 0 : fit.neededTwips(headers[c]));
    }
}

int loadContractGrid(platform::GridModel& grid, const ListCriteria& criteria, ColumnFitter& fit,
                     const QString& keep) {
    return loadContractGrid(grid, buildContractListQuery(criteria), fit, keep);
}

int loadContractGrid(platform::GridModel& grid, const BuiltQuery& built, ColumnFitter& fit, const QString& keep) {
    db::Query q(built.sql);
    q.raw().setForwardOnly(true);
    for (const QVariant& v : built.binds) q.bind(v);
    q.exec();

    // Rows are added in blocks and the surplus cut when the load ends, also
    // when it fails part-way: then the rows filled stay, the last of them
    // current, and the widths have grown for them.
    struct Finish {
        platform::GridModel& grid;
        int n = 0;
        int kept = 0;
        std::array<int, kFittedColumns> widths{};
        ~Finish() {
            grid.setRows(n + 1);
            if (n > 0) grid.setRow(kept > 0 ? kept : n);
            for (int c = 0; c < kFittedColumns; ++c)
                if (widths[c] > grid.colWidth(c)) grid.setColWidth(c, widths[c]);
        }
    } done{grid};
    grid.setRows(1);
    for (int c = 0; c < kFittedColumns; ++c) done.widths[c] = grid.colWidth(c);

    constexpr int kBlock = 4096;
    RowCells cells;
    int& n = done.n;
    while (q.next()) {
        readRow(q, cells);
        const int r = n + 1;
        values::numberInto(cells[ColSerial], r);
        if (r >= grid.rows()) grid.setRows(r + kBlock);
        grid.setRowTexts(r, cells);
        if (done.kept == 0 && !keep.isEmpty() && cells[ColNumber] == keep) done.kept = r;
        n = r;
        for (int c = 0; c < kFittedColumns; ++c) done.widths[c] = fit.fit(cells[c], done.widths[c]);
    }
    return n;
}

}  // namespace contractlist
