#pragma once

#include "pattern/pattern.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

class CStepInput;

// What one expect step makes of the bytes that come for it, as they come.
class IExpectMatch {
public:
    enum class EState {
        NeedMore, // no match yet, but more bytes could make one
        Matched,  // Consumed() bytes are the match
        Mismatch, // no bytes that could still come make one: Why() says where they differ
        Failed,   // the expected bytes could not be had: Why() says why
    };

    IExpectMatch() = default;
    virtual ~IExpectMatch() = default;
    IExpectMatch(const IExpectMatch&) = delete;
    IExpectMatch& operator=(const IExpectMatch&) = delete;

    // Looks at the bytes that came for the step and that it did not consume yet, from the first;
    // how many of them it consumes now. Once it no longer needs more, it takes none.
    [[nodiscard]] virtual qsizetype Take(QByteArrayView pending) = 0;
    // The length that it expects, where it is known.
    [[nodiscard]] virtual std::optional<qint64> Length() const = 0;

    [[nodiscard]] EState State() const { return m_state; }
    [[nodiscard]] qint64 Consumed() const { return m_nConsumed; }
    // The last bytes that it consumed, as many as a line shows before a difference.
    [[nodiscard]] const QByteArray& Tail() const { return m_tail; }
    [[nodiscard]] const QString& Why() const { return m_strWhy; }
    // Matched: what the match captured.
    [[nodiscard]] const CCaptures& Captured() const { return m_captured; }
    // NeedMore: how far the bytes that came match, for the line of a step that timed out
    // ("matching up to offset 3 (0x3): received 4F 4B 21, expected 0D"); empty where the
    // length it expects says enough.
    [[nodiscard]] virtual QString HowFar(QByteArrayView pending) const = 0;

protected:
    // Counts bytes as consumed, keeping the last of them for Tail.
    void Consume(QByteArrayView bytes);
    void End(EState state, QString strWhy = {}, CCaptures captured = {});

private:
    EState m_state = EState::NeedMore;
    qint64 m_nConsumed = 0;
    QByteArray m_tail;
    QString m_strWhy;
    CCaptures m_captured;
};

// A pattern (hex, text or regex) matched against all the bytes that came for the step, again as
// more come; it consumes its match, and the bytes beyond it are left to what follows.
class CPatternExpect : public IExpectMatch {
public:
    // captures: the run's, for "<NAME>"; they must outlive the matcher.
    CPatternExpect(CPattern pattern, bool bRegex, const CCaptures& captures)
        : m_pattern(std::move(pattern)), m_bRegex(bRegex), m_rCaptures(captures) {}

    [[nodiscard]] qsizetype Take(QByteArrayView pending) override;
    [[nodiscard]] std::optional<qint64> Length() const override;
    [[nodiscard]] QString HowFar(QByteArrayView pending) const override;

private:
    // Where the bytes stop matching, and what the pattern wants there; strHead says how they stop
    // ("first difference at"), unless the pattern is a regex.
    [[nodiscard]] QString Where(const QString& strHead, QByteArrayView bytes,
                                const SPatternMatch& match) const;

    CPattern m_pattern;
    bool m_bRegex;
    const CCaptures& m_rCaptures;
};

// The bytes of a step's input (inline or a file) compared exactly, piece by piece as they come:
// nothing is kept of them but the last few, so an expected file may be as long as the link can
// carry. The file is read only where the bytes that came reach, and looked at once more at the
// end, so that a file that changed during the run fails the step.
class CInputExpect : public IExpectMatch {
public:
    explicit CInputExpect(CStepInput& rInput) : m_rInput(rInput) {}

    [[nodiscard]] qsizetype Take(QByteArrayView pending) override;
    [[nodiscard]] std::optional<qint64> Length() const override;
    [[nodiscard]] QString HowFar(QByteArrayView /*pending*/) const override { return {}; }

private:
    // The piece of the input that holds the offset nOffset; false when it cannot be had.
    [[nodiscard]] bool Reach(qint64 nOffset);
    // The received bytes differ from the expected ones at the first of each.
    void Differ(QByteArrayView at, QByteArrayView expected);

    CStepInput& m_rInput;
    QByteArrayView m_piece;
    qint64 m_nPieceStart = 0;
};
