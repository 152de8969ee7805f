/*
 * Covers the way from a mode string such as "9600,N,8,1" to a raw termios2, and the parsers for
 * typed baud rates, flow control names and stored DTR/RTS choices. Most tests are table-driven: a
 * _data method adds rows and its namesake fetches them by column name, so names and types must
 * agree in both. The tests that inspect a termios2 start from CookedLine, hand it to MakeRawLine
 * with a CLineSettings and compare one group of flags at a time. No test here opens a device; the
 * results are checked on structs in memory.
 */
#include "support/testmain.h"

#include "io/linesettings.h"
#include "io/serialtermios.h"

#include <asm/termbits.h>

#include <cerrno>
#include <cstring>

// QTest keeps row data in QVariant, and these declarations let the enums travel that way as
// columns. The macro specialises a Qt template, so it has to stay outside the anonymous namespace
// below.
Q_DECLARE_METATYPE(EParity)
Q_DECLARE_METATYPE(EStopBits)
Q_DECLARE_METATYPE(EFlowControl)

namespace {

// A line as a terminal leaves it for people: every translation, echo and flow control on.
[[nodiscard]] termios2 CookedLine() {
    termios2 tio{};
    // With every bit set, a flag that MakeRawLine fails to clear shows up in the comparisons.
    // Starting from zero would let such an omission pass.
    tio.c_iflag = ~tcflag_t{0};
    tio.c_oflag = ~tcflag_t{0};
    tio.c_lflag = ~tcflag_t{0};
    tio.c_cflag = ~tcflag_t{0};
    // The tests expect 0, 0x11 or 0x13 in the control characters they read, so this filler can't
    // be mistaken for a value that was written.
    std::memset(tio.c_cc, 0x7F, sizeof tio.c_cc);
    // No row of framingFlags uses 38400, so a speed that was left alone fails its comparison
    // there.
    tio.c_ispeed = 38400;
    tio.c_ospeed = 38400;
    return tio;
}

} // namespace

// QTest finds the private slots through the meta-object and runs them as tests. A slot whose name
// ends in _data is not a test itself: it runs before its namesake to fill the table.
class TestLineSettings : public QObject {
    Q_OBJECT
private slots:
    void parsesTheModeString_data();
    void parsesTheModeString();
    void refusesMalformedStrings_data();
    void refusesMalformedStrings();
    void framingFlags_data();
    void framingFlags();
    void rawLineTranslatesNothing();
    void oneAndHalfStopBitsAreRefused_data();
    void oneAndHalfStopBitsAreRefused();
    void typedBaudRates_data();
    void typedBaudRates();
    void usableLineSettings_data();
    void usableLineSettings();
    void flowControlFlags_data();
    void flowControlFlags();
    void flowControlNames_data();
    void flowControlNames();
    void storedLines_data();
    void storedLines();
};

void TestLineSettings::parsesTheModeString_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("baudRate");
    QTest::addColumn<EParity>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<EStopBits>("stopBits");

    QTest::newRow("dialog defaults")
        << "4800,E,7,1" << 4800u << EParity::Even << 7 << EStopBits::One;
    QTest::newRow("common line") << "115200,N,8,1" << 115200u << EParity::None << 8
                                 << EStopBits::One;
    QTest::newRow("odd, 1.5 stop")
        << "9600,O,8,1.5" << 9600u << EParity::Odd << 8 << EStopBits::OneAndHalf;
    QTest::newRow("space, free rate")
        << "256000,S,8,1.5" << 256000u << EParity::Space << 8 << EStopBits::OneAndHalf;
    QTest::newRow("mark, 2 stop") << "110,M,8,2" << 110u << EParity::Mark << 8 << EStopBits::Two;
    // The parity letter is accepted in either case, unlike the flow control names further down,
    // which must match exactly.
    QTest::newRow("lower-case letter")
        << "14400,e,7,2" << 14400u << EParity::Even << 7 << EStopBits::Two;
    // Blanks are dropped around every field, not just at the ends of the string.
    QTest::newRow("blanks around fields")
        << " 56000 , o , 8 , 1 " << 56000u << EParity::Odd << 8 << EStopBits::One;
    QTest::newRow("five data bits") << "300,N,5,1" << 300u << EParity::None << 5 << EStopBits::One;
}

