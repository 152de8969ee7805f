/*
 * Checks the pane that holds bytes and shows them as a hex text and an ASCII text. AddData appends
 * bytes, drops the oldest beyond the limit and moves the selection with them; Show and
 * ShowSelection then bring texts and selection to the edits. In the other direction OnSelReport
 * takes a selection from one edit, maps it to bytes and to the other edit, and lines up the
 * scrolling. Tests of bytes and texts use a bare CDataPane, while those of selection mapping and
 * scrolling need CPaneWithEdits. The panes share the remembered line g_nScrollLine, which is reset
 * before each test.
 */
#include "support/testmain.h"

#include "panes/datapane.h"
#include "panes/panelayout.h"
#include "panes/selectionmaps.h"
#include "panes/seledit.h"
#include "panes/viewtext.h"
#include "support/loadlengths.h"
#include "support/progressprobe.h"
#include "support/testbytes.h"
#include "windowing/progressctrl.h"

#include <QFontInfo>

#include <algorithm>
#include <cstdlib>
#include <memory>

Q_DECLARE_METATYPE(CCompareDetail)

namespace {

// Bytes nFirst, nFirst + 1, ... (wrapping at 256).
CByteBuffer Counting(std::uint32_t nCount, std::uint8_t nFirst = 0) {
    return ToBuffer(SteppedBytes(nCount, nFirst));
}

// A pane whose two edits stand in a shown window, large enough to scroll by lines.
struct CPaneWithEdits {
    // The edits are attached before InitFont, which gives its font only to edits the pane already
    // has. ASCII has the visible scroll bar and hex has none; SyncScroll brings hex to the line of
    // ASCII.
    CPaneWithEdits() {
        window.resize(600, 200);
        pane.m_editHex = new CSelEdit(&window);
        pane.m_editAscii = new CSelEdit(&window);
        pane.m_editHex->setGeometry(0, 0, 420, 120);
        pane.m_editHex->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        pane.m_editAscii->setGeometry(420, 0, 170, 120);
        pane.m_editAscii->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        pane.InitFont();
        window.show();
    }
    // Show follows AddData to bring the texts into the edits; a selection or scroll set before
    // that would have no text to stand on.
    void Fill(std::uint32_t nBytes) {
        const CByteBuffer bytes = Counting(nBytes, 0x30);
        pane.AddData(&bytes, nullptr);
        pane.Show();
    }
    // The window stands before the pane because members go in reverse order: the pane is destroyed
    // while its edits still exist, and the window then deletes them as its children.
    QWidget window;
    CDataPane pane;
};

// Selects the row's range in one edit of a filled pane, reports it, and checks what the pane
// selected in the other edit and which bytes it took.
void VerifySelectionMap(CSelEdit* CDataPane::*pFrom, CSelEdit* CDataPane::*pTo, LPARAM lParam) {
    QFETCH(CSelectionMap, map);
    CPaneWithEdits fixture;
    fixture.Fill(64);
    CSelEdit* pFromEdit = fixture.pane.*pFrom;
    pFromEdit->SetSel(map.nFromStart, map.nFromEnd);
    // The message parameter carries the edit's address, by which the pane tells whether the report
    // comes from one of its own two edits and from which.
    fixture.pane.OnSelReport(reinterpret_cast<WPARAM>(pFromEdit), lParam);
    // No valid position is negative, so a GetSel that leaves these untouched fails the comparison.
    std::int64_t nStart = -1;
    std::int64_t nEnd = -1;
    (fixture.pane.*pTo)->GetSel(nStart, nEnd);
    QCOMPARE(nStart, map.nToStart);
    QCOMPARE(nEnd, map.nToEnd);
    QCOMPARE(fixture.pane.m_nSelStart, map.nByteStart);
    QCOMPARE(fixture.pane.m_nSelEnd, map.nByteEnd);
}

} // namespace

class TestDataPane : public QObject {
    Q_OBJECT

private slots:
    // The remembered line is a global shared by all panes, and several tests leave it changed, as
    // syncScrollWithEqualLinesSendsNothing leaves 9. A later test would otherwise start from that
    // line.
    void init() { g_nScrollLine = 0; }

    void layout_data();
    void layout();
    void controlAndHighBytes();
    void emptyPaneAfterClearAndAfterNoBytes();
    void textsGrowWithTheBytes();
    void limitKeepsNewestBytes_data();
    void limitKeepsNewestBytes();
    void selectionFollowsDroppedBytes_data();
    void selectionFollowsDroppedBytes();
    void setLimitDropsAtOnce_data();
    void setLimitDropsAtOnce();
    void manyArrivalsShowAsOneBlock();
    void clearAndReleaseEmptyTheTexts();
    void clearKeepsLimitAndFont();
    void progressEndsAtTheBarsMaximum_data();
    void progressEndsAtTheBarsMaximum();
    void progressStepsAddUp_data();
    void progressStepsAddUp();
    void getDataWithoutDataIsNone();
    void getDataClamps_data();
    void getDataClamps();
    void getDataSharesOneResultBuffer();
    void initFontCreatesOneFontAndSetsBothEdits();
    void releaseFreesOnce();
    void compare_data();
    void compare();
    void compareDetail_data();
    void compareDetail();
    void asciiSelectionMapsIntoHexAndBytes_data();
    void asciiSelectionMapsIntoHexAndBytes();
    void hexSelectionMapsIntoAsciiAndBytes_data();
    void hexSelectionMapsIntoAsciiAndBytes();
    void reportOfAnotherPaneIsIgnored();
    void backwardSelectionKeepsTheCaretAtTheStart();
    void syncScroll_data();
    void syncScroll();
    void syncScrollWithEqualLinesSendsNothing();
    void scrollingAwayFromTheSelectionStays();
    void hexReportAlignsTheAsciiEdit();
};

