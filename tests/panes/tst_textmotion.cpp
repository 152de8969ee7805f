#include "support/testmain.h"

#include "panes/textmotion.h"
#include "support/heldtext.h"

// QTest columns store their values in a QVariant, so the enum has to be a known metatype. The
// macro specialises a Qt template and must therefore stand outside any namespace.
Q_DECLARE_METATYPE(CTextMotion::EMotion)

namespace {

using EMotion = CTextMotion::EMotion;

// Lines: "one two" (0..6, CR LF at 7), "  three" (9..15, CR LF at 16), "" (CR LF at 18), "four"
// (20..23); 24 characters.
const QByteArray kText("one two\r\n  three\r\n\r\nfour");

} // namespace

// The caret arithmetic of the edit, without a widget: where each key takes the caret and the
// selection, what a double click selects and where a click lands.
class TestTextMotion : public QObject {
    Q_OBJECT

private slots:
    void move_data();
    void move();
    void wordAt_data();
    void wordAt();
    void posAt_data();
    void posAt();
};

void TestTextMotion::move_data() {
    QTest::addColumn<qint64>("anchor");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<qint64>("goal");
    QTest::addColumn<EMotion>("motion");
    QTest::addColumn<bool>("extend");
    QTest::addColumn<qint64>("newAnchor");
    QTest::addColumn<qint64>("newCaret");
    QTest::addColumn<qint64>("newGoal");
    // The typed parameters turn the plain numbers of the rows into qint64. QTest compares the type
    // of each streamed value with its column and would reject an int.
    const auto row = [](const char* pName, qint64 nAnchor, qint64 nCaret, qint64 nGoal,
                        EMotion motion, bool bExtend, qint64 nNewAnchor, qint64 nNewCaret,
                        qint64 nNewGoal) {
        QTest::newRow(pName) << nAnchor << nCaret << nGoal << motion << bExtend << nNewAnchor
                             << nNewCaret << nNewGoal;
    };
    row("right", 0, 0, -1, EMotion::CharRight, false, 1, 1, -1);
    row("right over CR LF in one step", 7, 7, -1, EMotion::CharRight, false, 9, 9, -1);
    row("left over CR LF in one step", 9, 9, -1, EMotion::CharLeft, false, 7, 7, -1);
    row("left at the start stays", 0, 0, -1, EMotion::CharLeft, false, 0, 0, -1);
    row("right at the end stays", 24, 24, -1, EMotion::CharRight, false, 24, 24, -1);
    // Without extend, a selection collapses to one of its ends and no step is taken: 2..6 gives 2,
    // not 5. The next row has the caret at the lower end and still goes to 6, so the direction of
    // the key decides and not the caret.
    row("left collapses to the start", 2, 6, -1, EMotion::CharLeft, false, 2, 2, -1);
    row("right collapses to the end", 6, 2, -1, EMotion::CharRight, false, 6, 6, -1);
    row("shift+right extends", 2, 4, -1, EMotion::CharRight, true, 2, 5, -1);
    row("a horizontal move forgets the goal", 11, 11, 5, EMotion::CharRight, false, 12, 12, -1);
    row("word right over a word and its space", 0, 0, -1, EMotion::WordRight, false, 4, 4, -1);
    row("word right stops at the line break", 4, 4, -1, EMotion::WordRight, false, 7, 7, -1);
    row("word right over a line break and spaces", 7, 7, -1, EMotion::WordRight, false, 11, 11, -1);
    row("word right over an empty line's break", 18, 18, -1, EMotion::WordRight, false, 20, 20, -1);
    row("word right at the end stays", 24, 24, -1, EMotion::WordRight, false, 24, 24, -1);
    // From 11 the spaces at 10 and 9 and the CR LF at 7 are crossed in one step, but the word
    // before them is not entered.
    row("word left back over spaces to the line end above", 11, 11, -1, EMotion::WordLeft, false, 7,
        7, -1);
    row("word left to a word's start", 6, 6, -1, EMotion::WordLeft, false, 4, 4, -1);
    row("word left over a space and a word", 4, 4, -1, EMotion::WordLeft, false, 0, 0, -1);
    row("shift+word right extends", 0, 0, -1, EMotion::WordRight, true, 0, 4, -1);
    row("down takes the caret's column as goal", 2, 2, -1, EMotion::LineDown, false, 11, 11, 2);
    // The goal wins over the caret's own column: 11 is column 2 of its line, yet 5 is kept. The
    // empty line has only column 0, hence 18. The next row starts at 20, and 20 + 5 lies past the
    // end, so the caret stops at 24 and the goal is still 5.
    row("down onto an empty line keeps the goal", 11, 11, 5, EMotion::LineDown, false, 18, 18, 5);
    row("down again reaches the goal as far as the line does", 18, 18, 5, EMotion::LineDown, false,
        24, 24, 5);
    row("up on the first line stays in its column", 3, 3, -1, EMotion::LineUp, false, 3, 3, 3);
    row("down on the last line stays", 22, 22, 2, EMotion::LineDown, false, 22, 22, 2);
    row("page down by two rows", 1, 1, -1, EMotion::PageDown, false, 18, 18, 1);
    row("page up by two rows", 22, 22, -1, EMotion::PageUp, false, 11, 11, 2);
    row("shift+down extends", 2, 2, -1, EMotion::LineDown, true, 2, 11, 2);
    // The line start is 9, in front of the two spaces, not the first letter at 11.
    row("home", 13, 13, -1, EMotion::LineStart, false, 9, 9, -1);
    row("end", 13, 13, -1, EMotion::LineEnd, false, 16, 16, -1);
    row("end of an empty line", 18, 18, -1, EMotion::LineEnd, false, 18, 18, -1);
    row("ctrl+home", 13, 13, -1, EMotion::TextStart, false, 0, 0, -1);
    row("shift+ctrl+end", 13, 13, -1, EMotion::TextEnd, true, 13, 24, -1);
}