void TestLineSettings::parsesTheModeString() {
    QFETCH(QString, text);
    QFETCH(uint, baudRate);
    QFETCH(EParity, parity);
    QFETCH(int, dataBits);
    QFETCH(EStopBits, stopBits);

    const auto settings = ParseLineSettings(text.toStdString());
    // QVERIFY returns from the method when it fails, so the dereference below is reached only with
    // a value.
    QVERIFY(settings.has_value());
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    QCOMPARE(*settings, (CLineSettings{baudRate, parity, dataBits, stopBits}));
}

void TestLineSettings::refusesMalformedStrings_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("word") << "abc";
    QTest::newRow("unknown parity") << "9600,X,8,1";
    QTest::newRow("parity word") << "9600,No,8,1";
    QTest::newRow("no parity letter") << "9600,,8,1";
    QTest::newRow("nine data bits") << "9600,N,9,1";
    QTest::newRow("four data bits") << "9600,N,4,1";
    QTest::newRow("three stop bits") << "9600,N,8,3";
    // 1.0 equals 1 as a number but is not an accepted spelling, although 1.5 is. A parser that
    // converted this field to a floating-point value would let it through.
    QTest::newRow("stop bits 1.0") << "9600,N,8,1.0";
    QTest::newRow("zero baud") << "0,N,8,1";
    QTest::newRow("negative baud") << "-9600,N,8,1";
    // This is 2^32, one more than a 32-bit unsigned value can hold. The row guards against a
    // conversion that wraps instead of refusing.
    QTest::newRow("baud beyond 32 bits") << "4294967296,N,8,1";
    // The third character is the letter O. A conversion that stops at the first non-digit would
    // read 96 and miss the mistake.
    QTest::newRow("letter in baud") << "96O0,N,8,1";
    QTest::newRow("three fields") << "9600,N,8";
    QTest::newRow("five fields") << "9600,N,8,1,1";
    // The last comma opens a fifth, empty field, so the string is refused although its first four
    // fields are good.
    QTest::newRow("trailing comma") << "9600,N,8,1,";
    QTest::newRow("port name in front") << "COM1: 9600,N,8,1";
}

void TestLineSettings::refusesMalformedStrings() {
    QFETCH(QString, text);
    QVERIFY(!ParseLineSettings(text.toStdString()).has_value());
}

void TestLineSettings::framingFlags_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("framing");   // the CSIZE, parity and CSTOPB bits
    QTest::addColumn<uint>("speedCode"); // the CBAUD bits
    QTest::addColumn<uint>("speed");

    // PARENB alone means even parity. Odd adds PARODD, space adds CMSPAR, and mark adds both, as
    // the rows below show.
    QTest::newRow("4800,E,7,1") << "4800,E,7,1" << uint(CS7 | PARENB) << uint(B4800) << 4800u;
    QTest::newRow("115200,N,8,1") << "115200,N,8,1" << uint(CS8) << uint(B115200) << 115200u;
    QTest::newRow("9600,O,8,1") << "9600,O,8,1" << uint(CS8 | PARENB | PARODD) << uint(B9600)
                                << 9600u;
    QTest::newRow("110,M,8,2") << "110,M,8,2" << uint(CS8 | PARENB | PARODD | CMSPAR | CSTOPB)
                               << uint(B110) << 110u;
    // Linux has no B constant for 256000, so the speed code is BOTHER and the number itself goes
    // into c_ispeed and c_ospeed. The same holds for 14400, 56000 and 128000.
    QTest::newRow("256000,S,8,1") << "256000,S,8,1" << uint(CS8 | PARENB | CMSPAR) << uint(BOTHER)
                                  << 256000u;
    QTest::newRow("14400,N,7,2") << "14400,N,7,2" << uint(CS7 | CSTOPB) << uint(BOTHER) << 14400u;
    QTest::newRow("56000,E,8,1") << "56000,E,8,1" << uint(CS8 | PARENB) << uint(BOTHER) << 56000u;
    QTest::newRow("128000,N,8,1") << "128000,N,8,1" << uint(CS8) << uint(BOTHER) << 128000u;
    QTest::newRow("300,N,5,1") << "300,N,5,1" << uint(CS5) << uint(B300) << 300u;
    QTest::newRow("1200,N,6,1") << "1200,N,6,1" << uint(CS6) << uint(B1200) << 1200u;
}

