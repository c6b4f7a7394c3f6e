// The frame window's shape: its bits (one rule for the key colour, the parts
// outside the picture and the extra rectangles) and the pieces in which it
// goes to the X server.
#include <cstdint>
#include <string>
#include <vector>

#include <QImage>
#include <QRegion>
#include <gtest/gtest.h>

#include "platform/key_shape.h"
#include "platform/keycolor.h"

namespace {

// In the bits an index of 1 means that the pixel belongs to the window's shape, and 0 that it is
// cut out.
bool Bit(const QImage& bits, int x, int y) { return bits.pixelIndex(x, y) == 1; }

TEST(ShapeBits, EachPixelByTheKeyRuleOutsideAndExtraAlwaysIn)
{
    const uint32_t key = 0x20A040;
    struct Case {
        const char* what;
        QSize window;
        QPoint origin;
        QSize picture;
        QRegion extra;
    };
    // The widths 37, 70 and 50 are not multiples of 8, so rows end inside a byte. The second extra
    // rectangle of the third case reaches column 54 and row 16 of a 50 by 12 window, and the last
    // picture has 13 columns beyond its window; neither may disturb the result.
    const Case cases[] = {
        {"under a menu bar", QSize(37, 21), QPoint(0, 18), QSize(37, 3), {}},
        {"wide rows in blocks and a tail", QSize(70, 9), QPoint(0, 2), QSize(70, 7), QRegion(1, 2, 20, 5)},
        {"at an odd column, extra rectangles", QSize(50, 12), QPoint(3, 1), QSize(40, 10),
         QRegion(QRect(0, 0, 9, 4)) + QRegion(QRect(30, 8, 25, 9))},
        {"picture wider than the window", QSize(20, 6), QPoint(0, 0), QSize(33, 6), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Key pixels with every kind of alpha byte, and pixels one step off the key.
        QImage picture(c.picture, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            // The words are written straight into the row because setPixel would force the top
            // byte of an RGB32 pixel to 0xFF.
            auto* row = reinterpret_cast<uint32_t*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const uint32_t alpha[] = {0xFF000000u, 0x00000000u, 0x7F000000u};
                // In row 0, x = 0 gives key + 1, x = 1 gives the key itself, and x = 3 gives grey
                // (21 % 5 is 1, 3 % 3 is 0).
                const uint32_t rgb = (x * 7 + y * 3) % 5 == 0 ? key + 1 : (x + y) % 3 ? key : 0x808080u;
                row[x] = alpha[(x + 2 * y) % 3] | rgb;
            }
        }
        const QImage bits = platform::BuildShapeBits(c.window, picture, c.origin, key, c.extra);
        ASSERT_EQ(bits.size(), c.window);
        ASSERT_EQ(bits.format(), QImage::Format_MonoLSB);
        const QRect placed(c.origin, c.picture);
        long wrong = 0;
        std::string first;
        for (int y = 0; y < c.window.height(); ++y)
            for (int x = 0; x < c.window.width(); ++x) {
                // The expected bit starts as in, a key pixel of the picture takes it out, and an
                // extra rectangle puts it back. The extra test must come last, since it wins over
                // the key.
                bool in = true;
                if (placed.contains(x, y)) {
                    const QRgb pixel =
                        reinterpret_cast<const QRgb*>(picture.constScanLine(y - c.origin.y()))[x - c.origin.x()];
                    in = !platform::IsKeyColor(pixel, key);
                }
                if (c.extra.contains(QPoint(x, y))) in = true;
                if (Bit(bits, x, y) != in) {
                    // wrong++ yields the old count, so only the first mismatch is noted while all
                    // are counted.
                    if (!wrong++) first = std::to_string(x) + "," + std::to_string(y);
                }
            }
        EXPECT_EQ(wrong, 0) << "first at " << first;
    }
}

// An empty window must give a null image, not one of some minimum size.
TEST(ShapeBits, NoWindowGivesNoBits)
{
    EXPECT_TRUE(platform::BuildShapeBits(QSize(0, 0), QImage(), QPoint(0, 0), 0, {}).isNull());
}

TEST(ShapePieces, EveryRowOnceAndEveryRequestWithinTheLimit)
{
    struct Case {
        int height;
        int bytesPerRow;
        size_t header;
        size_t limit;
        size_t pieces;
    };
    // In the second case (262144 - 28) / 256 leaves room for 1023 whole rows, so 2066 rows go as
    // 1023 + 1023 + 20, three pieces. In the first, 28 + 1080 * 240 is 259228 bytes, far below the
    // limit, so one piece is enough.
    const Case cases[] = {
        {1080, 240, 28, 16 * 1024 * 1024, 1},  // 1920 wide, big requests
        {2066, 256, 28, 256 * 1024, 3},        // 2048 wide, the core protocol's 256 KiB
        {2066, 256, 28, 256 + 28, 2066},       // room for one row exactly
        {10, 4096, 28, 1000, 10},              // not even one row fits: one row a piece
        {0, 4, 28, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.height) + " rows of " + std::to_string(c.bytesPerRow) + " under " +
                     std::to_string(c.limit));
        const std::vector<platform::TShapePiece> pieces =
            platform::ShapePieces(c.height, c.bytesPerRow, c.header, c.limit);
        EXPECT_EQ(pieces.size(), c.pieces);
        // next is the row at which the following piece has to start. Pieces that join up from row
        // 0 and end at the height cover each row exactly once, and a height of 0 passes with no
        // pieces.
        int next = 0;
        for (const platform::TShapePiece& piece : pieces) {
            EXPECT_EQ(piece.firstRow, next);
            EXPECT_GE(piece.rows, 1);
            // The limit can only be kept if the header and one row fit. With 28 + 4096 against
            // 1000 they do not, so the size check is left out there.
            if (c.header + c.bytesPerRow <= c.limit) {
                EXPECT_LE(c.header + size_t(piece.rows) * c.bytesPerRow, c.limit);
            }
            next += piece.rows;
        }
        EXPECT_EQ(next, c.height);
    }
}

}  // namespace
