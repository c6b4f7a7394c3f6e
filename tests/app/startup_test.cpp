// Start-up of the windows, in the program's own order, against the frame
// folder beside the program: missing, empty, without a frame, and with frames.
#include <cctype>
#include <filesystem>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include <dirent.h>

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/main_form.h"
#include "platform/key_shape.h"
#include "startup.h"
#include "support/app_windows.h"
#include "support/bmp_writer.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The caption expected on the error box; the frame window's own title is a different text, checked
// at the end.
const QString Title = QString::fromUtf8("Zelvani大头贴");

// A 4 x 3 frame: (0,0) key, (0,1) below, the rest grey.
std::string KeyedFrame(uint32_t key, uint32_t below) { return testsupport::KeyedFrame(key, below, 0x808080); }

struct Box {
    platform::TMessageKind kind;
    QString caption;
    QString text;
    bool windowMade;
    bool windowVisible;
};

// What the frame window holds when it is shown for the first time.
class FirstShowing : public QObject {
public:
    bool seen = false;
    bool pictureEmpty = true;
    uint32_t key = 0;
    bool digitsHidden = false;
    bool otherWindowsMade = true;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen && event->type() == QEvent::Show && MainForm && watched == MainForm) {
            seen = true;
            pictureEmpty = MainForm->mask->Picture().Empty();
            key = KeyColor;
            digitsHidden = MainForm->Label1->isHidden() && MainForm->Label2->isHidden();
            otherWindowsMade = Form1 || Form2;
        }
        return false;
    }
};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(maskDir);
        boxes.clear();
        firstShowing.seen = false;
        testsupport::ResetFrameWindowState();
        // The title too: start-up sets it before the first box.
        platform::SetApplicationTitle(QString());
        platform::SetMessageHookForTesting(
            [this](platform::TMessageKind kind, const QString& caption, const QString& text) {
                boxes.push_back({kind, caption, text, MainForm != nullptr, MainForm && MainForm->isVisible()});
            });
        qApp->installEventFilter(&firstShowing);
    }
    void TearDown() override
    {
        qApp->removeEventFilter(&firstShowing);
        platform::SetMessageHookForTesting({});
        delete Form2;
        delete Form1;
        delete MainForm;
        Form2 = nullptr;
        Form1 = nullptr;
        MainForm = nullptr;
        delete PhotoJpeg;
        PhotoJpeg = nullptr;
        fs::remove_all(maskDir);
    }

    void Put(const std::string& name, const std::string& bytes) { testsupport::WriteFile(maskDir + name, bytes); }

    // Ends in a slash, so file names are simply appended to it.
    const std::string maskDir = platform::ProgramFolder() + "mask/";
    std::vector<Box> boxes;
    FirstShowing firstShowing;
};

// A frame folder from which no frame 0 shows, and how its error box starts.
struct NoFrameCase {
    const char* what;
    std::function<void(const std::string& maskDir)> layout;
    const char* textStart;
};

void PrintTo(const NoFrameCase& c, std::ostream* os) { *os << c.what; }

