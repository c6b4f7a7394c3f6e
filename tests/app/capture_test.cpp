// The countdown, the capture of the screen beneath the frame, the composition
// and the photo file, driven through the frame window's handlers with a test
// screen and a test clock.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "compose.h"
#include "main_window.h"
#include "platform/key_shape.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "support/app_windows.h"
#include "support/modal_loops.h"
#include "support/reference_jpeg.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using testsupport::MessageRecorder;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using testsupport::HeaderSegments;
using testsupport::ReferenceEncode;
using testsupport::Segment;

// The screen beneath: a colour for every screen position, so a shifted or
// wrongly sized copy shows.
QRgb ScreenColour(int x, int y) { return qRgb((x * 7 + y * 3) & 255, (x * 5 ^ y * 11) & 255, (x + y * 13 + 40) & 255); }

// Pixel (0, 0) of the picture takes the colour of the rectangle's own corner, not of the screen's
// origin. For a rectangle at (3, 5) that is ScreenColour(3, 5), which is (36, 56, 108). A copy
// taken from the wrong place therefore differs from the expected one.
QImage ScreenPicture(const QRect& rect)
{
    QImage image(rect.size(), QImage::Format_RGB32);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x) image.setPixel(x, y, ScreenColour(rect.x() + x, rect.y() + y));
    return image;
}

// The top byte is the full alpha that pixel() returns for an RGB32 image, so pixels can be
// compared with this constant directly. Calls to ComposeFrameOverScreen mask it off and pass just
// the colour.
constexpr QRgb kKey = 0xFF0AC81Eu;  // (10, 200, 30)

// A frame with see-through key pixels, opaque pixels of many colours, and
// pixels one step off the key in each channel. (0, 0) carries the key; (0, 1)
// is opaque or key as asked.
QImage MakeFrame(int width, int height, bool cornerNeighbourIsKey)
{
    QImage frame(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // A two-pixel border is opaque, and inside it a scattering of single pixels: (4, 6)
            // gives 12 + 30 = 42, divisible by 7, so it is opaque, while (3, 3) gives 24 and stays
            // key.
            bool opaque = x < 2 || y < 2 || x >= width - 2 || y >= height - 2 || (x * 3 + y * 5) % 7 == 0;
            // The red value is a multiple of 40 cut to eight bits, so it stays a multiple of 8 and
            // can't be the key's 10. An opaque pixel is therefore never the key by accident.
            frame.setPixel(x, y, opaque ? qRgb((x * 40) & 255, (y * 60) & 255, (x * y) & 255) : kKey);
        }
    // Set after the loop, because the border rule has just made both of these pixels opaque.
    frame.setPixel(0, 0, kKey);
    frame.setPixel(0, 1, cornerNeighbourIsKey ? kKey : qRgb(123, 45, 67));
    return frame;
}

// Positions inside the frame that hold a colour one step from the key.
struct OffByOne {
    int x, y;
    QRgb colour;
};
std::vector<OffByOne> OffByOnePixels()
{
    // These places lie inside the two-pixel border of the frames that use them. A frame has to be
    // at least 11 by 7 for the last one, (10, 6), to exist.
    return {{4, 3, qRgb(11, 200, 30)}, {5, 3, qRgb(9, 200, 30)},  {6, 4, qRgb(10, 201, 30)},
            {8, 5, qRgb(10, 199, 30)}, {9, 6, qRgb(10, 200, 31)}, {10, 6, qRgb(10, 200, 29)}};
}

// The near-key pixels go in last, so they replace whatever the pattern put there, key or opaque.
QImage MakeFrameWithOffByOne(int width, int height, bool cornerNeighbourIsKey)
{
    QImage frame = MakeFrame(width, height, cornerNeighbourIsKey);
    for (const OffByOne& p : OffByOnePixels()) frame.setPixel(p.x, p.y, p.colour);
    return frame;
}

// The frame as the window shows it: its corner takes the colour of the pixel
// below it once the key has been read.
QImage AsShown(const QImage& fileFrame)
{
    // A deep copy, so the caller's frame keeps the key in its corner. With a single row there is
    // no pixel below, and the corner stays as it is.
    QImage shown = fileFrame.copy();
    if (shown.height() > 1) shown.setPixel(0, 0, fileFrame.pixel(0, 1));
    return shown;
}

