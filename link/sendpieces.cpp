/*
 * Drives a send as a loop: ask the source for the piece at the current offset, give it to the
 * channel, report what was taken, then check that the channel still exists. The count sent doubles
 * as the next offset.
 */
#include "link/sendpieces.h"

#include "comm/commobject.h"

#include <algorithm>
#include <cerrno>
#include <climits>

SSendResult SendInPieces(CCommObject& rChannel, std::uint64_t nLength, ISendPieces& rPieces) {
    SSendResult result;
    if (nLength == 0) {
        // One Send of nothing: a datagram link sends an empty datagram, a stream has nothing to do.
        (void)rChannel.Send(nullptr, 0);
        result.nError = rPieces.ChannelKept() ? rChannel.SendError() : ECONNABORTED;
        return result;
    }
    while (result.nSent < nLength) {
        const std::span<const std::uint8_t> piece =
            rPieces.Piece(result.nSent, std::min<std::uint64_t>(nLength - result.nSent, INT_MAX));
        if (piece.empty()) {
            break;
        }
        const auto nPiece = static_cast<int>(std::min<std::size_t>(piece.size(), INT_MAX));
        const int nTaken = std::max(rChannel.Send(piece.data(), nPiece), 0);
        result.nSent += static_cast<std::uint64_t>(nTaken);
        if (nTaken > 0) {
            // Told before the check below, so bytes already taken are reported even if the channel
            // went away during the send.
            rPieces.Took(piece.first(static_cast<std::size_t>(nTaken)));
        }
        // Comes before SendError and the next Send, as both touch rChannel.
        if (!rPieces.ChannelKept()) {
            result.nError = ECONNABORTED;
            return result;
        }
        if (nTaken < nPiece) {
            result.nError = rChannel.SendError();
            break;
        }
    }
    return result;
}
