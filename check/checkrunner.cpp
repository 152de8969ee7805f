/*
 * Carries out a parsed check: it maps the step files, opens the logs, makes the link and runs the
 * steps until one does not pass. Everything runs on an event loop: channel messages reach
 * WindowProc, which updates the shared state (m_received, m_bPeerClosed, the accept flags) and
 * wakes Wait if its condition now holds. Received bytes gather in m_received even between expect
 * steps, so an answer that comes early is there for the next one. Interrupt stores the signal's
 * name, which ends both the event loop waits and the channel waits watched by m_monitor.
 */
#include "check/checkrunner.h"

#include "check/checkreport.h"
#include "comm/serialcomm.h"
#include "comm/socketcomm.h"
#include "common/messages.h"
#include "panes/comparison.h"
#include "platform/connectreason.h"

#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The least room a read asks for; a read asks for all the room already reserved when that is more.
constexpr int kReadStep = 64 * 1024;
// What one notification reads at most before the event loop turns again: the queue is drained in a
// few large reads instead of one notification for each delivery, and timers and signals still run
// while a peer floods.
constexpr qsizetype kReadsPerTurn = 8 * 1024 * 1024;

// With errno 0 strerror would give a text for success, so a plain "failed" stands in.
QString ErrnoText(int nError) {
    return nError == 0 ? QStringLiteral("failed") : QString::fromLocal8Bit(std::strerror(nError));
}

// The words the window gives for a failed connect: a name that cannot be resolved has no errno.
QString ConnectReasonText(int nError) {
    return nError == 0 ? ErrnoText(nError) : ConnectFailureReason(nError);
}

QString Milliseconds(qint64 nNs) {
    return QString::number(static_cast<double>(nNs) / 1e6, 'f', 1);
}

QString Bytes(qsizetype nCount) {
    return nCount == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(nCount);
}

// Takes nanoseconds as QElapsedTimer gives them and stores seconds.
SStepOutcome Outcome(SStepOutcome::EStatus status, const QString& strText, qint64 nNs = 0) {
    return {status, strText, static_cast<double>(nNs) / 1e9};
}

SStepOutcome CannotRead(const QString& strStep, const QString& strFile, const QString& strReason) {
    return Outcome(SStepOutcome::EStatus::Error,
                   QStringLiteral("%1: cannot read %2: %3").arg(strStep, strFile, strReason));
}

} // namespace

CCheckRunner::CCheckRunner(SCheckArgs args) : m_args(std::move(args)) {
    // Set before any channel exists, so that no channel message comes without a target.
    AfxSetMsgTarget(this);
}

CCheckRunner::~CCheckRunner() {
    // The channel holds a pointer to m_monitor, so it goes here, before any member is destroyed,
    // whatever their order in the class.
    m_pChannel.reset();
}

void CCheckRunner::Run(CCheckReport& rReport) {
    // Done before the link is made, so that opening and mapping files counts in no step's time.
    MapFiles();
    if (OpenLogs(rReport) && MakeLink(rReport)) {
        for (SCheckStep& step : m_args.steps) {
            const SStepOutcome outcome = RunStep(step);
            rReport.Step(outcome);
            if (outcome.status != SStepOutcome::EStatus::Pass) {
                break;
            }
        }
    }
    // The channel goes before the logs close; without it OnReceive returns at once and no bytes
    // can miss the log.
    m_pChannel.reset();
    m_rxLog.Close();
    m_txLog.Close();
}

void CCheckRunner::Interrupt(const QString& strSignal) {
    // The first signal is the one reported; a second does not replace its name.
    if (m_strSignal.isEmpty()) {
        m_strSignal = strSignal;
    }
    // Two kinds of wait have to end: those inside a channel, which watch the monitor, and those in
    // Wait's event loop, which WakeWait quits.
    m_monitor.Interrupt();
    WakeWait();
}

