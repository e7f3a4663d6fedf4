#pragma once
// A benchmark program's start: drawn offscreen unless a platform is named,
// the registered benchmarks run between the program's own set-up and
// tear-down.
#include <QApplication>
#include <functional>

#include <benchmark/benchmark.h>

inline int runBenchmarks(int argc, char** argv, const std::function<void()>& setUp = {},
                         const std::function<void()>& tearDown = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (setUp) setUp();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (tearDown) tearDown();
    return 0;
}