// The composition, one pixel at a time.
QImage ReferenceCompose(const QImage& screen, const QImage& shownFrame, QRgb key)
{
    // The conversion yields an image of its own once it is written to, so the caller's screen
    // picture stays as it was and can be compared later.
    QImage photo = screen.convertToFormat(QImage::Format_RGB32);
    for (int x = 0; x < photo.width(); ++x)
        for (int y = 0; y < photo.height(); ++y) {
            QRgb pixel = shownFrame.pixel(x, y);
            // Comparing channel by channel leaves alpha out, so the key may be given with or
            // without its top byte. One differing channel is enough to make the frame's pixel win.
            if (qRed(pixel) != qRed(key) || qGreen(pixel) != qGreen(key) || qBlue(pixel) != qBlue(key))
                photo.setPixel(x, y, qRgb(qRed(pixel), qGreen(pixel), qBlue(pixel)));
        }
    return photo;
}

// One index step is one second: Moment(75) is 10:01:15.075. Indices below 3600 give different
// seconds, and so different file names; at 3600 the minutes wrap to 0.
platform::TDateTime Moment(int index)
{
    platform::TDateTime t;
    t.Year = 2024;
    t.Month = 3;
    t.Day = 5;
    t.Hour = 10;
    t.Minute = index / 60 % 60;
    t.Second = index % 60;
    t.Millisecond = index % 1000;
    return t;
}

// The name a photo gets when the clock reads Moment(index): index 7 gives 20240305100007.jpg.
// Milliseconds do not enter it, so two captures in one second share a name.
std::string NameOf(int index) { return platform::FormatDateTime("yyyymmddhhnnss", Moment(index)) + ".jpg"; }

std::vector<std::string> FilesIn(const std::string& folder)
{
    // With the error code a folder that can't be opened yields an empty list instead of an
    // exception. The order of the names is whatever the file system gives.
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    return names;
}

// Watches the photo window's showings; each one runs `onShow` while the window
// is up and then closes it from inside its modal loop.
class PhotoWindowWatch : public QObject {
public:
    int shown = 0;
    // Stays set after a showing. A callback that refers to a test's local variables must not run
    // once those are gone, which is why TearDown takes the filter off the window.
    std::function<void()> onShow;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == Form1 && event->type() == QEvent::Show) {
            ++shown;
            if (onShow) onShow();
            testsupport::Inside([] { Form1->Close(); });
        }
        return false;
    }
};

// Initialised before main runs, so the windows are registered with the test framework before the
// first test needs MainForm or Form1.
const ::testing::Environment* const kWindows = testsupport::AddAppWindows();

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handlers are called directly; the free-running timer stays out.
        MainForm->Timer1->stop();
        CountdownValue = 0;
        MainForm->Label1->setVisible(false);
        MainForm->Label2->setVisible(false);
        OutputFolder = out_.Path() + "/";
        platform::SetScreenSourceForTesting([this](const QRect& rect) {
            copies.push_back(rect);
            clockReadsAtCopy = clockReads;
            return ScreenPicture(rect);
        });
        platform::SetClockForTesting([this] {
            // What the photo's encoder has given so far, at each reading.
            if (PhotoJpeg) encodedAtClockRead.assign(PhotoJpeg->Bytes().begin(), PhotoJpeg->Bytes().end());
            return Moment(clockIndex + clockReads++);
        });
        Form1->installEventFilter(&watch);
    }

    void TearDown() override
    {
        // The screen and clock functions hold a pointer to this fixture and the filter is a member
        // of it. All three must be detached before the fixture is destroyed, as the windows live
        // on.
        Form1->removeEventFilter(&watch);
        platform::SetScreenSourceForTesting({});
        platform::SetClockForTesting({});
    }

    // Shows a frame picture from a file, as the frame commands do.
    void ShowFrame(const QImage& frame)
    {
        std::string path = frames_.File("frame" + std::to_string(++frameFiles_) + ".bmp");
        ASSERT_TRUE(frame.save(QString::fromStdString(path), "BMP"));
        MainForm->ShowMasks(path);
        ASSERT_EQ(MainForm->mask->Picture().Bitmap().size(), frame.size());
    }

    static void Tick() { MainForm->Timer1Timer(MainForm->Timer1); }
    // A tick as the timer delivers it: a failure reaches the default handler.
    static void DispatchedTick()
    {
        platform::Dispatch([] { Tick(); });
    }
    // The command and the four ticks of one countdown, the last dispatched.
    static void RunCountdown()
    {
        MainForm->CutMenuClick(MainForm->CutMenu);
        for (int i = 0; i < 3; ++i) Tick();
        DispatchedTick();
    }

    // isHidden tells the label's own state, whereas isVisible would also depend on the windows
    // around it. If one label is hidden and the other not, both this and DigitsHidden return
    // false.
    static bool DigitsShown() { return !MainForm->Label1->isHidden() && !MainForm->Label2->isHidden(); }
    static bool DigitsHidden() { return MainForm->Label1->isHidden() && MainForm->Label2->isHidden(); }

    std::string OutPath(const std::string& name) const { return out_.File(name); }

    TempDir out_;
    TempDir frames_;
    int frameFiles_ = 0;
    MessageRecorder recorder;
    PhotoWindowWatch watch;
    std::vector<QRect> copies;
    int clockIndex = 0;
    int clockReads = 0;
    int clockReadsAtCopy = -1;
    std::string encodedAtClockRead;
};

