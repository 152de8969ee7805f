#pragma once

#include "io/msgtarget.h"
#include "windowing/wnd.h"

#include <QList>

#include <functional>

// What a spy target records: the messages it is sent, in order; it can run a test's reaction to
// each.
class CMsgRecord {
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
    ~CMsgRecord() = default;
    // Records the message and runs the reaction; without one the result is 1.
    LRESULT Record(UINT nMsg, WPARAM wParam, LPARAM lParam);

private:
    QList<Message> m_messages;
};

// A target without a widget, as whatever listens where there is no window, that records the
// messages it is sent.
class CTargetSpy : public CMsgTarget, public CMsgRecord {
protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        return Record(nMsg, wParam, lParam);
    }
};

// A window that records the messages it is sent.
class CWndSpy : public CWnd, public CMsgRecord {
    Q_OBJECT
protected:
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override {
        return Record(nMsg, wParam, lParam);
    }
};
