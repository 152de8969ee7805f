#include "support/channelsuite.h"

void CChannelSuite::SetUpMainWnd() {
    m_pMainWnd = std::make_unique<CWndSpy>();
    AfxSetMainWnd(m_pMainWnd.get());
}

void CChannelSuite::TearDownMainWnd() {
    AfxSetMainWnd(nullptr);
    m_pMainWnd.reset();
}