void TestDataPane::layout_data() {
    QTest::addColumn<uint>("count");
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("ascii");
    // The hex text opens each line with a space, so even a pane given zero bytes shows one space,
    // while its ASCII text is empty.
    QTest::newRow("0") << 0u << QByteArray(" ") << QByteArray("");
    QTest::newRow("1") << 1u << QByteArray(" 41 ") << QByteArray("A");
    QTest::newRow("4") << 4u << QByteArray(" 41 42 43 44  ") << QByteArray("ABCD");
    // A full line gets its CR LF at once, and the hex text also the space that opens the next
    // line. That line has 52 characters: the opening space, 16 times 3 and the 3 extra spaces
    // between groups. With CR LF each line takes 54, against 18 in ASCII.
    QTest::newRow("16") << 16u
                        << QByteArray(" 41 42 43 44  45 46 47 48  49 4A 4B 4C  4D 4E 4F 50 \r\n ")
                        << QByteArray("ABCDEFGHIJKLMNOP\r\n");
    QTest::newRow("17") << 17u
                        << QByteArray(
                               " 41 42 43 44  45 46 47 48  49 4A 4B 4C  4D 4E 4F 50 \r\n 51 ")
                        << QByteArray("ABCDEFGHIJKLMNOP\r\nQ");
}

void TestDataPane::layout() {
    QFETCH(uint, count);
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, ascii);
    CDataPane pane;
    const CByteBuffer bytes = Counting(count, 0x41);
    QVERIFY(pane.AddData(&bytes, nullptr));
    QCOMPARE(Text(pane.m_strHex), hex);
    QCOMPARE(Text(pane.m_strAscii), ascii);
}

void TestDataPane::controlAndHighBytes() {
    CDataPane pane;
    // The bytes stand on both sides of the shown range, 0x14 to 0x7E: 0x13 and 0x7F become dots,
    // 0x14 and 0x7E appear as they are.
    const CByteBuffer bytes = ToBuffer(QByteArray("\x00\x13\x14\x7E\x7F\xFF", 6));
    QVERIFY(pane.AddData(&bytes, nullptr));
    QCOMPARE(Text(pane.m_strHex), QByteArray(" 00 13 14 7E  7F FF "));
    QCOMPARE(Text(pane.m_strAscii), QByteArray("..\x14~..", 6));

    // Every byte value, many lines: the one-pass renderer agrees with the layout byte by byte.
    CDataPane big;
    // 1287 bytes: each value at least five times, 80 full lines and 7 bytes over. The count of 80
    // line breaks below is 1287 / 16 rounded down, as the last, unfinished line has none.
    const CByteBuffer all = Counting(256 * 5 + 7);
    QVERIFY(big.AddData(&all, nullptr));
    for (std::uint32_t n = 0; n < all.GetLength(); ++n) {
        const std::uint8_t nByte = all.GetData()[n];
        const QByteArray digits = QByteArray::number(nByte, 16).toUpper().rightJustified(2, '0');
        QCOMPARE(Text(big.m_strHex).mid(qsizetype(CPaneLayout::HexPos(n)), 2), digits);
        const char chShown = nByte >= 0x14 && nByte <= 0x7E ? char(nByte) : '.';
        QCOMPARE(Text(big.m_strAscii).at(qsizetype(CPaneLayout::AsciiPos(n))), chShown);
    }
    QCOMPARE(quint64(Text(big.m_strHex).size()), CPaneLayout::HexLength(all.GetLength()));
    QCOMPARE(Text(big.m_strHex).count("\r\n"), qsizetype(all.GetLength() / 16));
    QCOMPARE(Text(big.m_strAscii).count("\r\n"), qsizetype(all.GetLength() / 16));
}

void TestDataPane::emptyPaneAfterClearAndAfterNoBytes() {
    CDataPane pane;
    QVERIFY(!pane.HasData());
    const CByteBuffer nothing;
    // Adding no bytes still counts as receiving data: HasData turns true and GetData gives an
    // empty buffer. Before any AddData, and after Clear, GetData gives null.
    QVERIFY(pane.AddData(&nothing, nullptr));
    QVERIFY(pane.HasData());
    QCOMPARE(Text(pane.m_strHex), QByteArray(" "));
    QCOMPARE(Text(pane.m_strAscii), QByteArray(""));
    CByteBuffer* pResult = pane.GetData(false);
    QVERIFY(pResult != nullptr);
    QCOMPARE(pResult->GetLength(), 0u);

    // Set by hand, as there are no edits, to show that Clear also resets the selection. Release,
    // by contrast, leaves it; see releaseFreesOnce.
    pane.m_nSelStart = 3;
    pane.m_nSelEnd = 5;
    pane.Clear();
    QVERIFY(!pane.HasData());
    QVERIFY(Text(pane.m_strHex).isEmpty());
    QVERIFY(Text(pane.m_strAscii).isEmpty());
    QCOMPARE(pane.m_nSelStart, 0u);
    QCOMPARE(pane.m_nSelEnd, 0u);
    QVERIFY(pane.GetData(false) == nullptr);
}

void TestDataPane::textsGrowWithTheBytes() {
    // Appended bytes only add to both texts: what an edit showed stays the start of the new text.
    CDataPane pane;
    const CByteBuffer first = Counting(20, 0x41);
    QVERIFY(pane.AddData(&first, nullptr));
    const QByteArray shownHex = Text(pane.m_strHex);
    const QByteArray shownAscii = Text(pane.m_strAscii);
    QCOMPARE(shownHex, QByteArray(" 41 42 43 44  45 46 47 48  49 4A 4B 4C  4D 4E 4F 50 \r\n"
                                  " 51 52 53 54  "));
    QCOMPARE(shownAscii, QByteArray("ABCDEFGHIJKLMNOP\r\nQRST"));
    const CByteBuffer second = Counting(5, 0x61);
    QVERIFY(pane.AddData(&second, nullptr));
    QVERIFY(Text(pane.m_strHex).startsWith(shownHex));
    // The first text already ended with the two spaces that close the group of 54, so the new
    // bytes follow with no separator. Writing separators after a byte, not before the next one, is
    // what lets the text grow only at its end.
    QCOMPARE(Text(pane.m_strHex).mid(shownHex.size()), QByteArray("61 62 63 64  65 "));
    QCOMPARE(Text(pane.m_strAscii), shownAscii + "abcde");
}

