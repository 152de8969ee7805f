#pragma once

#include <QString>

// Why a connect failed, in words for the user, from the reason the socket gives (GetLastError):
// an errno value or kHostNotFound. Reasons without words of their own take the system's text.
[[nodiscard]] QString ConnectFailureReason(int nError);
