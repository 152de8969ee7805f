/*
 * Lends the same storage to each read, so the bytes passed to m_arrived are overwritten by a later
 * one.
 */
#include "headless/arrivalroom.h"

#include <algorithm>

std::span<std::uint8_t> CArrivalRoom::Room(std::uint64_t nMax) {
    const auto nAsk = static_cast<std::size_t>(
        std::min<std::uint64_t>(nMax, static_cast<std::uint64_t>(m_rRoom.size())));
    return {reinterpret_cast<std::uint8_t*>(m_rRoom.data()), nAsk};
}

bool CArrivalRoom::Took(std::uint32_t nRead) {
    const bool bLogged = m_rLog.Write(m_rRoom.constData(), nRead, m_rstrLogError);
    // Runs even when the log write failed.
    m_arrived(QByteArrayView(m_rRoom.constData(), nRead));
    return bLogged;
}
