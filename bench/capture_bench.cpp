// One capture of a 1920 x 1080 frame, step by step: the screen copy, the
// composition (against the one-call-per-pixel way), the window's shape for
// the frame (against Qt's region from a bitmap), the JPEG encoding
// (against libjpeg called directly and against cjpeg), the file write, the
// read-back with its decode, and the whole road without the photo window.
//
// With a DISPLAY (an X server of at least 1920 x 1080) the real root grab is
// timed too; without one those cases are skipped.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QBitmap>
#include <QRegion>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include "compose.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/key_shape.h"
#include "platform/jpeg.h"
#include "platform/screen.h"
#include "support/reference_jpeg.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kBorder = 90;
constexpr QRgb kKey = 0xFFFF00FFu;

bool g_realScreen = false;

// Something photo-like beneath the frame: smooth shading, some edges and a
// little noise, so the encoder sees realistic detail.
const QImage& ScreenPicture()
{
    static const QImage image = [] {
        QImage out(kWidth, kHeight, QImage::Format_RGB32);
        uint32_t seed = 2024;
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1103515245u + 12345u;
                int noise = int((seed >> 16) & 15) - 8;
                int r = x * 255 / kWidth + noise;
                int g = y * 255 / kHeight + noise;
                int b = ((x / 64 + y / 48) % 2 ? 200 : 60) + noise;
                row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
            }
        }
        return out;
    }();
    return image;
}

// The frame as shown: an opaque decorated border around a key-coloured
// interior; the corner already took the colour of the pixel below it.
const QImage& Frame()
{
    static const QImage image = [] {
        QImage out(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < kWidth; ++x) {
                bool border = x < kBorder || y < kBorder || x >= kWidth - kBorder || y >= kHeight - kBorder;
                row[x] = border ? qRgb((x * 3) & 255, (y * 5) & 255, ((x + y) / 4) & 255) : kKey;
            }
        }
        out.setPixel(0, 0, out.pixel(0, 1));
        return out;
    }();
    return image;
}

QImage ComposedPicture()
{
    QImage photo = ScreenPicture().copy();
    ComposeFrameOverScreen(photo, Frame(), kKey & 0xFFFFFFu);
    return photo;
}

// The files of the benchmarks live in one temporary folder.
const std::string& WorkFolder()
{
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelvani-bench-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) std::abort();
        return std::string(buffer.data());
    }();
    return folder;
}

std::string PpmPath() { return WorkFolder() + "/photo.ppm"; }
std::string CjpegOutPath() { return WorkFolder() + "/cjpeg.jpg"; }
std::string PhotoPath() { return WorkFolder() + "/20240305102030.jpg"; }

void PrepareFiles()
{
    QImage photo = ComposedPicture();
    std::vector<uint8_t> rgb = testsupport::PackedRgb(photo);
    std::string header = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    std::vector<uint8_t> ppm(header.begin(), header.end());
    ppm.insert(ppm.end(), rgb.begin(), rgb.end());
    platform::WriteFileBytes(PpmPath(), ppm.data(), ppm.size());

    platform::TJPEGImage jpeg;
    jpeg.Assign(photo);
    jpeg.CompressionQuality = 100;
    jpeg.Compress();
    jpeg.SaveToFile(PhotoPath());

    // The three encoders must agree byte for byte, or the comparison means
    // nothing.
    std::vector<uint8_t> direct = testsupport::ReferenceEncodeRgb(rgb, kWidth, kHeight);
    std::string command = "cjpeg -quality 100 -outfile '" + CjpegOutPath() + "' '" + PpmPath() + "'";
    bool cjpegRan = std::system(command.c_str()) == 0;
    std::vector<uint8_t> viaCjpeg = cjpegRan ? platform::ReadFileBytes(CjpegOutPath()) : std::vector<uint8_t>();
    std::fprintf(stderr, "photo JPEG: %zu bytes; libjpeg direct %s; cjpeg %s\n", jpeg.Bytes().size(),
                 direct == jpeg.Bytes() ? "identical" : "DIFFERENT",
                 !cjpegRan                  ? "not available"
                 : viaCjpeg == jpeg.Bytes() ? "identical"
                                            : "DIFFERENT");
}

