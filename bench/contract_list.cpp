// The contract list on a large book: 100,000 contracts on SQLite, listed for
// all departments with no filter. "Query" runs the list's statement and reads
// every value of every row, as a record set would; "Load" is what the window
// does (the same query, the cell texts, the grid fill and the column fitting).
// LoadOverQuery times both in turn and fails when the load takes more than
// twice the query alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlQuery>
#include <QVariant>

#include "book.h"
#include "contractlist/contract_list_load.h"
#include "contractlist/contract_list_query.h"
#include "db/connection.h"
#include "db/query.h"
#include "db/schema.h"
#include "platform/grid.h"
#include "support/db_fixture.h"

using namespace contractlist;

namespace {

ListCriteria everything() {
    ListCriteria c;
    c.filter = ListFilter::All;
    c.allDepartments = true;
    c.today = QDate::currentDate();
    return c;
}

int queryAlone(const ListCriteria& criteria) {
    const BuiltQuery b = buildContractListQuery(criteria);
    db::Query q(b.sql);
    q.raw().setForwardOnly(true);
    for (const QVariant& v : b.binds) q.bind(v);
    return benchbook::readEveryValue(q);
}

struct Grid {
    platform::FlexGrid grid;
    ColumnFitter fit{grid};
    Grid() {
        layoutContractGrid(grid, fit);
        grid.setRedraw(false);
    }
};

void BM_Query(benchmark::State& state) {
    const ListCriteria c = everything();
    int n = 0;
    for (auto _ : state) n = queryAlone(c);
    state.counters["rows"] = n;
}

void BM_Load(benchmark::State& state) {
    const ListCriteria c = everything();
    Grid g;
    int n = 0;
    for (auto _ : state) n = loadContractGrid(g.grid, c, g.fit);
    state.counters["rows"] = n;
}

void BM_LoadOverQuery(benchmark::State& state) {
    const ListCriteria c = everything();
    Grid g;
    benchbook::failAboveTwiceTheQuery(
        state, [&] { queryAlone(c); }, [&] { loadContractGrid(g.grid, c, g.fit); }, "load_over_query",
        "the load takes more than twice the query alone");
}

}  // namespace

BENCHMARK(BM_Query)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadOverQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchbook::runOnBook(argc, argv); }
