// The summary statistics' drill-down on a large book: the 收款合同 subtotal
// of 100,000 contracts lists 50,000 of them. "Query" runs the drill-down's
// statement and reads every value of every row; "DrillDown" is what the
// window does (the same statement, the cell texts, the grid fill and the
// column fitting). DrillDownOverQuery times both in turn and fails when the
// drill-down takes more than twice the query alone.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include "book.h"
#include "db/query.h"
#include "platform/grid.h"
#include "statistics/summary_rules.h"
#include "support/db_fixture.h"

using namespace statistics;

namespace {

const QString kCategory = QStringLiteral("收款合同");

SummaryConditions everything() {
    SummaryConditions c;
    for (int d = 0; d < benchbook::kDepartments; ++d) c.departments << QStringLiteral("%1").arg(d + 1, 4, 10, QChar(u'0'));
    for (int t = 0; t < 10; ++t) c.types << QStringLiteral("T%1").arg(t);
    c.states = {QStringLiteral("履行中"), QStringLiteral("签约中"), QStringLiteral("未提交"), QStringLiteral("履行完成")};
    c.empty = false;
    return c;
}

int queryAlone(const SummaryConditions& c) {
    QList<QVariant> binds;
    const QString sql = QStringLiteral("SELECT c.id, t.合同类别, c.合同编号, c.合同名称, c.对方单位, c.合同终止日期, t.合同类型, "
                                       "d.职能部门名称, c.合同签订日期, c.合同起始日期, c.合同状态, c.合同金额, d.职能部门编号") +
                        c.fromWhere(binds) + QStringLiteral(" AND t.合同类别 = ? ORDER BY c.id");
    binds << kCategory;
    db::Query q(sql);
    q.raw().setForwardOnly(true);
    for (const QVariant& v : binds) q.bind(v);
    return benchbook::readEveryValue(q);
}

struct Window {
    QWidget window;
    platform::FlexGrid grid;
    Window() {
        grid.setFormatString(QStringLiteral("序|<合同类别  |<职能部门名称  |<合同编号  |<合同名称|合同类型|<对方单位|<合同起始日期|"
                                            "<合同签订日期  |<合同终止日期  |<合同状态  |>合同金额  |^明细   "));
        grid.setFixedRows(1);
        grid.setRedraw(false);
    }
    int drillDown(const SummaryConditions& c) {
        const QList<DetailContract> rows = detailContracts(c, std::nullopt, kCategory);
        fillDetailGrid(grid, rows);
        AdjustColWidth(window, grid, 0);
        return int(rows.size());
    }
};

void BM_Query(benchmark::State& state) {
    const SummaryConditions c = everything();
    int n = 0;
    for (auto _ : state) n = queryAlone(c);
    state.counters["rows"] = n;
}

void BM_DrillDown(benchmark::State& state) {
    const SummaryConditions c = everything();
    Window w;
    int n = 0;
    for (auto _ : state) n = w.drillDown(c);
    state.counters["rows"] = n;
}

void BM_DrillDownOverQuery(benchmark::State& state) {
    const SummaryConditions c = everything();
    Window w;
    benchbook::ratioToQuery(state, [&] { queryAlone(c); }, [&] { w.drillDown(c); }, "drilldown_over_query", 2.0);
}

}  // namespace

BENCHMARK(BM_Query)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrillDown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DrillDownOverQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return benchbook::runOnBook(argc, argv); }