TEST_F(CaptureTest, CountdownShowsFiveToOneAndCapturesAtTheStepShowingOne)
{
    ShowFrame(MakeFrame(40, 30, false));
    // The command runs its step itself and never stops the running timer.
    MainForm->Timer1->start();
    MainForm->CutMenuClick(MainForm->CutMenu);
    EXPECT_TRUE(MainForm->Timer1->isActive());
    // Stopped again, or a real tick could slip in between the ticks the test makes by hand once
    // the photo window runs its event loop.
    MainForm->Timer1->stop();

    struct Step {
        const char* digit;
        int counter;
        int captures;
    };
    // Each row holds the state after a step. The first row is the click's own step, so the loop
    // ticks for the other four. The counter is already one below the digit shown: "5" goes with 4,
    // and "1" with 0.
    const Step steps[] = {{"5", 4, 0}, {"4", 3, 0}, {"3", 2, 0}, {"2", 1, 0}, {"1", 0, 1}};
    // Runs inside the fifth step, nested in its tick, because the photo window's modal loop does
    // not return until the window closes. The checks of the last row come after that.
    watch.onShow = [&] {
        // While the photo window is up: "1" shown, the context held, the
        // temporary image gone, and a tick there does nothing.
        EXPECT_TRUE(DigitsShown());
        EXPECT_EQ(MainForm->Label1->text(), "1");
        EXPECT_EQ(CountdownValue, 0);
        EXPECT_EQ(platform::HeldScreenContexts(), 1);
        EXPECT_EQ(CaptureImage, nullptr);
        // A tick from within the running capture. The counter is already 0, so no second copy or
        // file may come of it.
        Tick();
        EXPECT_EQ(copies.size(), 1u);
        EXPECT_EQ(FilesIn(out_.Path()).size(), 1u);
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        if (i > 0) Tick();
        const Step& s = steps[i];
        EXPECT_EQ(CountdownValue, s.counter);
        EXPECT_EQ(watch.shown, s.captures);
        EXPECT_EQ(FilesIn(out_.Path()).size(), size_t(s.captures));
        EXPECT_EQ(copies.size(), size_t(s.captures));
        EXPECT_EQ(MainForm->Label1->text(), s.digit);
        EXPECT_EQ(MainForm->Label2->text(), s.digit);
        // After the last step the photo window has closed and the digits are hidden again, so this
        // holds for the first four rows.
        if (s.captures == 0) {
            EXPECT_TRUE(DigitsShown());
        }
    }
    // The photo window has closed: the digits go, and so does the context.
    EXPECT_TRUE(DigitsHidden());
    EXPECT_EQ(platform::HeldScreenContexts(), 0);
    EXPECT_EQ(CaptureImage, nullptr);

    // With the counter at 0 the ticks do nothing.
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(CountdownValue, 0);
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(copies.size(), 1u);
    EXPECT_TRUE(DigitsHidden());
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(CaptureTest, CommandDuringCountdownStartsAgainAtFive)
{
    ShowFrame(MakeFrame(40, 30, false));
    MainForm->CutMenuClick(MainForm->CutMenu);
    Tick();
    Tick();
    ASSERT_EQ(MainForm->Label1->text(), "3");
    // Showing 3 with 2 left, the old countdown would capture on the second tick from here. The
    // loop below checks that three ticks after the new command still bring no capture.
    ASSERT_EQ(CountdownValue, 2);

    MainForm->CutMenuClick(MainForm->CutMenu);
    EXPECT_EQ(MainForm->Label1->text(), "5");
    EXPECT_EQ(MainForm->Label2->text(), "5");
    EXPECT_EQ(CountdownValue, 4);
    for (int i = 1; i <= 3; ++i) {
        Tick();
        EXPECT_EQ(watch.shown, 0) << "tick " << i;
    }
    EXPECT_EQ(MainForm->Label1->text(), "2");
    Tick();
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(copies.size(), 1u);
    EXPECT_EQ(FilesIn(out_.Path()).size(), 1u);
    EXPECT_TRUE(DigitsHidden());
}

TEST_F(CaptureTest, MissingOutputFolderKeepsOneShownUntilTheFolderExists)
{
    ShowFrame(MakeFrame(40, 30, false));
    // A photo from before, which the failure must leave in the photo window.
    RunCountdown();
    ASSERT_EQ(watch.shown, 1);
    const platform::TJPEGImage* previous = Form1->Image1->Picture().Jpeg();
    ASSERT_NE(previous, nullptr);

    const std::string missing = out_.File("missing");
    OutputFolder = missing + "/";
    clockIndex = 100;
    clockReads = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        recorder.messages.clear();
        int readsBefore = clockReads;
        RunCountdown();
        ASSERT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(recorder.messages[0].kind, platform::TMessageKind::Error);
        EXPECT_EQ(recorder.messages[0].caption, QString::fromUtf8("Zelvani大头贴"));
        const std::string path = missing + "/" + NameOf(100 + readsBefore);
        EXPECT_EQ(
            recorder.messages[0].text.toStdString(), "Cannot create file \"" + path + "\". No such file or directory.");
        EXPECT_EQ(watch.shown, 1);
        EXPECT_EQ(Form1->Image1->Picture().Jpeg(), previous);
        EXPECT_TRUE(DigitsShown());
        EXPECT_EQ(MainForm->Label1->text(), "1");
        EXPECT_EQ(CountdownValue, 0);
        EXPECT_EQ(platform::HeldScreenContexts(), 0);
        EXPECT_EQ(CaptureImage, nullptr);
        // Later ticks do nothing and "1" stays.
        DispatchedTick();
        EXPECT_EQ(recorder.messages.size(), 1u);
        EXPECT_EQ(MainForm->Label1->text(), "1");
    }
    EXPECT_FALSE(fs::exists(missing));

    // Once the folder is there the next countdown captures normally.
    ASSERT_TRUE(fs::create_directory(missing));
    recorder.messages.clear();
    MainForm->CutMenuClick(MainForm->CutMenu);
    EXPECT_EQ(MainForm->Label1->text(), "5");
    for (int i = 0; i < 3; ++i) Tick();
    DispatchedTick();
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(watch.shown, 2);
    EXPECT_EQ(FilesIn(missing).size(), 1u);
    EXPECT_TRUE(DigitsHidden());
    EXPECT_EQ(platform::HeldScreenContexts(), 0);
}

