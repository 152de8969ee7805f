#pragma once

#include "io/profile.h"
#include "io/wintypes.h"

#include <memory>

// The application object: start-up runs in InitInstance, which returns false to end the program.
// Commands that no window handles reach OnCommand. The first instance is the one AfxGetApp
// returns, until it is destroyed. Profile calls before SetRegistryKey read defaults and write
// nothing (false).
class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitInstance() = 0;
    // Commands that reached the application; Exit is handled by closing the main window.
    virtual BOOL OnCommand(UINT nId);

    // Chooses the per-user store under the company key.
    void SetRegistryKey(const QString& company);
    [[nodiscard]] QString GetProfileString(const QString& section, const QString& entry,
                                           const QString& defaultValue = {}) const;
    [[nodiscard]] int GetProfileInt(const QString& section, const QString& entry,
                                    int defaultValue) const;
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);
    bool WriteProfileInt(const QString& section, const QString& entry, int value);
    // All of values in one step (see CProfile::WriteProfileValues).
    bool WriteProfileValues(const QString& section, const QVariantMap& values);
    // The store SetRegistryKey chose; nullptr before.
    [[nodiscard]] const CProfile* GetProfile() const { return m_pProfile.get(); }
    // Why the last write failed, for its box: the store's file and the system's reason, or that
    // no store was chosen.
    [[nodiscard]] QString DescribeWriteFailure() const;

private:
    std::unique_ptr<CProfile> m_pProfile;
};

[[nodiscard]] CWinApp* AfxGetApp();