void TestTextMotion::move() {
    QFETCH(qint64, anchor);
    QFETCH(qint64, caret);
    QFETCH(qint64, goal);
    QFETCH(EMotion, motion);
    QFETCH(bool, extend);
    QFETCH(qint64, newAnchor);
    QFETCH(qint64, newCaret);
    QFETCH(qint64, newGoal);
    const CHeldText text(kText);
    const CTextMotion::SSelection moved =
        CTextMotion(text).Move({anchor, caret, goal}, motion, extend, 2);
    QCOMPARE(moved.nAnchor, newAnchor);
    QCOMPARE(moved.nCaret, newCaret);
    QCOMPARE(moved.nGoalColumn, newGoal);
}

void TestTextMotion::wordAt_data() {
    QTest::addColumn<qint64>("pos");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::newRow("in a word") << qint64{1} << qint64{0} << qint64{3};
    QTest::newRow("on its first character") << qint64{0} << qint64{0} << qint64{3};
    // Position 3 is itself a space, but the word that ends there is preferred to the space that
    // follows.
    QTest::newRow("right behind a word") << qint64{3} << qint64{0} << qint64{3};
    QTest::newRow("right behind the word before CR LF") << qint64{7} << qint64{4} << qint64{7};
    QTest::newRow("in a run of spaces") << qint64{10} << qint64{9} << qint64{11};
    // An empty range is given as start equal to end, at the position asked for.
    QTest::newRow("on an empty line: nothing") << qint64{18} << qint64{18} << qint64{18};
    QTest::newRow("at the end of the text") << qint64{24} << qint64{20} << qint64{24};
}

void TestTextMotion::wordAt() {
    QFETCH(qint64, pos);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    const CHeldText text(kText);
    const auto [nStart, nEnd] = CTextMotion(text).WordAt(pos);
    QCOMPARE(nStart, start);
    QCOMPARE(nEnd, end);
}

void TestTextMotion::posAt_data() {
    QTest::addColumn<qint64>("line");
    QTest::addColumn<qint64>("column");
    QTest::addColumn<qint64>("pos");
    QTest::newRow("within a line") << qint64{1} << qint64{3} << qint64{12};
    QTest::newRow("past the line end: its end, before CR LF")
        << qint64{1} << qint64{99} << qint64{16};
    QTest::newRow("above the first line") << qint64{-3} << qint64{2} << qint64{2};
    QTest::newRow("below the last line") << qint64{9} << qint64{1} << qint64{21};
    QTest::newRow("on an empty line") << qint64{2} << qint64{5} << qint64{18};
    QTest::newRow("left of the first column") << qint64{3} << qint64{-4} << qint64{20};
}

void TestTextMotion::posAt() {
    QFETCH(qint64, line);
    QFETCH(qint64, column);
    QFETCH(qint64, pos);
    const CHeldText text(kText);
    QCOMPARE(CTextMotion(text).PosAt(line, column), pos);
}

VEXLIN_TEST_MAIN(TestTextMotion)
#include "tst_textmotion.moc"