// The output folder is swapped for a plain file after a good capture: the
// next capture fails without touching the earlier photo, and once the folder
// is back the one after succeeds.
TEST_F(CaptureTest, OutputFolderReplacedByAFileBetweenCaptures)
{
    const std::string shots = out_.File("shots");
    const std::string moved = out_.File("shots.old");
    ASSERT_TRUE(fs::create_directory(shots));
    OutputFolder = shots + "/";
    ShowFrame(MakeFrame(40, 30, false));
    RunCountdown();
    ASSERT_TRUE(recorder.messages.empty());
    ASSERT_EQ(watch.shown, 1);
    const std::vector<std::string> first = FilesIn(shots);
    ASSERT_EQ(first.size(), 1u);
    const std::string firstBytes = ReadFile(shots + "/" + first[0]);
    const platform::TJPEGImage* shown = Form1->Image1->Picture().Jpeg();

    fs::rename(shots, moved);
    WriteFile(shots, "not a folder");
    RunCountdown();
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_TRUE(recorder.messages[0].text.startsWith(QString::fromStdString("Cannot create file \"" + shots + "/")))
        << recorder.messages[0].text.toStdString();
    EXPECT_TRUE(
        recorder.messages[0].text.endsWith(QString::fromStdString(std::string(". ") + std::strerror(ENOTDIR) + ".")))
        << recorder.messages[0].text.toStdString();
    EXPECT_EQ(watch.shown, 1);
    EXPECT_EQ(Form1->Image1->Picture().Jpeg(), shown);
    EXPECT_EQ(ReadFile(shots), "not a folder");
    EXPECT_EQ(FilesIn(moved), first);
    EXPECT_TRUE(ReadFile(moved + "/" + first[0]) == firstBytes);
    EXPECT_EQ(MainForm->Label1->text(), "1");
    EXPECT_EQ(platform::HeldScreenContexts(), 0);
    EXPECT_EQ(CaptureImage, nullptr);

    fs::remove(shots);
    fs::rename(moved, shots);
    recorder.messages.clear();
    RunCountdown();
    EXPECT_TRUE(recorder.messages.empty());
    EXPECT_EQ(watch.shown, 2);
    EXPECT_EQ(FilesIn(shots).size(), 2u);
    EXPECT_TRUE(ReadFile(shots + "/" + first[0]) == firstBytes);
}

