// Frame bitmaps decode to exactly the pixels Qt's own reader gives, whether
// they take the direct road (uncompressed 24-bit, bottom row first) or Qt's,
// from memory and from a file (which the direct road reads a few rows at a time).
#include <cstdint>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "support/test_support.h"

namespace {

void Put(std::vector<uint8_t>& out, size_t at, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = uint8_t(value >> (8 * i));
}

struct Form {
    const char* name;
    int width, height;  // height < 0: top row first
    uint32_t infoSize;
    uint32_t gap;       // bytes between the headers and the pixels
    uint32_t trailing;  // bytes after the pixels
};

// A 24-bit BI_RGB file with pixels that differ in every channel.
std::vector<uint8_t> Bitmap24(const Form& form)
{
    const int h = form.height < 0 ? -form.height : form.height;
    const uint32_t rowBytes = (uint32_t(form.width) * 3 + 3) / 4 * 4;
    const uint32_t start = 14 + form.infoSize + form.gap;
    std::vector<uint8_t> out(start + rowBytes * uint32_t(h) + form.trailing, 0xA5);  // padding and gap not zero
    out[0] = 'B';
    out[1] = 'M';
    Put(out, 2, uint32_t(out.size()), 4);
    Put(out, 6, 0, 4);
    Put(out, 10, start, 4);
    std::fill(out.begin() + 14, out.begin() + 14 + form.infoSize, 0);
    Put(out, 14, form.infoSize, 4);
    Put(out, 18, uint32_t(form.width), 4);
    Put(out, 22, uint32_t(form.height), 4);
    Put(out, 26, 1, 2);
    Put(out, 28, 24, 2);
    Put(out, 34, rowBytes * uint32_t(h), 4);
    uint32_t seed = 7;
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < form.width; ++x)
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                out[start + uint32_t(row) * rowBytes + uint32_t(x) * 3 + uint32_t(c)] = uint8_t(seed >> 16);
            }
    return out;
}

QImage QtReads(const std::vector<uint8_t>& bytes)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

void ExpectSamePixels(const QImage& decoded, const QImage& expected)
{
    ASSERT_EQ(decoded.format(), QImage::Format_RGB32);
    ASSERT_EQ(decoded.size(), expected.size());
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) ASSERT_EQ(decoded.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(BitmapDecode, SamePixelsAsQtsReaderInEveryForm)
{
    const std::vector<Form> forms = {
        {"one pixel", 1, 1, 40, 0, 0},
        {"rows padded by 1", 1, 3, 40, 0, 0},
        {"rows padded by 2", 2, 2, 40, 0, 0},
        {"rows padded by 3", 3, 5, 40, 0, 0},
        {"no padding", 4, 3, 40, 0, 0},
        {"odd size", 37, 23, 40, 0, 0},
        {"version 5 header", 5, 4, 124, 0, 0},
        {"top row first", 6, -4, 40, 0, 0},
        {"gap before pixels", 5, 3, 40, 6, 0},
        {"bytes after the pixels", 7, 3, 40, 0, 9},
        // More rows than one read from the file takes, and a last read of fewer.
        {"many reads", 701, 377, 40, 0, 0},
        // A row longer than one read.
        {"one long row per read", 90001, 3, 40, 0, 0},
    };
    testsupport::TempDir dir;
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::vector<uint8_t> bytes = Bitmap24(form);
        const QImage expected = QtReads(bytes);
        ASSERT_FALSE(expected.isNull());
        {
            SCOPED_TRACE("from memory");
            ExpectSamePixels(platform::DecodeBitmapBytes(bytes.data(), bytes.size()), expected);
        }
        {
            SCOPED_TRACE("from a file");
            const std::string path = dir.File("form.bmp");
            testsupport::WriteFile(path, AsText(bytes));
            ExpectSamePixels(platform::LoadBitmapFile(path), expected);
        }
    }
}

// Pixel data cut short anywhere is a short stream, whichever road the form takes.
TEST(BitmapDecode, CutPixelDataIsAShortStreamOnEitherRoad)
{
    testsupport::TempDir dir;
    for (const Form& form : {Form{"direct", 701, 377, 40, 0, 0}, Form{"top row first", 701, -377, 40, 0, 0}}) {
        const std::vector<uint8_t> whole = Bitmap24(form);
        for (size_t cut : {size_t(60), whole.size() / 2, whole.size() - 1}) {
            SCOPED_TRACE(std::string(form.name) + ", cut to " + std::to_string(cut));
            const std::string path = dir.File("cut.bmp");
            testsupport::WriteFile(path, AsText(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut))));
            try {
                platform::LoadBitmapFile(path);
                ADD_FAILURE() << "no failure";
            } catch (const platform::EPlatformError& e) {
                EXPECT_STREQ(e.what(), "Stream read error");
            }
        }
    }
}

// The bottom row of the file is the picture's last: byte order blue, green, red.
TEST(BitmapDecode, BottomRowFirstAndBlueGreenRed)
{
    std::vector<uint8_t> bytes = Bitmap24({"2x2", 2, 2, 40, 0, 0});
    const size_t start = 54;
    const uint8_t bottomLeft[] = {0x10, 0x20, 0x30}, topRight[] = {0x40, 0x50, 0x60};
    std::copy(bottomLeft, bottomLeft + 3, bytes.begin() + long(start));
    std::copy(topRight, topRight + 3, bytes.begin() + long(start + 8 + 3));
    const QImage decoded = platform::DecodeBitmapBytes(bytes.data(), bytes.size());
    EXPECT_EQ(decoded.pixel(0, 1), qRgb(0x30, 0x20, 0x10));
    EXPECT_EQ(decoded.pixel(1, 0), qRgb(0x60, 0x50, 0x40));
}