void TestDataPane::limitKeepsNewestBytes_data() {
    QTest::addColumn<uint>("limit");
    QTest::addColumn<uint>("held");
    QTest::addColumn<uint>("added");
    QTest::addColumn<uint>("keptLength");
    QTest::addColumn<uint>("firstKept"); // arrival index of the byte that now opens line 0
    QTest::newRow("480 + 40 keeps the last 500") << 500u << 480u << 40u << 500u << 20u;
    QTest::newRow("1200 at once keeps the last 500") << 500u << 0u << 1200u << 500u << 700u;
    QTest::newRow("equal to the limit drops nothing") << 500u << 0u << 500u << 500u << 0u;
    QTest::newRow("450 + 50 reaches the limit exactly") << 500u << 450u << 50u << 500u << 0u;
    // The block alone is beyond the limit: of 1000 arrivals all 300 held ones and the block's
    // first 200 are dropped, which makes arrival 500 the first.
    QTest::newRow("a block longer than the limit") << 500u << 300u << 700u << 500u << 500u;
    // A limit of 0 means none, not an empty pane.
    QTest::newRow("no limit keeps all") << 0u << 480u << 40u << 520u << 0u;
}

void TestDataPane::limitKeepsNewestBytes() {
    QFETCH(uint, limit);
    QFETCH(uint, held);
    QFETCH(uint, added);
    QFETCH(uint, keptLength);
    QFETCH(uint, firstKept);
    CDataPane pane;
    pane.m_nMaxBytes = limit;
    // Both blocks are cut from one run, so a byte's place in it is its arrival index and the kept
    // bytes must be its tail from firstKept.
    const QByteArray arrivals = SteppedBytes(held + added);
    if (held != 0) {
        const CByteBuffer first = ToBuffer(arrivals.left(held));
        QVERIFY(pane.AddData(&first, nullptr));
    }
    const CByteBuffer second = ToBuffer(arrivals.mid(held));
    QVERIFY(pane.AddData(&second, nullptr));
    QCOMPARE(pane.Data()->GetLength(), keptLength);
    QCOMPARE(BufferBytes(pane.Data()), arrivals.mid(firstKept));
    // Line boundaries follow the bytes kept, not their arrival.
    const QByteArray firstDigits =
        QByteArray::number(firstKept % 256, 16).toUpper().rightJustified(2, '0');
    // The values wrap at 256: with firstKept 700 the text has to open with BC, as 700 % 256 is
    // 188.
    QVERIFY(Text(pane.m_strHex).startsWith(" " + firstDigits + " "));
    QCOMPARE(quint64(Text(pane.m_strHex).size()), CPaneLayout::HexLength(keptLength));
    QCOMPARE(quint64(Text(pane.m_strAscii).size()), CPaneLayout::AsciiLength(keptLength));
}

// Bytes dropped from the front take the selection down with them, so that it keeps covering the
// bytes the user selected; both edits show it again once the new texts are pushed.
void TestDataPane::selectionFollowsDroppedBytes_data() {
    QTest::addColumn<uint>("held");
    QTest::addColumn<uint>("arriving");
    QTest::addColumn<uint>("selStart");
    QTest::addColumn<uint>("selEnd");
    QTest::addColumn<uint>("afterStart");
    QTest::addColumn<uint>("afterEnd");
    // The pane keeps 100 bytes.
    QTest::newRow("nothing dropped") << 60u << 30u << 10u << 20u << 10u << 20u;
    QTest::newRow("up to the limit") << 60u << 40u << 10u << 20u << 10u << 20u;
    // 140 bytes against a limit of 100 drop 40, and both ends move down by that.
    QTest::newRow("moved down by 40") << 100u << 40u << 50u << 70u << 10u << 30u;
    QTest::newRow("start dropped: clamped at 0") << 100u << 40u << 30u << 70u << 0u << 30u;
    QTest::newRow("wholly dropped") << 100u << 40u << 10u << 20u << 0u << 0u;
    // The end is exclusive: bytes 10 to 39 were selected and byte 40 is the first one kept, so
    // nothing of the selection is left.
    QTest::newRow("ends where the drop ends") << 100u << 40u << 10u << 40u << 0u << 0u;
    QTest::newRow("the newest byte, one arriving") << 100u << 1u << 99u << 100u << 98u << 99u;
    // 350 bytes against 100 drop 250, so none of the bytes held before remain; both ends stop at
    // 0, where a plain unsigned subtraction would wrap.
    QTest::newRow("block beyond the limit drops all") << 100u << 250u << 90u << 100u << 0u << 0u;
    QTest::newRow("caret only, moved") << 100u << 16u << 40u << 40u << 24u << 24u;
}

