#pragma once

#include "pattern/scriptlines.h"
#include "steps/linktarget.h"
#include "steps/step.h"

#include <QByteArrayView>
#include <QString>

#include <optional>
#include <variant>

// What a check file says: the link that its first lines name, if they name one, and its steps.
//   # a comment; blank lines and blanks at the start of a line are passed over
//   tcp HOST:PORT | listen PORT | serial DEVICE[,LINESETTINGS] | udp HOST:PORT   (first, one)
//   send FILE | send-hex HEX | send-text TEXT
//   expect FILE | expect-hex HEX | expect-text TEXT | expect-regex RE
//   wait MS
//   repeat N … end                                                 (may nest)
// Each step's argument is the rest of its line after its name and one blank, as the shell would
// have passed it on the command line.
struct SCheckScript {
    std::optional<SLinkTarget> link;
    StepList steps;
};

// The script of a check file's text; the files that it names relative to strBaseDir (none: as
// written). Else where and why it cannot be read.
[[nodiscard]] std::variant<SCheckScript, SScriptError> ParseCheckScript(QByteArrayView text,
                                                                        const QString& strBaseDir);

// Reads the check file at strPath, the files that it names relative to its folder. A pipe is
// read only with nPipeWaitMs, within which its writer must begin (strTimeout in words). Else why
// not, in one line: "F:3:9: expect-hex: unknown field \"[crc17]\"", "cannot read F: No such file
// or directory".
[[nodiscard]] std::variant<SCheckScript, QString>
ReadCheckFile(const QString& strPath, std::optional<int> nPipeWaitMs, const QString& strTimeout);
