#pragma once

#include <cstdint>

class CByteBuffer;

// What the pages ask of the window that holds them: the connection controller. The pages never
// hold the channel; they call their parent window through this interface.
class CConnectionHost {
public:
    virtual void OnSystemConnect() = 0;
    virtual void OnSystemDisconnect() = 0;
    // Sends the bytes over the current channel and returns how many the link accepted; warns when
    // there is no channel (0), and when fewer than all went. The Test Data page records what
    // went (CPropPg4::RecordSent) before any warning shows.
    virtual std::uint32_t Transmit(const CByteBuffer* pData) = 0;
    // Whether a communication object exists (a connected link or a waiting listener).
    [[nodiscard]] virtual bool HasCommObject() const = 0;

protected:
    ~CConnectionHost() = default;
};
