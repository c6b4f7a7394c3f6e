// The picture a test client window paints, by window position, shared by the
// client and the pixel checks. Busy, so a shifted pixel shows; different for
// each seed and from the root picture.
#pragma once

#include <cstdint>

inline uint32_t ClientColour(int seed, int x, int y)
{
    const int r = 24 + (x * 3 + y * 5 + seed * 61) % 200;
    const int g = 24 + (x * 7 + (y / 3) * 2 + seed * 17) % 200;
    const int b = 24 + ((x / 2) ^ (y * 3 + seed)) % 200;
    return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

// The same picture with alpha, premultiplied (as a 32-bit window holds it).
inline uint32_t ClientColourWithAlpha(int seed, int x, int y, int alpha)
{
    const uint32_t c = ClientColour(seed, x, y);
    auto times = [alpha](uint32_t channel) { return (channel * static_cast<uint32_t>(alpha) + 127) / 255; };
    return static_cast<uint32_t>(alpha) << 24 | times(c >> 16 & 255) << 16 | times(c >> 8 & 255) << 8 | times(c & 255);
}
