#include "mainwnd/windowcheck.h"

#include "common/bytebuffer.h"
#include "pages/connectionhost.h"
#include "windowing/msgbox.h"

#include <algorithm>

namespace {

// How much one Transmit sends at most: a send step's file is copied piece by piece.
constexpr std::uint64_t kPiece = 1024 * 1024;

// How many lines the final box shows of a long run: its first and its last, where a failure is.
constexpr qsizetype kFirstLines = 10;
constexpr qsizetype kLastLines = 20;

QString BoxDetail(const QStringList& lines) {
    if (lines.size() <= kFirstLines + kLastLines + 1) {
        return lines.join(u'\n');
    }
    return (lines.first(kFirstLines) +
            QStringList{
                QStringLiteral("… %1 more lines …").arg(lines.size() - kFirstLines - kLastLines)} +
            lines.last(kLastLines))
        .join(u'\n');
}

} // namespace

CWindowCheck::CWindowCheck(QWidget* pOwner, CConnectionHost& rHost)
    : m_pOwner(pOwner), m_rHost(rHost) {}

CWindowCheck::~CWindowCheck() = default;

void CWindowCheck::Run(StepList steps, bool bDatagrams) {
    m_lines.clear();
    m_bPassed = true;
    SRunOptions options;
    // A pipe's writer would be waited for on the window's thread.
    options.bReadPipes = false;
    options.bDatagrams = bDatagrams;
    IStepLink& rLink = *this;
    IStepListener& rListener = *this;
    m_pRun = std::make_unique<CStepRun>(std::move(steps), options, rLink, rListener);
    m_pRun->Start();
}

bool CWindowCheck::IsRunning() const {
    return m_pRun && !m_pRun->IsFinished();
}

void CWindowCheck::OnTraffic(const STrafficChunk& chunk) {
    if (m_pRun && chunk.direction == ETrafficDirection::Received) {
        m_pRun->Received(QByteArrayView(reinterpret_cast<const char*>(chunk.bytes.data()),
                                        static_cast<qsizetype>(chunk.bytes.size())));
    }
}

void CWindowCheck::OnLinkEvent(const SLinkEvent& event) {
    if (m_pRun &&
        (event.kind == ELinkEvent::ClosedByPeer || event.kind == ELinkEvent::ClosedHere)) {
        m_pRun->LinkClosed(event.kind == ELinkEvent::ClosedByPeer);
    }
}

SLinkSent CWindowCheck::Send(std::uint64_t nLength, ISendPieces& rPieces) {
    std::uint64_t nSent = 0;
    while (nSent < nLength) {
        const std::span<const std::uint8_t> piece =
            rPieces.Piece(nSent, std::min(nLength - nSent, kPiece));
        if (piece.empty()) {
            break;
        }
        CByteBuffer bytes;
        if (!bytes.Append(piece.data(), static_cast<std::uint32_t>(piece.size()))) {
            return {nSent, QStringLiteral("not enough memory")};
        }
        // The window's own send: its wait window, its logs and its box of a short send.
        const std::uint32_t nTook = m_rHost.Transmit(&bytes);
        nSent += nTook;
        if (nTook < piece.size()) {
            return {nSent, QStringLiteral("the link took no more")};
        }
    }
    return {nSent, QString()};
}

void CWindowCheck::StepEnded(const SStepOutcome& outcome) {
    m_bPassed = m_bPassed && outcome.status == SStepOutcome::EStatus::Pass;
    m_lines << outcome.Line();
    emit StepLine(m_lines.back());
}

void CWindowCheck::RunEnded() {
    AfxMessageBoxEx(m_pOwner,
                    m_bPassed ? QStringLiteral("Check passed.") : QStringLiteral("Check failed."),
                    QStringLiteral("Run Check"), m_bPassed ? MB_ICONINFORMATION : MB_ICONWARNING,
                    BoxDetail(m_lines));
    emit Ended();
}
