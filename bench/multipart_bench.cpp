// Building an upload body for a 20 MiB file: time, and the heap the writer
// holds at its peak (counted by replacing the global allocator).
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "upload/QelMultiPartFormData.h"

namespace {

// Bytes now held and the highest value reached, both in malloc's usable sizes. They are atomic
// because allocations may come from more than one thread.
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

// malloc's own record of a block's size lets delete subtract what new added.
void* CountedAlloc(size_t size)
{
    // A request for zero bytes must still yield a real pointer, while malloc(0) may return null,
    // which the callers would take for exhausted memory.
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    // fetch_add returns the total before the addition, so the block is added once more: with 100
    // bytes live and a block of 24, live becomes 124.
    const int64_t live = gLive.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
    int64_t peak = gPeak.load();
    // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
    return p;
}

void CountedFree(void* p)
{
    if (!p) return;
    // The size has to be read before the block is freed.
    gLive.fetch_sub(int64_t(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

void* operator new(size_t size)
{
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
// The array, nothrow and sized forms all go through the same two functions, so every block counted
// by new is subtracted by whichever delete releases it.
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace {

constexpr int64_t kFileSize = 20 << 20;

class PhotoFile {
public:
    PhotoFile()
    {
        char name[] = "/tmp/zelvani-bench-XXXXXX";
        int fd = mkstemp(name);
        // mkstemp replaces the X characters in place, so the path is copied only afterwards.
        path = name;
        std::string block(1 << 16, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 31 + 7);
        // 20 MiB is exactly 320 blocks of 64 KiB, so the file gets precisely kFileSize bytes. A
        // short write aborts, since the ratios below assume that size.
        for (int64_t done = 0; done < kFileSize; done += int64_t(block.size()))
            if (write(fd, block.data(), block.size()) != ssize_t(block.size())) std::abort();
        close(fd);
    }
    ~PhotoFile() { unlink(path.c_str()); }
    std::string path;
};

void BM_UploadBody20MiB(benchmark::State& state)
{
    PhotoFile file;
    int64_t bodySize = 0;
    int64_t peakHeld = 0;
    for (auto _ : state) {
        const int64_t before = gLive.load();
        // The peak restarts from the current level, so memory held before this iteration is left
        // out of the difference.
        gPeak.store(before);
        {
            // The inner scope frees the body before the next iteration takes its baseline. The
            // peak can still be read after it, because freeing lowers only gLive.
            TQelMultiPartFormDataStream body;
            body.AppendFileSectionFromPath("f", file.path, "image/jpeg");
            body.CloseBody();
            bodySize = body.Size();
            benchmark::DoNotOptimize(body.Bytes().data());
        }
        peakHeld = gPeak.load() - before;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
    state.counters["content_MiB"] = double(kFileSize) / (1 << 20);
    state.counters["body_MiB"] = double(bodySize) / (1 << 20);
    state.counters["peak_heap_MiB"] = double(peakHeld) / (1 << 20);
    // 1.0 means the heap grew by as much as the file holds, 2.0 by twice that. The figure comes
    // from the last iteration.
    state.counters["peak_per_content"] = double(peakHeld) / double(kFileSize);
}
BENCHMARK(BM_UploadBody20MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
