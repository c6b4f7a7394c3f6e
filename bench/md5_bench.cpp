// The digest against OpenSSL's on a short key text and on a 64 MiB run.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "upload/md5.h"

#ifdef ZELVANI_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

// With MD5's padding byte and 8-byte length, 25 bytes need 25 + 1 + 8 = 34, so the text fits in
// one 64-byte block and the short benchmarks measure the cost of a single digest.
const std::string kKeyText = "placeholder-salt!20090307";  // 25 characters, like a day's key text
constexpr uint32_t kLargeRun = 64u << 20;

// Built on the first call and kept until exit. Both large benchmarks call this before their timed
// loop, so filling the 64 MiB is not measured.
const std::vector<uint8_t>& LargeData()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kLargeRun);
        uint32_t x = 12345;
        // The unsigned state wraps at 2^32. The top byte is taken because the low bits of such a
        // generator repeat after short periods. The fixed seed gives both digests the same bytes
        // in every run.
        for (auto& b : bytes) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
        return bytes;
    }();
    return data;
}

void BM_Md5OfText25(benchmark::State& state)
{
    for (auto _ : state) {
        TMd5Bytes digest = Md5OfText(kKeyText);
        // Without a use of the digest the compiler could drop the work being timed.
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kKeyText.size()));
}
BENCHMARK(BM_Md5OfText25);

void BM_Md5Feed64MiB(benchmark::State& state)
{
    const auto& data = LargeData();
    for (auto _ : state) {
        // The accumulator is started anew in each iteration, so no state carries over from the
        // finished digest before it.
        TMd5Accumulator acc;
        Md5Start(acc);
        Md5Feed(acc, data.data(), kLargeRun);
        TMd5Bytes digest;
        Md5Finish(acc, digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLargeRun);
}
BENCHMARK(BM_Md5Feed64MiB)->Unit(benchmark::kMillisecond);

#ifdef ZELVANI_HAVE_OPENSSL
// The EVP digest with the algorithm fetched once and one context reused,
// the cheapest way through that interface.
struct OpenSslMd5 {
    // The lookup by name and the context allocation are paid here, outside the timed loop. Both
    // handles are owned by this object and freed once in the destructor, so it must not be copied.
    OpenSslMd5() : md(EVP_MD_fetch(nullptr, "MD5", nullptr)), ctx(EVP_MD_CTX_new()) {}
    ~OpenSslMd5()
    {
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
    void Digest(const void* data, size_t n, unsigned char* out)
    {
        unsigned int length = 0;
        // Initialising again resets the context after the previous final call, which is what lets
        // one context serve every iteration.
        EVP_DigestInit_ex(ctx, md, nullptr);
        EVP_DigestUpdate(ctx, data, n);
        EVP_DigestFinal_ex(ctx, out, &length);
    }
    EVP_MD* md;
    EVP_MD_CTX* ctx;
};

void BM_OpenSslMd5Text25(benchmark::State& state)
{
    OpenSslMd5 openssl;
    unsigned char out[16];
    for (auto _ : state) {
        openssl.Digest(kKeyText.data(), kKeyText.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kKeyText.size()));
}
BENCHMARK(BM_OpenSslMd5Text25);

void BM_OpenSslMd5_64MiB(benchmark::State& state)
{
    const auto& data = LargeData();
    OpenSslMd5 openssl;
    unsigned char out[16];
    // Both implementations digest the same run once before timing starts. On a mismatch
    // SkipWithError leaves the loop below with no iterations, so no speed is reported for
    // differing digests.
    openssl.Digest(data.data(), data.size(), out);
    TMd5Accumulator acc;
    Md5Start(acc);
    Md5Feed(acc, data.data(), kLargeRun);
    TMd5Bytes ours;
    Md5Finish(acc, ours);
    if (std::memcmp(ours.data(), out, 16) != 0) state.SkipWithError("digests differ");
    for (auto _ : state) {
        openssl.Digest(data.data(), data.size(), out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kLargeRun);
}
BENCHMARK(BM_OpenSslMd5_64MiB)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
