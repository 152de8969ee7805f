/*
 * Copies bytes between Qt's byte arrays and the program's buffers, and generates patterned test
 * data.
 */
#include "support/testbytes.h"

CByteBuffer ToBuffer(const QByteArray& bytes) {
    CByteBuffer buffer;
    buffer.Append(bytes.constData(), static_cast<std::uint32_t>(bytes.size()));
    return buffer;
}

QByteArray BufferBytes(const CByteBuffer* pBuffer) {
    if (pBuffer == nullptr) {
        return QByteArray("<none>");
    }
    return QByteArray(reinterpret_cast<const char*>(pBuffer->GetData()),
                      static_cast<qsizetype>(pBuffer->GetLength()));
}

QByteArray SteppedBytes(qsizetype nLength, int nFirst, int nStep) {
    QByteArray bytes(nLength, Qt::Uninitialized);
    for (qsizetype i = 0; i < nLength; ++i) {
        // The mask wraps both ways: nFirst 250 with nStep 3 gives 250, 253, 0, 3, and 0 with -1
        // gives 0, 255.
        bytes[i] = static_cast<char>((nFirst + i * nStep) & 0xFF);
    }
    return bytes;
}
