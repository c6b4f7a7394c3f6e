#include "compose.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/keycolor.h"

#if defined(__SSE2__)
// Four pixels: the screen pixel where the mask says key, else the frame pixel.
static inline void ComposeFour(QRgb* target, __m128i frame, __m128i isKey)
{
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    auto* place = reinterpret_cast<__m128i*>(target);
    __m128i screen = _mm_loadu_si128(place);
    __m128i opaque = _mm_or_si128(frame, alpha);
    _mm_storeu_si128(place, _mm_or_si128(_mm_and_si128(isKey, screen), _mm_andnot_si128(isKey, opaque)));
}

// Sixteen pixels at a time; returns how many pixels of the row it did. Most
// of a frame is key colour, and a run of sixteen key pixels is only read.
static int ComposeRowBlocks(const QRgb* source, QRgb* target, int width, uint32_t key)
{
    const __m128i keys = _mm_set1_epi32(static_cast<int>(key));  // InvalidColor matches nothing
    auto load = [source](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + at)); };
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i f0 = load(x), f1 = load(x + 4), f2 = load(x + 8), f3 = load(x + 12);
        __m128i k0 = platform::KeyColorLanes(f0, keys);
        __m128i k1 = platform::KeyColorLanes(f1, keys);
        __m128i k2 = platform::KeyColorLanes(f2, keys);
        __m128i k3 = platform::KeyColorLanes(f3, keys);
        __m128i allKey = _mm_and_si128(_mm_and_si128(k0, k1), _mm_and_si128(k2, k3));
        if (_mm_movemask_epi8(allKey) == 0xFFFF) continue;
        ComposeFour(target + x, f0, k0);
        ComposeFour(target + x + 4, f1, k1);
        ComposeFour(target + x + 8, f2, k2);
        ComposeFour(target + x + 12, f3, k3);
    }
    return x;
}
#endif

// Rows [from, to) of the picture: the frame's rows at `source`, the photo's at
// `target`, each `stride` bytes apart.
struct Rows {
    const uchar* source;
    qsizetype sourceStride;
    uchar* target;
    qsizetype targetStride;
    int width;
    uint32_t key;
};

static void ComposeRows(const Rows& rows, int from, int to)
{
    for (int y = from; y < to; ++y) {
        const auto* source = reinterpret_cast<const QRgb*>(rows.source + rows.sourceStride * y);
        auto* target = reinterpret_cast<QRgb*>(rows.target + rows.targetStride * y);
        int x = 0;
#if defined(__SSE2__)
        x = ComposeRowBlocks(source, target, rows.width, rows.key);
#endif
        for (; x < rows.width; ++x) {
            QRgb pixel = source[x];
            if (!platform::IsKeyColor(pixel, rows.key)) target[x] = pixel | 0xFF000000u;
        }
    }
}

void ComposeFrameOverScreen(QImage& photo, const QImage& frame, uint32_t key)
{
    const int height = photo.height();
    // The photo detached here, once: the bands write its own memory.
    const Rows rows{frame.constBits(), frame.bytesPerLine(), photo.bits(), photo.bytesPerLine(), photo.width(), key};
    // One band of rows per core, up to four: the work runs at memory speed,
    // which several cores together raise. Small pictures take one band.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const qint64 pixels = qint64(photo.width()) * height;
    const int bands = static_cast<int>(std::clamp<qint64>(pixels / 262144, 1, std::min(cores, 4)));
    std::vector<std::thread> helpers;
    for (int band = 1; band < bands; ++band)
        helpers.emplace_back(
            [&rows, band, bands, height] { ComposeRows(rows, height * band / bands, height * (band + 1) / bands); });
    ComposeRows(rows, 0, height / bands);
    for (std::thread& helper : helpers) helper.join();
}
