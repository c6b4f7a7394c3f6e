#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/errors.h"
#include "support/test_support.h"
#include "upload/QelMultiPartFormData.h"

namespace {

// 14:05:09.045 on 7 March 2009.
const platform::TDateTime kMoment{2009, 3, 7, 14, 5, 9, 45};
// 27 dashes, then kMoment as month 03, day 07, year 09, hour 14, minute 05, second 09 and
// millisecond 045: 42 characters. Delimiter lines in the body put two more dashes in front, which
// is why they show 29.
const char kBoundary[] = "---------------------------030709140509045";

// The returned stream still stands at its end, where the write left it, so a test that finds its
// content in the body also relies on the append reading from the start.
platform::TMemoryStream SourceOf(const std::string& bytes)
{
    platform::TMemoryStream source;
    source.WriteText(bytes);
    return source;
}

// Records the size of every write the writer makes.
class RecordingWriter : public TQelMultiPartFormDataStream {
public:
    int64_t Write(const void* buffer, int64_t count) override
    {
        // Notes the requested count before forwarding, so the list follows call order and does not
        // depend on what the base class returns.
        writes.push_back(count);
        return TQelMultiPartFormDataStream::Write(buffer, count);
    }
    std::vector<int64_t> writes;
};

// A source that claims a size and hands out at most `delivers` bytes of 'x'.
class FakeSource : public platform::TStream {
public:
    FakeSource(int64_t size, int64_t delivers) : size_(size), delivers_(delivers) {}
    int64_t Size() const override { return size_; }
    int64_t Position() const override { return position_; }
    void SetPosition(int64_t position) override { position_ = position; }
    int64_t Read(void* buffer, int64_t count) override
    {
        ++reads;
        // The limit applies to each call and is not used up: with 4, a second read would deliver
        // four more bytes. Neither size_ nor position_ restricts it, so the claimed size can
        // differ from what arrives.
        int64_t n = std::min(count, delivers_);
        std::memset(buffer, 'x', static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    int reads = 0;

private:
    int64_t size_;
    int64_t delivers_;
    int64_t position_ = 0;
};

class MultipartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetClockForTesting([] { return kMoment; });
    }
    // Replaces the installed clock function. This also matters for the test that installs a lambda
    // referring to its own local variables, which must not be called once that test has returned.
    void TearDown() override { platform::SetClockForTesting({}); }
};

// Runs the test inside a fresh folder, so relative names resolve there.
class MultipartFileTest : public MultipartTest {
protected:
    void SetUp() override
    {
        MultipartTest::SetUp();
        // The old folder has to be noted before the switch, since TearDown returns to it before
        // dir_ is destroyed.
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.Path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(saved_);
        MultipartTest::TearDown();
    }
    testsupport::TempDir dir_;
    std::filesystem::path saved_;
};

// Counts this process's open descriptors through Linux's /proc. The directory iterator holds one
// itself, but it does so on every call, so comparing a count from before with one from after still
// reveals a leak.
size_t OpenDescriptors()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

}  // namespace

TEST_F(MultipartTest, UploadBodyHasTheExactLayout)
{
    // The explicit length keeps the embedded zero byte; without it the string would end after four
    // bytes.
    const std::string content("\xFF\xD8\xFF\xE0\0JFIF\r\n\xFF\xD9", 13);
    platform::TMemoryStream source = SourceOf(content);
    RecordingWriter body;
    EXPECT_EQ(body.BoundaryText, kBoundary);
    EXPECT_EQ(body.ContentTypeValue, "multipart/form-data; boundary=---------------------------030709140509045");
    EXPECT_EQ(body.ContentTypeValue.size(), 72u);

    body.AppendFileSection("f", "upload.jpg", "image/jpeg", source);
    body.CloseBody();

    const std::string golden =
        "\r\n"
        "-----------------------------030709140509045\r\n"
        "Content-Disposition: form-data; name=\"f\"; filename=\"upload.jpg\"\r\n"
        "Content-Type: image/jpeg\r\n"
        "\r\n" +
        content +
        "\r\n"
        "-----------------------------030709140509045--\r\n";
    EXPECT_EQ(body.Text(), golden);
    // 141 for the section header (120 + 1 + 10 + 10) and 50 for the closing delimiter make 191.
    EXPECT_EQ(body.Size(), int64_t(191 + content.size()));
    EXPECT_EQ(body.Position(), 0);
    // Header in one write, content in one, delimiter in one.
    EXPECT_EQ(body.writes, (std::vector<int64_t>{141, 13, 50}));
}