LRESULT CCheckRunner::WindowProc(UINT nMsg, WPARAM /*wParam*/, LPARAM /*lParam*/) {
    switch (nMsg) {
    case WM_COMM_RECEIVE:
        OnReceive();
        break;
    case WM_COMM_CLOSE:
        // Only a flag: bytes that came before the close stay in m_received and can still satisfy
        // an expect step.
        m_bPeerClosed = true;
        break;
    case WM_COMM_ACCEPT:
        OnAccept();
        break;
    default:
        return 0;
    }
    WakeWait();
    return 1;
}

void CCheckRunner::MapFiles() {
    // A file that more than one step names (an echo: the same file sent and expected) is mapped
    // once, so that its pages are brought in and let go once.
    std::map<std::pair<dev_t, ino_t>, QByteArray> mapped;
    qsizetype nLongest = 0;
    for (SCheckStep& step : m_args.steps) {
        if (!step.strFile.isEmpty()) {
            MapFile(step, mapped);
        }
        // A file that could not be mapped has no bytes yet and counts as 0 here; m_received simply
        // grows if its answer is longer.
        if (step.kind == SCheckStep::EKind::Expect) {
            nLongest = std::max(nLongest, step.bytes.size());
        }
    }
    // The extra kReadStep leaves room for a full read behind the longest answer without moving the
    // buffer.
    m_received.reserve(nLongest + kReadStep);
}

// Gives the step the file's contents without copying them. Whatever fails here is not reported:
// strFile stays set, and RunStep then reads the file through ReadUnmapped, which gives the reason.
void CCheckRunner::MapFile(SCheckStep& rStep,
                           std::map<std::pair<dev_t, ino_t>, QByteArray>& rMapped) {
    struct stat info {};
    if (::stat(QFile::encodeName(rStep.strFile).constData(), &info) != 0 ||
        !S_ISREG(info.st_mode)) {
        return;
    }
    // Device and inode identify the file, so two names for one file share a mapping.
    const std::pair<dev_t, ino_t> identity{info.st_dev, info.st_ino};
    auto found = rMapped.find(identity);
    if (found == rMapped.end()) {
        auto pFile = std::make_unique<QFile>(rStep.strFile);
        // An empty file cannot be mapped and is left to the ordinary read.
        const uchar* pMapped = pFile->open(QIODevice::ReadOnly) && pFile->size() > 0
                                   ? pFile->map(0, pFile->size())
                                   : nullptr;
        if (pMapped == nullptr) {
            return;
        }
        // fromRawData does not copy: the array points into the mapping and is valid only while the
        // QFile lives, which is why m_files keeps it.
        const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pMapped),
                                                         static_cast<qsizetype>(pFile->size()));
        found = rMapped.emplace(identity, bytes).first;
        m_files.push_back(std::move(pFile));
    }
    rStep.bytes = found->second;
    // An empty strFile tells RunStep that the bytes are ready.
    rStep.strFile.clear();
}

bool CCheckRunner::OpenLogs(CCheckReport& rReport) {
    QString strError;
    if (m_rxLog.Open(m_args.strRxLog, strError)) {
        // One file for both directions would hold neither whole.
        if (m_rxLog.HasOpen(m_args.strTxLog)) {
            strError =
                QStringLiteral("cannot write %1: it is the file of --rx-log").arg(m_args.strTxLog);
        } else {
            (void)m_txLog.Open(m_args.strTxLog, strError);
        }
    }
    // Either failed Open and the clash of names all leave their reason in strError, so this one
    // test covers them.
    if (!strError.isEmpty()) {
        rReport.Step(Outcome(SStepOutcome::EStatus::Error, QStringLiteral("log: ") + strError));
        return false;
    }
    return true;
}

bool CCheckRunner::MakeLink(CCheckReport& rReport) {
    // Starts the time limit for the channel's own waits, such as the one in Connect; Listen has
    // its own limit through Wait.
    m_monitor.Start(m_args.nTimeoutMs);
    std::optional<QString> error;
    switch (m_args.link) {
    case SCheckArgs::ELink::Tcp:
        error = Connect();
        break;
    case SCheckArgs::ELink::Listen:
        error = Listen();
        break;
    case SCheckArgs::ELink::Serial:
        error = OpenSerial();
        break;
    }
    // A signal replaces whatever the link reported. It is also the one place where an interrupted
    // Listen becomes an error, since Listen returns nullopt for it.
    if (!m_strSignal.isEmpty()) {
        error = QStringLiteral("interrupted by %1").arg(m_strSignal);
    }
    if (error) {
        rReport.Step(Outcome(SStepOutcome::EStatus::Error, QStringLiteral("link: ") + *error));
        return false;
    }
    return true;
}