void TestLineSettings::framingFlags() {
    QFETCH(QString, text);
    QFETCH(uint, framing);
    QFETCH(uint, speedCode);
    QFETCH(uint, speed);

    const auto settings = ParseLineSettings(text.toStdString());
    QVERIFY(settings.has_value());
    termios2 tio = CookedLine();
    QVERIFY(MakeRawLine(tio, *settings));

    // The mask takes in the whole framing group, so a bit left over from CookedLine fails the row
    // just as a missing one does. For "9600,O,8,1", a stray CSTOPB would be caught here.
    QCOMPARE(tio.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), framing);
    QCOMPARE(tio.c_cflag & CBAUD, speedCode);
    // The input speed has its own copy of the code, shifted up by IBSHIFT in the same word.
    // CookedLine leaves those bits set, so a match shows that this copy was written too.
    QCOMPARE((tio.c_cflag >> IBSHIFT) & CBAUD, speedCode);
    QCOMPARE(tio.c_ospeed, speed);
    QCOMPARE(tio.c_ispeed, speed);
}

void TestLineSettings::rawLineTranslatesNothing() {
    termios2 tio = CookedLine();
    // Parity is on in these settings, yet INPCK is among the flags that must be clear: the line
    // carries parity bits, but input parity is not checked.
    QVERIFY(MakeRawLine(tio, CLineSettings{9600, EParity::Even, 7, EStopBits::One}));

    // No byte is changed, dropped or marked on the way in.
    for (const tcflag_t flag : {IGNBRK, BRKINT, PARMRK, INPCK, ISTRIP, INLCR, IGNCR, ICRNL}) {
        QCOMPARE(tio.c_iflag & flag, 0u);
    }
    // No flow control in either direction.
    for (const tcflag_t flag : {IXON, IXOFF, IXANY}) {
        QCOMPARE(tio.c_iflag & flag, 0u);
    }
    QCOMPARE(tio.c_cflag & CRTSCTS, 0u);
    // Nothing added on the way out, no echo, no line editing or signal characters.
    QCOMPARE(tio.c_oflag & OPOST, 0u);
    for (const tcflag_t flag : {ECHO, ECHONL, ICANON, ISIG, IEXTEN}) {
        QCOMPARE(tio.c_lflag & flag, 0u);
    }
    // CREAD enables the receiver and CLOCAL makes the line ignore modem status. CookedLine has
    // already set both, so this checks that they survive while other bits of c_cflag are cleared.
    QCOMPARE(tio.c_cflag & (CREAD | CLOCAL), uint(CREAD | CLOCAL));
    // A read returns at once with what has arrived.
    QCOMPARE(tio.c_cc[VMIN], cc_t{0});
    QCOMPARE(tio.c_cc[VTIME], cc_t{0});
}

void TestLineSettings::oneAndHalfStopBitsAreRefused_data() {
    QTest::addColumn<QString>("text");
    // The parser accepts 1.5 stop bits, and the refusal comes later, from MakeRawLine. In termios
    // the choice is the single bit CSTOPB, which can say only one or two.
    QTest::newRow("9600,O,8,1.5") << "9600,O,8,1.5";
    QTest::newRow("256000,S,8,1.5") << "256000,S,8,1.5";
    QTest::newRow("4800,N,5,1.5") << "4800,N,5,1.5";
}

