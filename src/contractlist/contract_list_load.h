#pragma once
// Filling the contract grid from the list's query: one row per contract,
// numbered from 1, the shown columns widened to their contents.
#include <QString>

#include "contractlist/contract_list_query.h"
#include "platform/column_fitter.h"

namespace contractlist {

// The fitter lives with the grids it serves; the list and its callers name
// it as before.
using platform::ColumnFitter;

// Header texts, alignments and starting widths of the 25 columns.
void layoutContractGrid(platform::GridModel& grid, ColumnFitter& fit);

// Runs the query and refills the grid: it is cut to its header row once the
// query has run (a failing query leaves it as it was), then each contract is
// appended, becomes the current row, and the shown columns grow to fit. At the
// end the row of contract number `keep` is made current again when the query
// found it, so that a reload leaves the user on the contract they were on.
// Returns the number of contracts. Throws on failure; rows filled before it
// stay.
int loadContractGrid(platform::GridModel& grid, const ListCriteria& criteria, ColumnFitter& fit,
                     const QString& keep = {});
// The same with the query already built from the criteria (building it
// refuses criteria it cannot serve before anything is read).
int loadContractGrid(platform::GridModel& grid, const BuiltQuery& built, ColumnFitter& fit, const QString& keep = {});

}  // namespace contractlist
