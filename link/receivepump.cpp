/*
 * Loops between a channel and a room: the room offers space, the channel fills it, and the room is
 * told how much arrived before the next read.
 */
#include "link/receivepump.h"

#include "comm/commobject.h"

#include <algorithm>
#include <climits>

std::uint64_t PumpReceive(CCommObject& rChannel, IReceiveRoom& rRoom, const SPumpTurn& turn) {
    std::uint64_t nTotal = 0;
    while (nTotal < turn.nMax) {
        const std::span<std::uint8_t> room = rRoom.Room(turn.nMax - nTotal);
        if (room.empty()) {
            break;
        }
        // Receive takes an int count.
        const auto nAsk = static_cast<int>(std::min<std::size_t>(room.size(), INT_MAX));
        // A negative result counts as 0 bytes, so it ends the turn without lowering the total.
        const int nRead = std::max(rChannel.Receive(room.data(), nAsk), 0);
        nTotal += static_cast<std::uint32_t>(nRead);
        // Took stands first in the condition, so the room hears of an empty read too.
        if (!rRoom.Took(static_cast<std::uint32_t>(nRead)) || nRead == 0 ||
            (turn.bEndAtShortRead && nRead < nAsk)) {
            break;
        }
    }
    return nTotal;
}
