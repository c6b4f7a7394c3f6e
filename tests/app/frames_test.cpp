// The frame window: its frame list, the frame display, the frame commands,
// and the window's caption, menu and flags.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QRegion>
#include <QWindow>
#include <gtest/gtest.h>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/key_shape.h"
#include "platform/jpeg.h"
#include "platform/shell.h"
#include "startup.h"
#include "support/app_windows.h"
#include "support/bmp_writer.h"
#include "support/test_support.h"
#include "web_pages.h"

// The entry through which QtTest feeds a key to a window: the shortcut map
// first, then the key event, the same way a key from the window system goes.
Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                                    const QString& text = QString(), bool autorepeat = false, ushort count = 1);

namespace {

namespace fs = std::filesystem;
using testsupport::Bmp;
using testsupport::ShownMessage;

const QString Title = QString::fromUtf8("Zelvani大头贴");

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A 4 x 3 frame: (0,0) key, (0,1) below, the rest dark grey.
std::string KeyedFrame(uint32_t key, uint32_t below = 0x808080)
{
    return testsupport::KeyedFrame(key, below, 0x404040);
}

// Drops the alpha byte, so a pixel can be compared with a plain 0xRRGGBB number.
uint32_t Rgb(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFFu; }

// Refers to the live picture. A test that wants to compare before and after has to keep a QImage
// copy, not this reference.
const QImage& Shown() { return MainForm->mask->Picture().Bitmap(); }

// The window's see-through shape (null when nothing is see-through).
QImage Shape() { return platform::WindowShape(MainForm); }

// Whether the window pixel p belongs to the window.
bool InShape(QPoint p)
{
    const QImage shape = Shape();
    // With no shape the whole window counts as inside. Otherwise the bounds are tested first,
    // because pixelIndex has no valid answer outside the image; index 1 marks a pixel that belongs
    // to the window.
    return shape.isNull() || (shape.rect().contains(p) && shape.pixelIndex(p) == 1);
}

// Whether the pixel (x, y) of the frame picture belongs to the window.
bool Opaque(int x, int y) { return InShape(MainForm->mask->mapTo(MainForm, QPoint(x, y))); }

// The names of a folder in the order the file system lists them.
std::vector<std::string> ListingOrder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, and there is no handle to close.
    if (!d) return names;
    while (dirent* e = readdir(d)) {
        // Copied at once, since the next readdir may overwrite the entry.
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
}

int OpenDescriptors()
{
    int n = 0;
    // Walking the folder opens a descriptor of its own, which is counted too. That adds the same
    // amount each time, so only the difference between two calls has a meaning.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::string NoSuchFile() { return std::strerror(ENOENT); }

// The offscreen platform cannot shape windows and says so at every frame.
QtMessageHandler qtMessages = nullptr;
// Drops that one warning and passes everything else to the handler that was installed before, so
// other Qt messages still appear.
void QuietAboutShapes(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text.contains("does not support setting window masks")) return;
    qtMessages(type, context, text);
}

// The windows, made by start-up, once for this program.
class FrameWindows : public ::testing::Environment {
public:
    void SetUp() override
    {
        qtMessages = qInstallMessageHandler(QuietAboutShapes);
        // No frame folder lies beside this program: start-up's own error box.
        testsupport::MessageRecorder startup;
        StartUp();
    }
};
// Registered while the program's globals are set up, so that it is in place before the tests run.
// Google Test takes ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const windows = ::testing::AddGlobalTestEnvironment(new FrameWindows);

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    // Kept apart from SetUp so that a test with several cases can return to the starting state
    // between them. It also points MaskFolder back at `dir`, so a test using another folder must
    // set it afterwards.
    void Reset()
    {
        testsupport::ResetFrameWindowState();
        MaskFolder = dir.Path() + "/";
        // The dialog belongs to the shared window and keeps its last pick, and cancelling shows
        // that pick again. A name left over from another test would change what Cancel does.
        MainForm->OpenPictureDialog1.FileName.clear();
    }
    void TearDown() override
    {
        // Several tests install hooks that refer to their own local variables; those are gone by
        // now, so the hooks must not stay behind.
        platform::SetFileDialogHookForTesting({});
        platform::SetOpenHookForTesting({});
    }

    // Writes the file below the test's folder and returns its full path. Using a name again
    // replaces the contents, which some tests do to see whether a frame is read afresh.
    std::string Put(const std::string& name, const std::string& bytes)
    {
        std::string path = dir.File(name);
        testsupport::WriteFile(path, bytes);
        return path;
    }
    // Makes the frame window the active one, where keys go; false if it is not.
    static bool ActivateFrameWindow()
    {
        MainForm->activateWindow();
        QApplication::setActiveWindow(MainForm);
        QApplication::processEvents();
        return QApplication::activeWindow() == MainForm;
    }
    // Through the default handler, as a command would.
    static void Show(const std::string& path)
    {
        // A frame that cannot be shown therefore ends up as a recorded message box instead of an
        // exception that breaks off the test.
        platform::Dispatch([&] { MainForm->ShowMasks(path); });
    }
    static void SetList(const std::vector<std::string>& paths)
    {
        // Clears every slot first, so no path of a longer earlier list remains behind the new
        // count. MaskIndex is left alone, and the list must fit into MaskPaths.
        MaskPaths.fill(std::string());
        for (size_t i = 0; i < paths.size(); ++i) MaskPaths[i] = paths[i];
        MaskCount = static_cast<int>(paths.size());
    }
    std::vector<QString> Texts() const
    {
        std::vector<QString> texts;
        for (const ShownMessage& m : messages.messages) texts.push_back(m.text);
        return texts;
    }

