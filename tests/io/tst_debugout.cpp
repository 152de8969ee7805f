#include "support/testmain.h"

#include "io/debugout.h"

#include <QLoggingCategory>

#include <cerrno>

namespace {

struct LoggedMessage {
    QtMsgType type;
    QString category;
    QString text;
};

QList<LoggedMessage> g_logged;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    g_logged.append({type, QString::fromLatin1(context.category), text});
    // As a handler that writes to a file which is not there would leave it.
    errno = ENOENT;
}

// Collects what reaches the message handler while it lives.
class CLogCapture {
public:
    CLogCapture() : m_previous(qInstallMessageHandler(&Record)) { g_logged.clear(); }
    ~CLogCapture() { qInstallMessageHandler(m_previous); }
    CLogCapture(const CLogCapture&) = delete;
    CLogCapture& operator=(const CLogCapture&) = delete;

private:
    QtMessageHandler m_previous;
};

} // namespace

class TstDebugOut : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void silentUnlessEnabled();
    void enabledOutputCarriesTheTextAsIs_data();
    void enabledOutputCarriesTheTextAsIs();
    void callersErrnoSurvives_data();
    void callersErrnoSurvives();
};

void TstDebugOut::cleanup() {
    QLoggingCategory::setFilterRules({});
}

void TstDebugOut::silentUnlessEnabled() {
    QVERIFY(!lcSerial().isDebugEnabled());
    const CLogCapture capture;
    OutputDebugString("Serial: nobody listens\n");
    QVERIFY(g_logged.isEmpty());
}

void TstDebugOut::enabledOutputCarriesTheTextAsIs_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("plain") << QByteArray("read failed");
    QTest::newRow("own line end") << QByteArray("port event 5\r\n");
    QTest::newRow("percent signs") << QByteArray("100% %s %d");
    QTest::newRow("empty") << QByteArray("");
}

void TstDebugOut::enabledOutputCarriesTheTextAsIs() {
    QFETCH(QByteArray, text);
    QLoggingCategory::setFilterRules(QStringLiteral("vexlin.serial=true"));
    const CLogCapture capture;
    OutputDebugString(text.constData());
    QCOMPARE(g_logged.size(), 1);
    QCOMPARE(g_logged.at(0).type, QtDebugMsg);
    QCOMPARE(g_logged.at(0).category, QStringLiteral("vexlin.serial"));
    QCOMPARE(g_logged.at(0).text, QString::fromUtf8(text));
}

// A failed call's reason is read from errno after its diagnostic went out.
void TstDebugOut::callersErrnoSurvives_data() {
    QTest::addColumn<QString>("rules");
    QTest::newRow("enabled") << "vexlin.serial=true";
    QTest::newRow("silent") << "vexlin.serial=false";
}

void TstDebugOut::callersErrnoSurvives() {
    QFETCH(QString, rules);
    QLoggingCategory::setFilterRules(rules);
    const CLogCapture capture;
    errno = ENOTTY;
    OutputDebugString("Serial: not a terminal\n");
    QCOMPARE(errno, ENOTTY);
}

VEXLIN_TEST_MAIN(TstDebugOut)
#include "tst_debugout.moc"
