#include "support/testmain.h"

#include "io/asyncsocket.h"
#include "io/connectreason.h"

#include <cerrno>

class TstConnectReason : public QObject {
    Q_OBJECT
private slots:
    void reasonInWords_data();
    void reasonInWords();
};

void TstConnectReason::reasonInWords_data() {
    QTest::addColumn<int>("nError");
    QTest::addColumn<QString>("expected");
    QTest::newRow("refused") << int(ECONNREFUSED) << "Connection refused";
    QTest::newRow("name") << kHostNotFound << "The name could not be resolved";
    QTest::newRow("cancelled") << int(ECANCELED) << "Cancelled";
    QTest::newRow("timed out") << int(ETIMEDOUT) << "Timed out";
    QTest::newRow("port") << int(EINVAL) << "The port must be a number from 1 to 65535";
    // Any other reason in the system's words.
    QTest::newRow("network") << int(ENETUNREACH) << qt_error_string(ENETUNREACH);
    QTest::newRow("host") << int(EHOSTUNREACH) << qt_error_string(EHOSTUNREACH);
}

void TstConnectReason::reasonInWords() {
    QFETCH(int, nError);
    QFETCH(QString, expected);
    QCOMPARE(ConnectFailureReason(nError), expected);
    QVERIFY(!expected.isEmpty());
}

VEXLIN_TEST_MAIN(TstConnectReason)
#include "tst_connectreason.moc"