TEST_F(MultipartTest, FurtherPartFollowsTheContentDirectly)
{
    platform::TMemoryStream first = SourceOf("one");
    platform::TMemoryStream second = SourceOf("");
    RecordingWriter body;
    body.AppendFileSection("a", "1.txt", "text/plain", first);
    body.AppendFileSection("bb", "2.bin", "application/octet-stream", second);
    body.CloseBody();
    const std::string b = kBoundary;
    EXPECT_EQ(body.Text(), "\r\n--" + b +
                               "\r\nContent-Disposition: form-data; name=\"a\"; filename=\"1.txt\"\r\n"
                               "Content-Type: text/plain\r\n\r\none"
                               "\r\n--" +
                               b +
                               "\r\nContent-Disposition: form-data; name=\"bb\"; filename=\"2.bin\"\r\n"
                               "Content-Type: application/octet-stream\r\n\r\n"
                               "\r\n--" +
                               b + "--\r\n");
    // An empty source writes no content at all.
    EXPECT_EQ(body.writes, (std::vector<int64_t>{120 + 1 + 5 + 10, 3, 120 + 2 + 5 + 24, 50}));
}

TEST_F(MultipartTest, CloseRightAfterConstructionGivesTheBareDelimiter)
{
    TQelMultiPartFormDataStream body;
    EXPECT_EQ(body.Size(), 0);
    body.CloseBody();
    EXPECT_EQ(body.Text(), "\r\n-----------------------------030709140509045--\r\n");
    // Line break 2, dashes 2, boundary 42, dashes 2, line break 2.
    EXPECT_EQ(body.Size(), 50);
    EXPECT_EQ(body.Position(), 0);
}

TEST_F(MultipartTest, BoundaryDigitsRunMonthFirstOnTheTwentyFourHourClock)
{
    struct Case {
        platform::TDateTime moment;
        const char* digits;
    };
    // The cases cover zero padding, midnight as hour 00, and the largest field values: 31 December
    // 1999, 23:59:59.999 becomes 12 31 99 23 59 59 999.
    const Case cases[] = {
        {{2009, 3, 7, 14, 5, 9, 45}, "030709140509045"},
        {{2010, 1, 1, 0, 0, 0, 0}, "010110000000000"},
        {{1999, 12, 31, 23, 59, 59, 999}, "123199235959999"},
    };
    for (const Case& c : cases) {
        platform::SetClockForTesting([&] { return c.moment; });
        const std::string want = std::string(27, '-') + c.digits;
        EXPECT_EQ(TQelMultiPartFormDataStream::NewBoundaryText(), want);
        TQelMultiPartFormDataStream one, two;  // the same millisecond: the same boundary
        EXPECT_EQ(one.BoundaryText, want);
        EXPECT_EQ(two.BoundaryText, want);
        EXPECT_EQ(one.ContentTypeValue, "multipart/form-data; boundary=" + want);
    }
}

TEST_F(MultipartTest, SourceAtItsEndIsAppendedWhole)
{
    platform::TMemoryStream source = SourceOf("0123456789");
    ASSERT_EQ(source.Position(), 10);
    TQelMultiPartFormDataStream body;
    body.AppendFileSection("f", "n", "t", source);
    // The header takes 120 + 1 + 1 + 1 = 123 bytes, so the content starts at offset 123.
    EXPECT_EQ(body.Text().substr(123), "0123456789");
    EXPECT_EQ(source.Position(), 10);  // left where the read ended
}