void TestLineSettings::oneAndHalfStopBitsAreRefused() {
    QFETCH(QString, text);
    const auto settings = ParseLineSettings(text.toStdString());
    QVERIFY(settings.has_value());

    const termios2 before = CookedLine();
    termios2 tio = before;
    // An earlier call may have left EINVAL behind, so errno is cleared to make sure the value
    // checked below comes from this one.
    errno = 0;
    QVERIFY(!MakeRawLine(tio, *settings));
    QCOMPARE(errno, EINVAL);
    // A refused call must not leave a half-changed line. Comparing all the bytes also covers
    // fields that the other tests don't read.
    QCOMPARE(std::memcmp(&tio, &before, sizeof tio), 0);
}

void TestLineSettings::typedBaudRates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("rate"); // 0: refused

    QTest::newRow("listed") << "9600" << 9600u;
    // The limits 50 and 12000000 are themselves allowed; the rows with 49 and 12000001 pin down
    // the first refused value on each side.
    QTest::newRow("lowest") << "50" << 50u;
    QTest::newRow("highest") << "12000000" << 12000000u;
    QTest::newRow("a free rate") << "31250" << 31250u;
    QTest::newRow("blanks around") << " 9600 " << 9600u;
    // The leading zero does not switch to octal: the digits are read as decimal 9600.
    QTest::newRow("leading zero") << "09600" << 9600u;
    QTest::newRow("letters") << "abc" << 0u;
    QTest::newRow("zero") << "0" << 0u;
    QTest::newRow("negative") << "-9600" << 0u;
    QTest::newRow("plus sign") << "+9600" << 0u;
    QTest::newRow("below the range") << "49" << 0u;
    QTest::newRow("above the range") << "99999999" << 0u;
    QTest::newRow("just above") << "12000001" << 0u;
    QTest::newRow("beyond 32 bits") << "4294967297" << 0u;
    QTest::newRow("fraction") << "9600.5" << 0u;
    QTest::newRow("exponent") << "1e5" << 0u;
    QTest::newRow("blank inside") << "96 00" << 0u;
    QTest::newRow("empty") << "" << 0u;
    QTest::newRow("blanks only") << "   " << 0u;
}

void TestLineSettings::typedBaudRates() {
    QFETCH(QString, text);
    QFETCH(uint, rate);
    const auto nRate = ParseBaudRate(text.toStdString());
    // A rate of 0 can stand for a refusal in the table because 0 is itself refused and so is never
    // a real result.
    QCOMPARE(nRate.has_value(), rate != 0);
    if (nRate) {
        QCOMPARE(*nRate, rate);
    }
}

void TestLineSettings::usableLineSettings_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    QTest::newRow("dialog defaults") << "4800,E,7,1" << true;
    QTest::newRow("fast") << "4000000,N,8,1" << true;
    QTest::newRow("highest") << "12000000,N,8,2" << true;
    // Each field is well formed here, but the rate must also lie within 50 to 12000000, the same
    // limits as for a typed rate.
    QTest::newRow("rate below the range") << "49,N,8,1" << false;
    QTest::newRow("rate above the range") << "12000001,N,8,1" << false;
    QTest::newRow("malformed") << "9600;N;8;1" << false;
    QTest::newRow("truncated") << "9600,N," << false;
    QTest::newRow("empty") << "" << false;
}

void TestLineSettings::usableLineSettings() {
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QCOMPARE(IsUsableLineSettings(text.toStdString()), usable);
}

void TestLineSettings::flowControlFlags_data() {
    QTest::addColumn<EFlowControl>("flow");
    QTest::addColumn<bool>("rtsCts");
    QTest::addColumn<bool>("xonXoff");
    QTest::newRow("none") << EFlowControl::None << false << false;
    QTest::newRow("RTS/CTS") << EFlowControl::RtsCts << true << false;
    QTest::newRow("XON/XOFF") << EFlowControl::XonXoff << false << true;
}

