#pragma once

#include "windowing/wnd.h"

#include <QList>

#include <functional>

// A window that records the messages it is sent, in order, and can run a test's reaction to each.
class CWndSpy : public CWnd {
    Q_OBJECT
public:
    struct Message {
        UINT nMsg;
        WPARAM wParam;
        LPARAM lParam;
    };

    [[nodiscard]] const QList<Message>& Messages() const { return m_messages; }
    [[nodiscard]] int Count(UINT nMsg) const;
    void Clear() { m_messages.clear(); }
    // Runs for every message after it was recorded; its result is the message's result.
    std::function<LRESULT(UINT, WPARAM, LPARAM)> m_onMessage;

protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;

private:
    QList<Message> m_messages;
};