TEST_F(MultipartTest, TextsAndContentAreCopiedUnchanged)
{
    // Quotes, separators, line breaks and percent sequences must come out byte for byte, neither
    // escaped nor treated as formatting. The size check below therefore adds the plain lengths to
    // the 120 fixed bytes.
    const std::string field = "a\"b;c";
    const std::string fileName = "dir/sub\\x %s%d\r\ny.jpg";
    const std::string type = "image/jpeg; q=\"1\"\n%n";
    // Content that looks like the body's own delimiter.
    const std::string content = std::string("\r\n--") + kBoundary + "--\r\n--" + kBoundary + "\r\n";
    platform::TMemoryStream source = SourceOf(content);
    TQelMultiPartFormDataStream body;
    body.AppendFileSection(field, fileName, type, source);
    EXPECT_EQ(body.Text(), std::string("\r\n--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field +
                               "\"; filename=\"" + fileName + "\"\r\nContent-Type: " + type + "\r\n\r\n" + content);
    EXPECT_EQ(body.Size(), int64_t(120 + field.size() + fileName.size() + type.size() + content.size()));
}

TEST_F(MultipartFileTest, EmptyFileByRelativeNameGivesA191ByteBody)
{
    testsupport::WriteFile("upload.jpg", "");
    // Taken after the file is written, so only descriptors left open by the append can change the
    // count.
    const size_t descriptors = OpenDescriptors();
    TQelMultiPartFormDataStream body;
    body.AppendFileSectionFromPath("f", "upload.jpg", "image/jpeg");
    body.CloseBody();
    EXPECT_EQ(body.Text(),
              "\r\n"
              "-----------------------------030709140509045\r\n"
              "Content-Disposition: form-data; name=\"f\"; filename=\"upload.jpg\"\r\n"
              "Content-Type: image/jpeg\r\n"
              "\r\n"
              "\r\n"
              "-----------------------------030709140509045--\r\n");
    EXPECT_EQ(body.Size(), 191);
    EXPECT_EQ(OpenDescriptors(), descriptors);  // the file was closed
}

TEST_F(MultipartFileTest, FileNameWithFoldersIsWrittenWhole)
{
    std::filesystem::create_directory("photos");
    const std::string content("\x00\x01\xFE\xFF photo", 10);
    testsupport::WriteFile("photos/upload.jpg", content);
    const std::string absolute = dir_.File("photos/upload.jpg");
    TQelMultiPartFormDataStream body;
    body.AppendFileSectionFromPath("f", absolute, "image/jpeg");
    body.AppendFileSectionFromPath("f", "photos/upload.jpg", "image/jpeg");
    const std::string text = body.Text();
    EXPECT_NE(text.find("filename=\"" + absolute + "\"\r\n"), std::string::npos);
    EXPECT_NE(text.find("filename=\"photos/upload.jpg\"\r\n"), std::string::npos);
    // Each header is 141 - 10 = 131 bytes without its file name; the two names add absolute.size()
    // and 17, and the content appears twice.
    EXPECT_EQ(body.Size(), int64_t(2 * (141 - 10) + absolute.size() + 17 + 2 * content.size()));
    EXPECT_EQ(text.substr(141 - 10 + absolute.size(), content.size()), content);
}

TEST_F(MultipartFileTest, MissingFileRaisesTheOpenErrorAndLeavesTheBody)
{
    platform::TMemoryStream source = SourceOf("abc");
    TQelMultiPartFormDataStream body;
    // A section already in place makes the comparison meaningful: the failed append must neither
    // remove nor extend it.
    body.AppendFileSection("f", "first", "t", source);
    const std::string before = body.Text();
    const size_t descriptors = OpenDescriptors();
    try {
        body.AppendFileSectionFromPath("f", "missing.jpg", "image/jpeg");
        FAIL() << "no error raised";
    } catch (const platform::EPlatformError& error) {
        // The message carries the full path although the caller passed a relative name.
        EXPECT_EQ(std::string(error.what()),
                  "Cannot open file \"" + dir_.Path() + "/missing.jpg\". No such file or directory");
    }
    EXPECT_EQ(body.Text(), before);
    // The position stays at the end, unlike after CloseBody, which leaves it at 0.
    EXPECT_EQ(body.Position(), body.Size());
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(MultipartTest, SourceOf2GiBOrMoreIsRefusedBeforeAnythingIsWritten)
{
    // 2^31 is the smallest refused size. The others would look harmless if cut to 32 bits: 2^32 +
    // 5 would become 5, and 2^40 would become 0.
    for (int64_t size : {int64_t(1) << 31, (int64_t(1) << 32) + 5, int64_t(1) << 40}) {
        FakeSource source(size, 0);
        // A non-zero start shows that the refusal happens without moving the source.
        source.SetPosition(7);
        RecordingWriter body;
        try {
            body.AppendFileSection("f", "upload.jpg", "image/jpeg", source);
            FAIL() << "no error raised for " << size;
        } catch (const platform::EPlatformError& error) {
            EXPECT_EQ(std::string(error.what()), "File too large to upload (2 GiB or more)");
        }
        EXPECT_EQ(body.Size(), 0);
        EXPECT_TRUE(body.writes.empty());
        EXPECT_EQ(source.reads, 0);
        EXPECT_EQ(source.Position(), 7);
    }
}

TEST_F(MultipartTest, ShortReadAppendsOnlyWhatArrived)
{
    FakeSource source(10, 4);
    RecordingWriter body;
    body.AppendFileSection("f", "upload.jpg", "image/jpeg", source);
    // One read only: the missing six bytes are not asked for again, and the content write has the
    // 4 bytes received, not the 10 claimed.
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(body.Size(), 141 + 4);
    EXPECT_EQ(body.Text().substr(141), "xxxx");
    EXPECT_EQ(body.writes, (std::vector<int64_t>{141, 4}));
}
