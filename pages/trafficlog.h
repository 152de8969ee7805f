#pragma once

#include <fstream>
#include <memory>
#include <string>

class CByteBuffer;

// The raw log of one traffic direction: the bytes themselves, one delivery after another, no
// header. The file is opened (and emptied) at the first delivery with the switch on and then kept
// open; turning the switch off pauses it without closing. A path that differs from the one of the
// previous delivery (byte for byte, so letter case counts) closes the file at the next delivery,
// whatever the switch says. A path that cannot be opened stays failed, silently, until the path
// changes. Every delivery is flushed to the file before Log returns; a write that fails (a full
// disk) is not reported, and the log then stays silent until it is reopened.
class CTrafficLog {
public:
    enum class State {
        Idle,      // no stream: nothing opened yet, or closed after a path change
        Recording, // file open, the last delivery was recorded
        Paused,    // file open, the switch was off at the last delivery
        Failed,    // the path could not be opened
    };

    CTrafficLog() = default;
    CTrafficLog(const CTrafficLog&) = delete;
    CTrafficLog& operator=(const CTrafficLog&) = delete;

    // One delivery (possibly empty) with the direction's current path and switch.
    void Log(const CByteBuffer& data, const std::string& strPath, bool bRecord);
    // Closes the file; the log becomes idle.
    void Close();

    [[nodiscard]] State GetState() const;
    // The path of the previous delivery.
    [[nodiscard]] const std::string& GetPath() const { return m_strPath; }

private:
    void Open();

    std::unique_ptr<std::ofstream> m_pStream;
    std::string m_strPath;
    bool m_bRecord = false;
};
