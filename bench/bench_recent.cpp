// What the Type Data dialog's OK costs the window in writing the recent entries: a new entry put
// first among kMax others of the given size, then the whole list written to the per-user store,
// as each OK does. The store lies in a temporary folder on the file system of $TMPDIR (or /tmp),
// so its flushes cost what they cost there. Run with the offscreen platform:
//   QT_QPA_PLATFORM=offscreen ./bench_recent [--benchmark_filter=...]
// The figure to watch: the time of one OK with entries of the largest size Recent keeps.

#include "app/vexlinapp.h"
#include "bench/benchmain.h"
#include "pages/recententries.h"

#include <benchmark/benchmark.h>

#include <QSettings>
#include <QTemporaryDir>

#include <string>

namespace {

// Text of nBytes ASCII characters in lines of 64, different for each nSeed.
std::string EntryText(std::size_t nBytes, std::size_t nSeed) {
    std::string text(nBytes, 'a');
    for (std::size_t i = 0; i < nBytes; ++i) {
        text[i] = i % 64 == 63 ? '\n' : static_cast<char>('a' + (i + nSeed) % 26);
    }
    return text;
}

void BM_OkWritesRecent(benchmark::State& state) {
    const auto nBytes = static_cast<std::size_t>(state.range(0));
    CVexlinApp app;
    app.SetRegistryKey(QStringLiteral("Vexlin Bench"));
    CRecentEntries recent;
    std::size_t nSeed = 0;
    for (; nSeed < CRecentEntries::kMax; ++nSeed) {
        recent.Add({EntryText(nBytes, nSeed), EEntryFormat::Text, ELineEnd::CrLf});
    }
    if (!recent.Save(app)) {
        state.SkipWithError("the store refused Recent");
        return;
    }
    for (auto _ : state) {
        recent.Add({EntryText(nBytes, ++nSeed), EEntryFormat::Text, ELineEnd::CrLf});
        if (!recent.Save(app)) {
            state.SkipWithError("the store refused Recent");
            break;
        }
    }
}
BENCHMARK(BM_OkWritesRecent)
    ->Arg(16)
    ->Arg(4096)
    ->Arg(CRecentEntries::kMaxEntryBytes)
    ->ArgName("entry_bytes")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void UseTemporaryStore() {
    static const QTemporaryDir s_folder;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, s_folder.path());
}

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, &UseTemporaryStore);
}