std::optional<QString> CCheckRunner::Connect() {
    auto pSocket = std::make_unique<CSocketComm>();
    pSocket->SetWaitMonitor(&m_monitor);
    const bool bConnected = pSocket->Connect(m_args.strHost, m_args.nPort) != 0;
    const int nError = pSocket->GetLastError();
    if (!bConnected) {
        // When the limit ran out, the time is the reason to give, not the errno that the
        // broken-off attempt left.
        const QString reason = m_monitor.HasExpired()
                                   ? QStringLiteral("no answer within %1").arg(TimeoutText())
                                   : ConnectReasonText(nError);
        return QStringLiteral("cannot connect to %1: %2").arg(m_args.strLinkArg, reason);
    }
    pSocket->m_bConnected = 1;
    m_pChannel = std::move(pSocket);
    return std::nullopt;
}

std::optional<QString> CCheckRunner::Listen() {
    auto pListener = std::make_unique<CSocketComm>();
    if (pListener->Open(m_args.nPort) == 0 || pListener->Listen(5) == 0) {
        return QStringLiteral("cannot listen on port %1: %2")
            .arg(m_args.nPort)
            .arg(ErrnoText(pListener->GetLastError()));
    }
    // OnAccept reaches the listener through m_pChannel, so this and m_bListening must be set
    // before the wait begins.
    m_pChannel = std::move(pListener);
    m_bListening = true;
    const EWait eWait =
        Wait([this] { return m_bAccepted || !m_strAcceptError.isEmpty(); }, m_args.nTimeoutMs);
    m_bListening = false;
    // An interrupted wait falls through to MakeLink, which names the signal.
    if (eWait == EWait::TimedOut) {
        // Drops the listener, so that a late caller is not taken.
        m_pChannel.reset();
        return QStringLiteral("no caller on port %1 within %2")
            .arg(m_args.nPort)
            .arg(TimeoutText());
    }
    if (!m_strAcceptError.isEmpty()) {
        return m_strAcceptError;
    }
    return std::nullopt;
}

std::optional<QString> CCheckRunner::OpenSerial() {
    auto pPort = std::make_unique<CSerialComm>(m_args.strDevice.toStdString(),
                                               m_args.strLineSettings.toStdString());
    // The failed open leaves its reason in errno; settings it refuses leave none.
    errno = 0;
    if (pPort->Open(0) == 0) {
        // Saved first, because building the strings below may change errno.
        const int nError = errno;
        const QString strFailure =
            QStringLiteral("cannot open %1 with %2").arg(m_args.strDevice, m_args.strLineSettings);
        return nError == 0 ? strFailure : strFailure + QStringLiteral(": ") + ErrnoText(nError);
    }
    pPort->m_bConnected = 1;
    pPort->SetWaitMonitor(&m_monitor);
    m_pChannel = std::move(pPort);
    return std::nullopt;
}

void CCheckRunner::OnAccept() {
    auto* pListener = dynamic_cast<CSocketComm*>(m_pChannel.get());
    // Once a caller is taken m_bListening is false, so a further accept message does nothing.
    if (!m_bListening || pListener == nullptr) {
        return;
    }
    auto pCaller = std::make_unique<CSocketComm>();
    if (pListener->Accept(*pCaller) == 0) {
        m_strAcceptError = QStringLiteral("cannot accept the caller: %1")
                               .arg(ErrnoText(pListener->GetLastError()));
        return;
    }
    // One caller: the listener goes, the caller becomes the link.
    pCaller->m_bConnected = 1;
    pCaller->SetWaitMonitor(&m_monitor);
    // This destroys the listener, so pListener must not be used from here on.
    m_pChannel = std::move(pCaller);
    m_bListening = false;
    m_bAccepted = true;
}

