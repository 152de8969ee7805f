#pragma once

#include <QMetaType>
#include <QTest>

// How a selection in one of a pane's two texts maps into the other text and onto the bytes: one
// table for the layout arithmetic and for the pane that applies it to its edits.
struct CSelectionMap {
    int nFromStart; // the selection made, in the text it is made in
    int nFromEnd;
    int nToStart; // the same bytes in the other text
    int nToEnd;
    unsigned nByteStart; // the bytes selected
    unsigned nByteEnd;
};
Q_DECLARE_METATYPE(CSelectionMap)

// Selections in the ASCII text, with column "map".
inline void AddAsciiSelectionRows() {
    QTest::addColumn<CSelectionMap>("map");
    QTest::newRow("byte 0") << CSelectionMap{0, 1, 0, 3, 0, 1};
    QTest::newRow("first group") << CSelectionMap{0, 4, 0, 13, 0, 4};
    QTest::newRow("second group") << CSelectionMap{4, 8, 13, 26, 4, 8};
    QTest::newRow("all of line 0") << CSelectionMap{0, 16, 0, 52, 0, 16};
    QTest::newRow("caret at end of line 0") << CSelectionMap{16, 16, 52, 52, 16, 16};
    QTest::newRow("first byte of line 1") << CSelectionMap{18, 19, 54, 57, 16, 17};
    QTest::newRow("across the line break") << CSelectionMap{5, 22, 16, 67, 5, 20};
    QTest::newRow("between CR and LF counts as the line end")
        << CSelectionMap{17, 17, 52, 52, 16, 16};
}

// Selections in the hex text, with column "map".
inline void AddHexSelectionRows() {
    QTest::addColumn<CSelectionMap>("map");
    QTest::newRow("both digits of byte 0") << CSelectionMap{1, 3, 0, 1, 0, 1};
    QTest::newRow("one digit takes no byte") << CSelectionMap{1, 2, 0, 0, 0, 0};
    QTest::newRow("group space") << CSelectionMap{13, 14, 4, 4, 4, 4};
    QTest::newRow("end of line 0 and its CR LF") << CSelectionMap{51, 54, 16, 18, 16, 16};
    QTest::newRow("two full lines") << CSelectionMap{0, 108, 0, 36, 0, 32};
}