    testsupport::TempDir dir;
    testsupport::MessageRecorder messages;
};

// ---- frame list ----

TEST_F(FrameTest, ListTakesNamesEndingInLowerCaseBmpInListingOrder)
{
    // `folder` makes the entry a directory instead of an empty file; `frame` says whether the list
    // must take it.
    struct Entry {
        const char* name;
        bool folder;
        bool frame;
    };
    // Only the end of the name decides: the directory x.bmp and the bare name .bmp are taken,
    // while other letter cases and a .bmp in the middle of a name are not.
    const Entry entries[] = {
        {"a.bmp", false, true},      {"b.BMP", false, false}, {"c.Bmp", false, false}, {"a.b.bmp", false, true},
        {"a.bmp.txt", false, false}, {".bmp", false, true},   {".h.bmp", false, true}, {"x.bmp", true, true},
        {"bmp", false, false},       {"sub", true, false},
    };
    std::set<std::string> frames;
    for (const Entry& e : entries) {
        if (e.folder) fs::create_directory(dir.File(e.name));
        else Put(e.name, "");
        if (e.frame) frames.insert(e.name);
    }
    std::vector<std::string> expected;
    // The expected list follows the raw, unsorted order of the folder, so the comparison below
    // also fails if the names are sorted on the way.
    for (const std::string& name : ListingOrder(dir.Path()))
        if (frames.count(name)) expected.push_back(dir.File(name));
    // Makes sure that every wanted name was really created and listed before the result is judged
    // by it.
    ASSERT_EQ(expected.size(), frames.size());

    int descriptors = OpenDescriptors();
    platform::Dispatch([] { MainForm->LoadMasks(); });

    EXPECT_TRUE(messages.messages.empty());
    ASSERT_EQ(MaskCount, static_cast<int>(expected.size()));
    EXPECT_EQ(std::vector<std::string>(MaskPaths.begin(), MaskPaths.begin() + MaskCount), expected);
    // The slots behind the count must be empty as well, not merely ignored.
    for (int i = MaskCount; i < MaxMasks; ++i) EXPECT_TRUE(MaskPaths[i].empty()) << "slot " << i;
    EXPECT_EQ(OpenDescriptors(), descriptors) << "the listing's handle stays open";
}

TEST_F(FrameTest, ListHoldsAtMost256FramesAndStepsWithinThem)
{
    struct Case {
        int frames;
        int listed;
    };
    // The last two cases stand on either side of the limit: 256 files all fit, and of 257 one is
    // left out.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{256, 256}, Case{257, 256}}) {
        SCOPED_TRACE(c.frames);
        testsupport::TempDir folder;
        std::set<std::string> frames;
        for (int i = 0; i < c.frames; ++i) {
            std::string path = folder.File("f" + std::to_string(i) + ".bmp");
            testsupport::WriteFile(path, "");  // a zero-byte frame shows as the empty picture
            frames.insert(path);
        }
        testsupport::WriteFile(folder.File("notes.txt"), "");
        // Has to come before the next line, because Reset sets MaskFolder to the fixture's own
        // folder.
        Reset();
        MaskFolder = folder.Path() + "/";
        platform::Dispatch([] { MainForm->LoadMasks(); });

        ASSERT_EQ(MaskCount, c.listed);
        std::set<std::string> stored(MaskPaths.begin(), MaskPaths.begin() + MaskCount);
        // A set drops repeats, so a smaller set than MaskCount means that some path was stored
        // twice.
        EXPECT_EQ(stored.size(), static_cast<size_t>(MaskCount)) << "an entry stored twice";
        // Which of 257 files is left out depends on the folder's order, so the test asks only that
        // each stored path is one of those made.
        for (const std::string& path : stored) EXPECT_TRUE(frames.count(path)) << path;
        for (int i = MaskCount; i < MaxMasks; ++i) EXPECT_TRUE(MaskPaths[i].empty()) << "slot " << i;

        if (c.listed > 0) {
            // From index 0, previous must wrap to the last listed frame, 255 when 257 files exist,
            // and next must wrap back to 0. With a single frame both steps stay on 0.
            MaskIndex = 0;
            MainForm->preMenu->trigger();
            EXPECT_EQ(MaskIndex, c.listed - 1);
            MainForm->nextMenu->trigger();
            EXPECT_EQ(MaskIndex, 0);
        }
        EXPECT_TRUE(messages.messages.empty());
    }
}

