#include "pages/recententries.h"

#include "windowing/winapp.h"

#include <QVariantMap>

#include <algorithm>
#include <array>

namespace {

const QString kSection = QStringLiteral("Recent Data");

constexpr std::array<const char*, 4> kLineEndNames{"None", "CR", "LF", "CR LF"};

template <std::size_t N> int IndexOf(const std::array<const char*, N>& names, const QString& name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i])) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

QString Key(const char* pszName, std::size_t nIndex) {
    return QStringLiteral("%1 %2").arg(QLatin1String(pszName)).arg(nIndex + 1);
}

} // namespace

bool CRecentEntries::Add(const STypedEntry& entry) {
    if (!Keeps(entry.strText) || (!m_entries.empty() && m_entries.front() == entry)) {
        return false;
    }
    std::erase(m_entries, entry);
    m_entries.insert(m_entries.begin(), entry);
    if (m_entries.size() > kMax) {
        m_entries.resize(kMax);
    }
    return true;
}

void CRecentEntries::Load(const CWinApp& app) {
    m_entries.clear();
    const int nCount = std::clamp(app.GetProfileInt(kSection, QStringLiteral("Count"), 0), 0,
                                  static_cast<int>(kMax));
    for (std::size_t i = 0; i < static_cast<std::size_t>(nCount); ++i) {
        STypedEntry entry;
        entry.strText = app.GetProfileString(kSection, Key("Entry", i)).toStdString();
        entry.format =
            EntryFormatFromName(app.GetProfileString(kSection, Key("Format", i)).toStdString());
        entry.lineEnd = static_cast<ELineEnd>(
            IndexOf(kLineEndNames, app.GetProfileString(kSection, Key("Line End", i))));
        if (Keeps(entry.strText)) {
            m_entries.push_back(std::move(entry));
        }
    }
}

bool CRecentEntries::Save(CWinApp& app) const {
    // One rewrite of the store for the whole list, not one for each value.
    QVariantMap values{{QStringLiteral("Count"), static_cast<int>(m_entries.size())}};
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const STypedEntry& entry = m_entries[i];
        values.insert(Key("Entry", i), QString::fromStdString(entry.strText));
        values.insert(Key("Format", i), QLatin1String(EntryFormatName(entry.format)));
        values.insert(Key("Line End", i),
                      QLatin1String(kLineEndNames[static_cast<std::size_t>(entry.lineEnd)]));
    }
    return app.WriteProfileValues(kSection, values);
}
