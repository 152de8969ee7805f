#pragma once

#include "link/inputfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The bytes of one step as the run uses them, one piece after another: the bytes given inline,
// those of a pipe, read whole when the step comes, or those of a regular file, read from its
// handle where they are used. A regular file is neither mapped nor held whole, so neither the
// memory nor the address space that the run may take limits its length; and one that shrinks or
// changes while the run uses it fails its step with a line that says so, instead of a fault.
class CStepInput {
public:
    // The most bytes a pipe may give, as it is held in memory whole: one that gives more is
    // taken for one that never ends.
    static constexpr qsizetype kPipeLimit = qsizetype{256} * 1024 * 1024;
    // The most bytes of a regular file in one piece.
    static constexpr qsizetype kPiece = 1024 * 1024;

    // Opens the regular file strFile at once, so that its length is known before the run writes
    // anything; other files wait for Ready. Without a file, the bytes are those given.
    CStepInput(QString strFile, QByteArray bytes);
    CStepInput(const CStepInput&) = delete;
    CStepInput& operator=(const CStepInput&) = delete;

    // Readies the bytes when their step comes: a file that was not there at the start is opened
    // now, and a pipe is read to its end, its writer having nPipeWaitMs (strTimeout in words) to
    // begin; without nPipeWaitMs a pipe is refused. Why the bytes cannot be had, when they
    // cannot ("No such file or directory").
    [[nodiscard]] std::optional<QString> Ready(std::optional<int> nPipeWaitMs,
                                               const QString& strTimeout);
    // Whether the bytes can be had without waiting for Ready: given inline, in a regular file
    // that is open, or read from a pipe already.
    [[nodiscard]] bool IsReady() const;
    // The file's name; empty for inline bytes.
    [[nodiscard]] const QString& File() const { return m_strFile; }
    [[nodiscard]] qint64 Length() const;
    // The bytes from nOffset on, at most kPiece of them (none at the end), while a regular file is
    // as it was when it was opened. Else none, and rstrError says what happened ("F shrank from
    // 100 to 10 bytes during the run").
    [[nodiscard]] std::optional<QByteArrayView> Piece(qint64 nOffset, QString& rstrError);

private:
    [[nodiscard]] std::optional<QString> ReadPipe();
    [[nodiscard]] std::optional<QString> Change();
    [[nodiscard]] QString CannotRead(int nError) const;

    QString m_strFile;
    QByteArray m_bytes; // given inline, or read from a pipe
    bool m_bPipeRead = false;
    CInputFile m_file; // the regular file, while it is open
    QByteArray m_piece;
};
