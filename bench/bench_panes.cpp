// The data panes with large and with streaming data: importing and showing a file (beside xxd
// dumping the same file), painting one screen of an edit, one delivery into a full receive
// window of 500 bytes and of 256 MiB. Run with the offscreen platform:
//   QT_QPA_PLATFORM=offscreen ./bench_panes [--benchmark_filter=...]
// Each benchmark also reports the peak resident memory it reached (VmHWM, reset before it runs).

#include "bench/benchmain.h"
#include "common/bytebuffer.h"
#include "pages/filereader.h"
#include "panes/datapane.h"
#include "panes/panelayout.h"
#include "panes/seledit.h"
#include "windowing/progressctrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kLargeFile = 100u * 1000u * 1000u;
constexpr std::uint32_t kHugeFile = 2u << 30;
constexpr std::uint32_t kReceiveLimit = 500;

// Resident memory figures of this process in MiB, from /proc/self/status ("VmHWM", "VmRSS").
double StatusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::stod(line.substr(key.size() + 1)) / 1024.0; // the file counts KiB
        }
    }
    return 0;
}

// Makes VmHWM start again from the current resident size.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

CByteBuffer RandomBytes(std::uint32_t nLength) {
    CByteBuffer bytes;
    std::mt19937 random(42);
    std::uint32_t nWord = 0;
    for (std::uint32_t n = 0; n < nLength; n += sizeof nWord) {
        nWord = random();
        bytes.Append(&nWord, std::min<std::uint32_t>(sizeof nWord, nLength - n));
    }
    return bytes;
}

const QString& LargeFilePath() {
    static QTemporaryDir s_dir;
    static const QString s_path = [] {
        const QString path = s_dir.filePath(QStringLiteral("capture.bin"));
        const CByteBuffer bytes = RandomBytes(kLargeFile);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLength()) !=
                qint64{bytes.GetLength()}) {
            qFatal("cannot write the test file");
        }
        return path;
    }();
    return s_path;
}

const QString& HugeFilePath() {
    static QTemporaryDir s_dir(QStringLiteral("/dev/shm/vexlin-bench-XXXXXX"));
    static const QString s_path = [] {
        const QString path = s_dir.filePath(QStringLiteral("huge.bin"));
        QFile file(path);
        std::vector<std::uint32_t> block(1 << 18);
        std::uint32_t nState = 2463534242u;
        bool bOk = file.open(QIODevice::WriteOnly);
        for (std::uint32_t nDone = 0; bOk && nDone < kHugeFile / (4u << 18); ++nDone) {
            for (std::uint32_t& nWord : block) {
                nState ^= nState << 13;
                nState ^= nState >> 17;
                nState ^= nState << 5;
                nWord = nState;
            }
            bOk = file.write(reinterpret_cast<const char*>(block.data()), 4 << 18) == (4 << 18);
        }
        if (!bOk) {
            qFatal("cannot write the 2 GiB test file");
        }
        return path;
    }();
    return s_path;
}

// A pane and its two edits, sized as the Test Data page lays them out (211 x 55 and 81 x 55
// dialog units at the dialog font), or larger.
struct CShownPane {
    explicit CShownPane(QSize hexSize = QSize(352, 92), QSize asciiSize = QSize(136, 92)) {
        window.resize(hexSize.width() + asciiSize.width() + 20, hexSize.height() + 20);
        pane.m_editHex = new CSelEdit(&window);
        pane.m_editAscii = new CSelEdit(&window);
        pane.m_editHex->setGeometry(QRect(QPoint(0, 0), hexSize));
        pane.m_editHex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane.m_editHex->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane.m_editAscii->setGeometry(QRect(QPoint(hexSize.width(), 0), asciiSize));
        pane.m_editAscii->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        pane.m_editAscii->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane.InitFont();
        window.show();
        QApplication::processEvents();
    }
    void Push() { pane.Show(); }
    void Paint() {
        pane.m_editHex->viewport()->repaint();
        pane.m_editAscii->viewport()->repaint();
    }
    QWidget window;
    CDataPane pane;
};

void ReportPeak(benchmark::State& state) {
    state.counters["peak_MiB"] = StatusMiB("VmHWM");
}

