// The streams: memory streams that grow in place, and read-only file streams.
#include <cerrno>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/errors.h"
#include "platform/streams.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

// Reads from the current position until Read returns 0 or less, without rewinding first. Eleven
// bytes arrive as 3, 3, 3 and 2, and appending by count keeps zero bytes.
std::string ReadAll(platform::TStream& stream)
{
    std::string out;
    char buffer[3];  // smaller than the content: reads come in pieces
    for (int64_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    return out;
}

TEST(MemoryStream, ReadsWritesAndPositionsLikeAFile)
{
    platform::TMemoryStream stream;
    // The s suffix keeps the embedded zero; a plain literal would end at "hello".
    stream.WriteText("hello\0world"s);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Position(), 11);
    EXPECT_EQ(ReadAll(stream), "") << "at the end";

    stream.SetPosition(-5);
    EXPECT_EQ(stream.Position(), 0) << "a negative position is the start";
    EXPECT_EQ(ReadAll(stream), "hello\0world"s);

    stream.SetPosition(3);
    // Eleven bytes written at position 3 end at 14, so the stream grows from 11 to 14.
    stream.WriteText("LO!!!!!!!!!");  // overwrites, then goes past the end
    EXPECT_EQ(stream.Text(), "helLO!!!!!!!!!");

    // A position past the end is kept. The write at 16 fills bytes 14 and 15 with zeros and makes
    // the size 17.
    stream.SetPosition(16);
    stream.WriteText("x");
    EXPECT_EQ(stream.Text(), "helLO!!!!!!!!!\0\0x"s) << "a gap reads as zeros";
    EXPECT_EQ(stream.Write("y", 0), 0);
    EXPECT_EQ(stream.Size(), 17);

    stream.Clear();
    EXPECT_EQ(stream.Size(), 0);
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Text(), "");
}

TEST(MemoryStream, ReservedRoomKeepsTheContentInPlace)
{
    platform::TMemoryStream stream;
    stream.WriteText("abc");
    // 1048576 bytes of room hold the 3 + 1000000 written in all, so the buffer never has to move
    // and the address taken below stays valid.
    stream.Reserve(1 << 20);
    EXPECT_EQ(stream.Text(), "abc") << "size and content stay";
    EXPECT_EQ(stream.Position(), 3);
    const char* at = stream.View().data();
    for (int i = 0; i < 1000; ++i) stream.WriteText(std::string(1000, 'z'));
    EXPECT_EQ(stream.View().data(), at);
    EXPECT_EQ(stream.Size(), 3 + 1000 * 1000);

    // Moving hands over the buffer itself, hence the same address, and has to leave the source
    // with size 0.
    platform::TMemoryStream moved(std::move(stream));
    EXPECT_EQ(moved.View().data(), at);
    EXPECT_EQ(moved.Size(), 3 + 1000 * 1000);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(FileStream, ReadsTheFileAndWritesNothing)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.File("a.bin"), "12345\0\xFF"s);
    platform::TFileStream stream(dir.File("a.bin"));
    EXPECT_EQ(stream.Size(), 7);
    EXPECT_EQ(ReadAll(stream), "12345\0\xFF"s);
    // The stream stands at its end after the read above, so this also shows that it can be read
    // again after going back.
    stream.SetPosition(4);
    EXPECT_EQ(ReadAll(stream), "5\0\xFF"s);
    // Writing reports 0 bytes instead of throwing, and the file is read anew to show that it is
    // unchanged.
    EXPECT_EQ(stream.Write("x", 1), 0);
    EXPECT_EQ(testsupport::ReadFile(dir.File("a.bin")), "12345\0\xFF"s);

    // The message must carry the path and the system's own text for ENOENT. An exception of
    // another type is not caught here and fails the test.
    try {
        platform::TFileStream missing(dir.File("none.bin"));
        ADD_FAILURE() << "a missing file opened";
    } catch (const platform::EPlatformError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.File("none.bin") + "\". " + std::strerror(ENOENT));
    }
}

}  // namespace
