// Filling a grid of 100,000 rows by 25 columns, the way windows fill their
// result grids: through the model alone, through a shown grid control (the
// view catches up once afterwards), row by row with addItem, and sorting it.
//
// A shown grid's first fill in a fresh process is what a user waits for, so
// FirstFillOverQuery runs it in a process of its own and sets it against the
// contract list's bare query on the book; WarmFillOverQuery does the same for a fill in a process that has
// filled a grid before.
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>

#include "book.h"
#include "list_query.h"

#include "platform/fonts.h"
#include "platform/grid.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 25;
constexpr double kFirstFillBound = 0.4;
constexpr double kWarmFillBound = 0.3;
const char* const kFirstFillOption = "--first-fill";

void fillCells(platform::GridModel& g) {
    g.setCols(kCols);
    g.setRows(kRows + 1);
    for (int r = 1; r <= kRows; ++r)
        for (int c = 0; c < kCols; ++c) g.setTextMatrix(r, c, QString::number(r * kCols + c));
}

// A shown grid filled and drawn; the time it took in nanoseconds.
qint64 fillShownGrid() {
    QElapsedTimer t;
    t.start();
    platform::FlexGrid g;
    g.resize(800, 600);
    g.show();
    fillCells(g);
    for (int r = 1; r <= kRows; r += 2) g.setRowData(r, r);
    QApplication::processEvents();
    benchmark::DoNotOptimize(g.topRow());
    return t.nsecsElapsed();
}

// The first fill of a new process of this program, in nanoseconds.
qint64 firstFillInNewProcess() {
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kFirstFillOption)});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) qFatal("the first-fill process failed");
    return p.readAllStandardOutput().trimmed().toLongLong();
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
    for (auto _ : state) fillShownGrid();
}
BENCHMARK(BM_FillShownGrid)->Unit(benchmark::kMillisecond);

void BM_FirstFillOverQuery(benchmark::State& state) {
    double queryNs = 0, fillNs = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        benchbook::contractListQuery();
        queryNs += double(t.nsecsElapsed());
        fillNs += double(firstFillInNewProcess());
    }
    benchbook::reportRatio(state, "first_fill_over_query", fillNs / queryNs, kFirstFillBound);
    state.counters["first_fill_ms"] = fillNs / 1e6 / double(state.iterations());
}
BENCHMARK(BM_FirstFillOverQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WarmFillOverQuery(benchmark::State& state) {
    fillShownGrid();
    benchbook::ratioToQuery(
        state, [] { benchbook::contractListQuery(); }, [] { fillShownGrid(); }, "warm_fill_over_query",
        kWarmFillBound);
}
BENCHMARK(BM_WarmFillOverQuery)->Unit(benchmark::kMillisecond)->Iterations(5);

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

int main(int argc, char** argv) {
    if (argc == 2 && qstrcmp(argv[1], kFirstFillOption) == 0) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        // As the program starts.
        const std::jthread fontList = platform::readFontListAhead();
        std::printf("%lld\n", static_cast<long long>(fillShownGrid()));
        return 0;
    }
    return benchbook::runOnBook(argc, argv);
}
