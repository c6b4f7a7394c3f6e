#include "platform/jpeg.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/reference_jpeg.h"
#include "support/test_support.h"

using platform::EPlatformError;
using platform::TJPEGImage;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using testsupport::HeaderSegments;
using testsupport::Segment;

// Smooth gradients with a sharp square: odd sizes leave partial MCUs, and the
// channels differ so a red/blue swap or a flipped picture shows.
QImage MakePicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by width - 1 lets the last column reach exactly 255, so both sides must be
            // at least 2.
            int r = x * 255 / (width - 1);
            int g = y * 255 / (height - 1);
            int b = 255 - (x + y) * 255 / (width + height - 2);
            // For 37 x 23 the square covers columns 12 to 17 and rows 7 to 10.
            if (x >= width / 3 && x < width / 2 && y >= height / 3 && y < height / 2) r = g = b = 250;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

std::string ToString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string MakeJpeg(const QImage& picture, int quality = 90)
{
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.CompressionQuality = quality;
    jpeg.Compress();
    return ToString(jpeg.Bytes());
}

// An independent decode: plain libjpeg to packed RGB, default error handling.
struct RgbPixels {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};
RgbPixels ReferenceDecode(const std::string& bytes)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    // The standard handler ends the process on a fatal error, so only valid JPEG data may be
    // passed in.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&cinfo, TRUE);
    // jpeg_read_header sets the default output format, so this has to come after it, and before
    // jpeg_start_decompress, which fixes the output size used below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    RgbPixels out;
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.rgb.resize(size_t(out.width) * out.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rgb.data() + size_t(cinfo.output_scanline) * out.width * 3;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

// Returns the first match only. Quantization tables may be spread over several segments with the
// same marker, so the test that counts them walks the list itself.
std::optional<std::string> FindSegment(const std::vector<Segment>& segments, uint8_t marker)
{
    for (const Segment& s : segments)
        if (s.marker == marker) return s.payload;
    return std::nullopt;
}

size_t ScanStart(const std::string& jpeg)
{
    size_t sos = jpeg.find("\xFF\xDA");
    // The segment's length field counts its own two bytes but not the marker. With three
    // components it is 12, so the scan data begins 14 bytes after the marker. The data must
    // contain a scan header.
    return sos + 2 + ((uint8_t(jpeg[sos + 2]) << 8) | uint8_t(jpeg[sos + 3]));
}

void WritePpm(const std::string& path, const QImage& rgb888)
{
    std::string ppm = "P6\n" + std::to_string(rgb888.width()) + " " + std::to_string(rgb888.height()) + "\n255\n";
    // Rows are copied one by one because Qt pads each to a multiple of four bytes: 37 pixels take
    // 111 bytes in a line of 112. The image must be in RGB888 format, whose byte order is that of
    // a PPM.
    for (int y = 0; y < rgb888.height(); ++y)
        ppm.append(reinterpret_cast<const char*>(rgb888.constScanLine(y)), size_t(rgb888.width()) * 3);
    WriteFile(path, ppm);
}

// Turns a raised EPlatformError into its text for comparison. The fallback text differs from every
// expected message, so a call that fails to raise is reported too.
std::string RaisedMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EPlatformError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

class JpegTest : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, and photo needs picture just as
    // photoPath needs dir, so the order must stay.
    TempDir dir;
    QImage picture = MakePicture(37, 23);
    std::string photo = MakeJpeg(picture);
    std::string photoPath = dir.File("photo.jpg");
    void SetUp() override { WriteFile(photoPath, photo); }
};

