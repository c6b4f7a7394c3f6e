// JPEG files: header reading and the complete decoding through libjpeg; a
// small picture that decodes is also encoded again and decoded once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QImage>

#include "platform/errors.h"
#include "platform/jpeg.h"

namespace {

// The decoder refuses more than TJPEGImage::MaxPixels, before allocating
// anything. Up to that, a picture of a few bytes can make the decoder
// allocate and fill gigabytes, which says nothing about the code and only
// slows the fuzzer; such inputs are left out. Every start-of-frame marker anywhere in the input is
// looked at, so the one libjpeg uses is among them.
constexpr uint64_t kFuzzMaxPixels = uint64_t(1) << 22;

bool ClaimsLargePicture(const uint8_t* data, size_t size)
{
    for (size_t i = 0; i + 9 <= size; ++i) {
        if (data[i] != 0xFF) continue;
        const uint8_t m = data[i + 1];
        // SOF0..SOF15 except DHT, JPG and DAC.
        if (m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
        const uint64_t height = (uint64_t(data[i + 5]) << 8) | data[i + 6];
        const uint64_t width = (uint64_t(data[i + 7]) << 8) | data[i + 8];
        const uint64_t pixels = width * height;
        if (pixels > kFuzzMaxPixels && pixels <= platform::TJPEGImage::MaxPixels) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ClaimsLargePicture(data, size)) return -1;
    QImage image;
    try {
        image = platform::TJPEGImage::DecodeBytes(data, size);
    } catch (const platform::EPlatformError&) {
        return 0;
    }
    if (image.isNull() || image.format() != QImage::Format_RGB32 || image.width() <= 0 || image.height() <= 0)
        std::abort();  // a success must be a usable picture
    if (uint64_t(image.width()) * uint64_t(image.height()) <= 4096) {
        platform::TJPEGImage again;
        again.Assign(image);
        again.Compress();
        QImage round = platform::TJPEGImage::DecodeBytes(again.Bytes().data(), again.Bytes().size());
        if (round.size() != image.size()) std::abort();
    }
    return 0;
}
