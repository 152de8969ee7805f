/*
 * Moves settings to and from the application's store. One visitor template names each value and
 * its default; CLoader reads and checks them, CSaver collects them in a map that is written at the
 * end. Sharing that list keeps the names used for reading and writing the same. The checks below
 * decide which stored values are accepted.
 */
#include "mainwnd/persistedsettings.h"

#include "common/messages.h"
#include "windowing/winapp.h"

#include <charconv>

namespace {
const QString kSection = QString::fromLatin1(kAppInfoSection);

// The overload is chosen by the type of the setting: plain text, integer, or one of the two
// checked wrappers. The wrappers hold references, so assigning to their value changes the Settings
// object itself.
struct CLoader {
    const CWinApp& app;
    [[nodiscard]] QString Text(const char* pszName, const char* pszDefault = "") const {
        return app.GetProfileString(kSection, QString::fromLatin1(pszName),
                                    QString::fromUtf8(pszDefault));
    }
    void operator()(const char* pszName, std::string& value) const {
        value = Text(pszName).toStdString();
    }
    void operator()(const char* pszName, int& value, int nDefault) const {
        value = app.GetProfileInt(kSection, QString::fromLatin1(pszName), nDefault);
    }
    void operator()(const char* pszName, const SCheckedText& text) const {
        // A missing value is the default, not an empty one: "" can be valid ("Lines").
        const std::string strStored = Text(pszName, text.pszDefault).toStdString();
        // Text that fails its check is replaced whole by the default; no part of it is kept.
        text.value = text.pIsValid(strStored) ? strStored : text.pszDefault;
    }
    void operator()(const char* pszName, const SNumberText& number) const {
        const std::string strStored = Text(pszName).toStdString();
        int nValue = 0;
        const char* pEnd = strStored.data() + strStored.size();
        const auto [pStop, ec] = std::from_chars(strStored.data(), pEnd, nValue);
        // The entire text must be the number: "12x" stops before the end and yields the default,
        // as does a number too large for int.
        const bool bValid =
            !strStored.empty() && ec == std::errc{} && pStop == pEnd && number.pIsValid(nValue);
        number.value = bValid ? nValue : number.nDefault;
    }
};

// Gathers the values, so that they are stored in one step.
struct CSaver {
    QVariantMap& values;
    void operator()(const char* pszName, const std::string& value) const {
        values.insert(QString::fromLatin1(pszName), QString::fromStdString(value));
    }
    // The default matters only when loading, so the value is stored even when it equals it.
    void operator()(const char* pszName, int value, int /*nDefault*/) const {
        values.insert(QString::fromLatin1(pszName), value);
    }
    void operator()(const char* pszName, const SCheckedText& text) const {
        (*this)(pszName, text.value);
    }
    // Goes through the string overload, so the number is stored as text, the form CLoader parses.
    void operator()(const char* pszName, const SNumberText& number) const {
        (*this)(pszName, std::to_string(number.value));
    }
};
} // namespace

bool IsRxViewBytes(int nBytes) {
    return nBytes >= static_cast<int>(kRxViewBytesMin) &&
           nBytes <= static_cast<int>(kRxViewBytesMax);
}

bool IsConversationMiB(int nMiB) {
    return nMiB >= kConversationMiBMin && nMiB <= kConversationMiBMax;
}

bool IsSplitAfterMs(int nMs) {
    return nMs >= 0 && nMs <= kSplitAfterMsMax;
}

bool IsConnectionType(int nType) {
    return nType == static_cast<int>(ID_CONNECT_TCP_ACTIVE) ||
           nType == static_cast<int>(ID_CONNECT_TCP_PASSIVE) ||
           nType == static_cast<int>(ID_CONNECT_ASYNC_SERIAL) ||
           nType == static_cast<int>(ID_CONNECT_UDP);
}

bool IsFlowControlName(std::string_view str) {
    return ParseFlowControl(str).has_value();
}

// Compares with the exact text of each of the four combinations, so another order or spacing of
// the names is refused.
bool IsLinesText(std::string_view str) {
    return str == AssertedLinesText(true, true) || str == AssertedLinesText(true, false) ||
           str == AssertedLinesText(false, true) || str == AssertedLinesText(false, false);
}

bool IsUdpLocalPort(std::string_view str) {
    const auto nFirst = str.find_first_not_of(' ');
    // Empty or all blanks is valid and means that no port is given.
    if (nFirst == std::string_view::npos) {
        return true;
    }
    // Cuts the blanks off both ends: for " 80 " the first digit is at 1 and the last at 2, so 2 +
    // 1 - 1 = 2 characters remain.
    const std::string_view digits = str.substr(nFirst, str.find_last_not_of(' ') + 1 - nFirst);
    int nPort = 0;
    const auto [pStop, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), nPort);
    // from_chars reads "-0" as 0, so the minus sign is refused by itself. Blanks between digits
    // stop the parse early and fail the end check.
    return ec == std::errc{} && pStop == digits.data() + digits.size() && digits[0] != '-' &&
           nPort <= 65535;
}

void LoadPersistedSettings(const CWinApp& app, Settings& settings) {
    VisitPersistedSettings(settings, CLoader{app});
    // Must follow the visit, which loads the type and both ports. For the other types ConnectParam
    // keeps the value it had.
    if (settings.ConnectionType == static_cast<int>(ID_CONNECT_TCP_PASSIVE)) {
        settings.ConnectParam = settings.PassivePort;
    } else if (settings.ConnectionType == static_cast<int>(ID_CONNECT_ASYNC_SERIAL)) {
        settings.ConnectParam = settings.ComPort;
    }
}

bool SavePersistedSettings(CWinApp& app, Settings& settings) {
    QVariantMap values;
    VisitPersistedSettings(settings, CSaver{values});
    return app.WriteProfileValues(kSection, values);
}
