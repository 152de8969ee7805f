#pragma once

#include <QTest>

// The lengths that every part showing the progress of loading a file is checked with, so that
// the bar, the pane and the page answer for the same ones: a file of a few thousand bytes, one
// of 2^16 bytes and one past it (where a 16-bit range would wrap), and a single byte. Adds column
// "length" (uint); a test adds the rows of its own after these.
inline void AddLoadLengthRows() {
    QTest::addColumn<uint>("length");
    QTest::newRow("2,500 bytes") << 2500u;
    QTest::newRow("70,000 bytes") << 70000u;
    QTest::newRow("65,536 bytes") << 65536u;
    QTest::newRow("1 byte") << 1u;
}
