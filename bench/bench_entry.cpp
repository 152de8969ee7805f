// Typing into the Type Data dialog's "Bytes" edit with 1 MB already in it: one keystroke in the
// real dialog (the edit's own work, then reading and counting the entry), beside the same
// keystroke in an edit that nobody reads, and the reading and counting alone beside a plain loop
// over the same characters. Run with the offscreen platform:
//   QT_QPA_PLATFORM=offscreen ./bench_entry [--benchmark_filter=...]
// The figure to watch: dialog keystroke minus plain keystroke, the entry's share of a keystroke.

#include "bench/benchmain.h"
#include "common/typedentry.h"
#include "mainwnd/typedatadlg.h"
#include "resources/resource.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStringEncoder>

#include <algorithm>
#include <string>

namespace {

constexpr int kTextLength = 1024 * 1024;

// 1 MiB of characters as a user would paste them: hex pairs, 16 to a line; or text with escapes,
// in lines of 65 characters.
QString LargeEntry(EEntryFormat format) {
    QString text;
    text.reserve(kTextLength);
    int nPair = 0;
    while (text.size() + 3 <= kTextLength) {
        if (format == EEntryFormat::Hex) {
            text += QString::asprintf("%02X", nPair % 256);
            text += ++nPair % 16 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
        } else {
            text += ++nPair % 16 == 0 ? QStringLiteral("ab\\n\n") : QStringLiteral("ab\\t");
        }
    }
    return text;
}

// A space typed at the end and taken back: two keystrokes, the entry as it was.
void TypeAndTakeBack(QPlainTextEdit* pEdit) {
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(pEdit, &space);
    QApplication::sendEvent(pEdit, &back);
}

void PrepareEdit(QPlainTextEdit* pEdit, const QString& text) {
    pEdit->setPlainText(text);
    pEdit->moveCursor(QTextCursor::End);
}

void BM_KeystrokeInDialog(benchmark::State& state) {
    const auto format = static_cast<EEntryFormat>(state.range(0));
    CTypeDataDlg dlg;
    dlg.Create();
    qobject_cast<QComboBox*>(dlg.GetDlgItem(IDC_TYPE_FORMAT))->setCurrentIndex(state.range(0));
    auto* pEdit = qobject_cast<QPlainTextEdit*>(dlg.GetDlgItem(IDC_TYPE_BYTES));
    PrepareEdit(pEdit, LargeEntry(format));
    dlg.show();
    for (auto _ : state) {
        TypeAndTakeBack(pEdit);
    }
    // Two keystrokes an iteration.
    state.counters["per_key"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeystrokeInDialog)->Arg(0)->Arg(1)->ArgName("text")->Unit(benchmark::kMillisecond);

// Reference: the same edit and keystrokes, with nothing connected to the edit.
void BM_KeystrokeInPlainEdit(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.resize(500, 130);
    PrepareEdit(&edit, LargeEntry(static_cast<EEntryFormat>(state.range(0))));
    edit.show();
    for (auto _ : state) {
        TypeAndTakeBack(&edit);
    }
    state.counters["per_key"] =
        benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_KeystrokeInPlainEdit)->Arg(0)->Arg(1)->ArgName("text")->Unit(benchmark::kMillisecond);

// What the dialog does for each keystroke: take the text from the edit into the UTF-8 room it
// keeps, read and count it.
void BM_ReadAndCount(benchmark::State& state) {
    const auto format = static_cast<EEntryFormat>(state.range(0));
    QPlainTextEdit edit;
    edit.setPlainText(LargeEntry(format));
    std::string strUtf8;
    for (auto _ : state) {
        const QString text = edit.toPlainText();
        QStringEncoder toUtf8(QStringEncoder::Utf8);
        strUtf8.resize(
            std::max(strUtf8.size(), static_cast<std::size_t>(toUtf8.requiredSpace(text.size()))));
        const char* pEnd = toUtf8.appendToBuffer(strUtf8.data(), text);
        const SEntryBytes read =
            ReadTypedEntry({strUtf8.data(), static_cast<std::size_t>(pEnd - strUtf8.data())},
                           format, ELineEnd::None);
        benchmark::DoNotOptimize(read.bytes.size());
    }
}
BENCHMARK(BM_ReadAndCount)->Arg(0)->Arg(1)->ArgName("text")->Unit(benchmark::kMillisecond);

// Reference: a plain loop over the same characters (take the text, count its spaces).
void BM_PlainLoop(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.setPlainText(LargeEntry(static_cast<EEntryFormat>(state.range(0))));
    for (auto _ : state) {
        const std::string text = edit.toPlainText().toStdString();
        benchmark::DoNotOptimize(std::count(text.begin(), text.end(), ' '));
    }
}
BENCHMARK(BM_PlainLoop)->Arg(0)->Arg(1)->ArgName("text")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunWidgetBenchmarks(argc, argv);
}
