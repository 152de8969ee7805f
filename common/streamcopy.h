#pragma once

#include <cstddef>
#include <cstdint>

// Copies nBytes from pFrom to pTo (which do not overlap) without pulling pTo through the caches,
// where the processor can: for a store of bytes that streams through more memory than the caches
// hold and is not read again soon, so that the bytes being received and logged keep the caches.
// Small copies, and processors without streaming stores, go through memcpy.
void StreamCopy(std::uint8_t* pTo, const std::uint8_t* pFrom, std::size_t nBytes);
