// The frame window's web, about and exit commands, and the about window.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/screen.h"
#include "platform/shell.h"
#include "settings.h"
#include "support/app_windows.h"
#include "support/modal_loops.h"
#include "support/test_support.h"
#include "web_pages.h"

namespace {

using testsupport::Inside;
using testsupport::PressCloseBox;
using testsupport::Watchdog;

// The windows exist once per program, made the way start-up makes them.
const auto* const kWindows = testsupport::AddAppWindows();

// One call that reached the open hook: the widget given as the owner and the address asked for,
// kept so that a test can check both, in order.
struct OpenRequest {
    QWidget* owner;
    std::string address;
};

// Sends a press and then a release straight to the widget, so both handlers have run by the time
// this returns and no real pointer or window under it matters. The point is in the widget's own
// coordinates.
void Click(QWidget* widget, QPoint at)
{
    QPointF global = widget->mapToGlobal(QPointF(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // On release the left button is the one that changed but is no longer held, hence NoButton in
    // the second place.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// Put together here from the host setting rather than taken from MakerHomePage(), so that
// comparing the two checks the path part as well.
const std::string kMakerPage = std::string("http://") + settings::MakerHost + "/s12/";
const std::string kMorePage =
    std::string("http://") + settings::ForumHost + "/forumdisplay.php?fid=9&filter=type&typeid=7";

// Shares the program-wide windows between tests, so whatever a test changes in them or in
// CountdownValue has to be put back here. Page requests land in `opened` instead of reaching a
// browser.
class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetOpenHookForTesting([this](QWidget* owner, const std::string& address) {
            opened.push_back({owner, address});
        });
        CountdownValue = 0;
        // The exit test leaves the frame window hidden, and the windows are not made anew for each
        // test, so it is shown again for whichever test comes next.
        if (!MainForm->isVisible()) MainForm->show();
    }
    void TearDown() override
    {
        // The installed hook captured `this`. It has to go before the fixture does, or a later
        // open would write into a destroyed vector.
        platform::SetOpenHookForTesting({});
        CountdownValue = 0;
    }

    std::vector<OpenRequest> opened;
    // Most tests end by expecting this to be empty, which shows that the commands raised no
    // message box along the way.
    testsupport::MessageRecorder messages;
};

// Calls the handlers directly, each twice, so that a command that opened its page only the first
// time, or twice at once, would change the total of six.
TEST_F(CommandsTest, WebCommandsOpenTheirPagesOncePerCommandWithTheirOwnWindowAsOwner)
{
    EXPECT_EQ(MakerHomePage(), kMakerPage);
    EXPECT_EQ(MoreFramesPage(), kMorePage);

    MainForm->W1Click(MainForm->W1);
    MainForm->W1Click(MainForm->W1);
    MainForm->D1Click(MainForm->D1);
    MainForm->D1Click(MainForm->D1);
    Form2->Image1Click(Form2->Image1);
    Form2->Image1Click(Form2->Image1);

    // Must stop the test on a mismatch: the loop below runs to opened.size() and indexes
    // `expected`, which has exactly six rows.
    ASSERT_EQ(opened.size(), 6u);
    const struct {
        QWidget* owner;
        const std::string& address;
    } expected[] = {{MainForm, kMakerPage}, {MainForm, kMakerPage}, {MainForm, kMorePage},
                    {MainForm, kMorePage},  {Form2, kMakerPage},    {Form2, kMakerPage}};
    for (size_t i = 0; i < opened.size(); ++i) {
        EXPECT_EQ(opened[i].owner, expected[i].owner) << "request " << i;
        EXPECT_EQ(opened[i].address, expected[i].address) << "request " << i;
    }
    EXPECT_TRUE(messages.messages.empty());
}

// Goes through the menu actions, so it fails when an item is not connected to its handler even
// though the handler itself works.
TEST_F(CommandsTest, MenuItemsRunTheWebCommands)
{
    MainForm->W1->trigger();
    MainForm->D1->trigger();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].address, kMakerPage);
    EXPECT_EQ(opened[1].address, kMorePage);
    EXPECT_EQ(MainForm->D1->shortcut(), QKeySequence(Qt::Key_F4));
}