TEST_F(CaptureTest, CompositionKeepsTheScreenOnlyAtExactKeyPixels)
{
    const int width = 29, height = 17;
    const QImage screen = ScreenPicture(QRect(3, 5, width, height));
    for (bool neighbourIsKey : {false, true}) {
        SCOPED_TRACE(neighbourIsKey ? "corner over key" : "corner over opaque");
        const QImage frame = AsShown(MakeFrameWithOffByOne(width, height, neighbourIsKey));
        QImage photo = screen.copy();
        ComposeFrameOverScreen(photo, frame, kKey & 0xFFFFFFu);
        const QImage expected = ReferenceCompose(screen, frame, kKey);
        ASSERT_EQ(photo.size(), expected.size());
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if ((photo.pixel(x, y) & 0xFFFFFFu) != (expected.pixel(x, y) & 0xFFFFFFu)) ++wrong;
        EXPECT_EQ(wrong, 0);
        for (const OffByOne& p : OffByOnePixels()) EXPECT_EQ(photo.pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
        // A key pixel inside the frame shows the screen.
        ASSERT_EQ(frame.pixel(3, 3), kKey);
        EXPECT_EQ(photo.pixel(3, 3), screen.pixel(3, 3));
        EXPECT_EQ(photo.pixel(0, 0), neighbourIsKey ? screen.pixel(0, 0) : qRgb(123, 45, 67));
    }
}

// Long runs of key pixels, isolated opaque pixels and near-key pixels at
// every place in a row, at widths that leave every possible remainder, and
// on a picture big enough to be composed in several bands of rows at once
// (whose photo is shared with another image, which must keep its pixels).
TEST_F(CaptureTest, CompositionMatchesThePerPixelWayOnMixedFrames)
{
    uint32_t seed = 77;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    const std::pair<int, int> sizes[] = {{1, 9}, {15, 9}, {16, 9}, {17, 9}, {31, 9}, {64, 9}, {203, 9}, {1031, 1027}};
    for (const auto& [width, height] : sizes) {
        QImage frame(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int roll = int(next() % 16);
                QRgb colour = kKey;
                if (y % 3 == 1 && roll < 6) {
                    // One step off the key in one channel.
                    colour = qRgb(qRed(kKey) + (roll == 0) - (roll == 1), qGreen(kKey) + (roll == 2) - (roll == 3),
                                  qBlue(kKey) + (roll == 4) - (roll == 5));
                } else if (y % 3 == 2 && roll < 3) {
                    colour = qRgb(int(next() & 255), int(next() & 255), int(next() & 255));
                }
                frame.setPixel(x, y, colour);
            }
        const QImage screen = ScreenPicture(QRect(0, 0, width, height));
        QImage photo = screen.copy();
        const QImage held = photo;
        ComposeFrameOverScreen(photo, frame, kKey & 0xFFFFFFu);
        const QImage expected = ReferenceCompose(screen, frame, kKey);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (photo.pixel(x, y) != expected.pixel(x, y)) ++wrong;
        EXPECT_EQ(wrong, 0) << width << " x " << height;
        EXPECT_TRUE(held == screen) << "the other image changed";
    }

    // The colour of an empty picture matches no pixel, white included.
    QImage frame(20, 2, QImage::Format_RGB32);
    frame.fill(qRgb(255, 255, 255));
    QImage photo = ScreenPicture(QRect(0, 0, 20, 2));
    ComposeFrameOverScreen(photo, frame, InvalidColor);
    EXPECT_EQ(photo, frame);
}

// The window's shape and the photo decide "key colour" alike, whatever the
// pixels' alpha bytes hold: a pixel is see-through on the screen exactly
// where the photo shows the screen.
TEST_F(CaptureTest, ShapeAndCompositionTakeTheSameKeyPixels)
{
    const uint32_t key = kKey & 0xFFFFFFu;
    for (int width : {5, 16, 37}) {
        const int height = 6;
        QImage frame(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(frame.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const uint32_t alpha[] = {0xFF000000u, 0x00000000u, 0x80000000u};
                const uint32_t rgb = (x + y) % 4 == 0 ? key ^ 0x000100u : (x * y) % 3 ? key : 0x102030u;
                row[x] = alpha[(x + y) % 3] | rgb;
            }
        }
        const QImage screen = ScreenPicture(QRect(0, 0, width, height));
        QImage photo = screen.copy();
        ComposeFrameOverScreen(photo, frame, key);
        const QImage shape = platform::BuildShapeBits(frame.size(), frame, QPoint(0, 0), key, {});
        int seeThrough = 0, disagree = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const bool hole = shape.pixelIndex(x, y) == 0;
                const bool showsScreen = photo.pixel(x, y) == screen.pixel(x, y) &&
                                         (frame.pixel(x, y) & 0xFFFFFFu) != (screen.pixel(x, y) & 0xFFFFFFu);
                seeThrough += hole;
                disagree += hole != showsScreen;
            }
        EXPECT_GT(seeThrough, 0) << "width " << width;
        EXPECT_EQ(disagree, 0) << "width " << width;
    }
}

