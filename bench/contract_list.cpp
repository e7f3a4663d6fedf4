// The contract list on a large book: 100,000 contracts on SQLite, listed for
// all departments with no filter. "Query" runs the list's statement and reads
// every value of every row, as a record set would; "Load" is what the window
// does (the same query, the cell texts, the grid fill and the column fitting).
// LoadOverQuery times both in turn and fails when the load takes more than
// 1.4 times the query alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlQuery>
#include <QVariant>

#include "book.h"
#include "list_query.h"
#include "contractlist/contract_list_load.h"
#include "contractlist/contract_list_query.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/schema.h"
#include "platform/grid.h"
#include "support/db_fixture.h"

using namespace contractlist;

namespace {

struct Grid {
    platform::FlexGrid grid;
    ColumnFitter fit{grid};
    Grid() {
        layoutContractGrid(grid, fit);
        grid.setRedraw(false);
    }
};

void BM_Query(benchmark::State& state) {
    const ListCriteria c = benchbook::everyContract();
    int n = 0;
    for (auto _ : state) n = benchbook::contractListQuery(c);
    state.counters["rows"] = n;
}

void BM_Load(benchmark::State& state) {
    const ListCriteria c = benchbook::everyContract();
    Grid g;
    int n = 0;
    for (auto _ : state) n = loadContractGrid(g.grid, c, g.fit);
    state.counters["rows"] = n;
}

void BM_LoadOverQuery(benchmark::State& state) {
    const ListCriteria c = benchbook::everyContract();
    Grid g;
    benchbook::ratioToQuery(
        state, [&] { benchbook::contractListQuery(c); }, [&] { loadContractGrid(g.grid, c, g.fit); }, "load_over_query",
        1.4);
}

}  // namespace

BENCHMARK(BM_Query)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOverQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchbook::runOnBook(argc, argv); }
