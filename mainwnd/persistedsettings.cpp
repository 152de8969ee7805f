#include "mainwnd/persistedsettings.h"

#include "platform/winapp.h"

namespace {
const QString kSection = QString::fromLatin1(kAppInfoSection);

struct CLoader {
    const CWinApp& app;
    void operator()(const char* pszName, std::string& value) const {
        value = app.GetProfileString(kSection, QString::fromLatin1(pszName)).toStdString();
    }
    void operator()(const char* pszName, int& value, int nDefault) const {
        value = app.GetProfileInt(kSection, QString::fromLatin1(pszName), nDefault);
    }
};

struct CSaver {
    CWinApp& app;
    void operator()(const char* pszName, const std::string& value) const {
        app.WriteProfileString(kSection, QString::fromLatin1(pszName),
                               QString::fromStdString(value));
    }
    void operator()(const char* pszName, int value, int /*nDefault*/) const {
        app.WriteProfileInt(kSection, QString::fromLatin1(pszName), value);
    }
};
} // namespace

void LoadPersistedSettings(const CWinApp& app, Settings& settings) {
    VisitPersistedSettings(settings, CLoader{app});
}

void SavePersistedSettings(CWinApp& app, Settings& settings) {
    VisitPersistedSettings(settings, CSaver{app});
}
