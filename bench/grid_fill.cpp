// Filling a grid of 100,000 rows by 25 columns, the way windows fill their
// result grids: through the model alone, through a shown grid control (the
// view catches up once afterwards), row by row with addItem, and sorting it.
#include <QApplication>
#include <benchmark/benchmark.h>

#include "bench_main.h"

#include "platform/grid.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 25;

void fillCells(platform::GridModel& g) {
    g.setCols(kCols);
    g.setRows(kRows + 1);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c) g.setTextMatrix(r, c, QString::number(r * kCols + c));
}

void BM_FillModel(benchmark::State& state) {
    for (auto _ : state) {
        platform::GridModel g;
        fillCells(g);
        benchmark::DoNotOptimize(g.textMatrix(kRows, kCols - 1));
    }
}
BENCHMARK(BM_FillModel)->Unit(benchmark::kMillisecond);

void BM_FillShownGrid(benchmark::State& state) {
    for (auto _ : state) {
        platform::FlexGrid g;
        g.resize(800, 600);
        g.show();
        fillCells(g);
        for (int r = 1; r <= kRows; r += 2) g.setRowData(r, r);
        QApplication::processEvents();
        benchmark::DoNotOptimize(g.topRow());
    }
}
BENCHMARK(BM_FillShownGrid)->Unit(benchmark::kMillisecond);

void BM_FillByAddItem(benchmark::State& state) {
    for (auto _ : state) {
        platform::GridModel g;
        g.setCols(kCols);
        g.setRows(1);
        QString line;
        for (int r = 1; r <= kRows; ++r) {
            line.clear();
            for (int c = 0; c < kCols; ++c) {
                if (c) line += u'\t';
                line += QString::number(r * kCols + c);
            }
            g.addItem(line);
        }
        benchmark::DoNotOptimize(g.rows());
    }
}
BENCHMARK(BM_FillByAddItem)->Unit(benchmark::kMillisecond);

void BM_SortNumeric(benchmark::State& state) {
    platform::GridModel g;
    fillCells(g);
    g.setCol(3);
    int setting = platform::SortNumericDescending;
    for (auto _ : state) {
        g.sort(setting);
        setting = setting == platform::SortNumericDescending ? platform::SortNumericAscending
                                                             : platform::SortNumericDescending;
    }
}
BENCHMARK(BM_SortNumeric)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return runBenchmarks(argc, argv); }
