/*
 * Sorts the contract grid on a header press and serves the counterparty quick find. The mark in
 * the header text is the sort state read here: it decides the next direction. The quick find takes
 * names from the database but looks a chosen one up in the grid rows, so an offered name may have
 * no row there.
 */
#include "contractlist/grid_find_sort.h"

#include "contractlist/contract_list_query.h"
#include "contractlist/listed_types.h"
#include "db/connection.h"
#include "db/query.h"
#include "platform/grid_model.h"

namespace contractlist {

int headerColumnAt(const platform::GridModel& grid, int leftCol, int x) {
    if (grid.cols() == 0) return -1;
    // The sum starts with the fixed column's width, so with widths 500 and 1000 every x below 1500
    // yields leftCol.
    int right = grid.colWidth(0);
    for (int c = std::max(leftCol, grid.fixedCols()); c < grid.cols(); ++c) {
        right += grid.colWidth(c);
        if (x < right) return c;
    }
    return -1;
}

bool sortByHeaderPress(platform::GridModel& grid, int leftCol, int x, int y) {
    if (grid.rows() == 0 || y >= grid.rowHeight(0)) return false;
    const int c = headerColumnAt(grid, leftCol, x);
    if (c >= 0) {
        // The row actions act on the current row: it must still be the
        // contract the user chose once the rows have moved.
        const int was = grid.row();
        // Remembered by number, because the sort moves rows and a row index would then point at
        // another contract.
        const QString chosen = was >= 1 && was < grid.rows() ? grid.textMatrix(was, ColNumber) : QString();
        // Read before the loop below strips the marks; afterwards the direction would be lost.
        const bool wasAscending = grid.textMatrix(0, c).startsWith(kAscendingMark);
        for (int i = 0; i < grid.cols(); ++i) {
            const QString& h = grid.textMatrix(0, i);
            if (h.startsWith(kAscendingMark) || h.startsWith(kDescendingMark)) grid.setTextMatrix(0, i, h.mid(1));
        }
        if (grid.rows() > 1) grid.setRow(1);  // with rowSel on the same row: every contract row
        grid.setCol(c);
        grid.sort(wasAscending ? platform::SortGenericDescending : platform::SortGenericAscending);
        grid.setTextMatrix(0, c, (wasAscending ? kDescendingMark : kAscendingMark) + grid.textMatrix(0, c));
        if (!chosen.isEmpty())
            for (int r = 1; r < grid.rows(); ++r)
                if (grid.textMatrix(r, ColNumber) == chosen) {
                    grid.setRow(r);
                    break;
                }
    }
    // Runs even when the press hit no column, and restores 1, 2, ... after the sort has carried
    // the old numbers along with their rows.
    for (int r = 1; r < grid.rows(); ++r) grid.setTextMatrix(r, ColSerial, QString::number(r));
    return true;
}

int findCounterpartyRow(const platform::GridModel& grid, const QString& name, int from) {
    for (int r = std::max(from, 1); r < grid.rows(); ++r)
        if (grid.textMatrix(r, ColCounterparty) == name) return r;
    return -1;
}

QStringList findCounterparties(const QString& text) {
    const db::Dialect& d = db::Connection::shared().dialect();
    db::Query q(QStringLiteral("SELECT c.对方单位 FROM 合同信息 c "
                               "INNER JOIN 合同类型 t ON t.合同类型编号 = c.合同类型 "
                               "WHERE ") +
                notLeaseType(QStringLiteral("t.合同类型")) + QStringLiteral(" AND ") +
                d.likeEscaped(QStringLiteral("LOWER(c.对方单位)")) +
                QStringLiteral(" GROUP BY c.对方单位 ORDER BY c.对方单位"));
    // The typed text matches itself: "100%" is no pattern. Case is ignored
    // on both back ends by comparing lower case.
    return q.bind(db::likeContains(text.trimmed().toLower())).rows([](const db::Query& row) {
        return row.text(0).remove(QStringLiteral("\r\n"));
    });
}

}  // namespace contractlist