QRect CaptureRectangle()
{
    // The frame at the screen's origin, so the real grab stays on the screen.
    return QRect(0, 0, kWidth, kHeight);
}

void UseTestScreen()
{
    platform::SetScreenSourceForTesting([](const QRect&) { return ScreenPicture(); });
}

bool UseRealScreen(benchmark::State& state)
{
    if (!g_realScreen) {
        state.SkipWithError("no DISPLAY: the real root grab is not timed");
        return false;
    }
    platform::SetScreenSourceForTesting({});
    return true;
}

// --- the screen copy ---------------------------------------------------------

void BM_ScreenCopy_TestSource(benchmark::State& state)
{
    UseTestScreen();
    for (auto _ : state) {
        platform::TScreenDC dc;
        QImage copy = dc.Copy(CaptureRectangle());
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_ScreenCopy_TestSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenCopy_RealRootGrab(benchmark::State& state)
{
    if (!UseRealScreen(state)) return;
    for (auto _ : state) {
        platform::TScreenDC dc;
        QImage copy = dc.Copy(CaptureRectangle());
        benchmark::DoNotOptimize(copy.constBits());
    }
    UseTestScreen();
}
BENCHMARK(BM_ScreenCopy_RealRootGrab)->Unit(benchmark::kMillisecond)->UseRealTime();

// The copy at the tick, composed from the windows beneath (begun once, as at
// the capture command), against the root grab above.
void BM_ScreenCopy_RealComposed(benchmark::State& state)
{
    if (!UseRealScreen(state)) return;
    if (!platform::ComposesBeneath()) {
        state.SkipWithError("the X server has no Composite extension");
        return;
    }
    platform::BeginBeneath(nullptr, CaptureRectangle());
    for (auto _ : state) {
        platform::TScreenDC dc;
        QImage copy = dc.Copy(CaptureRectangle());
        benchmark::DoNotOptimize(copy.constBits());
    }
    platform::EndBeneath();
    UseTestScreen();
}
BENCHMARK(BM_ScreenCopy_RealComposed)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the capture command adds: the windows beneath redirected, the
// background read, and all of it handed back.
void BM_BeginAndEndBeneath(benchmark::State& state)
{
    if (!UseRealScreen(state)) return;
    for (auto _ : state) {
        platform::BeginBeneath(nullptr, CaptureRectangle());
        platform::EndBeneath();
    }
    UseTestScreen();
}
BENCHMARK(BM_BeginAndEndBeneath)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the composition ---------------------------------------------------------

void BM_Compose(benchmark::State& state)
{
    QImage photo = ScreenPicture().copy();
    const QImage& frame = Frame();
    for (auto _ : state) {
        ComposeFrameOverScreen(photo, frame, kKey & 0xFFFFFFu);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Compose)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor for any composition: reading every frame pixel once.
void BM_Compose_ReadFrameOnly(benchmark::State& state)
{
    const QImage& frame = Frame();
    const auto* words = reinterpret_cast<const uint64_t*>(frame.constBits());
    const size_t count = size_t(frame.sizeInBytes()) / sizeof(uint64_t);
    for (auto _ : state) {
        uint64_t all = 0;
        for (size_t i = 0; i < count; ++i) all |= words[i];
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Compose_ReadFrameOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// The way the drawing surfaces offer it: one call per pixel read, a second
// read and a write for every frame pixel that is not the key colour; column
// by column (rows:0) and row by row (rows:1, kinder to the cache).
void BM_Compose_PerPixel(benchmark::State& state)
{
    QImage photo = ScreenPicture().copy();
    const QImage& frame = Frame();
    const QRgb key = kKey & 0xFFFFFFu;
    const bool rows = state.range(0) != 0;
    auto visit = [&](int x, int y) {
        if ((frame.pixel(x, y) & 0xFFFFFFu) != key) photo.setPixel(x, y, frame.pixel(x, y));
    };
    for (auto _ : state) {
        if (rows) {
            for (int y = 0; y < photo.height(); ++y)
                for (int x = 0; x < photo.width(); ++x) visit(x, y);
        } else {
            for (int x = 0; x < photo.width(); ++x)
                for (int y = 0; y < photo.height(); ++y) visit(x, y);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_Compose_PerPixel)->ArgName("rows")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the window's shape -------------------------------------------------------

constexpr int kMenuBar = 18;

// A frame of the utmost detail: key and opaque pixels in a checkerboard.
const QImage& CheckerFrame()
{
    static const QImage image = [] {
        QImage out(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < kWidth; ++x) row[x] = (x + y) % 2 ? kKey : qRgb(0xFE, 0, 0xFF);
        }
        return out;
    }();
    return image;
}

// The frame window's shape as it is sent: one bit per window pixel, the
// frame under the menu bar (frame:0 the border frame, frame:1 a checkerboard).
void BM_ShapeBits(benchmark::State& state)
{
    const QImage& frame = state.range(0) ? CheckerFrame() : Frame();
    const QSize window(kWidth, kHeight + kMenuBar);
    for (auto _ : state) {
        QImage bits = platform::BuildShapeBits(window, frame, QPoint(0, kMenuBar), kKey & 0xFFFFFFu, {});
        benchmark::DoNotOptimize(bits.constBits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_ShapeBits)->ArgName("frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Qt's own way to the border frame's shape: a mask from the key colour, a
// bitmap, and the region of its set pixels (what QWidget::setMask takes).
void BM_ShapeBits_QtRegionFromBitmap(benchmark::State& state)
{
    const QImage& frame = Frame();
    for (auto _ : state) {
        QRegion region(QBitmap::fromImage(frame.createMaskFromColor(kKey, Qt::MaskInColor)));
        benchmark::DoNotOptimize(region.rectCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_ShapeBits_QtRegionFromBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the encoding ------------------------------------------------------------

void BM_Encode_TJPEGImage(benchmark::State& state)
{
    const QImage photo = ComposedPicture();
    platform::TJPEGImage jpeg;
    for (auto _ : state) {
        jpeg.Assign(photo);
        jpeg.CompressionQuality = 100;
        jpeg.Compress();
        benchmark::DoNotOptimize(jpeg.Bytes().data());
    }
    state.counters["jpeg_bytes"] = double(jpeg.Bytes().size());
}
BENCHMARK(BM_Encode_TJPEGImage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Compress alone, on a bitmap already assigned.
void BM_Encode_TJPEGImageCompressOnly(benchmark::State& state)
{
    platform::TJPEGImage jpeg;
    jpeg.Assign(ComposedPicture());
    jpeg.CompressionQuality = 100;
    for (auto _ : state) {
        jpeg.Compress();
        benchmark::DoNotOptimize(jpeg.Bytes().data());
    }
}
BENCHMARK(BM_Encode_TJPEGImageCompressOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// libjpeg on ready packed RGB rows, in this process: the encoder's own cost.
void BM_Encode_LibjpegDirect(benchmark::State& state)
{
    const std::vector<uint8_t> rgb = testsupport::PackedRgb(ComposedPicture());
    size_t size = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes = testsupport::ReferenceEncodeRgb(rgb, kWidth, kHeight);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["jpeg_bytes"] = double(size);
}
BENCHMARK(BM_Encode_LibjpegDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

// cjpeg as a command, run again and again like a command-line timer does:
// process start, reading the PPM file, encoding, writing the JPEG file.
void BM_Encode_CjpegCommand(benchmark::State& state)
{
    const std::string command = "cjpeg -quality 100 -outfile '" + CjpegOutPath() + "' '" + PpmPath() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("cjpeg failed (is libjpeg-turbo-progs installed?)");
            break;
        }
}
BENCHMARK(BM_Encode_CjpegCommand)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the command costs before it encodes anything: shell, process start
// and library loading.
void BM_Encode_CjpegStartupOnly(benchmark::State& state)
{
    for (auto _ : state)
        if (std::system("cjpeg -version >/dev/null 2>&1") != 0) {
            state.SkipWithError("cjpeg failed");
            break;
        }
}
BENCHMARK(BM_Encode_CjpegStartupOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the file ----------------------------------------------------------------

void BM_WriteFile(benchmark::State& state)
{
    platform::TJPEGImage jpeg;
    jpeg.Assign(ComposedPicture());
    jpeg.CompressionQuality = 100;
    jpeg.Compress();
    const std::string path = WorkFolder() + "/written.jpg";
    for (auto _ : state) jpeg.SaveToFile(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(jpeg.Bytes().size()));
}
BENCHMARK(BM_WriteFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadBackAndDecode(benchmark::State& state)
{
    for (auto _ : state) {
        platform::TPicture picture;
        picture.LoadFromFile(PhotoPath());
        benchmark::DoNotOptimize(picture.Width());
    }
}
BENCHMARK(BM_ReadBackAndDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the whole road ----------------------------------------------------------

// The capture's own steps up to showing the photo window: the context,
// WritePhoto (copy, composition, encoding, name from the clock, write) and
// FillPhotoWindow (the read-back into the photo window), on the program's
// windows, with their memory kept from one capture to the next as in the
// program.
void PrepareWindows()
{
    static bool made = false;
    if (made) return;
    made = true;
    platform::CreateForm(MainForm);
    platform::CreateForm(Form1);
    PhotoJpeg = new platform::TJPEGImage();
    OutputFolder = WorkFolder() + "/";
    MainForm->mask->Picture().SetBitmap(Frame());
    MainForm->mask->PictureChanged();
    KeyColor = kKey & 0xFFFFFFu;
}

void WholeCapture()
{
    ScreenDC = std::make_unique<platform::TScreenDC>();
    FillPhotoWindow(WritePhoto());
    ScreenDC.reset();
    benchmark::DoNotOptimize(Form1->Image1->Picture().Width());
}

void BM_WholeCapture_TestSource(benchmark::State& state)
{
    UseTestScreen();
    PrepareWindows();
    for (auto _ : state) WholeCapture();
}
BENCHMARK(BM_WholeCapture_TestSource)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WholeCapture_RealRootGrab(benchmark::State& state)
{
    if (!UseRealScreen(state)) return;
    PrepareWindows();
    for (auto _ : state) WholeCapture();
    UseTestScreen();
}
BENCHMARK(BM_WholeCapture_RealRootGrab)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Puts the prepared picture on the real screen, so that the root grab sees
// the same content as the test source; waits (bounded) until it shows.
bool ShowPictureOnScreen(QLabel& window)
{
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    window.setPixmap(QPixmap::fromImage(ScreenPicture()));
    window.setGeometry(0, 0, kWidth, kHeight);
    window.show();
    QElapsedTimer waited;
    waited.start();
    platform::SetScreenSourceForTesting({});
    while (waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        platform::TScreenDC dc;
        if (dc.Copy(CaptureRectangle()) == ScreenPicture()) return true;
        QThread::msleep(20);
    }
    return false;
}

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::DisableDisplayScaling();
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == "xcb") {
        QScreen* screen = QGuiApplication::primaryScreen();
        g_realScreen = screen != nullptr;
        if (screen && (screen->geometry().width() < kWidth || screen->geometry().height() < kHeight))
            std::fprintf(stderr, "note: the screen is %dx%d, smaller than the frame; the grab fills the rest black\n",
                         screen->geometry().width(), screen->geometry().height());
    }
    QLabel screenContent;
    if (g_realScreen)
        std::fprintf(stderr, "real screen: the root grab %s the prepared picture\n",
                     ShowPictureOnScreen(screenContent) ? "shows exactly" : "does NOT show");
    PrepareFiles();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(WorkFolder());
    return 0;
}
