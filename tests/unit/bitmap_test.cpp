// The bitmap reader on files whose header fields are odd but whose pixels
// are whole: the pixel data's own dimensions decide.
#include <cstdint>
#include <string>

#include <QImage>
#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "support/bmp_writer.h"
#include "support/test_support.h"

namespace {

TEST(Bitmaps, OddHeaderFieldsAndTrailingBytesStillDecode)
{
    const std::string whole = testsupport::KeyedFrame(0x123456, 0x654321, 0x404040);
    auto withField = [&whole](size_t at, uint32_t value) {
        std::string b = whole;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return b;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"file size 0", withField(2, 0)},
        {"file size too large", withField(2, 0x7FFFFFFF)},
        {"image size 0", withField(34, 0)},
        {"bytes after the pixels", whole + std::string(100, '\x5A')},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("odd.bmp");
        testsupport::WriteFile(path, c.bytes);
        QImage image;
        ASSERT_NO_THROW(image = platform::LoadBitmapFile(path));
        ASSERT_EQ(image.size(), QSize(4, 3));
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, 0x123456u);
        EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFFu, 0x654321u);
        EXPECT_EQ(image.pixel(3, 2) & 0xFFFFFFu, 0x404040u);
    }
}

}  // namespace
