#include "common/streamcopy.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Below this a copy is mostly its ends, and memcpy does them best.
constexpr std::size_t kStreamFrom = 4096;

} // namespace

void StreamCopy(std::uint8_t* pTo, const std::uint8_t* pFrom, std::size_t nBytes) {
    // No bytes may come with no buffer, which memcpy must not be given.
    if (nBytes == 0) {
        return;
    }
#if defined(__SSE2__)
    if (nBytes >= kStreamFrom) {
        // Streaming stores take aligned destinations: the bytes up to the first boundary go first.
        const std::size_t nHead = (16 - reinterpret_cast<std::uintptr_t>(pTo) % 16) % 16;
        std::memcpy(pTo, pFrom, nHead);
        std::size_t nDone = nHead;
        for (; nDone + 16 <= nBytes; nDone += 16) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pFrom + nDone));
            _mm_stream_si128(reinterpret_cast<__m128i*>(pTo + nDone), block);
        }
        // Streaming stores are weakly ordered: later loads and stores must see them done.
        _mm_sfence();
        std::memcpy(pTo + nDone, pFrom + nDone, nBytes - nDone);
        return;
    }
#endif
    std::memcpy(pTo, pFrom, nBytes);
}