TEST_F(CaptureTest, PhotoFileIsTheComposedPictureAsBaselineJfifAtQualityHundred)
{
    const int width = 37, height = 23;  // partial blocks in both directions
    for (bool neighbourIsKey : {false, true}) {
        SCOPED_TRACE(neighbourIsKey ? "corner over key" : "corner over opaque");
        fs::remove_all(out_.Path());
        fs::create_directory(out_.Path());
        copies.clear();
        clockIndex = neighbourIsKey ? 200 : 300;
        clockReads = 0;
        clockReadsAtCopy = -1;
        const QImage fileFrame = MakeFrameWithOffByOne(width, height, neighbourIsKey);
        ShowFrame(fileFrame);

        std::string shownBytes;
        QSize imageSize, pictureSize;
        QPoint panelPos;
        int panelWidth = -1;
        watch.onShow = [&] {
            const platform::TJPEGImage* jpeg = Form1->Image1->Picture().Jpeg();
            ASSERT_NE(jpeg, nullptr);
            shownBytes.assign(jpeg->Bytes().begin(), jpeg->Bytes().end());
            pictureSize = QSize(Form1->Image1->Picture().Width(), Form1->Image1->Picture().Height());
            imageSize = Form1->Image1->size();
            panelPos = Form1->Panel1->pos();
            panelWidth = Form1->Panel1->width();
        };
        RunCountdown();
        ASSERT_EQ(watch.shown, neighbourIsKey ? 2 : 1);
        ASSERT_TRUE(recorder.messages.empty()) << recorder.messages[0].text.toStdString();

        // One copy of exactly the frame picture's place on the screen.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(CaptureRect, QRect(MainForm->mask->mapToGlobal(QPoint(0, 0)), QSize(width, height)));
        EXPECT_EQ(copies[0], CaptureRect);

        // The name comes from the one clock read after the copy.
        ASSERT_GE(clockReadsAtCopy, 0);
        EXPECT_EQ(clockReads, clockReadsAtCopy + 1);
        const std::string name = NameOf(clockIndex + clockReadsAtCopy);
        ASSERT_EQ(FilesIn(out_.Path()), std::vector<std::string>{name});
        const std::string bytes = ReadFile(OutPath(name));

        const QImage expected = ReferenceCompose(ScreenPicture(copies[0]), AsShown(fileFrame), kKey);
        EXPECT_TRUE(bytes == ReferenceEncode(expected)) << "the file is not the reference encode of the composition";
        // The one reading came once the composition was encoded.
        EXPECT_TRUE(encodedAtClockRead == bytes) << "the clock was read before the photo was encoded";

        std::vector<Segment> segments = HeaderSegments(bytes);
        ASSERT_FALSE(segments.empty());
        EXPECT_EQ(segments[0].marker, 0xE0);
        EXPECT_EQ(segments[0].payload.substr(0, 5), std::string("JFIF\0", 5));
        int sof0 = 0, dqtValues = 0;
        for (const Segment& s : segments) {
            EXPECT_FALSE(s.marker >= 0xC1 && s.marker <= 0xCF && s.marker != 0xC4 && s.marker != 0xC8 &&
                         s.marker != 0xCC)
                << "frame marker " << int(s.marker);
            if (s.marker == 0xC0) {
                ++sof0;
                ASSERT_GE(s.payload.size(), 6u);
                EXPECT_EQ(uint8_t(s.payload[0]), 8);
                EXPECT_EQ((uint8_t(s.payload[1]) << 8) | uint8_t(s.payload[2]), height);
                EXPECT_EQ((uint8_t(s.payload[3]) << 8) | uint8_t(s.payload[4]), width);
                EXPECT_EQ(uint8_t(s.payload[5]), 3);
            }
            if (s.marker == 0xDB) {
                for (size_t pos = 0; pos < s.payload.size(); pos += 65) {
                    EXPECT_EQ(uint8_t(s.payload[pos]) >> 4, 0) << "8-bit table";
                    for (size_t i = 1; i <= 64 && pos + i < s.payload.size(); ++i, ++dqtValues)
                        EXPECT_EQ(uint8_t(s.payload[pos + i]), 1);
                }
            }
        }
        EXPECT_EQ(sof0, 1);
        EXPECT_EQ(dqtValues, 128);  // luma and chroma

        // The photo window shows the file as read back, at the photo's size.
        EXPECT_TRUE(shownBytes == bytes);
        EXPECT_EQ(pictureSize, QSize(width, height));
        EXPECT_EQ(imageSize, QSize(width, height));
        EXPECT_EQ(panelPos.y(), height);
        EXPECT_EQ(panelWidth, width);
        EXPECT_EQ(platform::HeldScreenContexts(), 0);
        EXPECT_EQ(CaptureImage, nullptr);
    }
}

