#include "pages/savedcommands.h"

#include "windowing/winapp.h"

#include <QVariantMap>

#include <algorithm>

namespace {

const QString kSection = QStringLiteral("Commands");

QString Key(const char* pszName, std::size_t nIndex) {
    return QStringLiteral("%1 %2").arg(QLatin1String(pszName)).arg(nIndex + 1);
}

} // namespace

SEntryBytes CommandBytes(const SSavedCommand& command) {
    return ReadTypedEntry(command.strBytes, command.format, ELineEnd::None);
}

std::vector<SSavedCommand> LoadSavedCommands(const CWinApp& app) {
    const int nCount = std::clamp(app.GetProfileInt(kSection, QStringLiteral("Count"), 0), 0,
                                  static_cast<int>(kMaxSavedCommands));
    std::vector<SSavedCommand> commands;
    for (std::size_t i = 0; i < static_cast<std::size_t>(nCount); ++i) {
        commands.push_back(
            {app.GetProfileString(kSection, Key("Name", i)).toStdString(),
             EntryFormatFromName(app.GetProfileString(kSection, Key("Format", i)).toStdString()),
             app.GetProfileString(kSection, Key("Bytes", i)).toStdString()});
    }
    return commands;
}

bool SaveSavedCommands(CWinApp& app, const std::vector<SSavedCommand>& commands) {
    QVariantMap values{{QStringLiteral("Count"), static_cast<int>(commands.size())}};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        values.insert(Key("Name", i), QString::fromStdString(commands[i].strName));
        values.insert(Key("Format", i), QLatin1String(EntryFormatName(commands[i].format)));
        values.insert(Key("Bytes", i), QString::fromStdString(commands[i].strBytes));
    }
    return app.WriteProfileValues(kSection, values);
}
