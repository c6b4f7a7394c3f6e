/*
 * Computes MD5 digests of byte runs fed in pieces and turns them into hexadecimal text. Md5Start
 * must come first, then Md5Feed as often as needed, then Md5Finish, which pads through Md5Feed
 * itself. The bit count does double duty: it is the length hashed at the end, and it tells how
 * many bytes wait in Pending. Md5Block transforms each full block into State, and Md5OfText runs
 * the whole sequence for a string.
 */
#include "upload/md5.h"

#include <cstring>

namespace {

// One 0x80 then zeros: the start of every message's padding.
const uint8_t kPadBytes[64] = {0x80};

const char kDigits[] = "0123456789abcdef";

}  // namespace

namespace md5detail {

// Shifting instead of copying memory keeps the byte order the same on every host: 0x67452301
// becomes 01 23 45 67.
void WordsToBytes(const uint32_t* words, uint8_t* bytes, uint32_t wordCount)
{
    for (uint32_t i = 0; i < wordCount; ++i) {
        uint8_t* p = bytes + 4 * i;
        p[0] = uint8_t(words[i]);
        p[1] = uint8_t(words[i] >> 8);
        p[2] = uint8_t(words[i] >> 16);
        p[3] = uint8_t(words[i] >> 24);
    }
}

void AddToBitCount(uint32_t (&bitCount)[2], uint32_t n)
{
    const uint32_t bits = n << 3;  // n * 8 modulo 2^32
    bitCount[0] += bits;
    // An unsigned sum smaller than what was added has wrapped: 0xfffffff8 + 16 gives 8, and 8 < 16
    // carries one into the high word.
    if (bitCount[0] < bits) ++bitCount[1];
    // The top three bits of n, lost by the shift above, belong to the high word: n = 0x20000000
    // gives bits = 0 and adds 1 here.
    bitCount[1] += n >> 29;
}

// Works on copies of the state, because the old values are needed again at the end. The block
// needs no alignment, since it is read byte by byte.
void Md5Block(const uint8_t* block, TMd5Accumulator& acc)
{
    uint32_t x[16];
    BytesToWords(block, x, 64);

    uint32_t a = acc.State[0], b = acc.State[1], c = acc.State[2], d = acc.State[3];

    // Round 1
    StepF(a, b, c, d, x[0], 7, 0xd76aa478);
    // Each step changes only the first register it names; the names rotate a, d, c, b, so four
    // steps change each register once.
    StepF(d, a, b, c, x[1], 12, 0xe8c7b756);
    StepF(c, d, a, b, x[2], 17, 0x242070db);
    StepF(b, c, d, a, x[3], 22, 0xc1bdceee);
    StepF(a, b, c, d, x[4], 7, 0xf57c0faf);
    StepF(d, a, b, c, x[5], 12, 0x4787c62a);
    StepF(c, d, a, b, x[6], 17, 0xa8304613);
    StepF(b, c, d, a, x[7], 22, 0xfd469501);
    StepF(a, b, c, d, x[8], 7, 0x698098d8);
    StepF(d, a, b, c, x[9], 12, 0x8b44f7af);
    StepF(c, d, a, b, x[10], 17, 0xffff5bb1);
    StepF(b, c, d, a, x[11], 22, 0x895cd7be);
    StepF(a, b, c, d, x[12], 7, 0x6b901122);
    StepF(d, a, b, c, x[13], 12, 0xfd987193);
    StepF(c, d, a, b, x[14], 17, 0xa679438e);
    StepF(b, c, d, a, x[15], 22, 0x49b40821);

    // Round 2
    StepG(a, b, c, d, x[1], 5, 0xf61e2562);
    // The word index now advances by 5 modulo 16: 1, 6, 11, 0.
    StepG(d, a, b, c, x[6], 9, 0xc040b340);
    StepG(c, d, a, b, x[11], 14, 0x265e5a51);
    StepG(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    StepG(a, b, c, d, x[5], 5, 0xd62f105d);
    StepG(d, a, b, c, x[10], 9, 0x02441453);
    StepG(c, d, a, b, x[15], 14, 0xd8a1e681);
    StepG(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    StepG(a, b, c, d, x[9], 5, 0x21e1cde6);
    StepG(d, a, b, c, x[14], 9, 0xc33707d6);
    StepG(c, d, a, b, x[3], 14, 0xf4d50d87);
    StepG(b, c, d, a, x[8], 20, 0x455a14ed);
    StepG(a, b, c, d, x[13], 5, 0xa9e3e905);
    StepG(d, a, b, c, x[2], 9, 0xfcefa3f8);
    StepG(c, d, a, b, x[7], 14, 0x676f02d9);
    StepG(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    // Round 3
    StepH(a, b, c, d, x[5], 4, 0xfffa3942);
    // Here the index starts at 5 and advances by 3 modulo 16.
    StepH(d, a, b, c, x[8], 11, 0x8771f681);
    StepH(c, d, a, b, x[11], 16, 0x6d9d6122);
    StepH(b, c, d, a, x[14], 23, 0xfde5380c);
    StepH(a, b, c, d, x[1], 4, 0xa4beea44);
    StepH(d, a, b, c, x[4], 11, 0x4bdecfa9);
    StepH(c, d, a, b, x[7], 16, 0xf6bb4b60);
    StepH(b, c, d, a, x[10], 23, 0xbebfbc70);
    StepH(a, b, c, d, x[13], 4, 0x289b7ec6);
    StepH(d, a, b, c, x[0], 11, 0xeaa127fa);
    StepH(c, d, a, b, x[3], 16, 0xd4ef3085);
    StepH(b, c, d, a, x[6], 23, 0x04881d05);
    StepH(a, b, c, d, x[9], 4, 0xd9d4d039);
    StepH(d, a, b, c, x[12], 11, 0xe6db99e5);
    StepH(c, d, a, b, x[15], 16, 0x1fa27cf8);
    StepH(b, c, d, a, x[2], 23, 0xc4ac5665);

    // Round 4
    StepI(a, b, c, d, x[0], 6, 0xf4292244);
    // Here it starts at 0 and advances by 7 modulo 16.
    StepI(d, a, b, c, x[7], 10, 0x432aff97);
    StepI(c, d, a, b, x[14], 15, 0xab9423a7);
    StepI(b, c, d, a, x[5], 21, 0xfc93a039);
    StepI(a, b, c, d, x[12], 6, 0x655b59c3);
    StepI(d, a, b, c, x[3], 10, 0x8f0ccc92);
    StepI(c, d, a, b, x[10], 15, 0xffeff47d);
    StepI(b, c, d, a, x[1], 21, 0x85845dd1);
    StepI(a, b, c, d, x[8], 6, 0x6fa87e4f);
    StepI(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    StepI(c, d, a, b, x[6], 15, 0xa3014314);
    StepI(b, c, d, a, x[13], 21, 0x4e0811a1);
    StepI(a, b, c, d, x[4], 6, 0xf7537e82);
    StepI(d, a, b, c, x[11], 10, 0xbd3af235);
    StepI(c, d, a, b, x[2], 15, 0x2ad7d2bb);
    StepI(b, c, d, a, x[9], 21, 0xeb86d391);

    // Adding instead of assigning chains this block to the ones before it; the sums wrap modulo
    // 2^32.
    acc.State[0] += a;
    acc.State[1] += b;
    acc.State[2] += c;
    acc.State[3] += d;
}

}  // namespace md5detail

using namespace md5detail;

void Md5Start(TMd5Accumulator& acc)
{
    acc.State[0] = 0x67452301;
    acc.State[1] = 0xefcdab89;
    acc.State[2] = 0x98badcfe;
    acc.State[3] = 0x10325476;
    acc.BitCount[0] = 0;
    acc.BitCount[1] = 0;
    std::memset(acc.Pending, 0, sizeof acc.Pending);
}

void Md5Feed(TMd5Accumulator& acc, const void* bytes, uint32_t n)
{
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    // Read before the count grows. The low word is enough, as 2^32 bits are a whole number of
    // blocks. After 100 bytes it holds 800, so used is 36.
    const uint32_t used = (acc.BitCount[0] >> 3) & 63;
    AddToBitCount(acc.BitCount, n);

    const uint32_t room = 64 - used;
    // Strictly less, so a run that exactly fills the block is transformed at once and Pending is
    // never left full.
    if (n < room) {
        if (n > 0) std::memcpy(acc.Pending + used, input, n);
        return;
    }
    std::memcpy(acc.Pending + used, input, room);
    Md5Block(acc.Pending, acc);
    // With used = 36 and n = 200, room is 28; blocks start at 28 and 92, and the last 44 bytes go
    // to Pending.
    uint32_t done = room;
    // Whole blocks are transformed where they lie; only a tail is copied.
    while (n - done >= 64) {
        Md5Block(input + done, acc);
        done += 64;
    }
    if (n > done) std::memcpy(acc.Pending, input + done, n - done);
}

void Md5Finish(TMd5Accumulator& acc, TMd5Bytes& digest)
{
    // The length is taken before the padding changes it.
    uint8_t countBytes[8];
    WordsToBytes(acc.BitCount, countBytes, 2);

    const uint32_t used = (acc.BitCount[0] >> 3) & 63;
    // Pads to 56 modulo 64, leaving eight bytes for the length. Used = 10 takes 46; used = 56
    // takes 64 and spills into another block, because at least the 0x80 must be added.
    const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    Md5Feed(acc, kPadBytes, padLength);
    // These eight bytes complete the block, so Md5Feed transforms it and leaves nothing pending.
    Md5Feed(acc, countBytes, 8);

    WordsToBytes(acc.State, digest.data(), 4);
    // Zero is not the starting state, so the accumulator needs Md5Start before another message.
    std::memset(&acc, 0, sizeof acc);
}

TMd5Bytes Md5OfText(const std::string& text)
{
    TMd5Accumulator acc;
    Md5Start(acc);
    // One run unless the text is longer than a run's 32-bit length can say.
    const char* data = text.data();
    size_t left = text.size();
    // Empty text still makes one pass, with a run of 0 that leaves the accumulator unchanged.
    do {
        const uint32_t run = left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
        Md5Feed(acc, data, run);
        data += run;
        left -= run;
    } while (left > 0);
    TMd5Bytes digest;
    Md5Finish(acc, digest);
    return digest;
}

std::string Md5HexText(const TMd5Bytes& digest)
{
    std::string text;
    text.reserve(32);
    for (uint8_t byte : digest) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0f];
    }
    return text;
}