void CCheckRunner::OnReceive() {
    // A listening socket has no data to read; the bytes belong to the caller that replaces it.
    if (!m_pChannel || m_bListening) {
        return;
    }
    // The first read ends the channel's delivery; the following ones take what queued meanwhile,
    // until the link has nothing more.
    const qsizetype nTurnStart = m_received.size();
    int nRead = 0;
    do {
        // Read straight into the end of what arrived.
        const qsizetype nHad = m_received.size();
        // Asks for all the reserved room, but for at least kReadStep: with 1,000,000 bytes
        // reserved and 990,000 held, only 10,000 are free, so it asks for 65,536 and the buffer
        // grows.
        const auto nAsk = static_cast<int>(
            std::clamp<qsizetype>(m_received.capacity() - nHad, kReadStep, INT_MAX));
        m_received.resize(nHad + nAsk);
        // Receive writes into the space just added. An error counts as 0 bytes, and the next
        // resize cuts off what was not filled.
        nRead = std::max(m_pChannel->Receive(m_received.data() + nHad, nAsk), 0);
        m_received.resize(nHad + nRead);
        // The bytes stay in m_received when the log fails; m_strLogError makes RunStep turn the
        // step into an error.
        if (!m_rxLog.Write(m_received.constData() + nHad, nRead, m_strLogError)) {
            break;
        }
    } while (nRead > 0 && m_received.size() - nTurnStart < kReadsPerTurn);
    // Notes the first moment when enough bytes are there. m_nWanted is -1 outside the wait in
    // Expect, so bytes that come at other times set nothing.
    if (m_nWanted >= 0 && m_nArrivedNs < 0 && m_received.size() >= m_nWanted) {
        m_nArrivedNs = m_stepClock.nsecsElapsed();
    }
}

SStepOutcome CCheckRunner::RunStep(SCheckStep& rStep) {
    const bool bSend = rStep.kind == SCheckStep::EKind::Send;
    const QString strStep = bSend ? QStringLiteral("send") : QStringLiteral("expect");
    // A name still set means that MapFile could not map the file: it is a pipe, is empty or cannot
    // be opened.
    if (!rStep.strFile.isEmpty()) {
        if (const std::optional<QString> reason = ReadUnmapped(rStep.strFile, rStep.bytes)) {
            return CannotRead(strStep, rStep.strFile, *reason);
        }
    }
    // Catches a signal that came between steps or while the file was read, before anything is
    // sent.
    if (!m_strSignal.isEmpty()) {
        return Interrupted(strStep);
    }
    SStepOutcome outcome = bSend ? Send(rStep.bytes) : Expect(rStep.bytes);
    // A log that lost bytes is said whatever the step's own outcome was.
    if (!m_strLogError.isEmpty()) {
        const QString strLog = QStringLiteral("log: ") + m_strLogError;
        outcome.strText = outcome.status == SStepOutcome::EStatus::Pass
                              ? strLog
                              : outcome.strText + QStringLiteral("; ") + strLog;
        outcome.status = SStepOutcome::EStatus::Error;
    }
    return outcome;
}

// Fills rBytes and returns nullopt, or returns the reason. A name that stat does not know goes on
// to the plain open, which then supplies the error text.
std::optional<QString> CCheckRunner::ReadUnmapped(const QString& strFile,
                                                  QByteArray& rBytes) const {
    const QByteArray name = QFile::encodeName(strFile);
    struct stat info {};
    const bool bKnown = ::stat(name.constData(), &info) == 0;
    // Files and pipes end; a device may not, and read to its end it would take all memory.
    if (bKnown && (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))) {
        return QStringLiteral("devices cannot be read");
    }
    QFile file(strFile);
    if (bKnown && S_ISFIFO(info.st_mode)) {
        // A plain open would wait for the pipe's writer for ever, deaf even to Ctrl+C.
        const int hPipe = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (hPipe < 0) {
            return qt_error_string(errno);
        }
        pollfd ready{hPipe, POLLIN, 0};
        // The nonblocking open returned at once, so the wait for a writer's data happens here,
        // limited by the step timeout.
        if (::poll(&ready, 1, m_args.nTimeoutMs) <= 0) {
            ::close(hPipe);
            return QStringLiteral("nothing to read within %1").arg(TimeoutText());
        }
        ::fcntl(hPipe, F_SETFL, ::fcntl(hPipe, F_GETFL) & ~O_NONBLOCK);
        (void)file.open(hPipe, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    } else if (!file.open(QIODevice::ReadOnly)) {
        return file.errorString();
    }
    // The pipe is back in blocking mode by now, so readAll goes on until its writers close it
    // instead of stopping at the first gap.
    rBytes = file.readAll();
    return std::nullopt;
}

