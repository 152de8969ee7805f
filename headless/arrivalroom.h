#pragma once

#include "headless/runlog.h"
#include "link/receivepump.h"

#include <QByteArray>
#include <QString>

// The receive pump's room of a run without a window: the end of the bytes that arrived, each read
// also going to the receive log. A read asks for all the room already reserved, at least
// kReadStep.
class CArrivalRoom : public IReceiveRoom {
public:
    // The least room a read asks for.
    static constexpr int kReadStep = 64 * 1024;

    // A log that cannot be written ends the turn, with the reason in rstrLogError.
    CArrivalRoom(QByteArray& rReceived, CRunLog& rLog, QString& rstrLogError)
        : m_rReceived(rReceived), m_rLog(rLog), m_rstrLogError(rstrLogError) {}

    std::span<std::uint8_t> Room(std::uint64_t nMax) override;
    bool Took(std::uint32_t nRead) override;

private:
    QByteArray& m_rReceived;
    CRunLog& m_rLog;
    QString& m_rstrLogError;
    qsizetype m_nHad = 0;
};
