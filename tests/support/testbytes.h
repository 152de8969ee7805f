#pragma once

#include "common/bytebuffer.h"

#include <QByteArray>

// Converting between the bytes a test writes down and the buffers the code under test takes.

// A buffer holding the bytes; a buffer that cannot get the memory stays empty.
[[nodiscard]] CByteBuffer ToBuffer(const QByteArray& bytes);
// The buffer's bytes; "<none>" for no buffer, so that a missing one fails a comparison
// readably instead of crashing the test.
[[nodiscard]] QByteArray BufferBytes(const CByteBuffer* pBuffer);
// nFirst, nFirst + nStep, nFirst + 2 * nStep, ... modulo 256: a run in which a lost, repeated or
// moved byte shows.
[[nodiscard]] QByteArray SteppedBytes(qsizetype nLength, int nFirst = 0, int nStep = 1);
