#pragma once

#include <cstdint>
#include <span>

class CCommObject;

// Where the receive pump puts what it reads: room at the end of the caller's bytes, so that each
// read goes straight into place.
class IReceiveRoom {
public:
    virtual ~IReceiveRoom() = default;
    // Room for the next read, at most nMax bytes and, while nMax is not 0, at least one; empty
    // when none can be had (memory ran out), which ends the turn.
    virtual std::span<std::uint8_t> Room(std::uint64_t nMax) = 0;
    // The first nRead bytes of the room last given now hold bytes read; false ends the turn.
    virtual bool Took(std::uint32_t nRead) = 0;
};

// One turn of reading a channel that notified WM_COMM_RECEIVE: read after read until nMax bytes
// were read, a read returned nothing, or, with bEndAtShortRead, a read returned less than it
// asked for (the channel's delivery is over: the window's pump hands on one buffer a delivery).
struct SPumpTurn {
    std::uint64_t nMax = 0;
    bool bEndAtShortRead = true;
};

// Reads one turn from rChannel into rRoom; how many bytes it read. The channel is not deleted
// meanwhile: a read waits for nothing and runs no event loop.
std::uint64_t PumpReceive(CCommObject& rChannel, IReceiveRoom& rRoom, const SPumpTurn& turn);
