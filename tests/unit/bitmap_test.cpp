// The bitmap reader on files whose header fields are odd but whose pixels
// are whole (the pixel data's own dimensions decide), and the frame read ahead
// at start-up.
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <string>
#include <chrono>
#include <functional>
#include <thread>

#include <QImage>
#include <gtest/gtest.h>

#include "platform/bitmap.h"
#include "platform/errors.h"
#include "support/bmp_writer.h"
#include "support/test_support.h"

namespace {

// Damages one header field at a time, or appends bytes, and expects the same 4 x 3 picture each
// time.
TEST(Bitmaps, OddHeaderFieldsAndTrailingBytesStillDecode)
{
    const std::string whole = testsupport::KeyedFrame(0x123456, 0x654321, 0x404040);
    auto withField = [&whole](size_t at, uint32_t value) {
        std::string b = whole;
        // Writes the value lowest byte first, as bitmap headers store it: 0x7FFFFFFF becomes FF FF
        // FF 7F. Offset 2 is the file size, offset 34 the size of the pixel data.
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
        // The mask drops the alpha byte that pixel() returns. The three pixels checked are the
        // key, the one below it and the far corner, so a flipped or shifted picture would show.
        EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFFu, 0x123456u);
        EXPECT_EQ(image.pixel(0, 1) & 0xFFFFFFu, 0x654321u);
        EXPECT_EQ(image.pixel(3, 2) & 0xFFFFFFu, 0x404040u);
    }
}

// Waits (at most 5 s) until this process has read `bytes` more than `since`.
void WaitUntilRead(long long since, long long bytes)
{
    // Running out of time is not reported here; the checks that follow have to notice it.
    for (int i = 0; i < 5000 && testsupport::BytesRead() - since < bytes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What the picture shows: its top-left pixel's colour, the same on every pixel.
uint32_t ColourOf(const QImage& image) { return image.pixel(0, 0) & 0xFFFFFFu; }

// Each case preloads one file, may change it, then loads a file and checks two things: the colour
// tells which content came back, and the count of bytes read tells whether the file was read
// again.
TEST(Bitmaps, PreloadedFrameIsTakenOnlyForTheSameUnchangedFile)
{
    testsupport::TempDir dir;
    const int w = 300, h = 200;
    const std::string first = testsupport::Bmp(w, h, [](int, int) { return 0x112233u; });
    const std::string second = testsupport::Bmp(w, h, [](int, int) { return 0x445566u; });
    // One row more than the others, so the file size differs while the width stays the same; that
    // is why only the width is checked after loading.
    const std::string third = testsupport::Bmp(w, h + 1, [](int, int) { return 0x778899u; });
    const std::string a = dir.File("a.bmp"), b = dir.File("b.bmp"), junk = dir.File("junk.bmp");
    const long long fileBytes = static_cast<long long>(first.size());

    struct Case {
        const char* what;
        std::string preloaded;
        std::function<void()> meanwhile;  // after the preload has read its file
        std::string asked;
        uint32_t colour;  // 0: a failure
        bool readOnce;    // the file asked for is not read again
    } cases[] = {
        {"the same file", a, [] {}, a, 0x112233u, true},
        {"the file replaced since", a, [&] { std::rename(b.c_str(), a.c_str()); }, a, 0x445566u, false},
        {"the file rewritten since, another size", a, [&] { testsupport::WriteFile(a, third); }, a, 0x778899u, false},
        {"the file rewritten since, same size, another time", a,
         [&] {
             testsupport::WriteFile(a, second);
             // Leaves the access time alone and sets the modification time to 1000000 seconds
             // after the epoch. Otherwise a quick rewrite of equal size could carry the same time
             // stamp as the preloaded file.
             const timespec times[2] = {{0, UTIME_OMIT}, {1000000, 0}};
             utimensat(AT_FDCWD, a.c_str(), times, 0);
         },
         a, 0x445566u, false},
        {"another file", a, [] {}, b, 0x445566u, false},
        {"a preload that failed", junk, [] {}, junk, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three files are written afresh for each case, because an earlier one may have
        // renamed b.bmp over a.bmp or rewritten a.bmp.
        testsupport::WriteFile(a, first);
        testsupport::WriteFile(b, second);
        testsupport::WriteFile(junk, "not a bitmap at all");
        const long long before = testsupport::BytesRead();
        platform::PreloadBitmapFile(c.preloaded);
        // The preload has to have read its file before the case changes it. The junk file is only
        // 19 bytes long, so waiting for a whole frame's worth would run into the time limit.
        WaitUntilRead(before, c.preloaded == junk ? 2 : fileBytes);
        c.meanwhile();
        // Counted from here, so that reads made by the preload, the waiting and the change do not
        // weigh on the load.
        const long long beforeAsked = testsupport::BytesRead();
        if (c.colour == 0) {
            try {
                platform::LoadBitmapFile(c.asked);
                ADD_FAILURE() << "no failure";
            } catch (const platform::EPlatformError& e) {
                EXPECT_STREQ(e.what(), "Bitmap image is not valid");
            }
            continue;
        }
        const QImage image = platform::LoadBitmapFile(c.asked);
        ASSERT_EQ(image.width(), w);
        EXPECT_EQ(ColourOf(image), c.colour);
        const long long askedRead = testsupport::BytesRead() - beforeAsked;
        // A frame holds at least 300 * 3 * 200 = 180000 bytes of pixels, so the limit is about
        // 18000. That leaves room for small reads, such as BytesRead's own of /proc/self/io, yet
        // is far below a second full read.
        if (c.readOnce) EXPECT_LT(askedRead, fileBytes / 10) << "read again";
        else EXPECT_GE(askedRead, fileBytes) << "not read";
    }
}

}  // namespace
