/*
 * Converts serial line settings between text and typed values. ParseLineSettings cuts the text
 * into four fields and gives each to its own parser; one bad field refuses the whole. The range of
 * rates for a port is checked apart from this, in ParseBaudRate and IsUsableLineSettings. Flow
 * control and raised lines are written and read back through the same names, and
 * LineControlFromText puts defaults in place of unknown text.
 */
#include "io/linesettings.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

[[nodiscard]] std::string_view Trimmed(std::string_view str) {
    const auto nFirst = str.find_first_not_of(" \t");
    // Empty or all blanks: without this return, npos would reach substr, which throws.
    if (nFirst == std::string_view::npos) {
        return {};
    }
    return str.substr(nFirst, str.find_last_not_of(" \t") - nFirst + 1);
}

// Splits at the commas; nullopt unless there are exactly four fields.
[[nodiscard]] std::optional<std::array<std::string_view, 4>> Fields(std::string_view str) {
    std::array<std::string_view, 4> fields;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto nComma = str.find(',');
        const bool bLast = i + 1 == fields.size();
        // A comma must follow each of the first three fields and not the last: "4800,E,7" fails at
        // the third field, "4800,E,7,1,0" at the fourth.
        if (bLast != (nComma == std::string_view::npos)) {
            return std::nullopt;
        }
        fields[i] = Trimmed(str.substr(0, nComma));
        str.remove_prefix(bLast ? str.size() : nComma + 1);
    }
    return fields;
}

// The whole field as a decimal number, nothing before or after it.
[[nodiscard]] std::optional<std::uint32_t> Number(std::string_view str) {
    std::uint32_t nValue = 0;
    const auto [pEnd, ec] = std::from_chars(str.data(), str.data() + str.size(), nValue);
    // Text left over ("96x") and a value beyond 32 bits ("4294967296") are both refused.
    if (str.empty() || ec != std::errc{} || pEnd != str.data() + str.size()) {
        return std::nullopt;
    }
    return nValue;
}

[[nodiscard]] std::optional<EParity> Parity(std::string_view str) {
    if (str.size() != 1) {
        return std::nullopt;
    }
    switch (str.front()) {
    case 'N':
    case 'n':
        return EParity::None;
    case 'O':
    case 'o':
        return EParity::Odd;
    case 'E':
    case 'e':
        return EParity::Even;
    case 'M':
    case 'm':
        return EParity::Mark;
    case 'S':
    case 's':
        return EParity::Space;
    default:
        return std::nullopt;
    }
}

[[nodiscard]] std::optional<EStopBits> StopBits(std::string_view str) {
    if (str == "1") {
        return EStopBits::One;
    }
    if (str == "1.5") {
        return EStopBits::OneAndHalf;
    }
    if (str == "2") {
        return EStopBits::Two;
    }
    return std::nullopt;
}

} // namespace

std::optional<CLineSettings> ParseLineSettings(std::string_view str) {
    const auto fields = Fields(str);
    if (!fields) {
        return std::nullopt;
    }
    const auto nBaudRate = Number((*fields)[0]);
    const auto parity = Parity((*fields)[1]);
    const auto nDataBits = Number((*fields)[2]);
    const auto stopBits = StopBits((*fields)[3]);
    // The range test on the data bits also keeps the cast to int below lossless.
    if (!nBaudRate || *nBaudRate == 0 || !parity || !nDataBits || *nDataBits < 5 ||
        *nDataBits > 8 || !stopBits) {
        return std::nullopt;
    }
    return CLineSettings{*nBaudRate, *parity, static_cast<int>(*nDataBits), *stopBits};
}

std::optional<std::uint32_t> ParseBaudRate(std::string_view str) {
    str = Trimmed(str);
    // from_chars would take a leading minus; a rate is digits alone.
    if (str.empty() || str.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto nRate = Number(str);
    if (!nRate || *nRate < kMinBaudRate || *nRate > kMaxBaudRate) {
        return std::nullopt;
    }
    return nRate;
}

bool IsUsableLineSettings(std::string_view str) {
    const auto settings = ParseLineSettings(str);
    // "49,N,8,1" parses but is refused here, being one below kMinBaudRate.
    return settings && settings->nBaudRate >= kMinBaudRate && settings->nBaudRate <= kMaxBaudRate;
}

namespace {
// One table serves both directions, so ParseFlowControl reads a name given by FlowControlName back
// to the same value.
constexpr std::array<std::pair<EFlowControl, const char*>, 3> kFlowNames{{
    {EFlowControl::None, "None"},
    {EFlowControl::RtsCts, "RTS/CTS"},
    {EFlowControl::XonXoff, "XON/XOFF"},
}};
} // namespace

const char* FlowControlName(EFlowControl flow) {
    for (const auto& [value, pszName] : kFlowNames) {
        if (value == flow) {
            return pszName;
        }
    }
    // A value outside the table is named "None", so the result is never null.
    return kFlowNames.front().second;
}

std::optional<EFlowControl> ParseFlowControl(std::string_view str) {
    for (const auto& [value, pszName] : kFlowNames) {
        if (str == pszName) {
            return value;
        }
    }
    return std::nullopt;
}

std::string AssertedLinesText(bool bDtr, bool bRts) {
    if (bDtr && bRts) {
        return "DTR,RTS";
    }
    return bDtr ? "DTR" : (bRts ? "RTS" : "");
}

CLineControl LineControlFromText(std::string_view strFlow, std::string_view strLines) {
    CLineControl control;
    control.flow = ParseFlowControl(strFlow).value_or(EFlowControl::None);
    // Compares with the text of each of the four combinations, so the format is defined in
    // AssertedLinesText alone. The four texts differ, so at most one matches: "" lowers both
    // lines, while an unknown text such as "RTS,DTR" matches none and leaves the defaults of
    // CLineControl.
    for (const bool bDtr : {true, false}) {
        for (const bool bRts : {true, false}) {
            if (strLines == AssertedLinesText(bDtr, bRts)) {
                control.bAssertDtr = bDtr;
                control.bAssertRts = bRts;
            }
        }
    }
    return control;
}
