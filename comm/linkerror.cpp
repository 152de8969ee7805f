/*
 * Turns errno values into sentences by a linear search of one of two tables, with the system's
 * text as the fallback. The tables are separate because one value can need different words: ENXIO
 * means a device "no longer there" after a send, but one "not there" when a port is opened.
 */
#include "comm/linkerror.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

namespace {

using SentenceTable = std::span<const std::pair<int, const char*>>;

// The size must match the rows: a spare element would be {0, nullptr}, and looking up 0 would then
// build a string from a null pointer.
constexpr std::array<std::pair<int, const char*>, 15> kSendSentences{{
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

constexpr std::array<std::pair<int, const char*>, 8> kSerialOpenSentences{{
    {ENOENT, "There is no such port."},
    {EISDIR, "It is a folder, not a serial port."},
    {ENOTTY, "It is not a serial port."},
    {EBUSY, "The port is in use by another program."},
    {ENODEV, "The port's device is not there."},
    {ENXIO, "The port's device is not there."},
    {EACCES, "This user may not open the port (on Debian a serial port belongs to the group "
             "\"dialout\")."},
    {EPERM, "This user may not open the port (on Debian a serial port belongs to the group "
            "\"dialout\")."},
}};

std::string LookUp(SentenceTable sentences, int nError) {
    for (const auto& [nCode, pszSentence] : sentences) {
        if (nCode == nError) {
            return pszSentence;
        }
    }
    // The text is copied at once, since a later strerror call may overwrite its buffer.
    return "The system reported: " + std::string(std::strerror(nError)) + ".";
}

} // namespace

std::string SendErrorSentence(int nError) {
    return LookUp(kSendSentences, nError);
}

std::string SerialOpenSentence(int nError) {
    // 0 is caught before the search, as no row holds it and the fallback would word it as a system
    // report.
    return nError == 0 ? std::string() : LookUp(kSerialOpenSentences, nError);
}