const NoFrameCase kNoFrameCases[] = {
    {"missing frame folder", [](const std::string&) {}, "Cannot open file "},
    {"empty frame folder", [](const std::string& dir) { fs::create_directory(dir); }, "Cannot open file "},
    {"folder without a frame",
     [](const std::string& dir) {
         fs::create_directory(dir);
         fs::create_directory(dir + "sub");
         testsupport::WriteFile(dir + "b.BMP", KeyedFrame(0xFF00FF, 0x00FF00));
         testsupport::WriteFile(dir + "notes.txt", "");
     },
     "Cannot open file "},
    {"frame 0 not a bitmap",
     [](const std::string& dir) {
         fs::create_directory(dir);
         // The start of a JPEG file, longer than a bitmap's file header.
         const char jpegStart[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";
         testsupport::WriteFile(dir + "a.bmp", std::string(jpegStart, sizeof jpegStart - 1));
     },
     "Bitmap image is not valid."},
};

class StartupWithoutFrameTest : public StartupTest, public ::testing::WithParamInterface<NoFrameCase> {};

TEST_P(StartupWithoutFrameTest, OneErrorBoxComesBeforeTheWindow)
{
    const NoFrameCase& c = GetParam();
    c.layout(maskDir);
    StartUp();

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, platform::TMessageKind::Error);
    EXPECT_EQ(boxes[0].caption, Title);
    EXPECT_TRUE(boxes[0].text.startsWith(QString::fromUtf8(c.textStart))) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].windowMade);
    EXPECT_FALSE(boxes[0].windowVisible) << "the box comes before the frame window";

    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_EQ(platform::MainWindow(), MainForm);
    EXPECT_TRUE(MainForm->Label1->isHidden());
    EXPECT_TRUE(MainForm->Label2->isHidden());
    EXPECT_EQ(KeyColor, 0u);
    EXPECT_TRUE(MainForm->mask->Picture().Empty());
    EXPECT_TRUE(platform::WindowShape(MainForm).isNull()) << "nothing is see-through";
    EXPECT_EQ(MaskIndex, 0);
    ASSERT_NE(Form1, nullptr);
    ASSERT_NE(Form2, nullptr);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(Form2->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Folders, StartupWithoutFrameTest, ::testing::ValuesIn(kNoFrameCases),
                         [](const ::testing::TestParamInfo<NoFrameCase>& info) {
                             // "frame 0 not a bitmap" -> "Frame0NotABitmap"
                             std::string name;
                             bool wordStart = true;
                             for (const char* c = info.param.what; *c; ++c) {
                                 const unsigned char ch = static_cast<unsigned char>(*c);
                                 if (std::isalnum(ch)) name += wordStart ? static_cast<char>(std::toupper(ch)) : *c;
                                 wordStart = !std::isalnum(ch);
                             }
                             return name;
                         });

TEST_F(StartupTest, WithFramesFrameZeroShowsFromTheFirstShowing)
{
    fs::create_directory(maskDir);
    const uint32_t keys[] = {0xFF00FF, 0x00FF00, 0x00FFFF};
    const uint32_t below[] = {0x102030, 0x405060, 0x708090};
    for (int i = 0; i < 3; ++i) Put("frame" + std::to_string(i) + ".bmp", KeyedFrame(keys[i], below[i]));
    Put("readme.txt", "");
    // Frame 0 is the first frame the folder listing gives.
    int first = -1;
    DIR* d = opendir(maskDir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() == 10 && name.rfind("frame", 0) == 0) {
            first = name[5] - '0';
            break;
        }
    }
    closedir(d);
    ASSERT_GE(first, 0);

    StartUp();

    EXPECT_TRUE(boxes.empty()) << boxes[0].text.toStdString();
    ASSERT_TRUE(firstShowing.seen);
    EXPECT_FALSE(firstShowing.pictureEmpty);
    EXPECT_EQ(firstShowing.key, keys[first]);
    EXPECT_TRUE(firstShowing.digitsHidden);
    EXPECT_FALSE(firstShowing.otherWindowsMade) << "the frame window is shown before the others are made";

    EXPECT_EQ(MaskCount, 3);
    EXPECT_EQ(MaskIndex, 0);
    EXPECT_EQ(MaskPaths[0], maskDir + "frame" + std::to_string(first) + ".bmp");
    EXPECT_EQ(MaskFolder, maskDir);
    EXPECT_EQ(OutputFolder, platform::ProgramFolder() + "output/");
    EXPECT_EQ(KeyColor, keys[first]);
    const QImage& shown = MainForm->mask->Picture().Bitmap();
    ASSERT_EQ(shown.size(), QSize(4, 3));
    EXPECT_EQ(shown.pixel(0, 0) & 0xFFFFFFu, below[first]);
    EXPECT_FALSE(platform::WindowShape(MainForm).isNull());

    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_TRUE(MainForm->Label1->isHidden());
    EXPECT_TRUE(MainForm->Label2->isHidden());
    EXPECT_EQ(MainForm->Label1->text(), "5");
    EXPECT_EQ(MainForm->Label2->text(), "5");
    EXPECT_EQ(MainForm->windowTitle(), QString::fromUtf8("Pellquor大头贴"));
}

}  // namespace
