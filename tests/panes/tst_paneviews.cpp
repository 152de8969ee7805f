#include "support/testmain.h"

#include "panes/paneviews.h"
#include "panes/viewtext.h"
#include "support/heldtext.h"
#include "support/testbytes.h"

#include <memory>

namespace {

// Both texts written down the plain way, one byte after the other: the hex text opens with a
// space, gives each byte as two digits and a space, one more space after every fourth byte of a
// line and CR LF plus the next line's space after the sixteenth; the ASCII text shows 0x14..0x7E
// as themselves and everything else as '.', CR LF after every sixteenth.
QByteArray PlainHex(const QByteArray& bytes) {
    QByteArray text(" ");
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        text += QByteArray::number(static_cast<unsigned char>(bytes[n]), 16)
                    .toUpper()
                    .rightJustified(2, '0') +
                ' ';
        if (n % 16 == 15) {
            text += "\r\n ";
        } else if (n % 4 == 3) {
            text += ' ';
        }
    }
    return text;
}

QByteArray PlainAscii(const QByteArray& bytes) {
    QByteArray text;
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        const auto nByte = static_cast<unsigned char>(bytes[n]);
        text += nByte >= 0x14 && nByte <= 0x7E ? char(nByte) : '.';
        if (n % 16 == 15) {
            text += "\r\n";
        }
    }
    return text;
}

// Every query of the view answers as the same text held whole does.
void VerifyAgainstWholeText(const CTextSource& view, const QByteArray& expected) {
    const CHeldText whole(expected);
    QCOMPARE(Text(view), expected);
    QCOMPARE(view.Length(), whole.Length());
    QCOMPARE(view.LineCount(), whole.LineCount());
    QCOMPARE(view.MaxLineLength(), whole.MaxLineLength());
    for (std::int64_t nLine = -1; nLine <= whole.LineCount(); ++nLine) {
        QCOMPARE(view.LineStart(nLine), whole.LineStart(nLine));
        QCOMPARE(view.LineLength(nLine), whole.LineLength(nLine));
    }
    for (std::int64_t nPos = -1; nPos <= whole.Length() + 1; ++nPos) {
        QCOMPARE(view.LineFromPos(nPos), whole.LineFromPos(nPos));
    }
    // Ranges of every length from every start within the first lines, across line breaks.
    const std::int64_t nSpan = std::min<std::int64_t>(whole.Length(), 130);
    for (std::int64_t nStart = 0; nStart <= nSpan; ++nStart) {
        for (std::int64_t nEnd = nStart; nEnd <= nSpan; nEnd += 7) {
            QCOMPARE(view.Chars(nStart, nEnd), expected.mid(nStart, nEnd - nStart));
        }
    }
}

} // namespace

class TestPaneViews : public QObject {
    Q_OBJECT

private slots:
    void viewsAnswerAsTheWholeTexts_data();
    void viewsAnswerAsTheWholeTexts();
    void noBytesNoText();
    void viewsFollowTheBytesTheyView();
};

void TestPaneViews::viewsAnswerAsTheWholeTexts_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("first");
    for (const int nCount : {0, 1, 3, 4, 5, 12, 15, 16, 17, 31, 32, 33, 100}) {
        QTest::addRow("%d bytes", nCount) << nCount << 0x41;
    }
    QTest::newRow("every byte value, 5 times and 7 more") << 256 * 5 + 7 << 0;
}

void TestPaneViews::viewsAnswerAsTheWholeTexts() {
    QFETCH(int, count);
    QFETCH(int, first);
    const QByteArray bytes = SteppedBytes(count, first);
    auto pBytes = std::make_unique<CByteBuffer>(ToBuffer(bytes));
    VerifyAgainstWholeText(CHexView(pBytes), PlainHex(bytes));
    VerifyAgainstWholeText(CAsciiView(pBytes), PlainAscii(bytes));
}

void TestPaneViews::noBytesNoText() {
    const std::unique_ptr<CByteBuffer> pNone;
    for (const CPaneView* pView :
         std::initializer_list<const CPaneView*>{new CHexView(pNone), new CAsciiView(pNone)}) {
        const std::unique_ptr<const CPaneView> pOwned(pView);
        QCOMPARE(pView->Length(), 0);
        QCOMPARE(pView->LineCount(), 1);
        QCOMPARE(pView->LineLength(0), 0);
        QCOMPARE(pView->LineFromPos(5), 0);
        QCOMPARE(pView->MaxLineLength(), 0);
        QVERIFY(pView->Chars(0, 10).isEmpty());
    }
}

void TestPaneViews::viewsFollowTheBytesTheyView() {
    // A view reads the buffer the pane holds at the time of each query, also a replaced one.
    auto pBytes = std::make_unique<CByteBuffer>(ToBuffer("ABC"));
    const CAsciiView ascii(pBytes);
    const CHexView hex(pBytes);
    QCOMPARE(Text(ascii), QByteArray("ABC"));
    QVERIFY(pBytes->Append(reinterpret_cast<const std::uint8_t*>("DEFGHIJKLMNOPQRS"), 16));
    QCOMPARE(Text(ascii), QByteArray("ABCDEFGHIJKLMNOP\r\nQRS"));
    pBytes = std::make_unique<CByteBuffer>(ToBuffer("xy"));
    QCOMPARE(Text(ascii), QByteArray("xy"));
    QCOMPARE(Text(hex), QByteArray(" 78 79 "));
    pBytes.reset();
    QCOMPARE(Text(hex), QByteArray());
}

VEXLIN_TEST_MAIN(TestPaneViews)
#include "tst_paneviews.moc"