// The page's import: read the file in blocks with the progress bar following, adopt the bytes,
// show both views, paint.
void ImportAndShow(benchmark::State& state, const QString& path, std::uint32_t nLength) {
    ResetPeak();
    for (auto _ : state) {
        CShownPane shown;
        CProgressCtrl progress(&shown.window);
        progress.SetRange(0, nLength);
        auto pBytes = std::make_unique<CByteBuffer>();
        if (ReadFileBytes(path, CPaneLayout::kMaxBytes, pBytes.get(),
                          [&progress](std::uint32_t nRead) { progress.SetPos(nRead); }) !=
                EFileRead::Read ||
            pBytes->GetLength() != nLength) {
            state.SkipWithError("cannot read the test file");
            return;
        }
        shown.pane.Adopt(std::move(pBytes));
        shown.Push();
        progress.SetPos(0);
        shown.Paint();
        benchmark::DoNotOptimize(shown.pane.m_strHex.Length());
    }
    ReportPeak(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * nLength);
}

void BM_ImportAndShow100MB(benchmark::State& state) {
    ImportAndShow(state, LargeFilePath(), kLargeFile);
}
BENCHMARK(BM_ImportAndShow100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference in the same run: xxd dumping the same file to /dev/null.
void BM_Xxd100MB(benchmark::State& state) {
    const QString& path = LargeFilePath();
    for (auto _ : state) {
        QProcess xxd;
        xxd.setStandardOutputFile(QProcess::nullDevice());
        xxd.start(QStringLiteral("xxd"), {path});
        if (!xxd.waitForFinished(-1) || xxd.exitCode() != 0) {
            state.SkipWithError("xxd failed");
            return;
        }
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kLargeFile);
}
BENCHMARK(BM_Xxd100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// 2 GiB, from a file in /dev/shm so that the figure is the program's own work.
void BM_ImportAndShow2GiB(benchmark::State& state) {
    ImportAndShow(state, HugeFilePath(), kHugeFile);
}
BENCHMARK(BM_ImportAndShow2GiB)->Unit(benchmark::kMillisecond)->Iterations(1);

// One screen of one edit, at the top, in the middle and at the end of its text.
// Arguments: bytes in the pane, 0 hex / 1 ASCII edit, 0 page-sized / 1 full-screen edit.
void BM_PaintScreen(benchmark::State& state) {
    const auto nBytes = static_cast<std::uint32_t>(state.range(0));
    const bool bLarge = state.range(2) != 0;
    CShownPane shown(bLarge ? QSize(1400, 1000) : QSize(352, 92),
                     bLarge ? QSize(500, 1000) : QSize(136, 92));
    auto pBytes = std::make_unique<CByteBuffer>();
    if (nBytes == kHugeFile) {
        if (ReadFileBytes(HugeFilePath(), CPaneLayout::kMaxBytes, pBytes.get()) !=
            EFileRead::Read) {
            state.SkipWithError("cannot read the 2 GiB file");
            return;
        }
    } else {
        *pBytes = RandomBytes(nBytes);
    }
    shown.pane.Adopt(std::move(pBytes));
    shown.Push();
    CSelEdit* pEdit = state.range(1) == 0 ? shown.pane.m_editHex : shown.pane.m_editAscii;
    pEdit->SetSel(0, pEdit->Source().Length() / 2); // half of it selected
    const int nLines = pEdit->GetLineCount();
    int nTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        pEdit->LineScroll(-nLines);
        pEdit->LineScroll((nTurn++ % 3) * nLines / 2);
        state.ResumeTiming();
        pEdit->viewport()->repaint();
    }
    state.SetLabel(bLarge ? "full screen" : "page size");
}
BENCHMARK(BM_PaintScreen)
    ->Unit(benchmark::kMicrosecond)
    ->ArgsProduct({{kReceiveLimit, kLargeFile}, {0, 1}, {0, 1}});
BENCHMARK(BM_PaintScreen)
    ->Unit(benchmark::kMicrosecond)
    ->Args({kHugeFile, 0, 1})
    ->Args({kHugeFile, 1, 1});

// One delivery to the receive pane: 500 new bytes into a full pane, push, paint. Argument: the
// receive window; the default of 500 bytes is the reference for the 256 MiB one.
void BM_ReceiveDelivery500(benchmark::State& state) {
    const auto nWindow = static_cast<std::uint32_t>(state.range(0));
    CShownPane shown;
    shown.pane.m_nMaxBytes = nWindow;
    const CByteBuffer first = RandomBytes(nWindow);
    shown.pane.AddData(&first, nullptr);
    shown.Push();
    CByteBuffer block = RandomBytes(kReceiveLimit);
    for (auto _ : state) {
        block.GetData()[0] ^= 1;
        shown.pane.AddData(&block, nullptr);
        shown.Push();
        shown.pane.ShowSelection();
        shown.Paint();
    }
}
BENCHMARK(BM_ReceiveDelivery500)->Unit(benchmark::kMicrosecond)->Arg(kReceiveLimit)->Arg(256 << 20);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv, [] {
        std::printf("baseline resident memory: %.1f MiB\n", StatusMiB("VmRSS"));
    });
}
