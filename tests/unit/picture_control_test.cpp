#include "platform/controls.h"

#include <QPalette>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using platform::TImage;

QImage Pattern(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x * 7 & 255, y * 11 & 255, (x + y) * 3 & 255));
    return image;
}

struct Drawn {
    bool opaque;
    QImage pixels;  // the parent as drawn, Format_RGB32
};

// A parent of a plain colour with the picture control at (5, 4), larger than
// its picture.
Drawn Draw(const QImage& picture, bool transparent)
{
    QWidget parent;
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(10, 200, 30));
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    parent.resize(60, 40);
    TImage image(&parent);
    image.setGeometry(5, 4, 40, 30);
    image.Picture().SetBitmap(picture);
    image.SetTransparent(transparent);
    image.PictureChanged();
    return {
        image.testAttribute(Qt::WA_OpaquePaintEvent), parent.grab().toImage().convertToFormat(QImage::Format_RGB32)};
}

// An opaque picture is painted over nothing (its window does not fill the
// background under it first); the control fills what the picture leaves
// uncovered itself, so the result is the same as with the fill.
TEST(PictureControl, AnOpaquePictureIsPaintedWithoutTheBackgroundBeneath)
{
    const QImage picture = Pattern(31, 17, QImage::Format_RGB32);
    const Drawn drawn = Draw(picture, false);
    EXPECT_TRUE(drawn.opaque);
    const QRgb background = qRgb(10, 200, 30);
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool inPicture = x >= 5 && x < 5 + 31 && y >= 4 && y < 4 + 17;
            const QRgb want = inPicture ? picture.pixel(x - 5, y - 4) : background;
            if (drawn.pixels.pixel(x, y) != want) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

// Where the picture lets the background show (see-through colour, alpha, or
// no picture at all), the window's own background stays beneath it.
TEST(PictureControl, SeeThroughPicturesKeepTheBackgroundBeneath)
{
    QImage keyed = Pattern(31, 17, QImage::Format_RGB32);
    QImage alpha = Pattern(31, 17, QImage::Format_ARGB32);
    alpha.setPixel(3, 3, qRgba(0, 0, 0, 0));
    struct Case {
        const char* what;
        QImage picture;
        bool transparent;
        QPoint seeThrough;  // a point of the picture where the background shows
    };
    const Case cases[] = {
        {"key colour", keyed, true, {0, 16}},
        {"alpha", alpha, false, {3, 3}},
        {"no picture", QImage(), false, {3, 3}},
    };
    for (const Case& c : cases) {
        const Drawn drawn = Draw(c.picture, c.transparent);
        EXPECT_FALSE(drawn.opaque) << c.what;
        EXPECT_EQ(drawn.pixels.pixel(5 + c.seeThrough.x(), 4 + c.seeThrough.y()), qRgb(10, 200, 30)) << c.what;
        EXPECT_EQ(drawn.pixels.pixel(50, 30), qRgb(10, 200, 30)) << c.what;
    }
}

}  // namespace
