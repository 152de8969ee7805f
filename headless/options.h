#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

// The options of a command without a window: each name with what it does to the command's
// arguments; the reason when it cannot take the value.
template <class Args>
using OptionSetter = std::function<std::optional<QString>(Args& rArgs, const QString& strOption,
                                                          const QString& strValue)>;

// Reads args in order into rArgs: "--name VALUE" or "--name=VALUE", and a bare "--name" for the
// names in flags (their setter gets an empty value). The reason of the first argument that is
// unknown, lacks its value, gives a flag one, or whose value its setter refuses.
template <class Args>
[[nodiscard]] std::optional<QString>
ReadOptions(const QStringList& args, const std::map<QString, OptionSetter<Args>>& options,
            Args& rArgs, const QStringList& flags = {}) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString option = args.at(i);
        std::optional<QString> value;
        if (const qsizetype nEquals = option.indexOf(u'=');
            option.startsWith(u'-') && nEquals > 0) {
            value = option.mid(nEquals + 1);
            option.truncate(nEquals);
        }
        const auto found = options.find(option);
        if (found == options.end()) {
            return QStringLiteral("unknown argument \"%1\"").arg(args.at(i));
        }
        const bool bFlag = flags.contains(option);
        if (bFlag && value) {
            return QStringLiteral("%1 takes no value").arg(option);
        }
        if (!bFlag && !value) {
            if (i + 1 >= args.size()) {
                return QStringLiteral("%1 needs a value").arg(option);
            }
            value = args.at(++i);
        }
        if (std::optional<QString> reason =
                found->second(rArgs, option, value.value_or(QString()))) {
            return reason;
        }
    }
    return std::nullopt;
}

// Seconds above 0, at most a day ("0.5"), as milliseconds (at least 1) into rnMs; the reason
// ("--timeout needs seconds above 0, not \"x\"") when strValue is not such a number.
[[nodiscard]] std::optional<QString> SetSeconds(int& rnMs, const QString& strOption,
                                                const QString& strValue);

// The exit status of a usage error.
inline constexpr int kUsageError = 64;
// Writes "vexlin: REASON" and the usage text to the error output; returns kUsageError.
[[nodiscard]] int UsageError(const QString& strReason, const QString& strUsage);
// Writes the text to the output; returns 0.
[[nodiscard]] int PrintAndExit(const QString& strText);