TEST_F(CommandsTest, AboutWindowDescription)
{
    TForm2* f = Form2;
    EXPECT_EQ(f->windowTitle(), "About");
    EXPECT_EQ(f->Label1->text(), QString::fromUtf8("Pellquor大头贴"));
    // The three escaped bytes are the UTF-8 form of the full-width colon. A hex escape takes in
    // every hex digit that follows; V is not one, so the escape ends at 9A as needed.
    EXPECT_EQ(f->Label2->text(), QString::fromUtf8(" 版本 \xEF\xBC\x9AV2.0   "));
    EXPECT_EQ(f->Label4->text(), QString::fromUtf8("旗下软体 . "));

    // The control is 73 x 25 while its picture is 67 x 20, which leaves strips at the right and
    // bottom. The painting and click tests below use points in those strips.
    EXPECT_EQ(f->Image1->geometry(), QRect(112, 64, 73, 25));
    EXPECT_EQ(f->Image1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(f->Image1->Transparent());
    EXPECT_EQ(f->Image2->geometry(), QRect(16, 0, 81, 97));
    EXPECT_TRUE(f->Image2->Transparent());
    EXPECT_EQ(f->Label1->pos(), QPoint(96, 8));
    EXPECT_EQ(f->Label2->pos(), QPoint(112, 32));
    EXPECT_EQ(f->Label4->pos(), QPoint(200, 72));

    // The mask cuts away the hint bits, so the window type is compared alone; the stay-on-top hint
    // is checked separately.
    EXPECT_EQ(f->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(f->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(f->isVisible());
    for (QWidget* child : f->findChildren<QWidget*>())
        EXPECT_EQ(child->focusPolicy(), Qt::NoFocus) << child->objectName().toStdString();
}

// Reads a little-endian field of a bitmap file header.
uint32_t Field(const QByteArray& bytes, int at, int size)
{
    uint32_t value = 0;
    // Starts at the highest byte, so the bytes FC 00 00 00 give 0, 0, 0 and then 0xFC, which is
    // 252. The cast matters where char is signed: FC would otherwise widen to a negative number
    // and fill the upper bits.
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Checks the header fields of the stored file first and then that the control shows the same
// pixels as Qt reads from that file.
TEST_F(CommandsTest, AboutPicturesComeFromTheStoredBitmaps)
{
    const struct {
        const char* resource;
        platform::TImage* control;
        int width, height, bits;
    } cases[] = {
        {":/pictures/logo.bmp", Form2->Image1, 67, 20, 8}, {":/pictures/decor.bmp", Form2->Image2, 73, 96, 24}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        QFile file(c.resource);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        // A bitmap's file header takes 14 bytes and its info header 40, so 54 bytes guarantee that
        // the Field calls below stay inside the data.
        ASSERT_GE(bytes.size(), 54);
        EXPECT_EQ(bytes.left(2), "BM");
        EXPECT_EQ(Field(bytes, 18, 4), uint32_t(c.width));
        EXPECT_EQ(Field(bytes, 22, 4), uint32_t(c.height));
        EXPECT_EQ(Field(bytes, 28, 2), uint32_t(c.bits));
        EXPECT_EQ(Field(bytes, 30, 4), 0u) << "compressed";
        if (c.bits == 8) {
            EXPECT_EQ(Field(bytes, 46, 4), 252u) << "colour table entries";
        }

        const QImage& shown = c.control->Picture().Bitmap();
        EXPECT_EQ(shown.size(), QSize(c.width, c.height));
        // Images of different formats do not compare as equal in Qt, so both sides are brought to
        // RGB32 and only the colours count.
        EXPECT_EQ(
            shown.convertToFormat(QImage::Format_RGB32), QImage(c.resource).convertToFormat(QImage::Format_RGB32));
    }
}

// Drawn at the control's corner at its own size; the bottom-left pixel's
// colour shows the window's colour, and so does the rest of the control.
TEST_F(CommandsTest, AboutPicturesLeaveTheirBottomLeftColourUnpainted)
{
    // Grabbing renders the window with its children into a picture, so the window need not be on
    // the screen.
    QImage window = Form2->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb face = Form2->palette().color(QPalette::Window).rgb();
    // Image2 is overlapped by Label1 from x 96 on; stay left of it.
    const struct {
        platform::TImage* control;
        // Image2 starts at x 16, so 96 - 16 = 80 of its columns lie left of Label1. Its picture is
        // 73 wide, so the picture's own width ends the loop first.
        int usableWidth;
    } cases[] = {{Form2->Image1, 67}, {Form2->Image2, 96 - 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control->objectName().toStdString());
        QImage picture = c.control->Picture().Bitmap().convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(picture.isNull());
        const QRgb key = picture.pixel(0, picture.height() - 1);
        // If the see-through colour equalled the window's colour, painted and unpainted pixels
        // would look the same and the comparison would prove nothing.
        ASSERT_NE(key & 0xFFFFFFu, face & 0xFFFFFFu) << "the check could not tell them apart";
        const QPoint origin = c.control->pos();
        int keyPixels = 0, drawnPixels = 0, wrong = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < c.usableWidth && x < picture.width(); ++x) {
                // A pixel of the key colour must show the window's face; a pixel of another colour
                // must show the picture's own.
                QRgb want = picture.pixel(x, y) == key ? face : picture.pixel(x, y);
                (picture.pixel(x, y) == key ? keyPixels : drawnPixels)++;
                if ((window.pixel(origin + QPoint(x, y)) & 0xFFFFFFu) != (want & 0xFFFFFFu)) ++wrong;
            }
        // Both kinds of pixel must occur, or a zero count of wrong pixels could come from a
        // picture that exercises only one of the two rules.
        EXPECT_GT(keyPixels, 0);
        EXPECT_GT(drawnPixels, 0);
        EXPECT_EQ(wrong, 0);
    }
    // The logo control's strips beyond its 67 x 20 picture.
    const QPoint logo = Form2->Image1->pos();
    // x 70 lies right of the 67 columns of the picture and y 22 below its 20 rows, while both
    // points are still inside the 73 x 25 control.
    EXPECT_EQ(window.pixel(logo + QPoint(70, 5)) & 0xFFFFFFu, face & 0xFFFFFFu);
    EXPECT_EQ(window.pixel(logo + QPoint(10, 22)) & 0xFFFFFFu, face & 0xFFFFFFu);
}

TEST_F(CommandsTest, AboutShowsModallyAndOnlyTheLogoOpensAPage)
{
    Watchdog watchdog;
    bool ran = false;
    // Handed over before A1Click, because that call returns only after the about window has
    // closed: the checks have to run from within its modal loop.
    Inside([&] {
        ran = true;
        EXPECT_TRUE(Form2->isVisible());
        EXPECT_EQ(QApplication::activeModalWidget(), Form2);
        EXPECT_EQ(Form2->windowModality(), Qt::ApplicationModal);

        // The whole control answers, also outside the picture and on its
        // see-through pixels (the picture's bottom-left pixel is one).
        for (QPoint at : {QPoint(0, 0), QPoint(30, 10), QPoint(0, 19), QPoint(70, 3), QPoint(5, 23), QPoint(72, 24)})
            Click(Form2->Image1, at);
        // Six points were clicked, and each must have opened exactly one page. They include the
        // control's last pixel, (72, 24), and two points beyond the picture.
        EXPECT_EQ(opened.size(), 6u);
        for (const OpenRequest& r : opened) {
            EXPECT_EQ(r.owner, Form2);
            EXPECT_EQ(r.address, kMakerPage);
        }
        EXPECT_TRUE(Form2->isVisible()) << "the logo closed the window";

        // From here on the count must not grow: the other picture, the labels and the window
        // itself take clicks without opening anything.
        size_t before = opened.size();
        Click(Form2->Image2, QPoint(20, 20));
        Click(Form2->Label1, QPoint(2, 2));
        Click(Form2->Label2, QPoint(2, 2));
        Click(Form2->Label4, QPoint(2, 2));
        Click(Form2, QPoint(250, 95));
        EXPECT_EQ(opened.size(), before);

        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Form2, &escape);
        QKeyEvent escapeUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Form2, &escapeUp);
        EXPECT_TRUE(Form2->isVisible()) << "Escape closed the window";

        // Lets the modal loop end, so that A1Click can return to the test.
        PressCloseBox(Form2);
    });
    MainForm->A1Click(MainForm->A1);
    // Without this, a callback that was never run would skip every check inside it and the test
    // would still pass.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(CommandsTest, AboutIsCentredOnTheFrameWindowOnceThenKeepsItsLastPlace)
{
    // A window of its own, so that this showing is its first.
    TForm2 about;
    Watchdog watchdog;
    MainForm->move(300, 200);
    // Lets the move take effect before the frame's geometry is read, since the expected centre is
    // worked out from it.
    QCoreApplication::processEvents();
    const QRect main = MainForm->frameGeometry();
    // The start values differ on purpose: if the callback did not run, (-1, -1) would not equal
    // the default (0, 0) and the comparison fails.
    QPoint centred(-1, -1), expected;
    const QRect logo = about.Image1->geometry(), label = about.Label4->geometry();
    Inside([&] {
        centred = about.frameGeometry().topLeft();
        QSize own = about.frameGeometry().size();
        int left = main.left() + (main.width() - own.width()) / 2;
        int top = main.top() + (main.height() - own.height()) / 2;
        // A window larger than the frame window can come out left of or above the screen's origin:
        // a left edge of 10 and widths of 200 and 320 give 10 - 60 = -50, which becomes 0.
        expected = QPoint(left < 0 ? 0 : left, top < 0 ? 0 : top);
        // The user moves and resizes it.
        about.move(40, 50);
        about.resize(320, 170);
        QCoreApplication::processEvents();
        PressCloseBox(&about);
    });
    about.ShowModal();
    EXPECT_EQ(centred, expected);
    EXPECT_EQ(about.Image1->geometry(), logo) << "resizing moved a control";
    EXPECT_EQ(about.Label4->geometry(), label) << "resizing moved a control";

    // The frame window moves between the two showings, so centring a second time would put the
    // about window somewhere other than (40, 50).
    MainForm->move(120, 90);
    QCoreApplication::processEvents();
    QPoint place;
    QSize size;
    Inside([&] {
        place = about.frameGeometry().topLeft();
        size = about.size();
        PressCloseBox(&about);
    });
    about.ShowModal();
    EXPECT_EQ(place, QPoint(40, 50));
    EXPECT_EQ(size, QSize(320, 170));
}

// Commands while a countdown runs: a frame picture is current, and the
// capture has a folder and a screen.
class CommandsDuringCountdownTest : public CommandsTest {
protected:
    // Sets the folders before LoadMasks, which fills MaskPaths from MaskFolder; only then is there
    // a first path to show. The base part runs first so that hooks and countdown are in their
    // starting state.
    void SetUp() override
    {
        CommandsTest::SetUp();
        QImage frame(40, 30, QImage::Format_RGB32);
        frame.fill(qRgb(255, 0, 255));
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 30; ++x) frame.setPixel(x, y, qRgb(10, 20, 30));
        ASSERT_TRUE(frame.save(QString::fromStdString(masks.File("frame.bmp")), "BMP"));
        MaskFolder = masks.Path() + "/";
        OutputFolder = output.Path() + "/";
        MainForm->LoadMasks();
        MaskIndex = 0;
        MainForm->ShowMasks(MaskPaths[0]);
        // Supplies a flat grey picture of whatever size is asked for, so the photo does not depend
        // on a real screen.
        platform::SetScreenSourceForTesting([](const QRect& rect) {
            QImage screen(rect.size(), QImage::Format_RGB32);
            screen.fill(qRgb(90, 90, 90));
            return screen;
        });
    }
    void TearDown() override
    {
        platform::SetScreenSourceForTesting({});
        CommandsTest::TearDown();
    }

    // Counts the files ending in .jpg in the output folder; anything else written there does not
    // count.
    int Photos() const
    {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(output.Path()))
            if (entry.path().extension() == ".jpg") ++count;
        return count;
    }

    testsupport::TempDir masks, output;
};

