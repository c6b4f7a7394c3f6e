// The Upload action against a website whose successful reply is a 200 MiB
// address: how much memory the program holds at its peak beyond what it held
// before, against the reply's size. Read from the kernel's peak resident set
// (reset before each run), so every allocator counts, Qt's included.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include "peak_memory.h"
#include "platform/controls.h"
#include "platform/http.h"
#include "platform/jpeg.h"
#include "support/fake_http_server.h"
#include "upload/upload.h"

namespace {

using testsupport::FakeHttpServer;

constexpr int64_t kPiece = 1 << 16;
constexpr int64_t kPieces = 3200;  // 200 MiB
constexpr int64_t kReplySize = kPiece * kPieces;

void BM_UploadWith200MiBReply(benchmark::State& state)
{
    char dir[] = "/tmp/zelvani-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) {
        state.SkipWithError("no temporary folder");
        return;
    }
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(30, 120, 200));
    platform::TJPEGImage jpeg;
    jpeg.Assign(image);
    jpeg.CompressionQuality = 100;
    jpeg.Compress();
    jpeg.SaveToFile("photo.jpg");
    platform::TPicture photo;
    photo.LoadFromFile("photo.jpg");

    // The real opener runs, and finds a desktop opener that does nothing.
    std::ofstream("xdg-open") << "#!/bin/sh\n";
    chmod("xdg-open", 0755);
    setenv("PATH", (std::string(dir) + ":" + getenv("PATH")).c_str(), 1);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kReplySize) + "\r\n\r\n";
    std::string piece = "http://example.invalid/";
    piece.resize(kPiece, 'a');
    const std::string filler(kPiece, 'a');

    int64_t held = 0;
    for (auto _ : state) {
        FakeHttpServer server({{FakeHttpServer::ReadRequest(), FakeHttpServer::Send(head + piece),
                                FakeHttpServer::Send(filler, kPieces - 1), FakeHttpServer::Close()}});
        upload::SetUploadHostForTesting("127.0.0.1:" + std::to_string(server.Port()));
        platform::TIdHTTP http;
        upload::TUploadWindow window;
        window.Photo = &photo;
        window.SetUploadEnabled = [](bool) {};
        window.Http = &http;
        window.Close = [] {};
        bench::PeakGrowth peak;
        if (!peak.Valid()) {
            state.SkipWithError("cannot reset the peak resident set");
            break;
        }
        upload::UploadPhoto(window);
        held = peak.Bytes();
    }
    upload::SetUploadHostForTesting({});
    std::remove("xdg-open");
    std::remove("upload.jpg");
    std::remove("photo.jpg");
    rmdir(dir);
    state.SetBytesProcessed(int64_t(state.iterations()) * kReplySize);
    state.counters["reply_MiB"] = double(kReplySize) / (1 << 20);
    state.counters["peak_held_MiB"] = double(held) / (1 << 20);
    state.counters["peak_per_reply"] = double(held) / double(kReplySize);
}
BENCHMARK(BM_UploadWith200MiBReply)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