TEST_F(JpegTest, KeepsEveryByteOfTheFileAndWritesThemBackUnchanged)
{
    // Bytes after the end marker are not part of the image, yet they stay.
    const std::string file = photo + std::string("trailing\0\xFF\xD9 bytes", 17);
    WriteFile(photoPath, file);
    TJPEGImage jpeg;
    jpeg.LoadFromFile(photoPath);
    EXPECT_FALSE(jpeg.Empty());
    EXPECT_EQ(jpeg.Width(), 37);
    EXPECT_EQ(jpeg.Height(), 23);
    EXPECT_EQ(ToString(jpeg.Bytes()), file);

    // A longer file already standing there is replaced, not overwritten in part.
    const std::string copy = dir.File("copy.bmp");
    // Twice the length, so that an overwrite without truncation would leave a visible tail.
    WriteFile(copy, std::string(file.size() * 2, 'x'));
    jpeg.SaveToFile(copy);
    EXPECT_EQ(ReadFile(copy), file);

    // Changing the file afterwards does not change what is written.
    WriteFile(photoPath, "changed");
    jpeg.SaveToFile(copy);
    EXPECT_EQ(ReadFile(copy), file);
}

TEST_F(JpegTest, DecodedPixelsMatchAReferenceDecode)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(photoPath);
    const RgbPixels want = ReferenceDecode(photo);
    // The loaded object and the static function must both give the reference pixels.
    for (const QImage& got : {jpeg.Decoded(), TJPEGImage::DecodeBytes(jpeg.Bytes().data(), jpeg.Bytes().size())}) {
        ASSERT_EQ(got.format(), QImage::Format_RGB32);
        ASSERT_EQ(got.width(), want.width);
        ASSERT_EQ(got.height(), want.height);
        // Counting first gives one failure message instead of up to 851, one per pixel.
        int mismatches = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x) {
                const uint8_t* p = &want.rgb[(size_t(y) * want.width + x) * 3];
                if (got.pixel(x, y) != qRgb(p[0], p[1], p[2])) ++mismatches;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(JpegTest, CompressAtQuality100IsIdenticalToCjpeg)
{
    if (std::system("command -v cjpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "cjpeg is not installed";
    const std::string ppm = dir.File("picture.ppm");
    const std::string reference = dir.File("reference.jpg");
    WritePpm(ppm, picture);
    // The quotes keep a temporary path with blanks in one piece for the shell.
    ASSERT_EQ(std::system(("cjpeg -quality 100 -outfile '" + reference + "' '" + ppm + "'").c_str()), 0);
    EXPECT_EQ(MakeJpeg(picture, 100), ReadFile(reference));
}

// Every bitmap format the program hands over encodes to exactly what libjpeg
// makes of the same pixels as packed RGB rows, at every quality the photo or
// a test uses; odd sizes leave partial blocks at the right and bottom.
TEST_F(JpegTest, CompressGivesLibjpegsOwnBytesForEveryBitmapFormat)
{
    const QImage wide = MakePicture(1921, 9);
    for (const QImage& source : {picture, wide})
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888})
            for (int quality : {100, 90}) {
                const QImage bitmap = source.convertToFormat(format);
                EXPECT_EQ(MakeJpeg(bitmap, quality), testsupport::ReferenceEncode(bitmap, quality))
                    << source.width() << " x " << source.height() << ", format " << int(format) << ", quality "
                    << quality;
            }
}

// The encoder keeps its own picture: a bitmap changed after Assign does not
// change what Compress writes, and a second photo of the same size (which
// goes into the memory of the first) changes no image handed out before.
TEST_F(JpegTest, AssignKeepsThePixelsOfThatMoment)
{
    QImage first = picture.convertToFormat(QImage::Format_RGB32);
    QImage second = first.mirrored(true, false);
    const QImage firstAsIs = first.copy(), secondAsIs = second.copy();
    TJPEGImage jpeg;
    jpeg.CompressionQuality = 100;

    jpeg.Assign(first);
    first.fill(Qt::black);
    jpeg.Compress();
    EXPECT_EQ(ToString(jpeg.Bytes()), testsupport::ReferenceEncode(firstAsIs, 100));

    jpeg.Assign(second);  // into the first photo's memory
    second.fill(Qt::black);
    EXPECT_TRUE(jpeg.Decoded() == secondAsIs);
    const QImage handedOut = jpeg.Decoded();
    jpeg.Compress();
    EXPECT_EQ(ToString(jpeg.Bytes()), testsupport::ReferenceEncode(secondAsIs, 100));

    jpeg.Assign(firstAsIs);  // the memory is shared with handedOut: not reused
    EXPECT_TRUE(handedOut == secondAsIs);
    jpeg.Compress();
    EXPECT_EQ(ToString(jpeg.Bytes()), testsupport::ReferenceEncode(firstAsIs, 100));
}

// The next photo goes into the memory of the one before where nothing else
// holds it: the same pixels as a fresh decode, and an image still shared
// elsewhere is left as it is.
TEST_F(JpegTest, LoadIntoThePreviousPicturesMemoryGivesTheSamePixels)
{
    TJPEGImage fresh;
    fresh.LoadFromFile(photoPath);
    const QImage expected = fresh.Decoded().copy();

    std::vector<QRgb> previous(size_t(picture.width()) * size_t(picture.height()), qRgb(0, 255, 0));
    const auto* memory = reinterpret_cast<const uchar*>(previous.data());
    TJPEGImage reused;
    reused.LoadFromFile(photoPath, QImage(reinterpret_cast<uchar*>(previous.data()), picture.width(), picture.height(),
                                          picture.width() * 4, QImage::Format_RGB32));
    EXPECT_EQ(reused.Decoded().constBits(), memory);
    EXPECT_TRUE(reused.Decoded() == expected);
    EXPECT_TRUE(QImage(memory, picture.width(), picture.height(), picture.width() * 4, QImage::Format_RGB32) ==
                expected);
    EXPECT_EQ(ToString(reused.Bytes()), photo);

    QImage shared(picture.size(), QImage::Format_RGB32);
    shared.fill(Qt::green);
    const QImage holder = shared;
    TJPEGImage other;
    other.LoadFromFile(photoPath, shared);
    EXPECT_NE(other.Decoded().constBits(), holder.constBits());
    EXPECT_TRUE(other.Decoded() == expected);
    EXPECT_EQ(holder.pixel(0, 0), QColor(Qt::green).rgb());

    // The decoded pixels handed over come back from the kept bytes.
    const QImage handed = reused.ReleaseDecoded();
    EXPECT_EQ(handed.constBits(), memory);
    EXPECT_TRUE(reused.Decoded() == expected);
}

// Where no previous picture fits, the photo is decoded into the picture the
// caller's allocator makes (the photo window's: memory shared with the X
// server); a fitting previous picture is used without asking for a new one.
const uchar* allocated = nullptr;
int allocations = 0;
QImage Allocate(const QSize& size)
{
    ++allocations;
    QImage made(size, QImage::Format_RGB32);
    allocated = made.constBits();
    return made;
}

TEST_F(JpegTest, ANewPictureComesFromTheAllocatorGiven)
{
    TJPEGImage fresh;
    fresh.LoadFromFile(photoPath);
    const QImage expected = fresh.Decoded().copy();

    allocations = 0;
    TJPEGImage jpeg;
    jpeg.LoadFromFile(photoPath, QImage(), &Allocate);
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(jpeg.Decoded().constBits(), allocated);
    EXPECT_TRUE(jpeg.Decoded() == expected);

    QImage previous = jpeg.ReleaseDecoded();
    const uchar* memory = previous.constBits();
    TJPEGImage next;
    next.LoadFromFile(photoPath, std::move(previous), &Allocate);
    EXPECT_EQ(allocations, 1);
    EXPECT_EQ(next.Decoded().constBits(), memory);
}

// The bitmap handed over leaves the JPEG bytes; the next photo encodes into
// the previous photo's buffer with the same bytes as a fresh encoder.
TEST_F(JpegTest, ReleasedBitmapKeepsTheBytesAndTheNextPhotoIsTheSame)
{
    const QImage first = picture.convertToFormat(QImage::Format_RGB32);
    const QImage second = first.mirrored(true, true);
    TJPEGImage jpeg;
    jpeg.CompressionQuality = 100;
    jpeg.Assign(first);
    jpeg.Compress();
    const std::vector<uint8_t> firstBytes = jpeg.Bytes();
    const QImage released = jpeg.ReleaseBitmap();
    EXPECT_TRUE(released == first);
    EXPECT_EQ(jpeg.Bytes(), firstBytes);
    EXPECT_FALSE(jpeg.Empty());

    jpeg.Assign(second);
    jpeg.Compress();
    EXPECT_EQ(ToString(jpeg.Bytes()), testsupport::ReferenceEncode(second, 100));
}

TEST_F(JpegTest, CompressWritesBaselineJfifColour)
{
    TJPEGImage jpeg;
    EXPECT_EQ(jpeg.CompressionQuality, 90);
    jpeg.LoadFromFile(photoPath);
    jpeg.Assign(picture.convertToFormat(QImage::Format_RGB32));  // drops the loaded JPEG data
    EXPECT_TRUE(jpeg.Bytes().empty());
    jpeg.CompressionQuality = 100;
    jpeg.Compress();
    EXPECT_EQ(jpeg.Width(), 37);
    EXPECT_EQ(jpeg.Height(), 23);
    const std::string out = ToString(jpeg.Bytes());
    ASSERT_GT(out.size(), 4u);
    EXPECT_EQ(out.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(out.substr(out.size() - 2), "\xFF\xD9");

    const std::vector<Segment> segments = HeaderSegments(out);
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments[0].marker, 0xE0);
    EXPECT_EQ(segments[0].payload.substr(0, 5), std::string("JFIF\0", 5));
    for (uint8_t other : {0xC1, 0xC2, 0xC3, 0xC9, 0xCA}) EXPECT_FALSE(FindSegment(segments, other)) << int(other);
    const auto sof = FindSegment(segments, 0xC0);
    ASSERT_TRUE(sof);
    // precision 8, height 23, width 37, three components: Y 2x2, Cb and Cr 1x1.
    EXPECT_EQ(*sof, std::string("\x08\x00\x17\x00\x25\x03"
                                "\x01\x22\x00"
                                "\x02\x11\x01"
                                "\x03\x11\x01",
                                15));
    int tables = 0;
    for (const Segment& s : segments) {
        if (s.marker != 0xDB) continue;
        for (size_t pos = 0; pos + 65 <= s.payload.size(); pos += 65, ++tables) {
            EXPECT_EQ(uint8_t(s.payload[pos]) >> 4, 0) << "8-bit table";
            EXPECT_EQ(s.payload.substr(pos + 1, 64), std::string(64, '\x01'));
        }
    }
    EXPECT_EQ(tables, 2);

    // Top row first, red as red: the decode is close to the source.
    const QImage decoded = jpeg.Decoded();
    ASSERT_EQ(decoded.size(), picture.size());
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            QRgb a = picture.pixel(x, y), b = decoded.pixel(x, y);
            worst = std::max(
                {worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 40);  // chroma is halved at the square's edges
}

TEST_F(JpegTest, ABadFileRaisesAndLeavesThePictureAsItWas)
{
    const size_t scan = ScanStart(photo);
    std::string markerInScan = photo;
    markerInScan.replace((scan + photo.size()) / 2, 2, "\xFF\xD9");
    std::string extraneous = photo;
    extraneous.insert(photo.find("\xFF\xDA"), "abc");
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"not a JPEG", "GIF89a and more", "Not a JPEG file: starts with 0x47 0x49"},
        {"empty", "", "Empty input file"},
        {"truncated in the scan", photo.substr(0, photo.size() / 2), "Premature end of JPEG file"},
        {"end marker missing", photo.substr(0, photo.size() - 2), "Premature end of JPEG file"},
        {"marker inside the scan", markerInScan, "Corrupt JPEG data: premature end of data segment"},
        {"bytes between segments", extraneous, "Corrupt JPEG data: 3 extraneous bytes before marker 0xda"},
    };
    const std::string good = dir.File("good.jpg");
    WriteFile(good, photo + "tail");
    TJPEGImage jpeg;
    jpeg.LoadFromFile(good);
    const QImage before = jpeg.Decoded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bad = dir.File("bad.jpg");
        WriteFile(bad, c.bytes);
        EXPECT_EQ(RaisedMessage([&] { jpeg.LoadFromFile(bad); }), c.message);
        EXPECT_EQ(RaisedMessage([&] {
                      TJPEGImage::DecodeBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
                  }),
                  c.message);
        EXPECT_EQ(ToString(jpeg.Bytes()), photo + "tail");
        EXPECT_EQ(jpeg.Width(), 37);
        EXPECT_EQ(jpeg.Height(), 23);
        EXPECT_EQ(jpeg.Decoded(), before);
    }
    const std::string missing = dir.File("missing.jpg");
    EXPECT_EQ(RaisedMessage([&] { jpeg.LoadFromFile(missing); }),
              "Cannot open file \"" + missing + "\". No such file or directory");
    EXPECT_EQ(ToString(jpeg.Bytes()), photo + "tail");
}