TEST_F(CaptureTest, FrameSmallerThanTheDigitsCopiesOnlyTheFrame)
{
    // At this size the border rule covers every row, so the frame is opaque except for the key in
    // its corner.
    const int width = 5, height = 4;
    ShowFrame(MakeFrame(width, height, false));
    QSize shownSize;
    watch.onShow = [&] { shownSize = Form1->Image1->size(); };
    RunCountdown();
    ASSERT_EQ(watch.shown, 1);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].size(), QSize(width, height));
    EXPECT_EQ(CaptureRect, QRect(MainForm->mask->mapToGlobal(QPoint(0, 0)), QSize(width, height)));
    EXPECT_EQ(shownSize, QSize(width, height));
    std::vector<std::string> files = FilesIn(out_.Path());
    ASSERT_EQ(files.size(), 1u);
    const std::string bytes = ReadFile(OutPath(files[0]));
    // Decoding the file shows that the saved photo itself has the small size, not just the window
    // that displays it.
    QImage decoded = platform::TJPEGImage::DecodeBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(decoded.size(), QSize(width, height));
}

TEST_F(CaptureTest, CaptureInTheSameSecondReplacesThePhoto)
{
    ShowFrame(MakeFrame(40, 30, false));
    // A clock that stands still makes both captures choose the same file name.
    platform::SetClockForTesting([] { return Moment(7); });
    RunCountdown();
    const std::string path = OutPath(NameOf(7));
    const std::string first = ReadFile(path);
    ASSERT_FALSE(first.empty());

    // Differs from the first frame in the pixel (0, 1), now key, and so in the shown corner too.
    // That is enough to tell the two photos apart.
    const QImage other = MakeFrame(40, 30, true);
    ShowFrame(other);
    RunCountdown();
    EXPECT_EQ(watch.shown, 2);
    EXPECT_TRUE(recorder.messages.empty());
    ASSERT_EQ(FilesIn(out_.Path()), std::vector<std::string>{NameOf(7)});
    const std::string second = ReadFile(path);
    EXPECT_NE(second, first);
    EXPECT_TRUE(second == ReferenceEncode(ReferenceCompose(ScreenPicture(copies[1]), AsShown(other), kKey)));
}

