// The one rule for "this pixel has the key colour": red, green and blue equal
// the key's exactly; the alpha byte plays no part. The window's shape and the
// photo's composition both decide by it.
#pragma once

#include <cstdint>

#include <QRgb>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

inline constexpr uint32_t RgbBits = 0x00FFFFFFu;

inline bool IsKeyColor(QRgb pixel, uint32_t key) { return (pixel & RgbBits) == key; }

#if defined(__SSE2__)
// IsKeyColor for four pixels at once: all ones in each lane whose pixel has
// the key colour. `keys` holds the key in every lane.
inline __m128i KeyColorLanes(__m128i pixels, __m128i keys)
{
    return _mm_cmpeq_epi32(_mm_and_si128(pixels, _mm_set1_epi32(static_cast<int>(RgbBits))), keys);
}
#endif

}  // namespace platform