SStepOutcome CCheckRunner::Send(const QByteArray& bytes) {
    m_stepClock.start();
    if (m_bPeerClosed) {
        return Outcome(SStepOutcome::EStatus::Error,
                       QStringLiteral("send: the peer closed the link before it"));
    }
    // Each send gets the time limit anew; what the link or earlier steps used up does not count.
    m_monitor.Start(m_args.nTimeoutMs);
    const qsizetype nLength = bytes.size();
    // Send takes an int count; a file beyond that range goes in pieces.
    qsizetype nSent = 0;
    while (nSent < nLength) {
        // With 3,221,225,472 bytes the pieces are 2,147,483,647 and 1,073,741,825.
        const auto nPiece = static_cast<int>(std::min<qsizetype>(nLength - nSent, INT_MAX));
        const int nTaken = m_pChannel->Send(bytes.constData() + nSent, nPiece);
        (void)m_txLog.Write(bytes.constData() + nSent, nTaken, m_strLogError);
        nSent += nTaken;
        // A short count means that the channel gave up, by timeout, signal or error; the tests
        // after the loop find out which.
        if (nTaken < nPiece) {
            break;
        }
    }
    const qint64 nNs = m_stepClock.nsecsElapsed();
    // Tested before the signal: a send that went out whole passes, and the next step reports the
    // interruption.
    if (nSent == nLength) {
        return Outcome(SStepOutcome::EStatus::Pass,
                       QStringLiteral("send %1 in %2 ms").arg(Bytes(nLength), Milliseconds(nNs)),
                       nNs);
    }
    if (!m_strSignal.isEmpty()) {
        return Interrupted(QStringLiteral("send"));
    }
    const QString reason = m_monitor.HasExpired()
                               ? QStringLiteral("the link took nothing for %1").arg(TimeoutText())
                               : ErrnoText(m_pChannel->SendError());
    return Outcome(SStepOutcome::EStatus::Error,
                   QStringLiteral("send: sent %1 of %2: %3").arg(nSent).arg(Bytes(nLength), reason),
                   nNs);
}

