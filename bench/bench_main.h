#pragma once
// A benchmark program's start: drawn offscreen unless a platform is named,
// the registered benchmarks run between the program's own set-up and
// tear-down. The program exits with 1 when a benchmark went above its bound.
#include <QApplication>
#include <functional>

#include <benchmark/benchmark.h>

namespace benchbook {

inline bool& boundExceeded() {
    static bool exceeded = false;
    return exceeded;
}

// Reports `ratio` (the work's time over the bare query's) under `counter`,
// named "<what>_over_query", and fails the benchmark and the run above
// `bound`.
inline void reportRatio(benchmark::State& state, const char* counter, double ratio, double bound) {
    state.counters[counter] = ratio;
    if (ratio <= bound) return;
    boundExceeded() = true;
    // The console leaves a failed benchmark's counters out; the ratio goes
    // into the message.
    state.SkipWithError(
        QStringLiteral("%1=%2 is above %3").arg(QLatin1String(counter)).arg(ratio, 0, 'f', 2).arg(bound).toUtf8().constData());
}

}  // namespace benchbook

inline int runBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {},
                         const std::function<void()>& tearDown = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (setUp) setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (tearDown) tearDown();
    return benchbook::boundExceeded() ? 1 : 0;
}
