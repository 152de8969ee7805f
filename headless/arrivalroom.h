#pragma once

#include "headless/runlog.h"
#include "link/receivepump.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

// The receive pump's room of a run without a window: one read at a time into the room the run
// keeps for its reads (as large as it is), each read going to the receive log and then to
// arrived() before the next.
class CArrivalRoom : public IReceiveRoom {
public:
    using Arrived = std::function<void(QByteArrayView bytes)>;

    // A log that cannot be written ends the turn, with the reason in rstrLogError.
    CArrivalRoom(QByteArray& rRoom, CRunLog& rLog, QString& rstrLogError, Arrived arrived)
        : m_rRoom(rRoom), m_rLog(rLog), m_rstrLogError(rstrLogError),
          m_arrived(std::move(arrived)) {}

    std::span<std::uint8_t> Room(std::uint64_t nMax) override;
    bool Took(std::uint32_t nRead) override;

private:
    QByteArray& m_rRoom;
    CRunLog& m_rLog;
    QString& m_rstrLogError;
    Arrived m_arrived;
};
