/*
 * Turns requests to close one window into a callback and keeps the window open. Two routes lead to
 * that callback: a QEvent::Close delivered to the widget, caught by the object event filter, and
 * the window manager's X11 client message, caught by the application-wide native filter before Qt
 * handles it. A message recognized there is consumed, so it does not return as a QEvent::Close and
 * run the callback twice. The window is held weakly, and once it is gone both filters let
 * everything pass.
 */
#include "windowing/closerequest.h"

#include <QCloseEvent>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

namespace {

// The atoms of the close box's message (WM_PROTOCOLS with WM_DELETE_WINDOW), asked of the X
// server once; none when the application does not run on X11.
struct SCloseAtoms {
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t deleteWindow = XCB_ATOM_NONE;
};

xcb_atom_t InternAtom(xcb_connection_t* pConnection, const char* pszName) {
    // The 0 has the server create the atom if it does not exist yet. The reply call below blocks
    // until the answer is in.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(pConnection, 0, static_cast<std::uint16_t>(std::strlen(pszName)), pszName);
    xcb_intern_atom_reply_t* pReply = xcb_intern_atom_reply(pConnection, cookie, nullptr);
    // A failed request gives no reply and so XCB_ATOM_NONE. The reply is allocated by xcb and
    // belongs to the caller, hence the free.
    const xcb_atom_t atom = pReply != nullptr ? pReply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(pReply);
    return atom;
}

const std::optional<SCloseAtoms>& CloseAtoms() {
    // Worked out on the first call, which needs the QGuiApplication to exist; the result, an empty
    // one included, is kept for the rest of the process.
    static const std::optional<SCloseAtoms> s_atoms = []() -> std::optional<SCloseAtoms> {
        const auto* pX11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (pX11 == nullptr || pX11->connection() == nullptr) {
            return std::nullopt;
        }
        return SCloseAtoms{InternAtom(pX11->connection(), "WM_PROTOCOLS"),
                           InternAtom(pX11->connection(), "WM_DELETE_WINDOW")};
    }();
    return s_atoms;
}

// Whether the X11 event is the close box's request to close window hWindow.
bool IsCloseBoxMessage(const void* pMessage, WId hWindow) {
    const auto* pEvent = static_cast<const xcb_generic_event_t*>(pMessage);
    // The top bit marks an event sent by another client, as a window manager's request is, so it
    // is masked off: 0xa1 & 0x7f is 33, XCB_CLIENT_MESSAGE.
    if ((pEvent->response_type & 0x7f) != XCB_CLIENT_MESSAGE || !CloseAtoms()) {
        return false;
    }
    const auto* pClient = static_cast<const xcb_client_message_event_t*>(pMessage);
    return pClient->format == 32 && pClient->window == hWindow &&
           pClient->type == CloseAtoms()->protocols &&
           pClient->data.data32[0] == CloseAtoms()->deleteWindow;
}

} // namespace

CCloseRequestWatch::CCloseRequestWatch(QWidget* pWindow, std::function<void()> fnRequested)
    : m_pWindow(pWindow), m_fnRequested(std::move(fnRequested)) {
    if (m_pWindow == nullptr) {
        return;
    }
    m_pWindow->installEventFilter(this);
    if (CloseAtoms()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
}

CCloseRequestWatch::~CCloseRequestWatch() {
    // The watch may outlive the application object, and then there is nothing left to remove the
    // filter from.
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool CCloseRequestWatch::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pWatched != m_pWindow || pEvent->type() != QEvent::Close) {
        return false;
    }
    // Refused: an event that is eaten but accepted would still close the window.
    pEvent->ignore();
    m_fnRequested();
    return true;
}

bool CCloseRequestWatch::nativeEventFilter(const QByteArray& eventType, void* pMessage,
                                           qintptr* /*pResult*/) {
    // internalWinId gives 0 while the widget has no native window, whereas winId would create one
    // as a side effect.
    if (eventType != "xcb_generic_event_t" || m_pWindow == nullptr ||
        m_pWindow->internalWinId() == 0 ||
        !IsCloseBoxMessage(pMessage, m_pWindow->internalWinId())) {
        return false;
    }
    m_fnRequested();
    return true;
}