TEST_F(JpegTest, SaveFailuresRaiseTheFileErrors)
{
    TJPEGImage jpeg;
    jpeg.LoadFromFile(photoPath);
    const std::string noFolder = dir.File("missing/photo.jpg");
    EXPECT_EQ(RaisedMessage([&] { jpeg.SaveToFile(noFolder); }),
              "Cannot create file \"" + noFolder + "\". No such file or directory");
    // On Linux /dev/full can be opened, but writing to it fails with ENOSPC. That reaches the
    // write error, where the missing folder above already fails on creating the file.
    EXPECT_EQ(RaisedMessage([&] { jpeg.SaveToFile("/dev/full"); }),
              "Cannot write file \"/dev/full\". No space left on device");
}

TEST_F(JpegTest, AnEmptyPictureRefusesToSaveOrCompress)
{
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Empty());
    EXPECT_TRUE(jpeg.Decoded().isNull());
    const std::string target = dir.File("empty.jpg");
    EXPECT_EQ(RaisedMessage([&] { jpeg.SaveToFile(target); }), "JPEG image is empty");
    // The refusal has to come before the file is created, or an empty file would be left behind.
    EXPECT_FALSE(platform::FileExists(target));
    EXPECT_EQ(RaisedMessage([&] { jpeg.Compress(); }), "Cannot compress an empty bitmap to JPEG");

    // A 0 x 0 bitmap empties a loaded picture; there is then nothing to write.
    jpeg.LoadFromFile(photoPath);
    jpeg.Assign(QImage(0, 0, QImage::Format_RGB888));
    EXPECT_TRUE(jpeg.Empty());
    EXPECT_EQ(jpeg.Width(), 0);
    EXPECT_EQ(RaisedMessage([&] { jpeg.Compress(); }), "Cannot compress an empty bitmap to JPEG");
    EXPECT_EQ(RaisedMessage([&] { jpeg.SaveToFile(target); }), "JPEG image is empty");
    EXPECT_FALSE(platform::FileExists(target));
}

