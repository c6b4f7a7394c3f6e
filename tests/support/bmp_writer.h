#pragma once
// Small Windows bitmaps for the frame folder, written byte by byte so the
// tests do not rely on the decoder they check.
#include <cstdint>
#include <functional>
#include <string>

namespace testsupport {

// A 24-bit bottom-up bitmap; colour(x, y) is 0x00RRGGBB, y = 0 the top row.
std::string Bmp(int width, int height, const std::function<uint32_t(int, int)>& colour);

// A 4 x 3 frame told apart from others by its key colour (0,0) and the
// colour below it (0,1); every other pixel is `rest`.
std::string KeyedFrame(uint32_t key, uint32_t below, uint32_t rest);

}  // namespace testsupport
