// The data panes with large and with streaming data: importing and showing a file, painting one
// screen of an edit, one update of the 500-byte receive pane. Run with the offscreen platform:
//   QT_QPA_PLATFORM=offscreen ./bench_panes [--benchmark_filter=...]
// Each benchmark also reports the peak resident memory it reached (VmHWM, reset before it runs).

#include "common/bytebuffer.h"
#include "pages/filereader.h"
#include "panes/datapane.h"
#include "panes/panelayout.h"
#include "panes/seledit.h"
#include "panes/viewtext.h"
#include "platform/progressctrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <random>
#include <string>

namespace {

constexpr std::uint32_t kLargeFile = 100u * 1000u * 1000u;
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

// The page's import: read the file, render it with the progress bar, push both texts, paint.
void BM_ImportAndShow100MB(benchmark::State& state) {
    const QString& path = LargeFilePath();
    ResetPeak();
    for (auto _ : state) {
        CShownPane shown;
        CProgressCtrl progress(&shown.window);
        CByteBuffer bytes;
        if (ReadFileBytes(path, CPaneLayout::kMaxBytes, &bytes) != EFileRead::Read ||
            bytes.GetLength() != kLargeFile) {
            state.SkipWithError("cannot read the test file");
            return;
        }
        progress.SetRange(0, bytes.GetLength());
        shown.pane.Clear();
        if (!shown.pane.AddData(&bytes, &progress)) {
            state.SkipWithError("AddData refused the file");
            return;
        }
        shown.Push();
        progress.SetPos(0);
        shown.Paint();
        benchmark::DoNotOptimize(Text(shown.pane.m_strHex).constData());
    }
    ReportPeak(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kLargeFile);
}
BENCHMARK(BM_ImportAndShow100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Rendering alone: AddData of 100 MB into an empty pane, without a progress bar.
void BM_Render100MB(benchmark::State& state) {
    const CByteBuffer bytes = RandomBytes(kLargeFile);
    ResetPeak();
    for (auto _ : state) {
        CDataPane pane;
        pane.AddData(&bytes, nullptr);
        benchmark::DoNotOptimize(Text(pane.m_strAscii).constData());
    }
    ReportPeak(state);
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kLargeFile);
}
BENCHMARK(BM_Render100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// Indexing alone: SetText of both 100 MB texts into the two edits.
void BM_PushTexts100MB(benchmark::State& state) {
    CShownPane shown;
    const CByteBuffer bytes = RandomBytes(kLargeFile);
    shown.pane.AddData(&bytes, nullptr);
    for (auto _ : state) {
        shown.Push();
        state.PauseTiming();
        shown.pane.m_editHex->SetText(QByteArray());
        shown.pane.m_editAscii->SetText(QByteArray());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PushTexts100MB)->Unit(benchmark::kMillisecond)->Iterations(3);

// One screen of one edit, at the top, in the middle and at the end of its text.
// Arguments: bytes in the pane, 0 hex / 1 ASCII edit, 0 page-sized / 1 full-screen edit.
void BM_PaintScreen(benchmark::State& state) {
    const auto nBytes = static_cast<std::uint32_t>(state.range(0));
    const bool bLarge = state.range(2) != 0;
    CShownPane shown(bLarge ? QSize(1400, 1000) : QSize(352, 92),
                     bLarge ? QSize(500, 1000) : QSize(136, 92));
    const CByteBuffer bytes = RandomBytes(nBytes);
    shown.pane.AddData(&bytes, nullptr);
    shown.Push();
    CSelEdit* pEdit = state.range(1) == 0 ? shown.pane.m_editHex : shown.pane.m_editAscii;
    pEdit->SetSel(0, pEdit->GetText().size() / 2); // half of it selected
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

// One delivery to the receive pane: 500 new bytes into a full 500-byte pane, push, paint.
void BM_ReceiveUpdate500(benchmark::State& state) {
    CShownPane shown;
    shown.pane.m_nMaxBytes = kReceiveLimit;
    const CByteBuffer first = RandomBytes(kReceiveLimit);
    shown.pane.AddData(&first, nullptr);
    shown.Push();
    CByteBuffer block = RandomBytes(kReceiveLimit);
    for (auto _ : state) {
        block.GetData()[0] ^= 1;
        shown.pane.AddData(&block, nullptr);
        shown.Push();
        shown.Paint();
    }
}
BENCHMARK(BM_ReceiveUpdate500)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("baseline resident memory: %.1f MiB\n", StatusMiB("VmRSS"));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
