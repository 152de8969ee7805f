// What the traffic line costs the receive path: one delivery counted by the real Test Data page
// (the count, the reply check and the redraw schedule), beside the plain sum of the same lengths,
// and one whole delivery of 1000 bytes through the page with and without the count. Run with
// the offscreen platform:
//   QT_QPA_PLATFORM=offscreen ./bench_traffic [--benchmark_filter=...]

#include "bench/benchmain.h"
#include "common/bytebuffer.h"
#include "common/settings.h"
#include "pages/proppg4.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CountOneDelivery(benchmark::State& state) {
    CPropPg4 page;
    page.Create();
    const std::vector<std::uint8_t> chunk(1000, 0x41);
    for (auto _ : state) {
        page.OnTraffic({ETrafficDirection::Received, chunk, TrafficClock::now()});
    }
    benchmark::DoNotOptimize(page);
}
BENCHMARK(BM_CountOneDelivery);

// Reference: adding the lengths up in a plain loop, with the clock read the count takes.
void BM_PlainSum(benchmark::State& state) {
    std::uint64_t nSum = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CTrafficCount::Clock::now());
        nSum += 1000;
        benchmark::DoNotOptimize(nSum);
    }
}
BENCHMARK(BM_PlainSum);

// A delivery of 1000 bytes into the shown page (display on, no log), counted or not.
void BM_DeliveryToPage(benchmark::State& state) {
    const bool bCounted = state.range(0) != 0;
    g_settings = Settings{};
    g_settings.LogRxView = 1;
    CPropPg4 page;
    page.Create();
    page.OnSetActive();
    page.show();
    CByteBuffer bytes;
    std::vector<std::uint8_t> chunk(1000, 0x41);
    bytes.Append(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
    for (auto _ : state) {
        if (bCounted) {
            page.OnTraffic({ETrafficDirection::Received, chunk, TrafficClock::now()});
        }
        page.OnDataReceived(&bytes);
    }
}
BENCHMARK(BM_DeliveryToPage)->Arg(0)->Arg(1)->ArgName("counted")->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv);
}