void TestDataPane::selectionFollowsDroppedBytes() {
    QFETCH(uint, held);
    QFETCH(uint, arriving);
    QFETCH(uint, selStart);
    QFETCH(uint, selEnd);
    QFETCH(uint, afterStart);
    QFETCH(uint, afterEnd);
    CPaneWithEdits fixture;
    CDataPane& pane = fixture.pane;
    pane.m_nMaxBytes = 100;
    fixture.Fill(held);
    // Copied now, because the next AddData may drop these bytes from the pane.
    const QByteArray heldBytes = BufferBytes(pane.Data());
    pane.m_editAscii->SetSel(int(CPaneLayout::AsciiPos(selStart)),
                             int(CPaneLayout::AsciiPos(selEnd)));
    pane.OnSelReport(reinterpret_cast<WPARAM>(pane.m_editAscii), 1);
    QCOMPARE(pane.m_nSelStart, selStart);
    QCOMPARE(pane.m_nSelEnd, selEnd);

    // With 100 held the values run from 0x30 to 0x93, so bytes from 0xA0 on show it when the
    // selection slips onto the new ones.
    const CByteBuffer more = Counting(arriving, 0xA0);
    QVERIFY(pane.AddData(&more, nullptr));
    // Show first, then ShowSelection: the moved positions belong to the new texts, which have to
    // stand in the edits before they can be selected.
    pane.Show();
    pane.ShowSelection();

    QCOMPARE(pane.m_nSelStart, afterStart);
    QCOMPARE(pane.m_nSelEnd, afterEnd);
    std::int64_t nStart = -1;
    std::int64_t nEnd = -1;
    pane.m_editAscii->GetSel(nStart, nEnd);
    QCOMPARE(CPaneLayout::AsciiToByte(nStart), afterStart);
    QCOMPARE(CPaneLayout::AsciiToByte(nEnd), afterEnd);
    pane.m_editHex->GetSel(nStart, nEnd);
    QCOMPARE(CPaneLayout::HexToByte(nStart), afterStart);
    QCOMPARE(CPaneLayout::HexToByte(nEnd), afterEnd);
    // The highlighted bytes are the surviving ones of those the user selected.
    const uint nDropped = held + arriving - pane.Data()->GetLength();
    // Skipped for an empty selection, for which GetData(true) gives all bytes. Example: 100 held,
    // 40 arriving and 30 to 70 selected drop 40, so nFrom is 40 and the 30 bytes held at 40 to 69
    // are expected.
    if (selEnd > nDropped && selStart != selEnd) {
        const uint nFrom = std::max(selStart, nDropped);
        QCOMPARE(BufferBytes(pane.GetData(true)), heldBytes.mid(nFrom, selEnd - nFrom));
    }
}

// A smaller window drops the oldest bytes at once and takes the selection down with them; a
// larger one drops nothing and keeps more of what comes.
void TestDataPane::setLimitDropsAtOnce_data() {
    QTest::addColumn<uint>("limit");
    QTest::addColumn<uint>("selStart");
    QTest::addColumn<uint>("selEnd");
    QTest::addColumn<uint>("kept");
    QTest::addColumn<uint>("afterStart");
    QTest::addColumn<uint>("afterEnd");
    // The pane holds 100 bytes.
    QTest::newRow("smaller: drops 60") << 40u << 70u << 90u << 40u << 10u << 30u;
    QTest::newRow("smaller: selection partly dropped") << 40u << 50u << 70u << 40u << 0u << 10u;
    QTest::newRow("smaller: selection wholly dropped") << 40u << 10u << 20u << 40u << 0u << 0u;
    QTest::newRow("equal: nothing dropped") << 100u << 10u << 20u << 100u << 10u << 20u;
    QTest::newRow("larger: nothing dropped") << 5000u << 10u << 20u << 100u << 10u << 20u;
    QTest::newRow("none: nothing dropped") << 0u << 10u << 20u << 100u << 10u << 20u;
}

void TestDataPane::setLimitDropsAtOnce() {
    QFETCH(uint, limit);
    QFETCH(uint, selStart);
    QFETCH(uint, selEnd);
    QFETCH(uint, kept);
    QFETCH(uint, afterStart);
    QFETCH(uint, afterEnd);
    CDataPane pane;
    const CByteBuffer bytes = Counting(100);
    QVERIFY(pane.AddData(&bytes, nullptr));
    pane.m_nSelStart = selStart;
    pane.m_nSelEnd = selEnd;
    pane.SetLimit(limit);
    QCOMPARE(pane.m_nMaxBytes, limit);
    QCOMPARE(BufferBytes(pane.Data()), BufferBytes(&bytes).right(kept));
    QCOMPARE(pane.m_nSelStart, afterStart);
    QCOMPARE(pane.m_nSelEnd, afterEnd);
    // The texts are those of the bytes kept.
    CDataPane reference;
    const CByteBuffer keptBytes = ToBuffer(BufferBytes(&bytes).right(kept));
    QVERIFY(reference.AddData(&keptBytes, nullptr));
    QCOMPARE(Text(pane.m_strHex), Text(reference.m_strHex));
    // The limit applies to what comes next as well.
    const CByteBuffer more = Counting(10, 0xF0);
    QVERIFY(pane.AddData(&more, nullptr));
    // With no limit 100 + 10 are held; with 40 the pane is full and stays at 40; with 5000 it
    // grows to 110.
    QCOMPARE(pane.Data()->GetLength(), limit == 0 ? 110u : std::min(limit, kept + 10));
}

void TestDataPane::manyArrivalsShowAsOneBlock() {
    // Many small arrivals give the same texts as all the bytes at once, limit or not.
    CDataPane pane;
    const CByteBuffer all = Counting(3000, 0x20);
    // Ten blocks of 300 bytes. 300 is not a multiple of 16, so most blocks begin in the middle of
    // a line, where the text has to go on without a seam.
    for (std::uint32_t nFrom = 0; nFrom < all.GetLength(); nFrom += 300) {
        const CByteBuffer block = ToBuffer(BufferBytes(&all).mid(nFrom, 300));
        QVERIFY(pane.AddData(&block, nullptr));
    }
    QCOMPARE(BufferBytes(pane.Data()), BufferBytes(&all));
    CDataPane reference;
    QVERIFY(reference.AddData(&all, nullptr));
    QCOMPARE(Text(pane.m_strHex), Text(reference.m_strHex));
    QCOMPARE(Text(pane.m_strAscii), Text(reference.m_strAscii));

    const CByteBuffer more = Counting(10, 0x61);
    // Set through the field, the limit drops nothing by itself; it takes hold in the next AddData,
    // which goes from 3010 bytes to the last 500. SetLimit would drop at once.
    pane.m_nMaxBytes = 500;
    QVERIFY(pane.AddData(&more, nullptr));
    const QByteArray kept = (BufferBytes(&all) + BufferBytes(&more)).right(500);
    QCOMPARE(BufferBytes(pane.Data()), kept);
    CDataPane keptReference;
    const CByteBuffer keptBytes = ToBuffer(kept);
    QVERIFY(keptReference.AddData(&keptBytes, nullptr));
    QCOMPARE(Text(pane.m_strHex), Text(keptReference.m_strHex));
    QCOMPARE(Text(pane.m_strAscii), Text(keptReference.m_strAscii));
}