TEST_F(JpegTest, AnEncoderErrorRaisesLibjpegsMessage)
{
    TJPEGImage jpeg;
    jpeg.Assign(picture);
    jpeg.Compress();
    const std::vector<uint8_t> before = jpeg.Bytes();
    // 70000 columns exceed the 65500 that libjpeg accepts, so the failure comes from the encoder
    // and not from Assign.
    jpeg.Assign(QImage(70000, 1, QImage::Format_RGB888));
    EXPECT_EQ(RaisedMessage([&] { jpeg.Compress(); }), "Maximum supported image dimension is 65500 pixels");
    // Assign has dropped the earlier data and the failed Compress adds none, while the width still
    // reports the assigned bitmap.
    EXPECT_TRUE(jpeg.Bytes().empty());
    EXPECT_EQ(jpeg.Width(), 70000);

    // The encoder object is reused for every capture: each Compress replaces the data.
    jpeg.Assign(picture);
    jpeg.Compress();
    // Identical bytes show that the failed attempt left nothing behind in the object.
    EXPECT_EQ(jpeg.Bytes(), before);
    jpeg.Assign(MakePicture(10, 5));
    jpeg.Compress();
    EXPECT_EQ(jpeg.Width(), 10);
    EXPECT_EQ(jpeg.Decoded().size(), QSize(10, 5));
}

}  // namespace
