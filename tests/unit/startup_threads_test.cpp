// The threads that start-up runs before the application object exists (the
// first frame's read, the font configuration, the session bus) leave the
// main thread Qt's main thread: Qt takes the first thread that touches it.
// This program has a main of its own, which runs them to their end before
// the application object is made.
#include <cstdlib>
#include <string>
#include <vector>

#include <QApplication>
#include <QThread>
#include <gtest/gtest.h>

#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/preload.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> messages;

void Record(QtMsgType, const QMessageLogContext&, const QString& text) { messages.push_back(text.toStdString()); }

// A bitmap that takes Qt's reader (top row first), whose objects then
// belong to the reading thread.
std::string TopRowFirstBitmap()
{
    std::string bytes(14 + 40 + 4, '\0');
    const auto put = [&bytes](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, uint32_t(bytes.size()));
    put(10, 54);
    put(14, 40);
    put(18, 1);
    put(22, uint32_t(-1));
    put(26, 1 | 24u << 16);
    return bytes;
}

TEST(StartupThreads, LeaveTheMainThreadQtsOwn)
{
    for (const std::string& message : messages) EXPECT_EQ(message.find("main() thread"), std::string::npos) << message;
    EXPECT_EQ(QCoreApplication::instance()->thread(), QThread::currentThread());
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::DisableDisplayScaling();
    qInstallMessageHandler(Record);
    {
        testsupport::TempDir dir;
        const std::string frame = dir.File("frame.bmp");
        testsupport::WriteFile(frame, TopRowFirstBitmap());
        platform::PreloadBitmapFile(frame);
        platform::StartupPreload preload;
        // Both threads end here: the reading is taken, the preload waited for.
        if (platform::LoadBitmapFile(frame).isNull()) return 2;
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
