#pragma once

#include <cstdint>
#include <span>

class CCommObject;

// What a send in pieces asks and tells its caller while it goes.
class ISendPieces {
public:
    virtual ~ISendPieces() = default;
    // The bytes from nOffset on, at most nMax of them and at least one; empty when they cannot be
    // had, which ends the send (its reason is then the source's to say).
    virtual std::span<const std::uint8_t> Piece(std::uint64_t nOffset, std::uint64_t nMax) = 0;
    // The link took these bytes, the start of the last piece, before the next piece goes. Not told
    // when the link took nothing.
    virtual void Took(std::span<const std::uint8_t> /*bytes*/) {}
    // Whether the channel is still the link after a piece's wait, which may have deleted it (its
    // link closed); a channel deleted meanwhile is not touched again.
    [[nodiscard]] virtual bool ChannelKept() const { return true; }
};

// How much a send took, and why it stopped short: an errno value (the channel's SendError,
// ECONNABORTED for a channel deleted during the send), 0 after a full send and after a piece that
// could not be had.
struct SSendResult {
    std::uint64_t nSent = 0;
    int nError = 0;
};

// Sends nLength bytes through rChannel, piece after piece: Send takes an int count, so no piece is
// longer than INT_MAX. No bytes are one Send of none, which a datagram link sends as an empty
// datagram; its reason, if it fails, is the channel's.
SSendResult SendInPieces(CCommObject& rChannel, std::uint64_t nLength, ISendPieces& rPieces);
