/*
 * Fixes the exact wording that CLinkError::Sentence gives for a kind of failure and an error
 * number, and for a TLS handshake also a detail text. Three data tables feed three short tests
 * that build the error and compare the whole sentence. The first holds values with words of their
 * own, the second those that fall back on the system's text, the third the handshake's. The number
 * is either an errno value or one of the program's own constants such as kHostNotFound, both
 * passed in the same int.
 */
#include "support/testmain.h"

#include "comm/serialcomm.h"
#include "comm/udpcomm.h"
#include "io/asyncsocket.h"
#include "io/tlssession.h"
#include "link/linkerror.h"

#include <cerrno>
#include <cstring>

using EKind = CLinkError::EKind;
Q_DECLARE_METATYPE(CLinkError::EKind)

// The one sentence table of a failed link: what the window shows and `vexlin check` prints.
class TestLinkError : public QObject {
    Q_OBJECT
private slots:
    void sentences_data();
    void sentences();
    void otherValuesTakeTheSystemsWords_data();
    void otherValuesTakeTheSystemsWords();
    void tlsHandshakeSentences_data();
    void tlsHandshakeSentences();
};

void TestLinkError::sentences_data() {
    QTest::addColumn<EKind>("kind");
    QTest::addColumn<int>("nError");
    QTest::addColumn<QString>("sentence");
    const QString noAccess = QStringLiteral("This user may not open the port (on Debian a serial "
                                            "port belongs to the group \"dialout\").");

    QTest::newRow("connect refused") << EKind::Connect << int(ECONNREFUSED) << "Connection refused";
    QTest::newRow("connect to no name")
        << EKind::Connect << kHostNotFound << "The name could not be resolved";
    QTest::newRow("connect to IPv6") << EKind::Connect << kIPv6NotSupported
                                     << "IPv6 addresses are not supported; use an IPv4 address or "
                                        "a name.";
    QTest::newRow("connect cancelled") << EKind::Connect << int(ECANCELED) << "Cancelled";
    QTest::newRow("connect timed out") << EKind::Connect << int(ETIMEDOUT) << "Timed out";
    QTest::newRow("connect to no port")
        << EKind::Connect << int(EINVAL) << "The port must be a number from 1 to 65535";
    // Zero means that no reason is known and gives an empty sentence, not the system's text for 0;
    // opening a serial port does the same.
    QTest::newRow("connect without reason") << EKind::Connect << 0 << "";
    // A listen and an accept speak as a connect does.
    QTest::newRow("listen on no port")
        << EKind::Listen << int(EINVAL) << "The port must be a number from 1 to 65535";
    QTest::newRow("accept cancelled") << EKind::Accept << int(ECANCELED) << "Cancelled";

    QTest::newRow("serial: 1.5 stop bits") << EKind::SerialOpen << kUnsupportedStopBits
                                           << "1.5 stop bits are not supported on this system.";
    QTest::newRow("serial: missing")
        << EKind::SerialOpen << int(ENOENT) << "There is no such port.";
    QTest::newRow("serial: folder")
        << EKind::SerialOpen << int(EISDIR) << "It is a folder, not a serial port.";
    QTest::newRow("serial: no terminal")
        << EKind::SerialOpen << int(ENOTTY) << "It is not a serial port.";
    QTest::newRow("serial: in use")
        << EKind::SerialOpen << int(EBUSY) << "The port is in use by another program.";
    // ENODEV and ENXIO give one sentence for a port. For a send, ENODEV says instead that the
    // device is no longer there.
    QTest::newRow("serial: no device")
        << EKind::SerialOpen << int(ENODEV) << "The port's device is not there.";
    QTest::newRow("serial: no address")
        << EKind::SerialOpen << int(ENXIO) << "The port's device is not there.";
    QTest::newRow("serial: access") << EKind::SerialOpen << int(EACCES) << noAccess;
    QTest::newRow("serial: permission") << EKind::SerialOpen << int(EPERM) << noAccess;
    QTest::newRow("serial without reason") << EKind::SerialOpen << 0 << "";

    QTest::newRow("send: reset") << EKind::Send << int(ECONNRESET)
                                 << "The connection was reset by the peer.";
    QTest::newRow("send: cancelled") << EKind::Send << int(ECANCELED) << "The send was cancelled.";
    QTest::newRow("send: broken pipe")
        << EKind::Send << int(EPIPE) << "The peer closed the connection.";
    // ECONNABORTED and EBADF must read the same: a link closed under a running send can show as
    // either.
    QTest::newRow("send: closed meanwhile")
        << EKind::Send << int(ECONNABORTED) << "The link was closed during the send.";
    QTest::newRow("send: descriptor gone")
        << EKind::Send << int(EBADF) << "The link was closed during the send.";
    QTest::newRow("send: listener") << EKind::Send << int(ENOTCONN) << "The link is not connected.";
    QTest::newRow("send: another send")
        << EKind::Send << int(EALREADY) << "Another send was still under way.";
    QTest::newRow("send: timed out")
        << EKind::Send << int(ETIMEDOUT) << "The connection timed out.";
    QTest::newRow("send: unplugged")
        << EKind::Send << int(EIO) << "The device reported an input/output error.";
    QTest::newRow("send: device gone")
        << EKind::Send << int(ENODEV) << "The device is no longer there.";
    QTest::newRow("send: no buffers")
        << EKind::Send << int(ENOBUFS) << "The system ran out of buffer space.";
    // 65507 is the IPv4 limit: 65535 bytes for the whole packet less 20 for the IP header and 8
    // for the UDP header.
    QTest::newRow("send: datagram too long")
        << EKind::Send << int(EMSGSIZE) << "A datagram holds at most 65507 bytes.";
    QTest::newRow("send: no one to answer")
        << EKind::Send << kNoDatagramYet
        << "No datagram has arrived yet, so there is no one to answer.";
    // For a connect the same ECONNREFUSED reads "Connection refused". On a datagram socket it
    // tells that an earlier datagram met a closed port, which the system reports on a later call.
    QTest::newRow("send: closed port reported")
        << EKind::Send << int(ECONNREFUSED)
        << "Nothing listens on the peer's port: the system reported it unreachable.";
}

