#include "platform/key_shape.h"

#include "platform/controls.h"
#include "platform/keycolor.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <QBitmap>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace platform {

std::vector<TShapePiece> ShapePieces(int height, int bytesPerRow, size_t headerBytes, size_t maxRequestBytes)
{
    std::vector<TShapePiece> pieces;
    size_t room = maxRequestBytes > headerBytes ? maxRequestBytes - headerBytes : 0;
    int perPiece =
        bytesPerRow > 0 ? static_cast<int>(std::min<size_t>(room / static_cast<size_t>(bytesPerRow), INT_MAX)) : height;
    if (perPiece < 1) perPiece = 1;
    for (int row = 0; row < height; row += perPiece) pieces.push_back({row, std::min(perPiece, height - row)});
    return pieces;
}

// Sets bits [from, to) of a Format_MonoLSB row.
static void SetBits(uchar* row, int from, int to)
{
    for (; from < to && (from & 7); ++from) row[from >> 3] |= uchar(1u << (from & 7));
    int wholeEnd = to & ~7;
    if (from < wholeEnd) {
        std::memset(row + (from >> 3), 0xFF, static_cast<size_t>((wholeEnd - from) >> 3));
        from = wholeEnd;
    }
    for (; from < to; ++from) row[from >> 3] |= uchar(1u << (from & 7));
}

// One picture row into the shape row starting at bit `at`: 1 where the pixel
// is not the key colour.
static void PictureRowBits(const QRgb* pixels, int width, uint32_t key, uchar* row, int at)
{
    int x = 0;
#if defined(__SSE2__)
    if ((at & 7) == 0) {
        const __m128i keys = _mm_set1_epi32(static_cast<int>(key));
        auto load = [pixels](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)); };
        auto lanes = [&](int i) { return _mm_movemask_ps(_mm_castsi128_ps(KeyColorLanes(load(i), keys))); };
        uchar* out = row + (at >> 3);
        for (; x + 16 <= width; x += 16) {
            unsigned keyBits = unsigned(lanes(x)) | unsigned(lanes(x + 4)) << 4 | unsigned(lanes(x + 8)) << 8 |
                               unsigned(lanes(x + 12)) << 12;
            unsigned opaque = ~keyBits & 0xFFFFu;
            out[x >> 3] = uchar(opaque);
            out[(x >> 3) + 1] = uchar(opaque >> 8);
        }
    }
#endif
    for (; x < width; ++x) {
        int bit = at + x;
        if (IsKeyColor(pixels[x], key)) row[bit >> 3] &= uchar(~(1u << (bit & 7)));
        else row[bit >> 3] |= uchar(1u << (bit & 7));
    }
}

// Sets the bits of `region` (clipped to the bitmap).
static void UniteShapeBits(QImage& bits, const QRegion& region)
{
    const QRect window(QPoint(0, 0), bits.size());
    for (const QRect& rect : region) {
        QRect part = rect & window;
        for (int y = part.top(); y <= part.bottom(); ++y) SetBits(bits.scanLine(y), part.left(), part.right() + 1);
    }
}

QImage BuildShapeBits(QSize size, const QImage& picture, QPoint origin, uint32_t key, const QRegion& extra)
{
    QImage bits(size, QImage::Format_MonoLSB);
    if (bits.isNull()) return bits;
    bits.fill(1);
    QRect window(QPoint(0, 0), size);
    QRect placed = QRect(origin, picture.size()) & window;
    for (int y = placed.top(); y <= placed.bottom(); ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(y - origin.y()));
        PictureRowBits(pixels + (placed.left() - origin.x()), placed.width(), key, bits.scanLine(y), placed.left());
    }
    UniteShapeBits(bits, extra);
    return bits;
}

namespace {

// The bits laid out as the server's bitmap format wants them (QImage's rows
// are least significant bit first, padded to 32 bits, bytes in memory order).
QByteArray ServerBitmap(const QImage& bits, const xcb_setup_t* setup, int& stride)
{
    const int pad = setup->bitmap_format_scanline_pad;
    const int unit = setup->bitmap_format_scanline_unit;
    const bool msbBits = setup->bitmap_format_bit_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const bool msbBytes = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    stride = (bits.width() + pad - 1) / pad * pad / 8;
    QByteArray out(qsizetype(stride) * bits.height(), '\0');
    const int copy = std::min<int>(stride, static_cast<int>(bits.bytesPerLine()));
    for (int y = 0; y < bits.height(); ++y) {
        auto* row = reinterpret_cast<uchar*>(out.data()) + qsizetype(y) * stride;
        std::memcpy(row, bits.constScanLine(y), static_cast<size_t>(copy));
        if (msbBits)
            for (int i = 0; i < stride; ++i) {
                uchar b = row[i];
                b = uchar((b & 0xF0) >> 4 | (b & 0x0F) << 4);
                b = uchar((b & 0xCC) >> 2 | (b & 0x33) << 2);
                row[i] = uchar((b & 0xAA) >> 1 | (b & 0x55) << 1);
            }
        // A unit's bytes go in the server's byte order; where it differs
        // from the bit order the bytes of each unit swap.
        if (unit > 8 && msbBits != msbBytes)
            for (int i = 0; i + unit / 8 <= stride; i += unit / 8) std::reverse(row + i, row + i + unit / 8);
    }
    return out;
}

// Sends the shape as a 1-bit pixmap, uploaded in pieces under the server's
// request limit; a rectangle list for a finely detailed frame exceeds it.
void SendShape(QWidget* window, const QImage& bits)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window->testAttribute(Qt::WA_WState_Created) || !window->windowHandle()) return;
    const auto target = static_cast<xcb_window_t>(window->winId());
    if (bits.isNull() || bits.width() == 0 || bits.height() == 0) {
        xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, target, 0, 0, XCB_NONE);
        xcb_flush(connection);
        return;
    }
    int stride = 0;
    QByteArray data = ServerBitmap(bits, xcb_get_setup(connection), stride);
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, 1, pixmap, target, uint16_t(bits.width()), uint16_t(bits.height()));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    // The limit counts 4-byte units; a big request's header has 4 more bytes.
    const size_t limit = size_t(xcb_get_maximum_request_length(connection)) * 4;
    const size_t header = sizeof(xcb_put_image_request_t) + 4;
    for (TShapePiece piece : ShapePieces(bits.height(), stride, header, limit))
        xcb_put_image(connection, XCB_IMAGE_FORMAT_XY_PIXMAP, pixmap, gc, uint16_t(bits.width()), uint16_t(piece.rows),
                      0, int16_t(piece.firstRow), 0, 1, uint32_t(piece.rows * stride),
                      reinterpret_cast<const uint8_t*>(data.constData()) + qsizetype(piece.firstRow) * stride);
    xcb_shape_mask(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, target, 0, 0, pixmap);
    xcb_free_gc(connection, gc);
    xcb_free_pixmap(connection, pixmap);
    xcb_flush(connection);
}

