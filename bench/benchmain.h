#pragma once

#include <QApplication>

#include <benchmark/benchmark.h>

// The main() of a benchmark program that needs widgets: the offscreen platform unless the caller's
// environment names another, then Google Benchmark with its own options. pBeforeRun, when given,
// runs once the application exists, before the first benchmark.
inline int RunWidgetBenchmarks(int argc, char** argv, void (*pBeforeRun)() = nullptr) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (pBeforeRun != nullptr) {
        pBeforeRun();
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
