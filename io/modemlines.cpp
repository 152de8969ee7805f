/*
 * Builds the text for the four input lines, keeping each one's place: CTS and DCD high with the
 * others low gives "CTS - DCD -".
 */
#include "io/modemlines.h"

#include <utility>

std::string ModemLinesText(const std::optional<SModemLines>& lines) {
    if (!lines) {
        return "lines: n/a";
    }
    std::string strText;
    for (const auto& [bHigh, pszName] :
         {std::pair{lines->bCts, "CTS"}, std::pair{lines->bDsr, "DSR"},
          std::pair{lines->bDcd, "DCD"}, std::pair{lines->bRi, "RI"}}) {
        if (!strText.empty()) {
            strText += ' ';
        }
        strText += bHigh ? pszName : "-";
    }
    return strText;
}
