#pragma once

#include "pattern/pattern.h"
#include "pattern/scriptlines.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

// A pause of a rule between its replies.
struct SDelay {
    int nMs = 0;
};

// One rule of a responder: the request it answers and what it does then, in order: each reply is
// sent (with the captures of the request put in and its computed fields computed), each delay
// waits. A rule without replies takes its request and answers nothing.
struct SRule {
    int nLine = 0; // of its on- line, from 1
    CPattern request;
    std::vector<std::variant<CPattern, SDelay>> steps;
};

// The rules of one rules file, in their order, and the files their reply-file lines read.
struct SRules {
    std::vector<SRule> rules;
    QStringList replyFiles;
};

// The most milliseconds a delay line may give.
inline constexpr int kMaxDelayMs = 3'600'000;

// Reads the text of a rules file (the line rules of pattern/scriptlines.h):
//   on-hex PATTERN | on-text TEXT | on-regex RE    begins a rule: the request it answers
//   reply-hex PATTERN | reply-text TEXT | reply-file FILE    a reply of the rule before
//   delay MS                                       a pause of the rule before, 0 to 3600000 ms
// A reply-file's bytes are sent as they are; its name is relative to strDir, and it is read now
// (a pipe only given pipeWaitMs). The error names the line and column of the first line that
// cannot be read, or of its last line when it has no rule.
[[nodiscard]] std::variant<SRules, SScriptError>
ReadRules(QByteArrayView text, const QString& strDir, std::optional<int> pipeWaitMs);
// Reads the rules file at strPath; the reason when it cannot be read ("cannot read F: why") or
// when a line is wrong ("F:LINE:COLUMN: why").
[[nodiscard]] std::variant<SRules, QString> ReadRulesFile(const QString& strPath,
                                                          std::optional<int> pipeWaitMs);