void TestDataPane::clearAndReleaseEmptyTheTexts() {
    CDataPane pane;
    const CByteBuffer bytes = Counting(40);
    QVERIFY(pane.AddData(&bytes, nullptr));
    pane.Clear();
    QVERIFY(!pane.HasData());
    QVERIFY(Text(pane.m_strHex).isEmpty());
    // An emptied text still counts as one line, not as none.
    QCOMPARE(pane.m_strAscii.LineCount(), 1);
    QVERIFY(pane.AddData(&bytes, nullptr));
    pane.Release();
    QVERIFY(Text(pane.m_strHex).isEmpty());
    // A null buffer is refused with false, unlike an empty one, which is accepted.
    QVERIFY(!pane.AddData(nullptr, nullptr));
}

void TestDataPane::clearKeepsLimitAndFont() {
    CDataPane pane;
    pane.m_nMaxBytes = 500;
    pane.InitFont();
    // Longer than the limit, so that the second AddData shows whether the limit outlived Clear:
    // without it the pane would hold 600.
    const CByteBuffer bytes = Counting(600);
    QVERIFY(pane.AddData(&bytes, nullptr));
    pane.Clear();
    QCOMPARE(pane.m_nMaxBytes, 500u);
    QVERIFY(pane.m_pFont != nullptr);
    QVERIFY(pane.AddData(&bytes, nullptr));
    QCOMPARE(pane.Data()->GetLength(), 500u);
}

void TestDataPane::progressEndsAtTheBarsMaximum_data() {
    AddLoadLengthRows();
}

void TestDataPane::progressEndsAtTheBarsMaximum() {
    // The page gives the bar the real length as its range.
    QFETCH(uint, length);
    CDataPane pane;
    CProgressCtrl bar;
    bar.SetRange(0, length);
    const CByteBuffer bytes = Counting(length);
    QVERIFY(pane.AddData(&bytes, &bar));
    QCOMPARE(CProgressProbe::Pos(bar), length);
    QCOMPARE(bar.value(), bar.maximum());
}

void TestDataPane::progressStepsAddUp_data() {
    // Nothing is rendered ahead, so there are no steps along the way: one step of the pane's
    // whole length once the bytes are in. With a bar too long to fill, its position is that step.
    QTest::addColumn<uint>("held");
    QTest::addColumn<uint>("added");
    QTest::addColumn<uint>("position");
    QTest::newRow("L = 0: one step of 0") << 0u << 0u << 0u;
    QTest::newRow("L = 100") << 0u << 100u << 100u;
    QTest::newRow("L = 101") << 0u << 101u << 101u;
    QTest::newRow("L = 500") << 0u << 500u << 500u;
    // The step covers the held bytes too: 150 + 100, not the 100 that arrived with the bar.
    QTest::newRow("L counts the bytes held before") << 150u << 100u << 250u;
}

void TestDataPane::progressStepsAddUp() {
    QFETCH(uint, held);
    QFETCH(uint, added);
    QFETCH(uint, position);
    CDataPane pane;
    if (held != 0) {
        const CByteBuffer first = Counting(held);
        QVERIFY(pane.AddData(&first, nullptr)); // no bar: no steps
    }
    CProgressCtrl bar;
    // Far above any length used here, so the position is not cut off at the maximum and shows the
    // step's size.
    bar.SetRange(0, 1'000'000);
    const CByteBuffer second = Counting(added);
    QVERIFY(pane.AddData(&second, &bar));
    QCOMPARE(CProgressProbe::Pos(bar), position);
}

void TestDataPane::getDataWithoutDataIsNone() {
    CDataPane pane;
    QVERIFY(pane.GetData(false) == nullptr);
    QVERIFY(pane.GetData(true) == nullptr);
}

void TestDataPane::getDataClamps_data() {
    QTest::addColumn<bool>("selectionOnly");
    QTest::addColumn<uint>("selStart");
    QTest::addColumn<uint>("selEnd");
    QTest::addColumn<uint>("newStart");
    QTest::addColumn<uint>("newEnd");
    QTest::addColumn<uint>("resultFirst");
    QTest::addColumn<uint>("resultLength");
    // An empty selection means the whole data. 40..40 is empty before any clamping, unlike the
    // last row, where 500..600 becomes empty only through clamping and gives no bytes.
    QTest::newRow("empty selection gives all") << true << 40u << 40u << 40u << 40u << 0u << 500u;
    QTest::newRow("all data ignores the selection")
        << false << 10u << 20u << 10u << 20u << 0u << 500u;
    QTest::newRow("inside") << true << 10u << 20u << 10u << 20u << 10u << 10u;
    // A start beyond the end of the data resets the selection to everything; a start inside it
    // only has its end cut, as in the next row.
    QTest::newRow("600..700 becomes 0..500") << true << 600u << 700u << 0u << 500u << 0u << 500u;
    QTest::newRow("400..700 becomes 400..500")
        << true << 400u << 700u << 400u << 500u << 400u << 100u;
    QTest::newRow("500..600 becomes 500..500") << true << 500u << 600u << 500u << 500u << 0u << 0u;
}

void TestDataPane::getDataClamps() {
    QFETCH(bool, selectionOnly);
    QFETCH(uint, selStart);
    QFETCH(uint, selEnd);
    QFETCH(uint, newStart);
    QFETCH(uint, newEnd);
    QFETCH(uint, resultFirst);
    QFETCH(uint, resultLength);
    CDataPane pane;
    const CByteBuffer bytes = Counting(500);
    QVERIFY(pane.AddData(&bytes, nullptr));
    pane.m_nSelStart = selStart;
    pane.m_nSelEnd = selEnd;
    const CByteBuffer* pResult = pane.GetData(selectionOnly);
    QVERIFY(pResult != nullptr);
    // GetData writes the clamped bounds back into the pane, so reading a selection has a side
    // effect on it.
    QCOMPARE(pane.m_nSelStart, newStart);
    QCOMPARE(pane.m_nSelEnd, newEnd);
    QCOMPARE(BufferBytes(pResult), BufferBytes(&bytes).mid(resultFirst, resultLength));
}

