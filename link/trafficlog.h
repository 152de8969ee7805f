#pragma once

#include "link/fileclaims.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CByteBuffer;

// The raw log of one traffic direction, for the window and for `vexlin check`: the bytes
// themselves, one delivery after another, no header. The file is opened (and emptied) at the
// first delivery with the switch on, an empty one too, and then kept open; turning the switch off
// pauses it without closing. A path that differs from the one of the previous delivery (byte for
// byte, so letter case counts) closes the file at the next delivery, whatever the switch says.
// Every delivery is on the disk when Log returns. A file is emptied only when the log opens it: for
// a new path, or the first time it records.
//
// A file that cannot be opened, or a write that fails (a full disk), makes the log fail: Log says
// so for that delivery only, and nothing more is recorded until the path changes or the switch is
// turned off, at a delivery or by Follow. A write that failed leaves the file open, with the bytes
// that reached it: once the switch is on again the log continues it where it stopped, as a paused
// log does, so that room made on the disk loses nothing already recorded. An open that failed is
// tried afresh after such a change, by the next delivery that records. The open never waits: a
// named pipe without a reader fails it (ENXIO). A write into a pipe that is full fails (EAGAIN) at
// once, unless the caller allows a wait for room (SetRoomWait): it then waits for the reader to
// take bytes, at most that long each time, and fails with EAGAIN only when the reader took nothing
// for that long; a signal that arrives meanwhile ends the wait (EINTR).
//
// Before it opens a file the log asks the caller's check who else has it (fileclaims.h); a file
// that another writer has is refused as a failed open (takenBy), and nothing is opened.
class CTrafficLog {
public:
    enum class State {
        Idle,      // no file: nothing opened yet, or closed after a path change
        Recording, // file open, the last delivery was recorded
        Paused,    // file open, the switch was off at the last delivery
        Failed,    // the file could not be opened or written
    };
    // What made the log fail.
    struct SFailure {
        bool bOpening = false;               // the open failed; otherwise a write did
        int nError = 0;                      // the errno value
        EFileRole takenBy = EFileRole::None; // the writer that has the file (EBUSY)
    };
    // Who has the file at a path, asked before the log opens it; None lets the log open it.
    using TakenCheck = std::function<EFileRole(const std::string& strPath)>;

    CTrafficLog() = default;
    ~CTrafficLog();
    CTrafficLog(const CTrafficLog&) = delete;
    CTrafficLog& operator=(const CTrafficLog&) = delete;

    // One delivery (possibly empty) with the direction's current path and switch. True when this
    // delivery made the log fail (GetFailure says how).
    [[nodiscard]] bool Log(const CByteBuffer& data, const std::string& strPath, bool bRecord,
                           const TakenCheck& checkTaken = {});
    // The same for the nLength bytes at pData.
    [[nodiscard]] bool Log(const void* pData, std::size_t nLength, const std::string& strPath,
                           bool bRecord, const TakenCheck& checkTaken = {});
    // How long a write into a full pipe waits for the reader to take bytes; 0 (the default): not
    // at all, as the window, whose thread may never wait, has it.
    void SetRoomWait(int nMs) { m_nRoomWaitMs = nMs; }
    // The direction's switch as the user left it, between deliveries: turned off it pauses the
    // log and ends a failure, so that the next delivery with the switch on records again.
    void Follow(bool bRecord);
    // The identity of the regular file the log has open; none without one, and for a device or
    // a pipe, which others may share.
    [[nodiscard]] std::optional<SFileIdentity> OpenIdentity() const;
    // Closes the file; the log becomes idle.
    void Close();

    [[nodiscard]] State GetState() const;
    // The path of the previous delivery.
    [[nodiscard]] const std::string& GetPath() const { return m_strPath; }
    // Why the log failed; meaningful while it is failed.
    [[nodiscard]] const SFailure& GetFailure() const { return m_failure; }
    // How many bytes the open file holds (0 without one): where the next delivery goes.
    [[nodiscard]] std::uint64_t GetLength() const { return m_nLength; }
    // How many bytes of the last delivery reached the file: all of a recorded one, the part
    // before the failure of one whose write failed, none of one that was not recorded.
    [[nodiscard]] std::uint64_t GetLastWritten() const { return m_nLastWritten; }

private:
    // The errno value of the failed write; 0 when every byte went.
    [[nodiscard]] int Write(const void* pData, std::size_t nLength);
    // Waits for room in the full pipe, at most the allowed wait: 0 once it has room, EAGAIN when
    // the reader took nothing for that long (or no wait is allowed), EINTR for a signal.
    [[nodiscard]] int WaitForRoom() const;
    void Fail(bool bOpening, int nError);

    int m_hFile = -1;
    std::uint64_t m_nLength = 0;
    std::uint64_t m_nLastWritten = 0;
    bool m_bFailed = false;
    SFailure m_failure;
    std::string m_strPath;
    bool m_bRecord = false;
    int m_nRoomWaitMs = 0;
};
