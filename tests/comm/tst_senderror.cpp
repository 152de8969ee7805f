/*
 * Checks the sentence SendErrorSentence gives for an errno value: fixed wording for the codes in a
 * table, and wording built around strerror for a code outside it.
 */
#include "support/testmain.h"

#include "comm/linkerror.h"

#include <cerrno>
#include <cstring>

class TestSendError : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs sentences() once per row; the column names and types here must match its QFETCH
    // calls, or the fetch fails at run time.
    void sentences_data() {
        QTest::addColumn<int>("nError");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("reset") << ECONNRESET << "The connection was reset by the peer.";
        QTest::newRow("cancelled") << ECANCELED << "The send was cancelled.";
        QTest::newRow("broken pipe") << EPIPE << "The peer closed the connection.";
        QTest::newRow("closed meanwhile") << ECONNABORTED << "The link was closed during the send.";
        QTest::newRow("listener") << ENOTCONN << "The link is not connected.";
        QTest::newRow("unplugged") << EIO << "The device reported an input/output error.";
        QTest::newRow("another send") << EALREADY << "Another send was still under way.";
    }
    void sentences() {
        QFETCH(int, nError);
        QFETCH(QString, sentence);
        QCOMPARE(QString::fromStdString(SendErrorSentence(nError)), sentence);
    }

    // Values without a sentence of their own still give one, with the system's words.
    void otherValuesUseTheSystemsWords() {
        // EACCES has no row in the table above. The expected text calls strerror itself because
        // its wording varies with the C library and locale.
        const std::string sentence = SendErrorSentence(EACCES);
        QCOMPARE(sentence, "The system reported: " + std::string(std::strerror(EACCES)) + ".");
    }
};

VEXLIN_TEST_MAIN(TestSendError)
#include "tst_senderror.moc"