TEST_F(CommandsDuringCountdownTest, CountdownGoesOnWhileTheAboutWindowIsOpen)
{
    Watchdog watchdog(10000);
    bool photoWindowOverAbout = false, aboutStillUp = false;
    // -1 means that the photo window has not been seen yet; it also keeps the poll below from
    // closing the about window too early.
    int photosThen = -1;
    QTimer poll;
    // Works in two stages. While the photo window is up it notes the state and closes that window;
    // a later tick finds photosThen set and closes the about window, which lets A1Click return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (Form1->isVisible()) {
            photoWindowOverAbout = QApplication::activeModalWidget() == Form1;
            aboutStillUp = Form2->isVisible();
            photosThen = Photos();
            Form1->Close();
        } else if (photosThen >= 0 && Form2->isVisible()) {
            Form2->Close();
        }
    });
    Inside([&] {
        // The countdown starts while the about window is up; the frame
        // window's own timer has to carry it through.
        CountdownValue = 2;
        poll.start(20);
    });
    MainForm->A1Click(MainForm->A1);
    poll.stop();

    EXPECT_TRUE(photoWindowOverAbout);
    EXPECT_TRUE(aboutStillUp);
    // Exactly one photo was already on disk when the photo window appeared.
    EXPECT_EQ(photosThen, 1);
    EXPECT_EQ(CountdownValue, 0);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_FALSE(Form2->isVisible());
    EXPECT_TRUE(messages.messages.empty());
}

// Ends a real event loop through the exit item while a countdown is pending, and checks that
// neither a photo nor a photo window comes out of it.
TEST_F(CommandsDuringCountdownTest, ExitClosesTheFrameWindowAndEndsTheMessageLoop)
{
    // Both modal windows have been up once before, as in a real run.
    {
        Watchdog watchdog;
        Inside([] { PressCloseBox(Form2); });
        MainForm->A1Click(MainForm->A1);
        Inside([] { Form1->Close(); });
        Form1->ShowModal();
    }

    QTimer safety;
    safety.setSingleShot(true);
    // If the exit command fails to end the loop, this ends it after five seconds with 99, so the
    // test reports a failure instead of hanging.
    QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(5000);
    Inside([] {
        // A countdown is one tick from its capture.
        CountdownValue = 1;
        MainForm->Timer1->start();
        MainForm->E1->trigger();
    });
    int result = QApplication::exec();
    safety.stop();

    EXPECT_EQ(result, 0) << "the message loop did not end";
    EXPECT_FALSE(MainForm->isVisible());
    // A tick handled on the way out would have moved the count on from 1.
    EXPECT_EQ(CountdownValue, 1);
    EXPECT_EQ(Photos(), 0);
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
