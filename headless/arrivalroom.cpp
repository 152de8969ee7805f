#include "headless/arrivalroom.h"

#include <algorithm>
#include <climits>

std::span<std::uint8_t> CArrivalRoom::Room(std::uint64_t nMax) {
    m_nHad = m_rReceived.size();
    const auto nAsk =
        std::min<qsizetype>(std::max<qsizetype>(m_rReceived.capacity() - m_nHad, kReadStep),
                            static_cast<qsizetype>(std::min<std::uint64_t>(nMax, INT_MAX)));
    m_rReceived.resize(m_nHad + nAsk);
    return {reinterpret_cast<std::uint8_t*>(m_rReceived.data() + m_nHad),
            static_cast<std::size_t>(nAsk)};
}

bool CArrivalRoom::Took(std::uint32_t nRead) {
    m_rReceived.resize(m_nHad + nRead);
    return m_rLog.Write(m_rReceived.constData() + m_nHad, nRead, m_rstrLogError);
}