void TestLinkError::sentences() {
    QFETCH(EKind, kind);
    QFETCH(int, nError);
    QFETCH(QString, sentence);
    // The whole sentence is compared, full stop or its absence included, so a change of wording
    // must be made in the table too.
    QCOMPARE(CLinkError(kind, nError).Sentence(), sentence);
}

// A value without words of its own in its kind: a connect's reason in the system's words as they
// stand, a serial port's or a send's in a sentence of their own. The same value has the words of
// its kind: a timed-out connect is not a timed-out send.
void TestLinkError::otherValuesTakeTheSystemsWords_data() {
    QTest::addColumn<EKind>("kind");
    QTest::addColumn<int>("nError");
    QTest::addColumn<QString>("sentence");
    // Builds the frame that a serial port or a send puts round the system's text. With glibc's
    // English words, EIO becomes "The system reported: Input/output error." The text comes without
    // a full stop, so the frame adds it.
    const auto reported = [](int nError) {
        return QStringLiteral("The system reported: %1.")
            .arg(QString::fromLocal8Bit(std::strerror(nError)));
    };
    // Here the text is expected bare, without frame or full stop. It is computed, as it depends on
    // the system and its language.
    QTest::newRow("connect: network")
        << EKind::Connect << int(ENETUNREACH) << qt_error_string(ENETUNREACH);
    QTest::newRow("listen: port taken")
        << EKind::Listen << int(EADDRINUSE) << qt_error_string(EADDRINUSE);
    QTest::newRow("accept: no files") << EKind::Accept << int(EMFILE) << qt_error_string(EMFILE);
    // ECONNRESET has a sentence of its own for a send, yet a connect must not borrow it.
    QTest::newRow("connect: a send's value")
        << EKind::Connect << int(ECONNRESET) << qt_error_string(ECONNRESET);
    QTest::newRow("serial: a send's value") << EKind::SerialOpen << int(EIO) << reported(EIO);
    QTest::newRow("send: a port's value") << EKind::Send << int(EACCES) << reported(EACCES);
    // This constant has words of its own when a port is opened. In a send it is treated as any
    // other number and goes through strerror.
    QTest::newRow("send: a serial value")
        << EKind::Send << kUnsupportedStopBits << reported(kUnsupportedStopBits);
}

void TestLinkError::otherValuesTakeTheSystemsWords() {
    QFETCH(EKind, kind);
    QFETCH(int, nError);
    QFETCH(QString, sentence);
    // An empty expected text would let an empty sentence pass unnoticed.
    QVERIFY(!sentence.isEmpty());
    QCOMPARE(CLinkError(kind, nError).Sentence(), sentence);
}

// A TLS handshake's own failures have their words, some with OpenSSL's detail in them; its other
// reasons are those of the connect it follows.
void TestLinkError::tlsHandshakeSentences_data() {
    QTest::addColumn<int>("nError");
    QTest::addColumn<QString>("strDetail");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("no TLS") << kTlsNotTls << ""
                            << "The peer does not answer in TLS.";
    QTest::newRow("closed") << kTlsClosedInHandshake << ""
                            << "The peer closed the connection during the TLS handshake.";
    QTest::newRow("reset") << int(ECONNRESET) << ""
                           << "The peer reset the connection during the TLS handshake.";
    // The detail goes in after the colon and the sentence adds the full stop, so the detail must
    // come without one.
    QTest::newRow("refused by the peer")
        << kTlsFailed << "tlsv1 alert protocol version"
        << "The TLS handshake failed: tlsv1 alert protocol version.";
    // This detail carries both the path and the reason, with a colon of its own; it is put in
    // whole.
    QTest::newRow("CA file") << kTlsCaFileUnusable << "/tmp/ca.pem: No such file or directory"
                             << "The CA file cannot be used: /tmp/ca.pem: No such file or "
                                "directory.";
    // ECANCELED has no handshake wording, so it takes the connect's, without a full stop.
    QTest::newRow("cancelled") << int(ECANCELED) << ""
                               << "Cancelled";
    // A sentence with no room for a detail drops it: the result equals that of the "reset" row,
    // whose detail is empty.
    QTest::newRow("a detail without a place") << int(ECONNRESET) << "connection reset"
                                              << "The peer reset the connection during the TLS "
                                                 "handshake.";
    QTest::newRow("the system's words") << int(ENETUNREACH) << "" << qt_error_string(ENETUNREACH);
}

void TestLinkError::tlsHandshakeSentences() {
    QFETCH(int, nError);
    QFETCH(QString, strDetail);
    QFETCH(QString, sentence);
    QCOMPARE(CLinkError(EKind::TlsHandshake, nError, strDetail).Sentence(), sentence);
}

VEXLIN_TEST_MAIN(TestLinkError)
#include "tst_linkerror.moc"
