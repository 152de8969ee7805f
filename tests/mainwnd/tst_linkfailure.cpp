#include "support/testmain.h"

#include "mainwnd/loopback.h"
#include "mainwnd/sheetfixture.h"
#include "support/normaluser.h"

#include "resources/resource.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <pty.h>
#include <sys/stat.h>
#include <termios.h>

#include <optional>
#include <thread>

namespace {

enum class EFailure {
    RefusedPort,
    IPv6Address,
    PortNotThisUsers,
    StopBitsNotRun,
    PeerResetsDuringSend
};

// More than the peer reads and the socket buffers hold, so that the send still waits when the
// peer resets.
constexpr qsizetype kSendBytes = 16 * 1024 * 1024;
constexpr qsizetype kPeerTakes = 1024 * 1024;

// A pseudo-terminal whose terminal side both front ends open by name; the test holds both ends.
class CTerminal {
public:
    CTerminal() {
        int hMaster = -1;
        int hTerminal = -1;
        if (openpty(&hMaster, &hTerminal, nullptr, nullptr, nullptr) == 0) {
            m_master.Reset(hMaster);
            m_terminal.Reset(hTerminal);
            m_strName = QString::fromLocal8Bit(ttyname(hTerminal));
        }
    }
    [[nodiscard]] const QString& Name() const { return m_strName; }
    [[nodiscard]] bool KeepOut() const { return ::fchmod(m_terminal.Get(), 0) == 0; }

private:
    CFd m_master;
    CFd m_terminal;
    QString m_strName;
};

// A listener on 127.0.0.1 whose one caller, on a thread of its own, is read from for a while and
// then reset, with the rest of what it sends unread.
class CResettingPeer {
public:
    CResettingPeer() : m_listener(ListenOnLoopback()), m_nPort(LocalPort(m_listener.Get())) {
        m_thread = std::thread([this] {
            CFd caller = AcceptCaller(m_listener.Get());
            if (caller.IsValid() && ReadUpTo(caller.Get(), kPeerTakes).size() == kPeerTakes) {
                const linger abort{1, 0};
                ::setsockopt(caller.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            }
        });
    }
    ~CResettingPeer() { m_thread.join(); }
    CResettingPeer(const CResettingPeer&) = delete;
    CResettingPeer& operator=(const CResettingPeer&) = delete;

    [[nodiscard]] int Port() const { return m_nPort; }

private:
    CFd m_listener;
    int m_nPort;
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(EFailure)

// The window and `vexlin check` meet the same real failure of a link and give the same sentence
// for it: the window in its box, the check at the end of its line, without the full stop.
class TestLinkFailure : public QObject, public CSheetTest {
    Q_OBJECT

private:
    // The sentence of the window's failure box.
    QString WindowSays(EFailure failure, int nPort, const QString& strDevice) {
        // The Machine field takes an address without brackets, the check's HOST:PORT with them.
        g_settings.Machine = failure == EFailure::IPv6Address ? "::1" : "127.0.0.1";
        g_settings.Port = std::to_string(nPort);
        g_settings.ConnectParam = strDevice.toStdString();
        g_settings.LineSettings = LineSettings(failure);
        g_settings.ConnectionType =
            static_cast<int>(IsTcp(failure) ? ID_CONNECT_TCP_ACTIVE : ID_CONNECT_ASYNC_SERIAL);
        Sheet().OnSystemConnect();
        if (Boxes().Count() == 0) {
            return QStringLiteral("(no box)");
        }
        if (failure != EFailure::PeerResetsDuringSend) {
            return Boxes().Last().detail;
        }
        CByteBuffer bytes;
        (void)bytes.Append(QByteArray(kSendBytes, 'x').constData(), kSendBytes);
        (void)Sheet().Transmit(&bytes);
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^Sent \\d+ of 16777216 bytes\\. (.*)$"))
                .match(Boxes().Last().detail);
        return match.hasMatch() ? match.captured(1) : Boxes().Last().detail;
    }

    // The check's first line for the same failure.
    QString CheckSays(EFailure failure, int nPort, const QString& strDevice) {
        const QString strFile = Folder().filePath(QStringLiteral("send.bin"));
        QFile file(strFile);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write(QByteArray(kSendBytes, 'x')) != kSendBytes) {
            return QStringLiteral("(no file to send)");
        }
        file.close();
        const QStringList link =
            IsTcp(failure)
                ? QStringList{"--tcp", QStringLiteral("%1:%2").arg(Host(failure)).arg(nPort)}
                : QStringList{"--serial",
                              strDevice + u',' + QString::fromStdString(LineSettings(failure))};
        QProcess check;
        check.start(QStringLiteral(VEXLIN_BINARY),
                    QStringList{"check"} + link + QStringList{"--send", strFile});
        if (!check.waitForFinished(30000)) {
            check.kill();
            check.waitForFinished();
            return QStringLiteral("(the check did not end)");
        }
        return QString::fromUtf8(check.readAllStandardOutput()).section(u'\n', 0, 0);
    }

    // A fresh peer that resets, for a send; else a port that refuses.
    [[nodiscard]] static int PortFor(EFailure failure, std::optional<CResettingPeer>& rPeer) {
        if (failure != EFailure::PeerResetsDuringSend) {
            return UnusedPort();
        }
        rPeer.reset();
        return rPeer.emplace().Port();
    }
    [[nodiscard]] static bool IsTcp(EFailure failure) {
        return failure == EFailure::RefusedPort || failure == EFailure::IPv6Address ||
               failure == EFailure::PeerResetsDuringSend;
    }
    [[nodiscard]] static QString Host(EFailure failure) {
        return failure == EFailure::IPv6Address ? QStringLiteral("[::1]")
                                                : QStringLiteral("127.0.0.1");
    }
    [[nodiscard]] static std::string LineSettings(EFailure failure) {
        return failure == EFailure::StopBitsNotRun ? "9600,N,8,1.5" : "9600,N,8,1";
    }

private slots:
    void init() { ShowSheetWithFolder(); }
    void cleanup() { CloseSheet(); }

    void sameSentenceInBoth_data() {
        QTest::addColumn<EFailure>("failure");
        QTest::addColumn<QString>("sentence"); // the window's
        // The check's line: %P stands for the port, %D for the device, %N for a count of bytes, %S
        // for the sentence.
        QTest::addColumn<QString>("line");
        QTest::newRow("refused port") << EFailure::RefusedPort << "Connection refused"
                                      << "FAIL link: cannot connect to 127.0.0.1:%P: %S";
        QTest::newRow("IPv6 address")
            << EFailure::IPv6Address
            << "IPv6 addresses are not supported; use an IPv4 address or a name."
            << "FAIL link: cannot connect to [::1]:%P: %S";
        QTest::newRow("port not this user's")
            << EFailure::PortNotThisUsers
            << "This user may not open the port (on Debian a serial port belongs to the group "
               "\"dialout\")."
            << "FAIL link: cannot open %D with 9600,N,8,1: %S";
        QTest::newRow("1.5 stop bits")
            << EFailure::StopBitsNotRun << "1.5 stop bits are not supported on this system."
            << "FAIL link: cannot open %D with 9600,N,8,1.5: %S";
        QTest::newRow("peer resets during a send")
            << EFailure::PeerResetsDuringSend << "The connection was reset by the peer."
            << "FAIL step 1 send: sent %N of 16777216 bytes: %S";
    }
    void sameSentenceInBoth() {
        QFETCH(EFailure, failure);
        QFETCH(QString, sentence);
        QFETCH(QString, line);
        CTerminal terminal;
        QVERIFY(!terminal.Name().isEmpty());
        if (failure == EFailure::PortNotThisUsers) {
            VEXLIN_SKIP_AS_ROOT();
            QVERIFY(terminal.KeepOut());
        }
        std::optional<CResettingPeer> peer;
        QCOMPARE(WindowSays(failure, PortFor(failure, peer), terminal.Name()), sentence);

        const int nPort = PortFor(failure, peer);
        const QString strExpected =
            QString(line)
                .replace(QStringLiteral("%P"), QString::number(nPort))
                .replace(QStringLiteral("%D"), terminal.Name())
                .replace(QStringLiteral("%S"),
                         sentence.endsWith(u'.') ? sentence.chopped(1) : sentence);
        // A count of bytes may be any.
        QStringList parts = strExpected.split(QStringLiteral("%N"));
        for (QString& part : parts) {
            part = QRegularExpression::escape(part);
        }
        const QRegularExpression expected(
            QStringLiteral("^%1$").arg(parts.join(QStringLiteral("\\d+"))));
        const QString strLine = CheckSays(failure, nPort, terminal.Name());
        QVERIFY2(expected.match(strLine).hasMatch(), qPrintable(strLine));
    }
};

VEXLIN_TEST_MAIN(TestLinkFailure)
#include "tst_linkfailure.moc"