// Works in three stages: wait until enough bytes are there, allow the settle time for surplus
// ones, then compare everything received. An empty expected array is satisfied at once, so it
// checks that the link stays silent for the settle time.
SStepOutcome CCheckRunner::Expect(const QByteArray& expected) {
    m_stepClock.start();
    m_nWanted = expected.size();
    // Bytes that came before the step count as arrived at 0; -1 means not yet, and OnReceive fills
    // in the time.
    m_nArrivedNs = m_received.size() >= m_nWanted ? 0 : -1;
    const EWait eWait =
        Wait([this] { return m_received.size() >= m_nWanted || m_bPeerClosed; }, m_args.nTimeoutMs);
    m_nWanted = -1;
    const qint64 nArrivedNs = m_nArrivedNs;
    const QString strCounts = QStringLiteral("received %1, expected %2")
                                  .arg(Bytes(m_received.size()))
                                  .arg(expected.size());
    if (eWait == EWait::Interrupted) {
        return Interrupted(QStringLiteral("expect"));
    }
    // Decides by the bytes and not by how the wait ended, so a peer that sends the whole answer
    // and closes still gets its comparison.
    if (nArrivedNs < 0) {
        const qint64 nNs = m_stepClock.nsecsElapsed();
        if (eWait == EWait::TimedOut) {
            return Outcome(
                SStepOutcome::EStatus::Fail,
                QStringLiteral("expect: timed out after %1; %2").arg(TimeoutText(), strCounts),
                nNs);
        }
        return Outcome(SStepOutcome::EStatus::Error,
                       QStringLiteral("expect: the peer closed the link; ") + strCounts, nNs);
    }
    // Extra bytes that follow at once make the answer wrong: give them the settle time to come.
    if (m_received.size() <= expected.size() && !m_bPeerClosed) {
        // Ends the settle wait at the first surplus byte: with 4 bytes expected, a fifth settles
        // the result and the rest of the time is not spent.
        const auto extra = [this, nLength = expected.size()] {
            return m_received.size() > nLength || m_bPeerClosed;
        };
        if (Wait(extra, m_args.nSettleMs) == EWait::Interrupted) {
            return Interrupted(QStringLiteral("expect"));
        }
    }
    const qint64 nNs = m_stepClock.nsecsElapsed();
    const auto nActual = static_cast<std::uint32_t>(m_received.size());
    const CCompareDetail detail =
        CompareBytes(reinterpret_cast<const std::uint8_t*>(m_received.constData()), nActual,
                     nActual, reinterpret_cast<const std::uint8_t*>(expected.constData()),
                     static_cast<std::uint32_t>(expected.size()));
    // Everything received belonged to this answer, surplus included; the next expect step starts
    // empty.
    m_received.clear();
    if (!detail.bEqual) {
        return Outcome(SStepOutcome::EStatus::Fail,
                       QStringLiteral("expect: ") + DescribeDifferenceLine(detail), nNs);
    }
    // The text gives the time until the last wanted byte, while the outcome's seconds include the
    // settle time: an answer after 12 ms with a settle of 100 reads "12.0 ms" but lasts about
    // 0.112 s.
    return Outcome(
        SStepOutcome::EStatus::Pass,
        QStringLiteral("expect %1 in %2 ms").arg(Bytes(expected.size()), Milliseconds(nArrivedNs)),
        nNs);
}

// Runs the event loop until done() holds, a signal comes or nMs have passed. Messages are handled
// inside loop.exec(), so done() must depend on state that WindowProc changes.
CCheckRunner::EWait CCheckRunner::Wait(const std::function<bool()>& done, int nMs) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may end a wait a little before its time.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(nMs);
    m_pLoop = &loop;
    m_waitDone = done;
    // Tests before entering the loop, so a condition that already holds costs no wait. A
    // single-shot timer turns inactive when it fires, which ends the repetition.
    while (!done() && m_strSignal.isEmpty() && timer.isActive()) {
        loop.exec();
    }
    // loop is a local object, so WakeWait must not find it after the return.
    m_pLoop = nullptr;
    m_waitDone = nullptr;
    if (!m_strSignal.isEmpty()) {
        return EWait::Interrupted;
    }
    // Tested once more, so that bytes handled in the same turn as the timeout still count as done.
    return done() ? EWait::Done : EWait::TimedOut;
}

void CCheckRunner::WakeWait() {
    // Does nothing outside a wait. During one, m_waitDone is set whenever messages are handled, so
    // it can be called here.
    if (m_pLoop != nullptr && (!m_strSignal.isEmpty() || m_waitDone())) {
        m_pLoop->quit();
    }
}

QString CCheckRunner::TimeoutText() const {
    // The 'g' format drops needless zeros: 5000 gives "5 s" and 1500 gives "1.5 s".
    return QStringLiteral("%1 s").arg(QString::number(m_args.nTimeoutMs / 1000.0, 'g', 6));
}

// The clock is not valid when the signal came before the first step started it; the time is 0
// then.
SStepOutcome CCheckRunner::Interrupted(const QString& strStep) const {
    return Outcome(SStepOutcome::EStatus::Error,
                   QStringLiteral("%1: interrupted by %2").arg(strStep, m_strSignal),
                   m_stepClock.isValid() ? m_stepClock.nsecsElapsed() : 0);
}