TEST_F(CaptureTest, NoFramePictureFailsWithoutFileOrWindow)
{
    const std::string empty = frames_.File("empty.bmp");
    WriteFile(empty, "");
    MainForm->ShowMasks(empty);
    ASSERT_TRUE(MainForm->mask->Picture().Bitmap().isNull());

    RunCountdown();
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].kind, platform::TMessageKind::Error);
    EXPECT_TRUE(recorder.messages[0].text.startsWith("No frame is shown")) << recorder.messages[0].text.toStdString();
    EXPECT_EQ(watch.shown, 0);
    EXPECT_TRUE(FilesIn(out_.Path()).empty());
    EXPECT_EQ(platform::HeldScreenContexts(), 0);
    EXPECT_EQ(CaptureImage, nullptr);
    EXPECT_EQ(MainForm->Label1->text(), "1");
    EXPECT_TRUE(DigitsShown());
}

TEST_F(CaptureTest, FullDiskReportsTheWriteAndOpensNoWindow)
{
    ShowFrame(MakeFrame(40, 30, false));
    platform::SetClockForTesting([] { return Moment(9); });
    const std::string path = OutPath(NameOf(9));
    // The fixed clock makes the name known in advance, so a link can wait there. Linux lets
    // /dev/full be opened but refuses every write with "No space left on device", so opening
    // succeeds and writing fails.
    fs::create_symlink("/dev/full", path);

    RunCountdown();
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text.toStdString(), "Cannot write file \"" + path + "\". No space left on device.");
    EXPECT_EQ(watch.shown, 0);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "/dev/full");
    // The one entry is the link itself: the failed capture neither removed it nor put a file
    // beside it.
    EXPECT_EQ(FilesIn(out_.Path()).size(), 1u);
    EXPECT_EQ(platform::HeldScreenContexts(), 0);
    EXPECT_EQ(CaptureImage, nullptr);
    EXPECT_EQ(MainForm->Label1->text(), "1");
}

// A write that stops part-way (here at the process's file size limit) leaves
// no truncated photo behind.
TEST_F(CaptureTest, WriteThatStopsPartWayLeavesNoPartialPhoto)
{
    // Large enough for the encoded photo to pass the 1024 bytes allowed below.
    ShowFrame(MakeFrame(120, 90, false));
    platform::SetClockForTesting([] { return Moment(11); });
    const std::string path = OutPath(NameOf(11));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that the program can report.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit and leaves the hard one, so the process may raise it again afterwards.
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    RunCountdown();
    // Put back before any check, because the limit holds for the whole process and a failed
    // assertion would leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text.toStdString(), "Cannot write file \"" + path + "\". File too large.");
    EXPECT_EQ(watch.shown, 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(platform::HeldScreenContexts(), 0);
    EXPECT_EQ(CaptureImage, nullptr);
}

}  // namespace