TEST_F(FrameTest, MissingFolderGivesEmptyListWithoutMessage)
{
    MaskFolder = dir.File("gone") + "/";
    int descriptors = OpenDescriptors();
    platform::Dispatch([] { MainForm->LoadMasks(); });
    EXPECT_EQ(MaskCount, 0);
    EXPECT_TRUE(MaskPaths[0].empty());
    EXPECT_TRUE(messages.messages.empty());
    // A listing that fails must not leave a descriptor open either.
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// ---- frame display ----

TEST_F(FrameTest, ShowTakesKeyColourRepairsCornerAndFitsWindow)
{
    // The three channels differ, so a key read with red and blue exchanged would not match.
    const uint32_t key = 0x20A040;
    struct Case {
        const char* what;
        uint32_t below;
    };
    for (Case c : {Case{"corner shows the pixel below", 0x123456}, Case{"pixel below is key coloured", key}}) {
        SCOPED_TRACE(c.what);
        // Key pixels at (0,0) and (2,1); (3,1), (1,2), (2,2) differ from the key by one in one channel.
        auto colour = [&](int x, int y) -> uint32_t {
            if (x == 0 && y == 0) return key;
            if (x == 0 && y == 1) return c.below;
            if (x == 2 && y == 1) return key;
            // This pixel and the two after it are one step from the key in red, green and blue in
            // turn. They must stay visible, which shows that the match is exact in each channel.
            if (x == 3 && y == 1) return key + 0x010000;
            if (x == 1 && y == 2) return key + 0x000100;
            if (x == 2 && y == 2) return key + 0x000001;
            return 0x808080;
        };
        std::string bytes = Bmp(5, 3, colour);
        std::string path = Put("frame.bmp", bytes);
        Show(path);

        ASSERT_TRUE(messages.messages.empty()) << messages.messages[0].text.toStdString();
        // The key is the corner's colour as stored in the file, so it has to be taken before the
        // corner is overwritten.
        EXPECT_EQ(KeyColor, key);
        const QImage& shown = Shown();
        ASSERT_EQ(shown.size(), QSize(5, 3));
        // The corner only carries the key, so the picture shows the pixel below it there.
        EXPECT_EQ(Rgb(shown, 0, 0), c.below);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                if (x || y) {
                    // Apart from the corner no pixel may change, not even the key-coloured one at
                    // (2, 1).
                    EXPECT_EQ(Rgb(shown, x, y), colour(x, y)) << x << "," << y;
                }
        EXPECT_EQ(testsupport::ReadFile(path), bytes) << "the repair is written back";
        EXPECT_EQ(MainForm->mask->size(), QSize(5, 3));
        EXPECT_EQ(MainForm->ClientArea->size(), QSize(5, 3));
        EXPECT_EQ(MainForm->mask->pos(), QPoint(0, 0));

        // Looks through the window's shape rather than the picture: the key-coloured pixel is cut
        // out, and the near misses that follow are not.
        EXPECT_FALSE(Opaque(2, 1));
        EXPECT_TRUE(Opaque(3, 1));
        EXPECT_TRUE(Opaque(1, 2));
        EXPECT_TRUE(Opaque(2, 2));
        EXPECT_TRUE(Opaque(4, 0));
        // The shape follows the repaired corner. With 0x123456 below it the corner becomes part of
        // the window; with the key below it is still key coloured and stays see-through.
        EXPECT_EQ(Opaque(0, 0), c.below != key);
    }
}

// The order matters: the 3 x 1 frame comes first and fixes the size that the empty picture must
// then leave unchanged.
TEST_F(FrameTest, OnePixelHighAndZeroByteFramesShowWithoutFailure)
{
    Show(Put("line.bmp", Bmp(3, 1, [](int x, int) { return x == 0 ? 0xFF00FFu : 0x00FF00u; })));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(KeyColor, 0xFF00FFu);
    ASSERT_EQ(Shown().size(), QSize(3, 1));
    EXPECT_EQ(Rgb(Shown(), 0, 0), 0xFF00FFu) << "no pixel below: the corner keeps its colour";
    EXPECT_EQ(MainForm->mask->size(), QSize(3, 1));

    // The empty picture leaves the control (and so the window) its size.
    Show(Put("empty.bmp", ""));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(Shown().isNull());
    // Without a pixel there is no corner to take a key from, so the key must be the invalid colour
    // and not the one left by the previous frame.
    EXPECT_EQ(KeyColor, InvalidColor);
    EXPECT_EQ(MainForm->mask->size(), QSize(3, 1));
    EXPECT_EQ(MainForm->ClientArea->size(), QSize(3, 1));
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(Shape().isNull()) << "an empty picture makes nothing see-through";
}

// A frame file that is not what its name promises, made by `make` at `path`.
struct OddFile {
    // Both the name of the file inside the test's folder and the label shown when a case fails.
    const char* name;
    std::function<void(const std::string& path)> make;  // none: no file
    std::string text;                                   // what the box says, or its beginning when `prefix`
    bool prefix;
};

// Each case shows a good frame, then a bad one, and expects one error box with everything else as
// the good frame left it: picture, key, shape and size.
TEST_F(FrameTest, FailedShowKeepsPictureKeyAndShape)
{
    platform::TJPEGImage jpeg;
    jpeg.Assign(QImage(8, 8, QImage::Format_RGB32));
    jpeg.Compress();
    const std::string jpegBytes(jpeg.Bytes().begin(), jpeg.Bytes().end());
    // Confirms the JPEG start marker, so y.bmp really is a valid picture of another kind under a
    // bitmap's name.
    ASSERT_EQ(jpegBytes.substr(0, 2), "\xFF\xD8");
    auto bytes = [](std::string content) {
        // Captures the contents by value, because the returned function runs long after the
        // argument is gone.
        return [content](const std::string& path) { testsupport::WriteFile(path, content); };
    };
    const std::string whole = Bmp(4, 3, [](int, int) { return 0x336699u; });
    // A header that declares a 1000 x 1000 picture over a few bytes of pixels.
    std::string claims = whole;
    // Offsets 18 and 22 hold width and height, low byte first: E8 03 00 00 is 0x3E8, or 1000. The
    // length 8 is needed because the text contains zero bytes; without it the string would end
    // after two.
    claims.replace(18, 8, std::string("\xE8\x03\0\0\xE8\x03\0\0", 8));
    auto cannotOpen = [this](const char* name, const std::string& reason) {
        return "Cannot open file \"" + dir.File(name) + "\". " + reason + ".";
    };

    const OddFile cases[] = {
        {"y.bmp", bytes(jpegBytes), "Bitmap image is not valid.", false},
        {"short.bmp", bytes("BM\x01\x02\x03\x04\x05\x06\x07\x08"), "Stream read error.", false},
        {"cut.bmp", bytes(whole.substr(0, whole.size() - 5)), "Stream read error.", false},
        {"header-cut.bmp", bytes(whole.substr(0, 30)), "Stream read error.", false},
        {"claims.bmp", bytes(claims), "Stream read error.", false},
        {"gone.bmp", nullptr, cannotOpen("gone.bmp", NoSuchFile()), false},
        {"x.bmp", [](const std::string& path) { fs::create_directory(path); },
         cannotOpen("x.bmp", std::strerror(EISDIR)), false},
        {"pipe.bmp", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         cannotOpen("pipe.bmp", "It is a named pipe, not a file"), false},
        {"zero.bmp", [](const std::string& path) { fs::create_symlink("/dev/zero", path); },
         cannotOpen("zero.bmp", "It is a device, not a file"), false},
        // 3 GB that are not a bitmap, without taking the disk space.
        {"movie.bmp",
         [](const std::string& path) {
             testsupport::WriteFile(path, "RIFF");
             // Growing the file after four real bytes leaves a hole that takes up no space. The
             // ull suffix is needed, as 3 << 30 is 3221225472 and does not fit a 32-bit int.
             fs::resize_file(path, 3ull << 30);
         },
         "Bitmap image is not valid.", false},
    };
    for (const OddFile& c : cases) {
        SCOPED_TRACE(c.name);
        // gone.bmp has no maker, so its path stays without a file.
        if (c.make) c.make(dir.File(c.name));
        Show(Put("good.bmp", KeyedFrame(0x00FF00, 0x0000FF)));
        ASSERT_TRUE(messages.messages.empty());
        // A copy, so it keeps the old pixels even if the failing show replaced the picture.
        const QImage before = Shown();
        const QImage shapeBefore = Shape();
        ASSERT_FALSE(shapeBefore.isNull());

        // A named pipe would block the open until a writer comes: this one
        // comes after a while, so that a blocking open shows as a failure.
        std::atomic<bool> shown{false};
        std::thread writer([&] {
            // Waits at most 200 x 10 ms, two seconds, and stops sooner once the show has returned.
            for (int i = 0; i < 200 && !shown; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Opening for writing releases a reader that is blocked on the pipe. With O_NONBLOCK
            // the open fails at once when no reader is there, so the helper itself cannot hang,
            // and without O_CREAT or O_TRUNC it neither makes nor empties a file.
            int fd = ::open(dir.File(c.name).c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        });
        const long long readBefore = testsupport::BytesRead();
        Show(dir.File(c.name));
        const long long read = testsupport::BytesRead() - readBefore;
        shown = true;
        // Joined before the checks: an ASSERT that left the scope with the thread still joinable
        // would end the whole program.
        writer.join();

        ASSERT_EQ(messages.messages.size(), 1u);
        const ShownMessage& m = messages.messages[0];
        EXPECT_EQ(m.kind, platform::TMessageKind::Error);
        EXPECT_EQ(m.caption, Title);
        if (c.prefix) {
            EXPECT_TRUE(m.text.startsWith(Q(c.text))) << m.text.toStdString();
        } else {
            EXPECT_EQ(m.text, Q(c.text));
        }
        // The bound catches a reader that takes in the whole 3 GB file, or reads on from the
        // endless device, before it refuses.
        EXPECT_LT(read, 64 * 1024) << "bytes read";
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(KeyColor, 0x00FF00u);
        EXPECT_EQ(Shape(), shapeBefore);
        EXPECT_EQ(MainForm->mask->size(), QSize(4, 3));
        // The next case expects no message after its good frame and exactly one after its bad one,
        // so the count has to start from zero.
        messages.messages.clear();
    }
}

// Names are the bytes the file system gives: one that is not UTF-8 is
// listed, stepped to and shown like any other.
TEST_F(FrameTest, NameThatIsNotUtf8OpensLikeAnyOther)
{
    // E9 opens a three-byte sequence in UTF-8, but a full stop follows, so the name cannot be
    // decoded and survives only if it is passed on as raw bytes.
    const std::string name = "caf\xE9.bmp";
    const std::string path = Put(name, KeyedFrame(0x0000E9, 0x00E900));
    Put("plain.bmp", KeyedFrame(0x000001));
    MainForm->LoadMasks();
    ASSERT_EQ(MaskCount, 2);
    // The folder's order is not fixed, so the test first finds out which of the two slots holds
    // the name.
    const int at = MaskPaths[0] == path ? 0 : 1;
    ASSERT_EQ(MaskPaths[at], path);
    // Starts on the other frame, so that one step forward arrives at `at`: from 1 it wraps to 0,
    // and from 0 it goes to 1.
    MaskIndex = 1 - at;
    MainForm->nextMenu->trigger();
    EXPECT_EQ(MaskIndex, at);
    EXPECT_TRUE(messages.messages.empty())
        << (messages.messages.empty() ? "" : messages.messages[0].text.toStdString());
    EXPECT_EQ(KeyColor, 0x0000E9u);
    EXPECT_EQ(Rgb(Shown(), 0, 0), 0x00E900u);
}

// ---- next and previous ----

TEST_F(FrameTest, NextAndPreviousWrap)
{
    const uint32_t keys[] = {0x110000, 0x220000, 0x330000};
    SetList({Put("0.bmp", KeyedFrame(keys[0])), Put("1.bmp", KeyedFrame(keys[1])), Put("2.bmp", KeyedFrame(keys[2]))});
    struct Case {
        int from;
        bool next;
        int to;
    };
    // Covers each of the three positions in both directions, including the wraps from 2 to 0 and
    // from 0 to 2.
    for (Case c : {Case{0, true, 1}, Case{1, true, 2}, Case{2, true, 0}, Case{0, false, 2}, Case{2, false, 1},
                   Case{1, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.from) + (c.next ? " next" : " previous"));
        MaskIndex = c.from;
        (c.next ? MainForm->nextMenu : MainForm->preMenu)->trigger();
        EXPECT_EQ(MaskIndex, c.to);
        // Each frame has its own key, so this shows that the file at the new index was loaded and
        // not just the index moved.
        EXPECT_EQ(KeyColor, keys[c.to]);
    }
    EXPECT_TRUE(messages.messages.empty());
}

// With one frame a step leads back to the same index. The file is rewritten between steps, so a
// command that skipped the show for an unchanged index, or kept the old picture, would still have
// the old key.
TEST_F(FrameTest, SingleFrameIsReadAnewByNextAndPrevious)
{
    std::string path = Put("only.bmp", KeyedFrame(0x010203));
    SetList({path});
    MainForm->nextMenu->trigger();
    EXPECT_EQ(MaskIndex, 0);
    EXPECT_EQ(KeyColor, 0x010203u);
    Put("only.bmp", KeyedFrame(0x040506));
    MainForm->nextMenu->trigger();
    EXPECT_EQ(MaskIndex, 0);
    EXPECT_EQ(KeyColor, 0x040506u);
    Put("only.bmp", KeyedFrame(0x070809, 0xABCDEF));
    MainForm->preMenu->trigger();
    EXPECT_EQ(MaskIndex, 0);
    EXPECT_EQ(KeyColor, 0x070809u);
    EXPECT_EQ(Rgb(Shown(), 0, 0), 0xABCDEFu);
    EXPECT_TRUE(messages.messages.empty());
}

// With no frames the step still runs a show on slot 0, which is empty. The result is the ordinary
// error for a missing file with an empty name, and the picture stays.
TEST_F(FrameTest, StepsOnEmptyListFailOnTheEmptyPathAndStayOnZero)
{
    const QString cannotOpen = Q("Cannot open file \"\". " + NoSuchFile() + ".");
    for (QAction* step : {MainForm->nextMenu, MainForm->preMenu}) {
        SCOPED_TRACE(step->text().toStdString());
        Show(Put("good.bmp", KeyedFrame(0x00FF00)));
        const QImage before = Shown();
        messages.messages.clear();
        MaskIndex = 0;
        step->trigger();
        EXPECT_EQ(MaskIndex, 0);
        EXPECT_EQ(Texts(), std::vector<QString>{cannotOpen});
        EXPECT_EQ(Shown(), before);
        EXPECT_EQ(KeyColor, 0x00FF00u);
    }
}

// A frame that cannot be opened must not block the way: the index runs 1, 2, 1, 0, while the key
// stays at that of the last frame that did show.
TEST_F(FrameTest, IndexMovesBeforeTheShowThatFails)
{
    std::string bad = dir.File("gone.bmp");
    SetList({Put("0.bmp", KeyedFrame(0x000011)), bad, Put("2.bmp", KeyedFrame(0x000022))});
    const QString cannotOpen = Q("Cannot open file \"" + bad + "\". " + NoSuchFile() + ".");

    MainForm->nextMenu->trigger();
    EXPECT_EQ(MaskIndex, 1);
    MainForm->nextMenu->trigger();
    EXPECT_EQ(MaskIndex, 2);
    EXPECT_EQ(KeyColor, 0x000022u);
    MainForm->preMenu->trigger();
    EXPECT_EQ(MaskIndex, 1);
    // The step back to 1 failed, so the key of frame 2 is still in force.
    EXPECT_EQ(KeyColor, 0x000022u);
    MainForm->preMenu->trigger();
    EXPECT_EQ(MaskIndex, 0);
    EXPECT_EQ(KeyColor, 0x000011u);
    EXPECT_EQ(Texts(), (std::vector<QString>{cannotOpen, cannotOpen}));
}

// ---- select frame ----

// Answers the picture dialog: confirms `pick`, or cancels when it is empty.
struct DialogAnswer {
    // May be changed between two runs of the command, since the hook reads it each time it is
    // called.
    std::string pick;
    int calls = 0;
    QString initialDir;
    DialogAnswer()
    {
        // The hook holds `this`, so the object must stay where it is and outlive every use of the
        // dialog in its test; the fixture's TearDown removes the hook afterwards.
        platform::SetFileDialogHookForTesting([this](platform::TFileDialog& dialog) {
            ++calls;
            initialDir = dialog.InitialDir;
            EXPECT_EQ(dialog.Kind(), platform::TFileDialog::TKind::OpenPicture);
            // Cancel leaves FileName as it was, which is what lets a test see what the command
            // does with an earlier pick.
            if (pick.empty()) return false;
            dialog.FileName = Q(pick);
            return true;
        });
    }
};

TEST_F(FrameTest, PickingListedFrameShowsItAndLeavesTheIndex)
{
    // Finds the key by path, because the order in which LoadMasks lists the files is not known
    // here. The file names are the keys in decimal, such as 170.bmp for 0xAA.
    std::map<std::string, uint32_t> keyOf;
    for (uint32_t k : {0x0000AAu, 0x0000BBu, 0x0000CCu}) keyOf[Put(std::to_string(k) + ".bmp", KeyedFrame(k))] = k;
    MainForm->LoadMasks();
    ASSERT_EQ(MaskCount, 3);
    DialogAnswer answer;
    for (int j = 0; j < 3; ++j) {
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE("current " + std::to_string(j) + ", picked " + std::to_string(k));
            MaskIndex = j;
            Show(MaskPaths[j]);
            answer.pick = MaskPaths[k];
            MainForm->S1->trigger();
            EXPECT_EQ(KeyColor, keyOf[MaskPaths[k]]);
            EXPECT_EQ(MaskIndex, j);
            MainForm->nextMenu->trigger();
            // The step counts from the unchanged index j and not from the frame picked: with
            // current 0 and picked 2 the next frame is 1.
            EXPECT_EQ(MaskIndex, (j + 1) % 3);
            EXPECT_EQ(KeyColor, keyOf[MaskPaths[(j + 1) % 3]]);
        }
    }
    // The dialog starts in the mask folder beside the program, even though MaskFolder points at
    // the test's folder.
    EXPECT_EQ(answer.initialDir, Q(platform::ProgramFolder()) + "mask/");
    EXPECT_TRUE(messages.messages.empty());
}

// A pick counts only when its path is the same text as a listed one, so another spelling of a
// listed file shows nothing. The listed directory x.bmp shows nothing either, and no case raises a
// message.
TEST_F(FrameTest, PicksOutsideTheListShowNothing)
{
    // The frames lie in Masks/; masks/ is the same folder in another letter case.
    fs::create_directory(dir.File("Masks"));
    fs::create_directory_symlink("Masks", dir.File("masks"));
    MaskFolder = dir.File("Masks/");
    Put("Masks/a.bmp", KeyedFrame(0x0000AA));
    Put("Masks/b.bmp", KeyedFrame(0x0000BB));
    fs::create_directory(dir.File("Masks/x.bmp"));
    testsupport::TempDir elsewhere;
    testsupport::WriteFile(elsewhere.File("a.bmp"), KeyedFrame(0x0000EE));
    MainForm->LoadMasks();
    ASSERT_EQ(MaskCount, 3);
    // Written after LoadMasks, so the file exists but is not in the list.
    Put("Masks/late.bmp", KeyedFrame(0x0000DD));

    struct Case {
        const char* what;
        std::string pick;  // empty: Cancel
    };
    const Case cases[] = {
        {"path through /./", dir.File("Masks/./a.bmp")},          {"path through //", dir.File("Masks//a.bmp")},
        {"folder in other letter case", dir.File("masks/a.bmp")}, {"file in another folder", elsewhere.File("a.bmp")},
        {"file added after listing", dir.File("Masks/late.bmp")}, {"listed sub-folder", dir.File("Masks/x.bmp")},
        {"file that does not exist", dir.File("Masks/gone.bmp")}, {"cancel before any pick", ""},
    };
    DialogAnswer answer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Forgets the previous case's pick, so the result comes from this case alone, above all
        // for the one that cancels.
        MainForm->OpenPictureDialog1.FileName.clear();
        Show(dir.File("Masks/b.bmp"));
        const QImage before = Shown();
        answer.pick = c.pick;
        MainForm->S1->trigger();
        EXPECT_EQ(KeyColor, 0x0000BBu);
        EXPECT_EQ(Shown(), before);
    }
    // Shows that the dialog really came up in every case, so an unchanged picture is not simply a
    // command that did nothing.
    EXPECT_EQ(answer.calls, static_cast<int>(std::size(cases)));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(FrameTest, CancelAfterPickShowsThatFrameAgain)
{
    std::string a = Put("a.bmp", KeyedFrame(0x0000AA));
    std::string b = Put("b.bmp", KeyedFrame(0x0000BB));
    MainForm->LoadMasks();
    DialogAnswer answer;
    answer.pick = b;
    MainForm->S1->trigger();
    EXPECT_EQ(KeyColor, 0x0000BBu);
    Show(a);
    EXPECT_EQ(KeyColor, 0x0000AAu);
    // The remembered file gets a new key while another frame is showing. Finding 0xBC after the
    // cancel proves that the file was shown again and read afresh from disk.
    Put("b.bmp", KeyedFrame(0x0000BC));
    answer.pick.clear();
    MainForm->S1->trigger();
    EXPECT_EQ(KeyColor, 0x0000BCu);
    EXPECT_EQ(MainForm->OpenPictureDialog1.FileName, Q(b));
    EXPECT_TRUE(messages.messages.empty());
}

// ---- the window ----

TEST_F(FrameTest, CaptionAndWindowFlags)
{
    EXPECT_EQ(MainForm->windowTitle(), QString::fromUtf8("Pellquor大头贴"));
    EXPECT_TRUE(MainForm->windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(MainForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(MainForm->isVisible());
}

TEST_F(FrameTest, MenuTable)
{
    TMainForm* f = MainForm;
    // The bar holds two menus, the disabled "|" entry and the capture item, which is a plain
    // action that runs directly instead of opening a menu.
    EXPECT_EQ(f->MainMenu1->actions(),
              (QList<QAction*>{f->FileMenu->menuAction(), f->FrameMenu->menuAction(), f->dot, f->CutMenu}));
    EXPECT_EQ(f->FileMenu->actions(), (QList<QAction*>{f->W1, f->A1, f->E1}));
    // The F5 item stands above the F4 item.
    EXPECT_EQ(f->FrameMenu->actions(), (QList<QAction*>{f->preMenu, f->nextMenu, f->S1, f->D1}));

    struct Item {
        QAction* action;
        const char* caption;
        QKeySequence shortcut;
    };
    const Item items[] = {
        {f->FileMenu->menuAction(), "文件(&F)", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {f->W1, "网站(&W)", {}},
        {f->A1, "关于(&A)", {}},
        {f->E1, "退出(&E)", {}},
        {f->FrameMenu->menuAction(), "相框(&X)", {}},
        {f->preMenu, "上一张(&P)", QKeySequence(Qt::Key_F2)},
        {f->nextMenu, "下一张(&N)", QKeySequence(Qt::Key_F3)},
        {f->S1, "选择相框(&S)", QKeySequence(Qt::Key_F5)},
        {f->D1, "更多相框(&D)", QKeySequence(Qt::Key_F4)},
        {f->dot, "|", {}},
        {f->CutMenu, "拍照(&C)", QKeySequence(Qt::Key_F1)},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.caption);
        EXPECT_EQ(item.action->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(item.action->shortcut(), item.shortcut);
        // Also rules out a second shortcut, which shortcut() alone would not reveal.
        EXPECT_EQ(item.action->shortcuts().size(), item.shortcut.isEmpty() ? 0 : 1);
        EXPECT_EQ(item.action->isEnabled(), item.action != f->dot);
    }

    EXPECT_TRUE(f->CutMenu->icon().availableSizes().contains(QSize(14, 12)));
    QFile camera(QStringLiteral(":/pictures/camera.bmp"));
    ASSERT_TRUE(camera.open(QIODevice::ReadOnly));
    // 30 bytes reach just past the two-byte depth field at offset 28. Its low byte is enough, as
    // the depths in use are far below 256.
    QByteArray header = camera.read(30);
    ASSERT_EQ(header.size(), 30);
    EXPECT_EQ(static_cast<uint8_t>(header[28]), 24) << "bits per pixel";
    for (QAction* other : {f->W1, f->A1, f->E1, f->preMenu, f->nextMenu, f->S1, f->D1, f->dot})
        EXPECT_TRUE(other->icon().isNull()) << other->text().toStdString();
}

TEST_F(FrameTest, CaptureMenuPictureLeavesItsBottomLeftColourUnpainted)
{
    QImage camera(QStringLiteral(":/pictures/camera.bmp"));
    ASSERT_EQ(camera.size(), QSize(14, 12));
    // The image has 12 rows, so row 11 is the bottom one.
    const QRgb corner = camera.pixel(0, 11);
    QMenuBar* bar = MainForm->MainMenu1;
    QImage shown = bar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Sampled two pixels from the right edge at half height, taken as bare bar that no item
    // covers.
    const QRgb barColour = shown.pixel(shown.width() - 2, shown.height() / 2);
    ASSERT_NE(corner | 0xFF000000u, barColour) << "the test needs a corner colour other than the bar's";
    // The picture stands before the caption, the two centred in the item.
    QRect item = bar->actionGeometry(MainForm->CutMenu);
    ASSERT_FALSE(item.isEmpty());
    // The mnemonic flag leaves the & out of the measured width, just as it is not drawn as a
    // character.
    int text = bar->fontMetrics().size(Qt::TextShowMnemonic, MainForm->CutMenu->text()).width();
    // Picture, a gap of 3 and the text are centred as one block. In an item 80 wide with a text of
    // 43 the block is 60 wide, so the picture starts 10 pixels in.
    QRect picture(item.left() + (item.width() - (14 + 3 + text)) / 2, item.top() + (item.height() - 12) / 2, 14, 12);
    int cornerPixels = 0, picturePixels = 0;
    // QRect's bottom() and right() name the last row and column inside it, hence the <= in both
    // loops.
    for (int y = picture.top(); y <= picture.bottom(); ++y)
        for (int x = picture.left(); x <= picture.right(); ++x) {
            QRgb pixel = shown.pixel(x, y) | 0xFF000000u;
            if (pixel == (corner | 0xFF000000u)) ++cornerPixels;
            // Uses a pixel from the middle of the picture as a sign that it was drawn; without it
            // an empty menu item would pass the check on the corner colour.
            if (pixel == (camera.pixel(7, 6) | 0xFF000000u)) ++picturePixels;
        }
    EXPECT_GT(picturePixels, 0) << "the picture is not drawn at all";
    EXPECT_EQ(cornerPixels, 0) << "pixels of the picture's bottom-left colour are painted on the bar";
}

// Sends each key and then collects everything that happened as a list of words. Comparing whole
// lists catches a key that does nothing, does the wrong thing or does two things.
TEST_F(FrameTest, ShortcutKeysRunTheirCommandsAndCtrlFRunsNothing)
{
    SetList(
        {Put("0.bmp", KeyedFrame(0x000011)), Put("1.bmp", KeyedFrame(0x000022)), Put("2.bmp", KeyedFrame(0x000033))});
    std::vector<std::string> opened;
    platform::SetOpenHookForTesting([&](QWidget*, const std::string& address) { opened.push_back(address); });
    DialogAnswer dialog;
    ASSERT_TRUE(ActivateFrameWindow());
    // The key entry takes a QWindow, which a widget has only once its native window has been
    // created.
    ASSERT_NE(MainForm->windowHandle(), nullptr);

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* effect;
    };
    const Case cases[] = {
        {Qt::Key_F1, Qt::NoModifier, "capture"}, {Qt::Key_F2, Qt::NoModifier, "previous"},
        {Qt::Key_F3, Qt::NoModifier, "next"},    {Qt::Key_F4, Qt::NoModifier, "more frames"},
        {Qt::Key_F5, Qt::NoModifier, "dialog"},  {Qt::Key_F, Qt::ControlModifier, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QKeySequence(c.key | c.modifiers).toString().toStdString());
        // Starting in the middle of three frames makes the directions distinguishable without a
        // wrap: previous gives 0, next gives 2 and anything else leaves 1.
        MaskIndex = 1;
        CountdownValue = 0;
        opened.clear();
        dialog.calls = 0;
        messages.messages.clear();

        qt_handleKeyEvent(MainForm->windowHandle(), QEvent::KeyPress, c.key, c.modifiers);
        qt_handleKeyEvent(MainForm->windowHandle(), QEvent::KeyRelease, c.key, c.modifiers);

        std::vector<std::string> effects;
        if (CountdownValue != 0) effects.push_back("capture");
        if (MaskIndex == 0) effects.push_back("previous");
        if (MaskIndex == 2) effects.push_back("next");
        if (opened == std::vector<std::string>{MoreFramesPage()}) effects.push_back("more frames");
        else if (!opened.empty()) effects.push_back("opened " + opened[0]);
        if (dialog.calls == 1) effects.push_back("dialog");
        for (const QString& text : Texts()) effects.push_back("message " + text.toStdString());
        // Builds a list of one word, or of none when the effect is empty. Ctrl+F therefore passes
        // only if nothing at all happened.
        EXPECT_EQ(effects, std::vector<std::string>(c.effect[0] ? 1 : 0, c.effect));
        // A started countdown stops here, before it could take a photo.
        CountdownValue = 0;
        MainForm->Label1->setVisible(false);
        MainForm->Label2->setVisible(false);
    }
}

TEST_F(FrameTest, AccessKeyOfTheCaptureItemRunsTheCapture)
{
    SetList({Put("0.bmp", KeyedFrame(0x000011))});
    ASSERT_TRUE(ActivateFrameWindow());

    struct Stroke {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;  // each pressed and released in turn
        bool capture;
        // Null means that both drop-downs must be closed afterwards.
        QMenu* dropDown;  // the drop-down that must be open afterwards
    };
    const Case cases[] = {
        {"Alt held with C", {{Qt::Key_Alt, Qt::AltModifier}, {Qt::Key_C, Qt::AltModifier}}, true, nullptr},
        {"Alt tapped, then C", {{Qt::Key_Alt, Qt::AltModifier}, {Qt::Key_C, Qt::NoModifier}}, true, nullptr},
        {"Alt tapped, then X",
         {{Qt::Key_Alt, Qt::AltModifier}, {Qt::Key_X, Qt::NoModifier}},
         false,
         MainForm->FrameMenu},
        {"Alt tapped, then F",
         {{Qt::Key_Alt, Qt::AltModifier}, {Qt::Key_F, Qt::NoModifier}},
         false,
         MainForm->FileMenu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountdownValue = 0;
        for (const Stroke& s : c.strokes) {
            // Looked up anew for every stroke, because tapping Alt can hand the focus to the menu
            // bar and the following letter has to go there.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : MainForm;
            QKeyEvent press(QEvent::KeyPress, s.key, s.modifiers,
                            s.key == Qt::Key_Alt ? QString() : QKeySequence(s.key).toString().toLower());
            // By the time Alt is released its modifier is no longer down, so that release carries
            // none.
            QKeyEvent release(QEvent::KeyRelease, s.key, s.key == Qt::Key_Alt ? Qt::NoModifier : s.modifiers,
                              s.key == Qt::Key_Alt ? QString() : QKeySequence(s.key).toString().toLower());
            if (s.modifiers & Qt::AltModifier && s.key != Qt::Key_Alt) {
                // Alt held: the key goes through the shortcut map, as from the window system.
                qt_handleKeyEvent(MainForm->windowHandle(), QEvent::KeyPress, s.key, s.modifiers);
                qt_handleKeyEvent(MainForm->windowHandle(), QEvent::KeyRelease, s.key, s.modifiers);
            } else {
                QApplication::sendEvent(target, &press);
                // The press may have moved the focus or opened a menu, so the release goes to
                // whatever has the focus now.
                QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : MainForm, &release);
            }
            QApplication::processEvents();
        }
        EXPECT_EQ(CountdownValue != 0, c.capture);
        // Checks both menus each time, so the wrong one being open fails as well as the right one
        // staying closed.
        for (QMenu* menu : {MainForm->FileMenu, MainForm->FrameMenu})
            EXPECT_EQ(menu->isVisible(), menu == c.dropDown) << menu->title().toStdString();
        for (QMenu* menu : {MainForm->FileMenu, MainForm->FrameMenu}) menu->hide();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Takes the bar out of keyboard mode as well; otherwise the next case's Alt would leave
        // that mode instead of entering it.
        QApplication::sendEvent(MainForm->MainMenu1, &escape);
        CountdownValue = 0;
        MainForm->Label1->setVisible(false);
        MainForm->Label2->setVisible(false);
        QApplication::processEvents();
    }
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