void TestDataPane::getDataSharesOneResultBuffer() {
    CDataPane tx;
    CDataPane rx;
    const CByteBuffer txBytes = ToBuffer("transmit");
    const CByteBuffer rxBytes = ToBuffer("received");
    QVERIFY(tx.AddData(&txBytes, nullptr));
    QVERIFY(rx.AddData(&rxBytes, nullptr));
    CByteBuffer* pFirst = tx.GetData(false);
    QCOMPARE(BufferBytes(pFirst), QByteArray("transmit"));
    CByteBuffer* pSecond = rx.GetData(false);
    // One buffer serves both panes: the second call overwrote what the first had returned. A
    // caller has to use or copy a result before the next GetData of either pane.
    QVERIFY(pFirst == pSecond);
    QCOMPARE(BufferBytes(pFirst), QByteArray("received"));
    // The result is a copy: changing it leaves the pane's bytes alone.
    pSecond->GetData()[0] = 'X';
    QCOMPARE(BufferBytes(rx.Data()), QByteArray("received"));
}

void TestDataPane::initFontCreatesOneFontAndSetsBothEdits() {
    QWidget window;
    CDataPane pane;
    pane.m_editHex = new CSelEdit(&window);
    pane.m_editAscii = new CSelEdit(&window);
    pane.InitFont();
    QVERIFY(pane.m_pFont != nullptr);
    const QFont* pFont = pane.m_pFont.get();
    QCOMPARE(pane.m_editHex->font(), *pFont);
    QCOMPARE(pane.m_editAscii->font(), *pFont);
    // QFontInfo describes the font really used, which can be a substitute. The columns of the hex
    // text line up only in a fixed-pitch font.
    QVERIFY(QFontInfo(*pFont).fixedPitch());
    QCOMPARE(QFontInfo(*pFont).family(), QStringLiteral("DejaVu Sans Mono"));
    QCOMPARE(pFont->pointSize(), 8);

    // Whatever the edits were given meanwhile, the next call gives them the pane's font again.
    const QFont other(QStringLiteral("DejaVu Sans"), 14);
    pane.m_editHex->setFont(other);
    pane.m_editAscii->setFont(other);
    pane.InitFont();
    QVERIFY(pane.m_pFont.get() == pFont);
    QCOMPARE(pane.m_editHex->font(), *pFont);
    QCOMPARE(pane.m_editAscii->font(), *pFont);

    // Without edits there is nothing to give the font to.
    CDataPane detached;
    detached.InitFont();
    QVERIFY(detached.m_pFont != nullptr);
}

void TestDataPane::releaseFreesOnce() {
    auto pPane = std::make_unique<CDataPane>();
    const CByteBuffer bytes = Counting(40, 0x41);
    QVERIFY(pPane->AddData(&bytes, nullptr));
    pPane->InitFont();
    pPane->m_nSelStart = 2;
    pPane->m_nSelEnd = 4;
    const QByteArray hex = Text(pPane->m_strHex);
    pPane->Release();
    QVERIFY(!pPane->HasData());
    QVERIFY(pPane->m_pFont == nullptr);
    // The texts are views of the bytes, gone with them; the selection stays as it was.
    QVERIFY(!hex.isEmpty());
    QVERIFY(Text(pPane->m_strHex).isEmpty());
    QCOMPARE(pPane->m_nSelEnd, 4u);
    pPane->Release();
    // The destructor releases again and finds nothing: AddressSanitizer sees no double free.
    pPane.reset();
}

void TestDataPane::compare_data() {
    QTest::addColumn<QByteArray>("data"); // "-" for a pane that never received data
    QTest::addColumn<bool>("whole");
    QTest::addColumn<uint>("selStart");
    QTest::addColumn<uint>("selEnd");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("equal");
    const QByteArray all = SteppedBytes(520);
    const QByteArray tail = all.mid(20);
    const QByteArray data30 = SteppedBytes(30, 0x41);
    // The limit of 500 drops the first 20 of 520, so the pane equals the tail and not the whole,
    // as the next row shows.
    QTest::newRow("whole: the last 500 of 520") << all << true << 0u << 0u << tail << true;
    QTest::newRow("whole: all 520 against 500 kept") << all << true << 0u << 0u << all << false;
    // An empty pane that has data equals an empty file, but the last row's pane without data does
    // not, although both sides have no bytes.
    QTest::newRow("whole: empty against empty")
        << QByteArray("") << true << 0u << 0u << QByteArray() << true;
    QTest::newRow("whole: empty file against bytes")
        << data30 << true << 0u << 0u << QByteArray() << false;
    QTest::newRow("whole: one byte differs")
        << data30 << true << 0u << 0u << QByteArray(data30).replace(7, 1, "x") << false;
    QTest::newRow("selection 10..20: equal")
        << data30 << false << 10u << 20u << data30.mid(10, 10) << true;
    QTest::newRow("selection 10..20: 11 bytes")
        << data30 << false << 10u << 20u << data30.mid(10, 11) << false;
    QTest::newRow("selection 10..20: 9 bytes")
        << data30 << false << 10u << 20u << data30.mid(10, 9) << false;
    // The selection asks for 10 bytes and the data has 5 left. It is not shortened to those five:
    // its full length is compared, and the missing bytes count as unequal.
    QTest::newRow("selection past the end of the data")
        << data30 << false << 25u << 35u << data30.mid(25) + QByteArray(5, 'Z') << false;
    QTest::newRow("selection starting past the end")
        << data30 << false << 40u << 45u << QByteArray(5, 'A') << false;
    QTest::newRow("no data") << QByteArray("-") << true << 0u << 0u << QByteArray() << false;
}

