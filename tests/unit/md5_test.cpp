#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "upload/md5.h"

namespace {

// Bytes cycling through the lower-case letters in steps of seven.
std::string Pattern(size_t n)
{
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) text[i] = char('a' + (i * 7) % 26);
    return text;
}

std::string AllByteValues(size_t repeats)
{
    std::string text;
    for (size_t r = 0; r < repeats; ++r)
        for (int b = 0; b < 256; ++b) text += char(b);
    return text;
}

std::string FedInRuns(const std::string& message, const std::vector<uint32_t>& runs)
{
    TMd5Accumulator acc;
    Md5Start(acc);
    size_t at = 0;
    for (size_t i = 0; at < message.size(); ++i) {
        uint32_t run = runs[i % runs.size()];
        if (run > message.size() - at) run = static_cast<uint32_t>(message.size() - at);
        Md5Feed(acc, message.data() + at, run);
        at += run;
    }
    Md5Feed(acc, message.data() + at, 0);
    TMd5Bytes digest;
    Md5Finish(acc, digest);
    return Md5HexText(digest);
}

bool AllZero(const TMd5Accumulator& acc)
{
    TMd5Accumulator zero;
    std::memset(&zero, 0, sizeof zero);
    return std::memcmp(&acc, &zero, sizeof acc) == 0;
}

struct DigestCase {
    std::string text;
    const char* hex;
};

}  // namespace

TEST(Md5, Rfc1321TestSuite)
{
    const DigestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestCase& c : cases) EXPECT_EQ(Md5HexText(Md5OfText(c.text)), c.hex) << '"' << c.text << '"';
}

// Lengths around the 56-byte padding limit and the 64-byte block, plus bytes
// with the high bit set and an embedded zero byte. Reference digests from an
// independent implementation.
TEST(Md5, BlockBoundariesAndByteValues)
{
    const DigestCase cases[] = {
        {Pattern(0), "d41d8cd98f00b204e9800998ecf8427e"},
        {Pattern(55), "a423850901cc19bda820e14169e8a7ae"},
        {Pattern(56), "a6be95aef9ae896877681971e82c050d"},
        {Pattern(63), "6ab137c840ef42e0281dc86e4b9cbe3b"},
        {Pattern(64), "ce6e22000dda0f845d5f3e3600099e15"},
        {Pattern(65), "4f837f253924afeef88aea12e1a8e537"},
        {Pattern(1000), "f508aa489132a4985042045dfee3cc2a"},
        {AllByteValues(1), "e2c865db4162bed963bfaa9ef6ac18f0"},
        {AllByteValues(40), "c3cd26e07e555c0116db237fbc06d99c"},
        {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const DigestCase& c : cases) EXPECT_EQ(Md5HexText(Md5OfText(c.text)), c.hex) << "length " << c.text.size();
}

TEST(Md5, FeedingInRunsEqualsOneRun)
{
    const std::string message = AllByteValues(4) + Pattern(301);  // 1325 bytes
    const std::string whole = Md5HexText(Md5OfText(message));
    const std::vector<std::vector<uint32_t>> schedules = {
        {1},
        {3},
        {55},
        {56},
        {63},
        {64},
        {65},
        {127},
        {128},
        {129},
        {0, 1, 0, 62, 0},     // zero-length runs between short ones
        {60, 10, 200, 0, 1},  // runs that cross block borders from odd offsets
        {64, 0, 64, 1, 191},
        {1325},
    };
    for (const auto& runs : schedules) EXPECT_EQ(FedInRuns(message, runs), whole) << "first run " << runs[0];
}

TEST(Md5, BitCountAddsRunLengthModulo2To64)
{
    struct Case {
        uint32_t low, high, n;
        uint32_t wantLow, wantHigh;
    };
    const Case cases[] = {
        {0, 0, 1u << 29, 0, 1},               // exactly 2^32 bits: only the high word moves
        {0, 0, 0xFFFFFFFFu, 0xFFFFFFF8u, 7},  // the longest run, no carry
        {8, 0, 0xFFFFFFFFu, 0, 8},            // the longest run, with carry
        {0x10, 3, (3u << 29) + 5, 0x38, 6},   // high bits of n and a small remainder
        {0xFFFFFFF8u, 0xFFFFFFFFu, 1, 0, 0},  // the 64-bit count wraps
        {0xFFFFFE00u, 5, 100, 0x120, 6},      // carry from a short run
        {123, 4, 0, 123, 4},
    };
    for (const Case& c : cases) {
        uint32_t count[2] = {c.low, c.high};
        md5detail::AddToBitCount(count, c.n);
        const uint64_t want = ((uint64_t(c.high) << 32) | c.low) + uint64_t(c.n) * 8;
        EXPECT_EQ(count[0], c.wantLow) << c.n;
        EXPECT_EQ(count[1], c.wantHigh) << c.n;
        EXPECT_EQ((uint64_t(count[1]) << 32) | count[0], want) << c.n;
    }
}

// Md5Feed itself carries: a count whose low word is near wrap-around and a
// short run that makes it wrap; the pending bytes follow the new low word.
TEST(Md5, FeedCarriesIntoHighWord)
{
    TMd5Accumulator acc;
    Md5Start(acc);
    acc.BitCount[0] = 0xFFFFFE00u;  // 0 bytes pending
    acc.BitCount[1] = 5;
    const std::string run = Pattern(100);
    Md5Feed(acc, run.data(), 100);
    EXPECT_EQ(acc.BitCount[0], 0x120u);
    EXPECT_EQ(acc.BitCount[1], 6u);
    // 64 bytes went through the block, the last 36 wait in Pending.
    EXPECT_EQ(std::memcmp(acc.Pending, run.data() + 64, 36), 0);
}

TEST(Md5, FinishZeroesTheAccumulator)
{
    for (size_t length : {0u, 10u, 56u, 64u, 200u}) {
        TMd5Accumulator acc;
        Md5Start(acc);
        const std::string message = Pattern(length);
        Md5Feed(acc, message.data(), static_cast<uint32_t>(message.size()));
        TMd5Bytes digest{};
        Md5Finish(acc, digest);
        EXPECT_TRUE(AllZero(acc)) << length;
        EXPECT_EQ(digest, Md5OfText(message)) << length;
    }
}

TEST(Md5, HexTextIsLowerCaseByteZeroFirst)
{
    const TMd5Bytes digest = {
        0xA5, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0x0F};
    EXPECT_EQ(Md5HexText(digest), "a50123456789abcdef1032547698ba0f");
    EXPECT_EQ(Md5HexText(TMd5Bytes{}), std::string(32, '0'));
}
