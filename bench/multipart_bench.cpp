// Building an upload body for a 20 MiB file: time, and the memory the writer
// holds at its peak.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "peak_memory.h"
#include "upload/QelMultiPartFormData.h"

namespace {

// A temporary file is filled once, then each pass builds and closes a multipart body from it
// inside a peak-memory probe. Time covers the probe's own work too, while the sizes reported come
// from the last pass.
constexpr int64_t kFileSize = 20 << 20;

class PhotoFile {
public:
    PhotoFile()
    {
        char name[] = "/tmp/zelvani-bench-XXXXXX";
        int fd = mkstemp(name);
        path = name;
        std::string block(1 << 16, '\0');
        for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 31 + 7);
        // 20 MiB in 64 KiB blocks takes exactly 320 writes, so the file ends at kFileSize with no
        // partial block.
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
        // Must precede the body: construction resets the kernel's peak and takes the resident
        // baseline.
        bench::PeakGrowth peak;
        if (!peak.Valid()) {
            state.SkipWithError("cannot reset the peak resident set");
            break;
        }
        {
            TQelMultiPartFormDataStream body;
            body.AppendFileSectionFromPath("f", file.path, "image/jpeg");
            body.CloseBody();
            bodySize = body.Size();
            benchmark::DoNotOptimize(body.View().data());
        }
        // The body is already destroyed here, but the kernel's high-water mark still includes what
        // it held.
        peakHeld = peak.Bytes();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFileSize);
    state.counters["content_MiB"] = double(kFileSize) / (1 << 20);
    state.counters["body_MiB"] = double(bodySize) / (1 << 20);
    state.counters["peak_held_MiB"] = double(peakHeld) / (1 << 20);
    // A ratio of 1.0 means memory grew by 20 MiB, one whole file's worth.
    state.counters["peak_per_content"] = double(peakHeld) / double(kFileSize);
}
BENCHMARK(BM_UploadBody20MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
