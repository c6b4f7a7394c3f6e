// MD5 message digest (RFC 1321) and its lower-case hexadecimal text.
// All working state lives in a caller-owned accumulator; the unit keeps none.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The working state of one digest. Started by Md5Start, fed by Md5Feed,
// ended (and zeroed) by Md5Finish.
struct TMd5Accumulator {
    uint32_t State[4];     // chaining words A, B, C, D
    uint32_t BitCount[2];  // message length in bits modulo 2^64, low word first
    uint8_t Pending[64];   // bytes of the incomplete block, (BitCount[0] / 8) % 64 of them
};

// One digest: A, B, C, D written out low byte first.
using TMd5Bytes = std::array<uint8_t, 16>;

void Md5Start(TMd5Accumulator& acc);
void Md5Feed(TMd5Accumulator& acc, const void* bytes, uint32_t n);
void Md5Finish(TMd5Accumulator& acc, TMd5Bytes& digest);

// The digest of the text's bytes as they are stored.
TMd5Bytes Md5OfText(const std::string& text);
// 32 characters of "0123456789abcdef", byte 0 first, high nibble first.
std::string Md5HexText(const TMd5Bytes& digest);

// The building blocks of the transform; exposed for the tests only.
namespace md5detail {

inline uint32_t AuxF(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
// (x and z) or (y and not z); the two terms share no bit, so adding them is the
// same word and lets the compiler take y and not z off the critical path.
inline uint32_t AuxG(uint32_t x, uint32_t y, uint32_t z) { return (x & z) + (y & ~z); }
inline uint32_t AuxH(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t AuxI(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// n lies between 4 and 23 in every use, so neither shift is by 32.
inline void RotateBitsLeft(uint32_t& word, uint8_t n) { word = (word << n) | (word >> (32 - n)); }

// One step of a round: the round's auxiliary function, then the shift and add.
template <uint32_t (*Aux)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint8_t s, uint32_t t)
{
    a += Aux(b, c, d) + x + t;
    RotateBitsLeft(a, s);
    a += b;
}
inline void StepF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint8_t s, uint32_t t)
{
    Step<AuxF>(a, b, c, d, x, s, t);
}
inline void StepG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint8_t s, uint32_t t)
{
    Step<AuxG>(a, b, c, d, x, s, t);
}
inline void StepH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint8_t s, uint32_t t)
{
    Step<AuxH>(a, b, c, d, x, s, t);
}
inline void StepI(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint8_t s, uint32_t t)
{
    Step<AuxI>(a, b, c, d, x, s, t);
}

// count / 4 whole words, each from four bytes, the first byte lowest.
inline void BytesToWords(const uint8_t* bytes, uint32_t* words, uint32_t byteCount)
{
    for (uint32_t i = 0; i < byteCount / 4; ++i) {
        const uint8_t* p = bytes + 4 * i;
        words[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}
// count words into 4 * count bytes, each word low byte first.
void WordsToBytes(const uint32_t* words, uint8_t* bytes, uint32_t wordCount);

// Adds n bytes (n * 8 bits) to the 64-bit bit count, carrying into the high word.
void AddToBitCount(uint32_t (&bitCount)[2], uint32_t n);

// Transforms one 64-byte block into acc.State.
void Md5Block(const uint8_t* block, TMd5Accumulator& acc);

}  // namespace md5detail
