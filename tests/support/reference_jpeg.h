// An independent JPEG encoder (libjpeg called directly, as cjpeg does) and a
// reader of a JPEG file's header segments, for tests and benchmarks that check
// our encoder. Header-only: the benchmarks include it without the test library.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <QImage>
#include <jpeglib.h>

namespace testsupport {

// The picture as packed 8-bit red, green and blue rows, top row first.
inline std::vector<uint8_t> PackedRgb(const QImage& image)
{
    const QImage rgb32 = image.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> rgb;
    rgb.reserve(size_t(rgb32.width()) * rgb32.height() * 3);
    for (int y = 0; y < rgb32.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb32.constScanLine(y));
        for (int x = 0; x < rgb32.width(); ++x) {
            rgb.push_back(uint8_t(qRed(row[x])));
            rgb.push_back(uint8_t(qGreen(row[x])));
            rgb.push_back(uint8_t(qBlue(row[x])));
        }
    }
    return rgb;
}

// jpeg_set_defaults + jpeg_set_quality(quality, TRUE) on packed RGB rows.
inline std::vector<uint8_t> ReferenceEncodeRgb(const std::vector<uint8_t>& rgb, int width, int height,
                                               int quality = 100)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPROW> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<JSAMPROW>(rgb.data() + size_t(y) * width * 3);
    while (cinfo.next_scanline < cinfo.image_height)
        jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
    jpeg_finish_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    jpeg_destroy_compress(&cinfo);
    free(out);
    return bytes;
}

inline std::string ReferenceEncode(const QImage& picture, int quality = 100)
{
    std::vector<uint8_t> bytes = ReferenceEncodeRgb(PackedRgb(picture), picture.width(), picture.height(), quality);
    return std::string(bytes.begin(), bytes.end());
}

// The marker segments in front of the first scan.
struct Segment {
    uint8_t marker;
    std::string payload;
};

inline std::vector<Segment> HeaderSegments(const std::string& jpeg)
{
    std::vector<Segment> segments;
    if (jpeg.size() < 2 || uint8_t(jpeg[0]) != 0xFF || uint8_t(jpeg[1]) != 0xD8) return segments;
    size_t pos = 2;
    while (pos + 4 <= jpeg.size() && uint8_t(jpeg[pos]) == 0xFF) {
        uint8_t marker = uint8_t(jpeg[pos + 1]);
        size_t length = (uint8_t(jpeg[pos + 2]) << 8) | uint8_t(jpeg[pos + 3]);
        segments.push_back({marker, jpeg.substr(pos + 4, length - 2)});
        if (marker == 0xDA) break;
        pos += 2 + length;
    }
    return segments;
}

}  // namespace testsupport
