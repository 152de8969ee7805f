/*
 * Scans a small errno table for the sentence of a failed send and wraps the system's own text when
 * no row matches.
 */
#include "comm/senderror.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Codes may share a sentence, as ECONNABORTED and EBADF do, but a second row for the same code
// would not be reached: the first match returns.
constexpr std::array<std::pair<int, const char*>, 15> kSentences{{
    {ECONNRESET, "The connection was reset by the peer."},
    {ECANCELED, "The send was cancelled."},
    {EPIPE, "The peer closed the connection."},
    {ECONNABORTED, "The link was closed during the send."},
    {EBADF, "The link was closed during the send."},
    {ENOTCONN, "The link is not connected."},
    {EALREADY, "Another send was still under way."},
    {ETIMEDOUT, "The connection timed out."},
    {EHOSTUNREACH, "The peer's host cannot be reached."},
    {ENETUNREACH, "The network cannot be reached."},
    {ENETDOWN, "The network is down."},
    {EIO, "The device reported an input/output error."},
    {ENXIO, "The device is no longer there."},
    {ENODEV, "The device is no longer there."},
    {ENOBUFS, "The system ran out of buffer space."},
}};

} // namespace

std::string SendErrorSentence(int nError) {
    for (const auto& [nCode, pszSentence] : kSentences) {
        if (nCode == nError) {
            return pszSentence;
        }
    }
    // 0 has no row, so it ends here too and gives a sentence, not an empty string.
    return "The system reported: " + std::string(std::strerror(nError)) + ".";
}