void TestLineSettings::flowControlFlags() {
    QFETCH(EFlowControl, flow);
    QFETCH(bool, rtsCts);
    QFETCH(bool, xonXoff);
    termios2 tio = CookedLine();
    QVERIFY(MakeRawLine(tio, CLineSettings{115200, EParity::None, 8, EStopBits::One}, flow));

    // Both branches are uint because QCOMPARE wants the same type on each side, and the masked
    // flags are unsigned.
    QCOMPARE(tio.c_cflag & CRTSCTS, rtsCts ? uint(CRTSCTS) : 0u);
    // IXON governs output and IXOFF input. The comparison is with both bits together, so setting
    // only one of them fails.
    QCOMPARE(tio.c_iflag & (IXON | IXOFF), xonXoff ? uint(IXON | IXOFF) : 0u);
    // Any byte restarts output only in a terminal for people.
    QCOMPARE(tio.c_iflag & IXANY, 0u);
    if (xonXoff) {
        // The filler from CookedLine must be replaced by the ASCII characters for XON and XOFF, or
        // the line would react to the wrong bytes.
        QCOMPARE(tio.c_cc[VSTART], cc_t{0x11});
        QCOMPARE(tio.c_cc[VSTOP], cc_t{0x13});
    }
}

void TestLineSettings::flowControlNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("flow"); // -1: not a name
    QTest::newRow("None") << "None" << int(EFlowControl::None);
    QTest::newRow("RTS/CTS") << "RTS/CTS" << int(EFlowControl::RtsCts);
    QTest::newRow("XON/XOFF") << "XON/XOFF" << int(EFlowControl::XonXoff);
    QTest::newRow("lower case") << "rts/cts" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("other") << "DSR/DTR" << -1;
}

void TestLineSettings::flowControlNames() {
    QFETCH(QString, text);
    QFETCH(int, flow);
    const auto parsed = ParseFlowControl(text.toStdString());
    QCOMPARE(parsed ? int(*parsed) : -1, flow);
    if (parsed) {
        // Checks the way back as well: the name made from the parsed value must be the text it
        // came from, so a stored name can be read again.
        QCOMPARE(QString::fromLatin1(FlowControlName(*parsed)), text);
    }
}

void TestLineSettings::storedLines_data() {
    QTest::addColumn<QString>("flow");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<EFlowControl>("expectedFlow");
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::newRow("defaults") << "None"
                              << "DTR,RTS" << EFlowControl::None << true << true;
    QTest::newRow("DTR only") << "XON/XOFF"
                              << "DTR" << EFlowControl::XonXoff << true << false;
    QTest::newRow("RTS only") << "RTS/CTS"
                              << "RTS" << EFlowControl::RtsCts << false << true;
    QTest::newRow("neither") << "None"
                             << "" << EFlowControl::None << false << false;
    // An unknown flow name falls back to None without spoiling the DTR and RTS choices, and the
    // order of those two names doesn't matter.
    QTest::newRow("unknown flow, odd lines") << "hardware"
                                             << "RTS,DTR" << EFlowControl::None << true << true;
    QTest::newRow("lines with blanks") << "None"
                                       << "DTR, RTS" << EFlowControl::None << true << true;
}

void TestLineSettings::storedLines() {
    QFETCH(QString, flow);
    QFETCH(QString, lines);
    QFETCH(EFlowControl, expectedFlow);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    // The result is a plain struct, not an optional, so bad text can't be reported and has to end
    // in some usable value.
    const CLineControl control = LineControlFromText(flow.toStdString(), lines.toStdString());
    QCOMPARE(control, (CLineControl{expectedFlow, dtr, rts}));
}

VEXLIN_TEST_MAIN(TestLineSettings)
#include "tst_linesettings.moc"
