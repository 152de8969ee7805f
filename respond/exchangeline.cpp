#include "respond/exchangeline.h"

#include <algorithm>

namespace {

constexpr qsizetype kMostText = 32;
constexpr qsizetype kMostHex = 16;

bool IsPrintable(char c) {
    return (c >= 0x20 && c < 0x7f) || c == '\r' || c == '\n' || c == '\t';
}

QString Escaped(char c) {
    switch (c) {
    case '\r':
        return QStringLiteral("\\r");
    case '\n':
        return QStringLiteral("\\n");
    case '\t':
        return QStringLiteral("\\t");
    case '\\':
        return QStringLiteral("\\\\");
    case '"':
        return QStringLiteral("\\\"");
    default:
        return QString(QLatin1Char(c));
    }
}

} // namespace

QString ShortBytes(QByteArrayView bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), IsPrintable)) {
        QString text = QStringLiteral("\"");
        for (const char c : bytes.first(std::min(bytes.size(), kMostText))) {
            text += Escaped(c);
        }
        return text + (bytes.size() > kMostText ? QStringLiteral("\"…") : QStringLiteral("\""));
    }
    const QByteArray hex =
        bytes.first(std::min(bytes.size(), kMostHex)).toByteArray().toHex(' ').toUpper();
    return QString::fromLatin1(hex) + (bytes.size() > kMostHex ? QStringLiteral(" …") : QString());
}

namespace {

QString Counted(QByteArrayView bytes) {
    return QStringLiteral("%1 (%2)").arg(ShortBytes(bytes)).arg(bytes.size());
}

} // namespace

QString ExchangeLine(const SExchange& exchange) {
    QString strAnswer = exchange.answer.isEmpty() && exchange.strProblem.isEmpty()
                            ? QStringLiteral("nothing")
                            : Counted(exchange.answer);
    if (!exchange.strProblem.isEmpty()) {
        strAnswer = exchange.answer.isEmpty()
                        ? exchange.strProblem
                        : strAnswer + QStringLiteral(", ") + exchange.strProblem;
    }
    return QStringLiteral("rule %1: %2 -> %3")
        .arg(exchange.nRuleLine)
        .arg(Counted(exchange.request), strAnswer);
}

QString UnmatchedLine(QByteArrayView bytes) {
    const QString strCount =
        bytes.size() == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes.size());
    return QStringLiteral("no rule matched %1: %2").arg(strCount, ShortBytes(bytes));
}
