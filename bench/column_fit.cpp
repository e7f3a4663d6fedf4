// Fitting columns to 100,000 rows of the contract list's kinds of text
// (numbers, names, counterparties, banks, accounts, dates, amounts), apart
// from any query: through the column fitter's cached character widths, as
// whole texts shaped one by one, the way a window fits a filled grid, and
// row by row as the grids that widen with each row written do.
#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "bench_main.h"
#include <vector>

#include "common/grid_fit.h"
#include "common/window_helpers.h"
#include "platform/column_fitter.h"
#include "platform/fonts.h"
#include "platform/grid_model.h"

namespace {

constexpr int kRows = 100000;

// The rows are made once, in the static's initializer, and each later call returns the same list.
// The benchmarks call this before their timed loops, so making the texts is not in the times.
const std::vector<QStringList>& rows() {
    static const std::vector<QStringList> all = [] {
        std::vector<QStringList> out;
        out.reserve(kRows);
        for (int i = 1; i <= kRows; ++i) {
            // For i = 1 the row holds 1, HT-00000001, names ending in 1, the date 2015-02-02 (1 +
            // 1 % 12 and 1 + 1 % 28) and the amount 8919.01 (1000 + 7919).
            out.push_back({QString::number(i), QStringLiteral("HT-%1").arg(i, 8, 10, QChar(u'0')),
                           QStringLiteral("物业服务及设施维护合同第%1号").arg(i),
                           QStringLiteral("上海某某物业服务有限公司%1").arg(i % 3000),
                           QStringLiteral("中国工商银行上海分行第%1支行").arg(i % 200),
                           QStringLiteral("62220210%1").arg(i, 11, 10, QChar(u'0')),
                           QStringLiteral("2015-%1-%2").arg(1 + i % 12, 2, 10, QChar(u'0')).arg(1 + i % 28, 2, 10, QChar(u'0')),
                           QStringLiteral("%1.%2").arg(1000 + (i * 7919) % 900000).arg(i % 100, 2, 10, QChar(u'0'))});
        }
        return out;
    }();
    return all;
}

QFont programFont() { return platform::makeFont(platform::fallbackFontFamily(), 9); }

// A new fitter is made in each iteration, so an iteration does not start with what the last one's
// fitter had gathered. The column's width so far goes into each call and is replaced by the
// result.
void BM_CachedCharacterWidths(benchmark::State& state) {
    const auto& all = rows();
    for (auto _ : state) {
        platform::ColumnFitter fit(programFont());
        std::vector<int> widths(all.front().size(), 0);
        for (const QStringList& row : all)
            for (int c = 0; c < row.size(); ++c) widths[size_t(c)] = fit.fit(row[c], widths[size_t(c)]);
        benchmark::DoNotOptimize(widths.data());
    }
}

void BM_WholeTexts(benchmark::State& state) {
    const auto& all = rows();
    for (auto _ : state) {
        const QFontMetrics fm(programFont());
        std::vector<int> widths(all.front().size(), 0);
        // Every text is measured in full, even where the column is already wide enough. An advance
        // of 60 gives 60 * 15 + 90 = 990, which replaces a width of 900 but leaves one of 1200.
        for (const QStringList& row : all)
            for (int c = 0; c < row.size(); ++c)
                widths[size_t(c)] = std::max(widths[size_t(c)], fm.horizontalAdvance(row[c]) * 15 + 90);
        benchmark::DoNotOptimize(widths.data());
    }
}

// The size is set before the cells are written, so that each index falls inside the grid. Data
// starts at row 0; no heading row is written.
void fill(platform::GridModel& grid) {
    const auto& all = rows();
    grid.setCols(int(all.front().size()));
    grid.setRows(kRows);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < grid.cols(); ++c) grid.setTextMatrix(r, c, all[size_t(r)][c]);
}

// The grid is filled once, outside the timed loop, so later iterations fit a grid that has been
// fitted already. The window is never shown; it brings the font.
void BM_FitGridColWidth(benchmark::State& state) {
    platform::GridModel grid;
    fill(grid);
    QWidget window;
    window.setFont(programFont());
    for (auto _ : state) Module1::FitGridColWidth(grid, window);
}

// Every tenth row is taken, from 0 to 99,990, which makes 10,000 calls an iteration. The last
// column is passed inclusively, hence cols() - 1.
void BM_WidenRowByRow(benchmark::State& state) {
    platform::GridModel grid;
    fill(grid);
    for (auto _ : state)
        for (int r = 0; r < kRows; r += 10) gridfit::widenColumns(grid, r, 0, grid.cols() - 1);
}

}  // namespace

BENCHMARK(BM_CachedCharacterWidths)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitGridColWidth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WidenRowByRow)->Unit(benchmark::kMillisecond);

// No set-up is passed, as nothing here needs a database. The fonts and the widget do need the
// QApplication that runBenchmarks makes first.
int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
