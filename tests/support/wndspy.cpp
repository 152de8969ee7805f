/*
 * Stores a message before the reaction to it runs, so that a reaction reading the record finds its
 * own message.
 */
#include "support/wndspy.h"

int CMsgRecord::Count(UINT nMsg) const {
    int nCount = 0;
    for (const Message& msg : m_messages) {
        nCount += msg.nMsg == nMsg ? 1 : 0;
    }
    return nCount;
}

LRESULT CMsgRecord::Record(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    m_messages.append({nMsg, wParam, lParam});
    return m_onMessage ? m_onMessage(nMsg, wParam, lParam) : 1;
}
