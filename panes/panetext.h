#pragma once

#include <QByteArray>

#include <cstdint>

// Builds a pane's hex and ASCII texts (the layout of CPaneLayout) in one pass with table lookups.
// The texts are allocated at their exact final size first, so that rendering itself cannot fail
// and never reallocates; they are new arrays, so a text still shown by an edit is never touched.
class CPaneTextBuilder {
public:
    // Allocates both texts for nBytes bytes; false (nothing allocated) when memory runs out.
    [[nodiscard]] bool Allocate(std::uint32_t nBytes);
    // Writes the characters of bytes [nFrom, nTo) of pBytes, which points at byte 0. Ranges must
    // follow each other upwards from 0 and stay within the allocated length.
    void Render(const std::uint8_t* pBytes, std::uint32_t nFrom, std::uint32_t nTo);
    // Hands over the finished texts (all bytes rendered) and leaves the builder empty.
    void Take(QByteArray& hex, QByteArray& ascii);

private:
    void RenderByte(std::uint8_t nByte, std::uint32_t nIndex);
    void RenderLine(const std::uint8_t* pLine, std::uint32_t nIndex);

    QByteArray m_hex;
    QByteArray m_ascii;
    std::uint32_t m_nBytes = 0;
};
