#pragma once

#include "pages/connectionhost.h"
#include "windowing/wnd.h"

// The connection controller that holds a page: the page's parent window. None while the page
// stands on its own.
[[nodiscard]] inline CConnectionHost* FindConnectionHost(const QWidget* pPage) {
    return dynamic_cast<CConnectionHost*>(GetParentWnd(pPage));
}