void TestDataPane::compare() {
    QFETCH(QByteArray, data);
    QFETCH(bool, whole);
    QFETCH(uint, selStart);
    QFETCH(uint, selEnd);
    QFETCH(QByteArray, expected);
    QFETCH(bool, equal);
    CDataPane pane;
    pane.m_nMaxBytes = 500;
    if (data != "-") {
        const CByteBuffer bytes = ToBuffer(data);
        QVERIFY(pane.AddData(&bytes, nullptr));
    }
    // Set after AddData and partly out of range: 40 to 45 of 30 bytes must still stand after both
    // comparisons, whereas GetData would write clamped bounds back.
    pane.m_nSelStart = selStart;
    pane.m_nSelEnd = selEnd;
    const QByteArray before = pane.HasData() ? BufferBytes(pane.Data()) : QByteArray();
    const CByteBuffer wanted = ToBuffer(expected);
    QCOMPARE(pane.Compare(&wanted, whole), equal);
    QCOMPARE(pane.CompareDetail(&wanted, whole).bEqual, equal);
    // Comparing changes nothing in the pane.
    QCOMPARE(pane.m_nSelStart, selStart);
    QCOMPARE(pane.m_nSelEnd, selEnd);
    QCOMPARE(pane.HasData() ? BufferBytes(pane.Data()) : QByteArray(), before);
}

void TestDataPane::compareDetail_data() {
    QTest::addColumn<bool>("whole");
    QTest::addColumn<uint>("selStart");
    QTest::addColumn<uint>("selEnd");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<CCompareDetail>("detail");
    // The pane holds "ABCDEFGHIJ".
    QTest::newRow("equal") << true << 0u << 0u << QByteArray("ABCDEFGHIJ")
                           << CCompareDetail{true, 0, -1, -1, 10, 10, 0};
    // Offsets count from 0 within the compared range. The first difference is at 3, and nDiffering
    // counts both unequal bytes, 3 and 7.
    QTest::newRow("two bytes differ") << true << 0u << 0u << QByteArray("ABCxEFGyIJ")
                                      << CCompareDetail{false, 3, 'D', 'x', 10, 10, 2};
    // -1 stands for a byte that is not there. A mere difference in length adds nothing to
    // nDiffering; the first difference is then the shorter length, here 10.
    QTest::newRow("expected is longer") << true << 0u << 0u << QByteArray("ABCDEFGHIJK")
                                        << CCompareDetail{false, 10, -1, 'K', 10, 11, 0};
    QTest::newRow("expected is shorter")
        << true << 0u << 0u << QByteArray("ABCDE") << CCompareDetail{false, 5, 'F', -1, 10, 5, 0};
    QTest::newRow("expected is empty")
        << true << 0u << 0u << QByteArray() << CCompareDetail{false, 0, 'A', -1, 10, 0, 0};
    // Bytes C to F are compared, so the first difference, 3, counts from the selection's start and
    // not from the data's.
    QTest::newRow("selection differs")
        << false << 2u << 6u << QByteArray("CDEX") << CCompareDetail{false, 3, 'F', 'X', 4, 4, 1};
    QTest::newRow("selection past the end")
        << false << 8u << 12u << QByteArray("IJKL") << CCompareDetail{false, 2, -1, 'K', 4, 4, 2};
    QTest::newRow("selection beyond the data")
        << false << 20u << 22u << QByteArray("AB") << CCompareDetail{false, 0, -1, 'A', 2, 2, 2};
}

void TestDataPane::compareDetail() {
    QFETCH(bool, whole);
    QFETCH(uint, selStart);
    QFETCH(uint, selEnd);
    QFETCH(QByteArray, expected);
    QFETCH(CCompareDetail, detail);
    CDataPane pane;
    const CByteBuffer bytes = ToBuffer("ABCDEFGHIJ");
    QVERIFY(pane.AddData(&bytes, nullptr));
    pane.m_nSelStart = selStart;
    pane.m_nSelEnd = selEnd;
    const CByteBuffer wanted = ToBuffer(expected);
    const CCompareDetail actual = pane.CompareDetail(&wanted, whole);
    QCOMPARE(actual.bEqual, detail.bEqual);
    QCOMPARE(actual.nFirstDiff, detail.nFirstDiff);
    QCOMPARE(actual.nActualByte, detail.nActualByte);
    QCOMPARE(actual.nExpectedByte, detail.nExpectedByte);
    QCOMPARE(actual.nActualLength, detail.nActualLength);
    QCOMPARE(actual.nExpectedLength, detail.nExpectedLength);
    QCOMPARE(actual.nDiffering, detail.nDiffering);
}

void TestDataPane::asciiSelectionMapsIntoHexAndBytes_data() {
    // Example from the rows: ASCII 5 to 22 is byte 5 to byte 20, as 22 lies 4 into the second line
    // of 18. In hex that is 16, the space before byte 5, to 67, which is 54 + 13.
    AddAsciiSelectionRows();
}

void TestDataPane::asciiSelectionMapsIntoHexAndBytes() {
    // A report with lParam 0 is mapped all the same: the pane reads the selection afresh.
    VerifySelectionMap(&CDataPane::m_editAscii, &CDataPane::m_editHex, 0);
}

void TestDataPane::hexSelectionMapsIntoAsciiAndBytes_data() {
    // A byte is taken only if both its digits are selected, so 1 to 2 gives nothing. Selecting the
    // end of a line with its CR LF takes no byte either, yet ASCII shows its own CR LF, 16 to 18,
    // selected.
    AddHexSelectionRows();
}

void TestDataPane::hexSelectionMapsIntoAsciiAndBytes() {
    VerifySelectionMap(&CDataPane::m_editHex, &CDataPane::m_editAscii, 1);
}

