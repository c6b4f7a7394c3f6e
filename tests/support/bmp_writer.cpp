/*
 * Builds 24-bit bitmaps in memory as byte strings, 54 header bytes followed by padded pixel rows,
 * taking each pixel's colour from a callback.
 */
#include "support/bmp_writer.h"

namespace testsupport {

std::string Bmp(int width, int height, const std::function<uint32_t(int, int)>& colour)
{
    // Rows are padded to a multiple of four bytes: width 5 has 15 colour bytes and a stride of 16,
    // while width 4 fills 12 exactly.
    const int stride = (width * 3 + 3) / 4 * 4;
    const uint32_t pixelBytes = static_cast<uint32_t>(stride * height);
    std::string b;
    auto u16 = [&b](uint32_t v) {
        b.push_back(static_cast<char>(v & 0xFF));
        b.push_back(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&u16](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    b += "BM";
    for (uint32_t v : {54u + pixelBytes, 0u, 54u, 40u, uint32_t(width), uint32_t(height)}) u32(v);
    u16(1);
    u16(24);
    for (uint32_t v : {0u, pixelBytes, 2835u, 2835u, 0u, 0u}) u32(v);
    // The height in the header is positive, which means the bottom row is stored first, so y runs
    // downwards.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            uint32_t c = colour(x, y);
            b.push_back(static_cast<char>(c & 0xFF));
            b.push_back(static_cast<char>((c >> 8) & 0xFF));
            b.push_back(static_cast<char>((c >> 16) & 0xFF));
        }
        b.append(static_cast<size_t>(stride - width * 3), '\0');
    }
    return b;
}

std::string KeyedFrame(uint32_t key, uint32_t below, uint32_t rest)
{
    return Bmp(4, 3, [=](int x, int y) { return x == 0 && y == 0 ? key : x == 0 && y == 1 ? below : rest; });
}

}  // namespace testsupport