class KeyShape : public QObject {
public:
    explicit KeyShape(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName("KeyShape");
        window->installEventFilter(this);
    }

    static KeyShape* Find(QWidget* window)
    {
        return window->findChild<KeyShape*>("KeyShape", Qt::FindDirectChildrenOnly);
    }
    static KeyShape* Of(QWidget* window)
    {
        KeyShape* shape = Find(window);
        return shape ? shape : new KeyShape(window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Resize:
                Apply();
                break;
            // A new native window starts without our shape.
            case QEvent::Show:
            case QEvent::WinIdChange:
                SendShape(window_, bits);
                break;
            default:
                break;
            }
            return false;
        }
        // A part moved, resized, appeared or went.
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::Move:
        case QEvent::Resize:
            if (!drawing_) ScheduleParts();
            break;
        default:
            break;
        }
        return false;
    }

    // The parts' shape follows once the handler that changed them returns:
    // one shape for all its changes, and none in the middle of a capture
    // (whose window shows the new digit only when the photo window opens).
    void ScheduleParts()
    {
        if (scheduled_) return;
        scheduled_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                scheduled_ = false;
                ApplyParts();
            },
            Qt::QueuedConnection);
    }

    void Apply()
    {
        const QImage& image = picture ? picture->Picture().Bitmap() : QImage();
        if (!on || !picture || image.isNull()) {
            frameBits_ = QImage();
        } else {
            QImage pixels =
                image.format() == QImage::Format_RGB32 ? image : image.convertToFormat(QImage::Format_RGB32);
            frameBits_ = BuildShapeBits(window_->size(), pixels, picture->mapTo(window_, QPoint(0, 0)), value, {});
        }
        ApplyParts();
    }

    // The frame stays, the parts changed: only their pixels are added again.
    void ApplyParts()
    {
        bits = frameBits_;
        if (!bits.isNull() && !parts.empty()) UniteShapeBits(bits, PartsShape());
        SendShape(window_, bits);
    }

    // What the parts draw, in the window's coordinates. Drawing a part
    // delivers its pending move and resize first.
    QRegion PartsShape()
    {
        if (drawing_) return QRegion();
        drawing_ = true;
        QRegion drawn;
        for (const QPointer<QWidget>& part : parts)
            if (part && part->isVisibleTo(window_))
                drawn += DrawnPixels(part).translated(part->mapTo(window_, QPoint(0, 0)));
        drawing_ = false;
        return drawn;
    }

    // The pixels a control with no background of its own draws.
    static QRegion DrawnPixels(QWidget* part)
    {
        QImage image(part->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        part->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage drawn(image.size(), QImage::Format_MonoLSB);
        // Index 1 is black, which a bitmap counts as set.
        drawn.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        drawn.fill(0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) drawn.setPixel(x, y, 1);
        return QRegion(QBitmap::fromImage(drawn));
    }

    QPointer<TImage> picture;
    std::vector<QPointer<QWidget>> parts;
    uint32_t value = 0;
    bool on = false;
    QImage bits;

private:
    QWidget* window_;
    QImage frameBits_;
    bool drawing_ = false;
    bool scheduled_ = false;
};

}  // namespace

void SetTransparentColorValue(QWidget* window, TImage* picture, QRgb value)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->picture = picture;
    shape->value = value & RgbBits;
    if (shape->on) shape->Apply();
}

void SetShapeParts(QWidget* window, const std::vector<QWidget*>& parts)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->parts.assign(parts.begin(), parts.end());
    for (QWidget* part : parts) part->installEventFilter(shape);
    shape->Apply();
}

void RefreshShape(QWidget* window) { KeyShape::Of(window)->ScheduleParts(); }

void SetTransparentColor(QWidget* window, TImage* picture, bool on)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->picture = picture;
    shape->on = on;
    shape->Apply();
}

QImage WindowShape(QWidget* window)
{
    KeyShape* shape = KeyShape::Find(window);
    return shape ? shape->bits : QImage();
}

}  // namespace platform
