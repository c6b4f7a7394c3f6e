// The screen copy into a picture of the caller's: its memory is used again
// where it may be, and nothing shared with another image is written.
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "platform/screen.h"

namespace {

// Every test here sees one fixed 8 by 6 picture as the screen. The source installed in SetUp
// ignores the rectangle it is asked for, so a position such as (3, 4) does not change the expected
// pixels.
class ScreenCopyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = QImage(8, 6, QImage::Format_RGB32);
        // Each pixel gets its own colour, and the blue of 200 keeps it apart from the pure red
        // that the tests put into the target beforehand.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) screen.setPixel(x, y, qRgb(x * 30, y * 40, 200));
        platform::SetScreenSourceForTesting([this](const QRect&) { return screen; });
    }
    // The source captures this fixture by pointer, so it has to be removed before the fixture is
    // destroyed.
    void TearDown() override { platform::SetScreenSourceForTesting({}); }
    QImage screen;
};

}  // namespace

TEST_F(ScreenCopyTest, IntoAPictureOfTheSizeUsesItsMemory)
{
    platform::TScreenDC dc;
    std::vector<QRgb> memory(8 * 6, qRgb(255, 0, 0));
    QImage into(reinterpret_cast<uchar*>(memory.data()), 8, 6, 8 * 4, QImage::Format_RGB32);
    dc.CopyInto(QRect(3, 4, 8, 6), into);
    // constBits() never detaches, so the address shows whether the copy stayed in the caller's
    // buffer.
    EXPECT_EQ(into.constBits(), reinterpret_cast<const uchar*>(memory.data()));
    EXPECT_TRUE(QImage(reinterpret_cast<const uchar*>(memory.data()), 8, 6, 8 * 4, QImage::Format_RGB32) == screen);
    EXPECT_TRUE(dc.Copy(QRect(3, 4, 8, 6)) == screen);
}

TEST_F(ScreenCopyTest, ASharedWrongSizedOrOtherFormatPictureIsNotWritten)
{
    platform::TScreenDC dc;
    struct Case {
        const char* name;
        QImage into;
        bool shared;
    };
    QImage heldElsewhere(8, 6, QImage::Format_RGB32);
    heldElsewhere.fill(Qt::red);
    const QImage holder = heldElsewhere;
    const std::vector<Case> cases = {
        {"shared", heldElsewhere, true},
        {"other size", QImage(7, 6, QImage::Format_RGB32), false},
        {"other format", QImage(8, 6, QImage::Format_ARGB32), false},
        {"null", QImage(), false},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        // Filling detaches c.into from the entry in cases. The next line then shares the new
        // pixels with before, so CopyInto meets a shared picture in every case except the null
        // one.
        c.into.fill(Qt::red);
        const QImage before = c.into;  // keeps the old memory alive and unchanged
        dc.CopyInto(QRect(0, 0, 8, 6), c.into);
        EXPECT_EQ(c.into.size(), QSize(8, 6));
        EXPECT_EQ(c.into.format(), QImage::Format_RGB32);
        EXPECT_TRUE(c.into == screen);
        if (!before.isNull()) {
            EXPECT_EQ(before.pixel(0, 0), QColor(Qt::red).rgb());
        }
    }
    EXPECT_EQ(holder.pixel(0, 0), QColor(Qt::red).rgb());
}
