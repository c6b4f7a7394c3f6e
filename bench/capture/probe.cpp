// Preloaded into the measured program (LD_PRELOAD) to mark moments that no X
// client can see: the countdown label set to "1" (the tick that captures),
// the start and end of the screen get, the JPEG encode and the decode, and at
// start-up the frame's reading, pixel writes and shape building.
// Each call is passed on unchanged; a mark is one clock read and one write
// of a short line to the descriptor named by ZELVANI_PROBE_FD.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <jpeglib.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

int ProbeFd()
{
    static const int fd = [] {
        const char* text = std::getenv("ZELVANI_PROBE_FD");
        return text ? std::atoi(text) : -1;
    }();
    return fd;
}

void Mark(const char* what)
{
    if (ProbeFd() < 0) return;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    char line[64];
    int n = std::snprintf(
        line, sizeof line, "%s %lld\n", what, static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec);
    if (write(ProbeFd(), line, size_t(n)) < 0) {
        // The harness went away: nothing to tell.
    }
}

// The function the call would have reached; `library` names where to look
// when Qt loaded it privately (its platform plugin's own libraries).
template <typename F>
F Next(const char* name, const char* library = nullptr)
{
    void* f = dlsym(RTLD_NEXT, name);
    if (!f && library) {
        void* handle = dlopen(library, RTLD_LAZY);
        if (handle) f = dlsym(handle, name);
    }
    if (!f) std::abort();
    return reinterpret_cast<F>(f);
}

}  // namespace

// Set at the first tick: the pixel writes are marked only before it (the
// start-up's corner repair), since the digits' shape writes hundreds of
// pixels at every tick and a mark each would slow the capture measured.
static bool ticked = false;

void QLabel::setText(const QString& text)
{
    using Fn = void (*)(QLabel*, const QString&);
    static const Fn next = Next<Fn>("_ZN6QLabel7setTextERK7QString");
    if (text == QLatin1String("1")) {
        Mark("tick");
        ticked = true;
    }
    next(this, text);
}

QImage QImageReader::read()
{
    using Fn = QImage (*)(QImageReader*);
    static const Fn next = Next<Fn>("_ZN12QImageReader4readEv");
    Mark("read_start");
    QImage image = next(this);
    Mark("read_end");
    return image;
}

void QImage::setPixel(int x, int y, uint index_or_rgb)
{
    using Fn = void (*)(QImage*, int, int, uint);
    static const Fn next = Next<Fn>("_ZN6QImage8setPixelEiij");
    if (ticked) return next(this, x, y, index_or_rgb);
    Mark("setpixel_start");
    next(this, x, y, index_or_rgb);
    Mark("setpixel_end");
}

QImage QImage::createMaskFromColor(QRgb color, Qt::MaskMode mode) const
{
    using Fn = QImage (*)(const QImage*, QRgb, Qt::MaskMode);
    static const Fn next = Next<Fn>("_ZNK6QImage19createMaskFromColorEjN2Qt8MaskModeE");
    Mark("mask_start");
    QImage mask = next(this, color, mode);
    Mark("mask_end");
    return mask;
}

void QWidget::setMask(const QRegion& region)
{
    using Fn = void (*)(QWidget*, const QRegion&);
    static const Fn next = Next<Fn>("_ZN7QWidget7setMaskERK7QRegion");
    next(this, region);
    Mark("shape_set");
}

extern "C" {

xcb_get_image_cookie_t xcb_get_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable, int16_t x, int16_t y,
                                     uint16_t width, uint16_t height, uint32_t plane_mask)
{
    using Fn = decltype(&xcb_get_image);
    static const Fn next = Next<Fn>("xcb_get_image");
    Mark("grab_start");
    return next(c, format, drawable, x, y, width, height, plane_mask);
}

xcb_get_image_cookie_t xcb_get_image_unchecked(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable, int16_t x,
                                               int16_t y, uint16_t width, uint16_t height, uint32_t plane_mask)
{
    using Fn = decltype(&xcb_get_image_unchecked);
    static const Fn next = Next<Fn>("xcb_get_image_unchecked");
    Mark("grab_start");
    return next(c, format, drawable, x, y, width, height, plane_mask);
}

xcb_get_image_reply_t* xcb_get_image_reply(xcb_connection_t* c, xcb_get_image_cookie_t cookie, xcb_generic_error_t** e)
{
    using Fn = decltype(&xcb_get_image_reply);
    static const Fn next = Next<Fn>("xcb_get_image_reply");
    xcb_get_image_reply_t* reply = next(c, cookie, e);
    Mark("grab_end");
    return reply;
}

xcb_shm_get_image_cookie_t xcb_shm_get_image(xcb_connection_t* c, xcb_drawable_t drawable, int16_t x, int16_t y,
                                             uint16_t width, uint16_t height, uint32_t plane_mask, uint8_t format,
                                             xcb_shm_seg_t shmseg, uint32_t offset)
{
    using Fn = decltype(&xcb_shm_get_image);
    static const Fn next = Next<Fn>("xcb_shm_get_image", "libxcb-shm.so.0");
    Mark("grab_start");
    return next(c, drawable, x, y, width, height, plane_mask, format, shmseg, offset);
}

xcb_shm_get_image_reply_t* xcb_shm_get_image_reply(xcb_connection_t* c, xcb_shm_get_image_cookie_t cookie,
                                                   xcb_generic_error_t** e)
{
    using Fn = decltype(&xcb_shm_get_image_reply);
    static const Fn next = Next<Fn>("xcb_shm_get_image_reply", "libxcb-shm.so.0");
    xcb_shm_get_image_reply_t* reply = next(c, cookie, e);
    Mark("grab_end");
    return reply;
}

xcb_void_cookie_t xcb_shape_mask(xcb_connection_t* c, xcb_shape_op_t operation, xcb_shape_kind_t destination_kind,
                                 xcb_window_t destination_window, int16_t x_offset, int16_t y_offset,
                                 xcb_pixmap_t source_bitmap)
{
    using Fn = decltype(&xcb_shape_mask);
    static const Fn next = Next<Fn>("xcb_shape_mask", "libxcb-shape.so.0");
    xcb_void_cookie_t cookie =
        next(c, operation, destination_kind, destination_window, x_offset, y_offset, source_bitmap);
    Mark("shape_sent");
    return cookie;
}

void jpeg_start_compress(j_compress_ptr cinfo, boolean write_all_tables)
{
    using Fn = decltype(&jpeg_start_compress);
    static const Fn next = Next<Fn>("jpeg_start_compress");
    Mark("encode_start");
    next(cinfo, write_all_tables);
}

void jpeg_finish_compress(j_compress_ptr cinfo)
{
    using Fn = decltype(&jpeg_finish_compress);
    static const Fn next = Next<Fn>("jpeg_finish_compress");
    next(cinfo);
    Mark("encode_end");
}

boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
    using Fn = decltype(&jpeg_start_decompress);
    static const Fn next = Next<Fn>("jpeg_start_decompress");
    Mark("decode_start");
    return next(cinfo);
}

boolean jpeg_finish_decompress(j_decompress_ptr cinfo)
{
    using Fn = decltype(&jpeg_finish_decompress);
    static const Fn next = Next<Fn>("jpeg_finish_decompress");
    boolean done = next(cinfo);
    Mark("decode_end");
    return done;
}

}  // extern "C"