void TestDataPane::reportOfAnotherPaneIsIgnored() {
    CPaneWithEdits rx;
    CPaneWithEdits tx;
    rx.Fill(64);
    tx.Fill(64);
    // Set by hand without a selection in the edits, so a report the pane wrongly took would change
    // them.
    rx.pane.m_nSelStart = 3;
    rx.pane.m_nSelEnd = 6;
    tx.pane.m_editHex->SetSel(1, 40);
    rx.pane.OnSelReport(reinterpret_cast<WPARAM>(tx.pane.m_editHex), 1);
    rx.pane.OnSelReport(0, 1);
    QCOMPARE(rx.pane.m_nSelStart, 3u);
    QCOMPARE(rx.pane.m_nSelEnd, 6u);
    std::int64_t nStart = -1;
    std::int64_t nEnd = -1;
    rx.pane.m_editAscii->GetSel(nStart, nEnd);
    QCOMPARE(nEnd, 0);
    // A pane whose edits are not attached ignores every report.
    CDataPane detached;
    detached.OnSelReport(reinterpret_cast<WPARAM>(tx.pane.m_editHex), 1);
    detached.SyncScroll();
    QCOMPARE(detached.m_nSelEnd, 0u);
}

void TestDataPane::backwardSelectionKeepsTheCaretAtTheStart() {
    CPaneWithEdits fixture;
    fixture.Fill(64);
    fixture.pane.m_editAscii->SetSel(22, 5); // dragged upwards: the caret stands at 5
    fixture.pane.OnSelReport(reinterpret_cast<WPARAM>(fixture.pane.m_editAscii), 1);
    // Byte 5 begins at 16 in hex. GetSel gives the ends in rising order, so only the caret tells
    // the direction.
    QCOMPARE(fixture.pane.m_editHex->GetCaretPos(), 16);
    std::int64_t nStart = -1;
    std::int64_t nEnd = -1;
    fixture.pane.m_editHex->GetSel(nStart, nEnd);
    QCOMPARE(nStart, 16);
    QCOMPARE(nEnd, 67);
    QCOMPARE(fixture.pane.m_nSelStart, 5u);
    QCOMPARE(fixture.pane.m_nSelEnd, 20u);
}

void TestDataPane::syncScroll_data() {
    QTest::addColumn<int>("remembered");
    QTest::addColumn<int>("hexLine");
    QTest::addColumn<int>("asciiLine");
    QTest::newRow("ASCII 0 to 5 with the remembered line 0") << 0 << 0 << 5;
    QTest::newRow("remembered 5 from the other pane, ASCII to 3") << 5 << 0 << 3;
    QTest::newRow("hex below the remembered line") << 0 << 8 << 5;
    QTest::newRow("back up to the top") << 12 << 12 << 0;
}

void TestDataPane::syncScroll() {
    QFETCH(int, remembered);
    QFETCH(int, hexLine);
    QFETCH(int, asciiLine);
    CPaneWithEdits fixture;
    fixture.Fill(800);
    fixture.pane.m_editHex->LineScroll(hexLine);
    fixture.pane.m_editAscii->LineScroll(asciiLine);
    QCOMPARE(fixture.pane.m_editHex->GetFirstVisibleLine(), hexLine);
    QCOMPARE(fixture.pane.m_editAscii->GetFirstVisibleLine(), asciiLine);
    g_nScrollLine = remembered;
    fixture.pane.SyncScroll();
    QCOMPARE(fixture.pane.m_editHex->GetFirstVisibleLine(), asciiLine);
    QCOMPARE(g_nScrollLine, asciiLine);
}

void TestDataPane::syncScrollWithEqualLinesSendsNothing() {
    CPaneWithEdits fixture;
    fixture.Fill(800);
    fixture.pane.m_editHex->LineScroll(4);
    fixture.pane.m_editAscii->LineScroll(4);
    g_nScrollLine = 9;
    fixture.pane.SyncScroll();
    QCOMPARE(fixture.pane.m_editHex->GetFirstVisibleLine(), 4);
    QCOMPARE(g_nScrollLine, 9);
}

// The focused edit reports when it only scrolls: the other edit follows it and neither is pulled
// back to the selection.
void TestDataPane::scrollingAwayFromTheSelectionStays() {
    CPaneWithEdits fixture;
    fixture.Fill(800);
    fixture.pane.m_editAscii->SetSel(0, 1);
    fixture.pane.OnSelReport(reinterpret_cast<WPARAM>(fixture.pane.m_editAscii), 1);
    fixture.pane.m_editAscii->LineScroll(10);
    fixture.pane.OnSelReport(reinterpret_cast<WPARAM>(fixture.pane.m_editAscii), 1);
    QCOMPARE(fixture.pane.m_editAscii->GetFirstVisibleLine(), 10);
    QCOMPARE(fixture.pane.m_editHex->GetFirstVisibleLine(), 10);
    QCOMPARE(fixture.pane.m_nSelEnd, 1u);
}

void TestDataPane::hexReportAlignsTheAsciiEdit() {
    // The wheel scrolls a focused hex edit without moving its caret; its report brings the
    // ASCII edit to the same first line.
    CPaneWithEdits fixture;
    fixture.Fill(800);
    fixture.pane.m_editHex->SetSel(1, 3);
    fixture.pane.m_editHex->LineScroll(10);
    // Here hex leads and ASCII follows, the reverse of SyncScroll: the edit that reports sets the
    // line for both, and the remembered line.
    fixture.pane.OnSelReport(reinterpret_cast<WPARAM>(fixture.pane.m_editHex), 1);
    QCOMPARE(fixture.pane.m_editAscii->GetFirstVisibleLine(), 10);
    QCOMPARE(g_nScrollLine, 10);
    QCOMPARE(fixture.pane.m_nSelEnd, 1u);
}

// The class with Q_OBJECT stands in a source file, so its moc output has to be included at the
// end, after the class.
VEXLIN_TEST_MAIN(TestDataPane)
#include "tst_datapane.moc"
