#pragma once

#include "common/bytebuffer.h"
#include "panes/textsource.h"

#include <memory>

// A pane's hex or ASCII text as a view of its bytes: every character follows from the bytes by
// the layout of CPaneLayout, so nothing is rendered ahead and the view costs no memory. Without
// bytes (no buffer) the text is empty; a buffer of no bytes shows as the empty layout (the hex
// text's leading space). The view reads the pane's buffer as it is at the time of each query.
class CPaneView : public CTextSource {
public:
    enum class EKind { Hex, Ascii };

    CPaneView(const std::unique_ptr<CByteBuffer>& pBytes, EKind kind)
        : m_pBytes(pBytes), m_kind(kind) {}

    [[nodiscard]] std::int64_t Length() const override;
    [[nodiscard]] std::int64_t LineCount() const override;
    [[nodiscard]] std::int64_t LineStart(std::int64_t nLine) const override;
    [[nodiscard]] std::int64_t LineLength(std::int64_t nLine) const override;
    [[nodiscard]] std::int64_t LineFromPos(std::int64_t nPos) const override;
    [[nodiscard]] std::int64_t MaxLineLength() const override;
    void Read(std::int64_t nPos, std::int64_t nCount, char* pOut) const override;

private:
    [[nodiscard]] std::uint32_t ByteCount() const { return m_pBytes ? m_pBytes->GetLength() : 0; }
    [[nodiscard]] std::int64_t ClampLine(std::int64_t nLine) const;
    // Characters of a full line, its CR LF included.
    [[nodiscard]] int LineWidth() const;
    // Characters of a line that holds nBytes bytes (0..16), a full line without its CR LF.
    [[nodiscard]] int CharsOfLine(int nBytes) const;
    // Writes the characters of a line of nBytes bytes, and its CR LF when it is full.
    void RenderLine(const std::uint8_t* pLine, int nBytes, char* pOut) const;

    const std::unique_ptr<CByteBuffer>& m_pBytes;
    EKind m_kind;
};

// " XX XX XX XX  XX ... \r\n": 54 characters a full line.
class CHexView : public CPaneView {
public:
    explicit CHexView(const std::unique_ptr<CByteBuffer>& pBytes) : CPaneView(pBytes, EKind::Hex) {}
};

// One character a byte (0x14..0x7E as themselves, others as '.'), 18 characters a full line.
class CAsciiView : public CPaneView {
public:
    explicit CAsciiView(const std::unique_ptr<CByteBuffer>& pBytes)
        : CPaneView(pBytes, EKind::Ascii) {}
};
