#include "platform/screen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace platform {

static TScreenSource& Source()
{
    static TScreenSource source;
    return source;
}

static int& Held()
{
    static int held = 0;
    return held;
}

void SetScreenSourceForTesting(TScreenSource source) { Source() = std::move(source); }
int HeldScreenContexts() { return Held(); }

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Take(T* reply)
{
    return Reply<T>(reply, &std::free);
}

xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The server sends 24- and 32-bit pixels as 32-bit words, low byte first,
// blue-green-red-alpha: QImage's RGB32 and ARGB32 layout on this machine.
bool PixelsFitQImage(xcb_connection_t* c)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return false;
    bool d24 = false, d32 = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == 24) d24 = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
        if (it.data->depth == 32) d32 = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    return d24 && d32 && screen->root_depth == 24;
}

struct Extensions {
    bool composite = false;
    bool shape = false;
    bool shm = false;  // MIT-SHM: gets straight into our memory (a local server)
};

const Extensions& Present(xcb_connection_t* c)
{
    static xcb_connection_t* checked = nullptr;
    static Extensions present;
    if (checked == c) return present;
    checked = c;
    present = Extensions();
    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(c, &xcb_composite_id);
    if (composite && composite->present && PixelsFitQImage(c)) {
        auto version = Take(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
        present.composite = version && (version->major_version > 0 || version->minor_version >= 2);
    }
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(c, &xcb_shape_id);
    present.shape = shape && shape->present;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    present.shm = shm && shm->present && PixelsFitQImage(c) &&
                  Take(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)) != nullptr;
    return present;
}

xcb_screen_t* Screen(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }

QRect ScreenRect(xcb_connection_t* c)
{
    xcb_screen_t* screen = Screen(c);
    return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

// A picture whose pixels lie in a shared-memory segment attached to the X
// server, so that a get writes them in place instead of sending them through
// the socket. The segment goes with the last copy of the picture.
struct Segment {
    xcb_connection_t* connection = nullptr;
    xcb_shm_seg_t id = 0;
    uint8_t* bits = nullptr;
    size_t bytes = 0;
};

std::vector<Segment*>& Segments()
{
    static std::vector<Segment*> live;
    return live;
}

void FreeSegment(void* info)
{
    auto* segment = static_cast<Segment*>(info);
    // The server lets go by itself when our connection closes.
    if (!QCoreApplication::closingDown() && Connection() == segment->connection) {
        xcb_shm_detach(segment->connection, segment->id);
        xcb_flush(segment->connection);
    }
    shmdt(segment->bits);
    auto& live = Segments();
    live.erase(std::remove(live.begin(), live.end(), segment), live.end());
    delete segment;
}

QImage SharedPicture(xcb_connection_t* c, const QSize& size, bool touch = true)
{
    const size_t bytes = size_t(size.width()) * size_t(size.height()) * 4;
    const int shm = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (shm < 0) return QImage();
    void* bits = shmat(shm, nullptr, 0);
    if (bits == reinterpret_cast<void*>(-1)) {
        shmctl(shm, IPC_RMID, nullptr);
        return QImage();
    }
    auto* segment = new Segment{c, xcb_generate_id(c), static_cast<uint8_t*>(bits), bytes};
    xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_checked(c, segment->id, uint32_t(shm), 0));
    // Marked for removal now, it goes once both sides have let go.
    shmctl(shm, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(bits);
        delete segment;
        return QImage();
    }
    Segments().push_back(segment);
    // Touched here once: our side's pages are then in place for every later
    // read and write (the server's side fills at its first write).
    if (touch) std::memset(segment->bits, 0, bytes);
    return QImage(
        segment->bits, size.width(), size.height(), size.width() * 4, QImage::Format_RGB32, &FreeSegment, segment);
}

const Segment* SegmentOf(const QImage& picture, xcb_connection_t* c)
{
    for (const Segment* segment : Segments())
        if (segment->bits == picture.constBits() && segment->connection == c) return segment;
    return nullptr;
}

bool HasSharedPicture(xcb_connection_t* c, size_t bytes)
{
    for (const Segment* segment : Segments())
        if (segment->connection == c && segment->bytes == bytes) return true;
    return false;
}

}  // namespace

QImage NewScreenPicture(const QSize& size)
{
    xcb_connection_t* c = Connection();
    // Not touched first: whoever fills it writes every pixel anyway.
    QImage picture = c && Present(c).shm && !size.isEmpty() ? SharedPicture(c, size, false) : QImage();
    return picture.isNull() ? QImage(size, QImage::Format_RGB32) : picture;
}

bool IsOnScreenPicture(const QImage& picture)
{
    xcb_connection_t* c = Connection();
    return c && !picture.isNull() && SegmentOf(picture, c) != nullptr;
}

bool PutOnScreen(WId window, const QImage& picture, const QRect& area, const QPoint& at)
{
    xcb_connection_t* c = Connection();
    const Segment* segment = c && !picture.isNull() ? SegmentOf(picture, c) : nullptr;
    const QRect part = area & picture.rect();
    if (!segment || window == 0) return false;
    if (part.isEmpty()) return true;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const auto drawable = static_cast<xcb_window_t>(window);
    xcb_create_gc(c, gc, drawable, 0, nullptr);
    // Depth 24: the root's, which shared pictures require here, and so our
    // windows'. Checked: the segment may be written again once we return.
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_shm_put_image_checked(c, drawable, gc, uint16_t(picture.width()), uint16_t(picture.height()),
                                     uint16_t(part.x()), uint16_t(part.y()), uint16_t(part.width()),
                                     uint16_t(part.height()), int16_t(at.x() + part.x() - area.x()),
                                     int16_t(at.y() + part.y() - area.y()), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                                     segment->id, 0));
    xcb_free_gc(c, gc);
    std::free(error);
    return true;
}

namespace {

// `area` of a drawable straight into the first rows of `into`, a shared
// picture at least the area's size.
bool SharedGet(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& area, const QImage& into)
{
    const Segment* segment = SegmentOf(into, c);
    if (!segment || area.isEmpty() || size_t(area.width()) * size_t(area.height()) * 4 > segment->bytes ||
        !into.isDetached())
        return false;
    auto reply = Take(xcb_shm_get_image_reply(
        c,
        xcb_shm_get_image(c, drawable, int16_t(area.x()), int16_t(area.y()), uint16_t(area.width()),
                          uint16_t(area.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id, 0),
        nullptr));
    return reply && (reply->depth == 24 || reply->depth == 32) &&
           reply->size >= uint32_t(area.width()) * uint32_t(area.height()) * 4;
}

// `area` of a drawable (in its own coordinates) as 32-bit pixels; a null
// image when the server refuses (the window went, or was unmapped).
QImage GetImage(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& area, QImage::Format format)
{
    if (area.isEmpty()) return QImage();
    auto reply =
        Take(xcb_get_image_reply(c,
                                 xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, static_cast<int16_t>(area.x()),
                                               static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                                               static_cast<uint16_t>(area.height()), ~0u),
                                 nullptr));
    if (!reply) return QImage();
    const int length = xcb_get_image_data_length(reply.get());
    if ((reply->depth != 24 && reply->depth != 32) || length < area.width() * area.height() * 4) return QImage();
    // The picture keeps the reply and frees it when it goes.
    uint8_t* data = xcb_get_image_data(reply.get());
    return QImage(data, area.width(), area.height(), area.width() * 4, format, &std::free, reply.release());
}

// The child of the root that holds `window` (its window manager's frame, or
// the window itself).
xcb_window_t TopLevelOf(xcb_connection_t* c, xcb_window_t window)
{
    const xcb_window_t root = Screen(c)->root;
    while (window != XCB_NONE) {
        auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return XCB_NONE;
        if (tree->parent == root || tree->parent == XCB_NONE) return window;
        window = tree->parent;
    }
    return XCB_NONE;
}

// A viewable top-level window other than ours, bottom to top.
struct TopLevel {
    xcb_window_t id = XCB_NONE;
    QRect outer;         // on the screen, border included
    QPoint inner;        // the window's origin on the screen
    bool alpha = false;  // 32 bits deep: its pixels carry alpha
};

std::vector<TopLevel> OtherTopLevels(xcb_connection_t* c, xcb_window_t own)
{
    std::vector<TopLevel> out;
    auto tree = Take(xcb_query_tree_reply(c, xcb_query_tree(c, Screen(c)->root), nullptr));
    if (!tree) return out;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes(count);
    std::vector<xcb_get_geometry_cookie_t> geometries(count);
    for (int i = 0; i < count; ++i) {
        attributes[i] = xcb_get_window_attributes(c, children[i]);
        geometries[i] = xcb_get_geometry(c, children[i]);
    }
    for (int i = 0; i < count; ++i) {
        auto a = Take(xcb_get_window_attributes_reply(c, attributes[i], nullptr));
        auto g = Take(xcb_get_geometry_reply(c, geometries[i], nullptr));
        if (!a || !g || children[i] == own) continue;
        if (a->map_state != XCB_MAP_STATE_VIEWABLE || a->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) continue;
        if (g->depth != 24 && g->depth != 32) continue;
        const int border = g->border_width;
        TopLevel top;
        top.id = children[i];
        top.outer = QRect(g->x, g->y, g->width + 2 * border, g->height + 2 * border);
        top.inner = QPoint(g->x + border, g->y + border);
        top.alpha = g->depth == 32;
        out.push_back(top);
    }
    return out;
}

// Where the window is drawn, on the screen: its bounding shape.
QRegion ShapeOf(xcb_connection_t* c, const TopLevel& top, bool shapeExtension)
{
    if (!shapeExtension) return QRegion(top.outer);
    auto reply =
        Take(xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, top.id, XCB_SHAPE_SK_BOUNDING), nullptr));
    if (!reply) return QRegion(top.outer);
    QRegion shape;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    const int count = xcb_shape_get_rectangles_rectangles_length(reply.get());
    for (int i = 0; i < count; ++i)
        shape += QRect(top.inner.x() + rects[i].x, top.inner.y() + rects[i].y, rects[i].width, rects[i].height);
    return shape & QRegion(top.outer);
}

// Copies `count` pixels with their unused alpha bits set: 24-bit pixels
// carry whatever the server left there, which must not reach the photo.
// `from` may equal `to`.
void CopyOpaque(QRgb* to, const QRgb* from, int count)
{
    int x = 0;
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_or_si128(pixels, alpha));
    }
#endif
    for (; x < count; ++x) to[x] = from[x] | 0xFF000000u;
}

// Lays `pixels` (the area `place` of the screen) into `out` (the area `at`
// of the screen) within `clip`: opaque pixels replace, translucent ones
// (premultiplied alpha) go over what lies below.
void Lay(QImage& out, const QPoint& at, const QImage& pixels, const QPoint& place, const QRegion& clip, bool alpha)
{
    for (const QRect& r : clip) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(pixels.constScanLine(y - place.y())) - place.x();
            auto* to = reinterpret_cast<QRgb*>(out.scanLine(y - at.y())) - at.x();
            if (!alpha) {
                CopyOpaque(to + r.left(), from + r.left(), r.width());
                continue;
            }
            for (int x = r.left(); x <= r.right(); ++x) {
                const QRgb s = from[x], d = to[x];
                const int keep = 255 - qAlpha(s);
                auto over = [keep](
                                int source, int below) { return std::min(255, source + (below * keep + 127) / 255); };
                to[x] = qRgb(over(qRed(s), qRed(d)), over(qGreen(s), qGreen(d)), over(qBlue(s), qBlue(d)));
            }
        }
    }
}

struct BeneathState {
    xcb_connection_t* connection = nullptr;
    QPointer<QWidget> own;
    std::vector<xcb_window_t> redirected;
    QImage background;  // the whole screen at the command
    QImage spare;       // a shared picture for the copy, made at the command
    bool begun = false;
    bool hooked = false;
};

BeneathState& Beneath()
{
    static BeneathState state;
    return state;
}

// Where no picture of the copy's size is kept from the last capture, one is
// made now and its pages touched on both sides (the server's by a get), so
// that the copy at the tick finds them ready.
void PrepareSpare(xcb_connection_t* c, BeneathState& state, const QSize& size)
{
    state.spare = QImage();
    if (!Present(c).shm || size.isEmpty() || HasSharedPicture(c, size_t(size.width()) * size_t(size.height()) * 4))
        return;
    state.spare = SharedPicture(c, size);
    if (state.spare.isNull()) return;
    const QRect warm = QRect(QPoint(0, 0), size) & ScreenRect(c);
    SharedGet(c, Screen(c)->root, warm, state.spare);
}

xcb_window_t OwnTopLevel(const BeneathState& state)
{
    if (!state.own) return XCB_NONE;
    return TopLevelOf(state.connection, static_cast<xcb_window_t>(state.own->winId()));
}

// Writes `colour` over `clip` (on the screen) of `out`, the area `rect`.
void Fill(QImage& out, const QRect& rect, const QRegion& clip, QRgb colour)
{
    for (const QRect& r : clip) {
        const QRect local = r.translated(-rect.topLeft());
        for (int y = local.top(); y <= local.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(out.scanLine(y)) + local.left(), local.width(), colour);
    }
}

// What the server wrote straight into the picture, with its alpha bits set.
void MakeOpaque(QImage& out)
{
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        CopyOpaque(row, row, out.width());
    }
}

// Lays `clip` (on the screen) of a drawable whose origin lies at `origin`
// into `out`, the area `rect`: straight into its memory when one opaque
// drawable gives the whole of it, else through a get of its own. False when
// the server refuses.
bool Fetch(xcb_connection_t* c, xcb_drawable_t drawable, const QPoint& origin, const QRegion& clip, bool alpha,
           QImage& out, const QRect& rect)
{
    if (clip.isEmpty()) return true;
    const QRect box = clip.boundingRect();
    const bool whole = clip.rectCount() == 1 && box == rect;
    if (whole && !alpha && out.size() == rect.size() && SharedGet(c, drawable, rect.translated(-origin), out)) {
        MakeOpaque(out);
        return true;
    }
    QImage pixels = GetImage(
        c, drawable, box.translated(-origin), alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (pixels.isNull()) return false;
    Lay(out, rect.topLeft(), pixels, box.topLeft(), clip, alpha);
    return true;
}

// The desktop background over `uncovered`: the root's picture where it names
// one, else the screen as it was at the command.
void LayBackground(xcb_connection_t* c, const BeneathState& state, QImage& out, const QRect& rect,
                   const QRegion& uncovered)
{
    if (uncovered.isEmpty()) return;
    QRegion rest = uncovered;
    static const char name[] = "_XROOTPMAP_ID";
    auto atom = Take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr));
    auto property = atom && atom->atom != XCB_NONE
                        ? Take(xcb_get_property_reply(
                              c, xcb_get_property(c, 0, Screen(c)->root, atom->atom, XCB_ATOM_PIXMAP, 0, 1), nullptr))
                        : Take<xcb_get_property_reply_t>(nullptr);
    if (property && property->format == 32 && xcb_get_property_value_length(property.get()) >= 4) {
        const xcb_pixmap_t pixmap = *static_cast<const uint32_t*>(xcb_get_property_value(property.get()));
        auto geometry = Take(xcb_get_geometry_reply(c, xcb_get_geometry(c, pixmap), nullptr));
        if (geometry && geometry->depth == 24) {
            const QRegion inPixmap = uncovered & QRegion(0, 0, geometry->width, geometry->height);
            if (Fetch(c, pixmap, QPoint(0, 0), inPixmap, false, out, rect)) rest -= inPixmap;
        }
    }
    if (rest.isEmpty()) return;
    if (state.background.isNull()) Fill(out, rect, rest, 0xFF000000u);
    else Lay(out, rect.topLeft(), state.background, QPoint(0, 0), rest, false);
}

void ComposeBeneath(const BeneathState& state, const QRect& rect, QImage& out)
{
    xcb_connection_t* c = state.connection;
    const QRect visible = rect & ScreenRect(c);
    Fill(out, rect, QRegion(rect) - QRegion(visible), 0xFF000000u);
    const bool shape = Present(c).shape;
    // From the top down: what an opaque window covers needs nothing below it.
    std::vector<TopLevel> tops = OtherTopLevels(c, OwnTopLevel(state));
    std::vector<QRegion> areas(tops.size());
    QRegion uncovered(visible);
    for (size_t i = tops.size(); i-- > 0;) {
        if (uncovered.isEmpty()) break;
        if (!tops[i].outer.intersects(uncovered.boundingRect())) continue;
        areas[i] = ShapeOf(c, tops[i], shape) & uncovered;
        if (!tops[i].alpha) uncovered -= areas[i];
    }
    LayBackground(c, state, out, rect, uncovered);
    for (size_t i = 0; i < tops.size(); ++i) {
        // A window that went meanwhile leaves black.
        if (!Fetch(c, tops[i].id, tops[i].inner, areas[i], tops[i].alpha, out, rect))
            Fill(out, rect, areas[i], 0xFF000000u);
    }
}

// The screen as the X server composes it, parts off the screen black.
void GrabScreen(xcb_connection_t* c, const QRect& rect, QImage& out)
{
    const QRect visible = rect & ScreenRect(c);
    Fill(out, rect, QRegion(rect) - QRegion(visible), 0xFF000000u);
    if (!Fetch(c, Screen(c)->root, QPoint(0, 0), QRegion(visible), false, out, rect))
        Fill(out, rect, QRegion(visible), 0xFF000000u);
}

}  // namespace

bool ComposesBeneath()
{
    xcb_connection_t* c = Connection();
    return c && Present(c).composite;
}

void BeginBeneath(QWidget* own, const QRect& rect)
{
    xcb_connection_t* c = Connection();
    if (!c || !Present(c).composite) return;
    BeneathState& state = Beneath();
    if (!state.hooked) {
        state.hooked = true;
        // A countdown cut short by the end of the program hands its windows back.
        QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, [] { EndBeneath(); });
    }
    state.connection = c;
    state.own = own;
    if (!state.begun) {
        // The background is read once per countdown: on a restart our digits
        // stand on the screen already.
        state.begun = true;
        PrepareSpare(c, state, rect.size());
        // In shared memory too: given back whole when it goes, where a big
        // allocation would leave the heap grown.
        const QRect screen = ScreenRect(c);
        if (Present(c).shm) state.background = SharedPicture(c, screen.size());
        if (state.background.isNull() || !SharedGet(c, Screen(c)->root, screen, state.background))
            state.background = GetImage(c, Screen(c)->root, screen, QImage::Format_RGB32);
    }
    std::vector<xcb_window_t> asked;
    std::vector<xcb_void_cookie_t> cookies;
    for (const TopLevel& top : OtherTopLevels(c, OwnTopLevel(state))) {
        if (!top.outer.intersects(rect)) continue;
        if (std::find(state.redirected.begin(), state.redirected.end(), top.id) != state.redirected.end()) continue;
        asked.push_back(top.id);
        cookies.push_back(xcb_composite_redirect_window_checked(c, top.id, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    }
    for (size_t i = 0; i < cookies.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookies[i])) std::free(error);
        else state.redirected.push_back(asked[i]);
    }
}

void EndBeneath()
{
    BeneathState& state = Beneath();
    if (!state.begun && state.redirected.empty()) return;
    xcb_connection_t* c = state.connection;
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_window_t window : state.redirected)
        cookies.push_back(xcb_composite_unredirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    // A window that went meanwhile took its redirection with it.
    for (xcb_void_cookie_t cookie : cookies)
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) std::free(error);
    state.redirected.clear();
    // Giving back the screen's pages takes milliseconds, on both sides of
    // the shared memory: that comes once the photo window has been shown and
    // painted, rather than in the middle of it.
    if (!state.background.isNull() && qApp)
        QTimer::singleShot(200, qApp, [background = std::move(state.background)] {});
    state.background = QImage();
    state.spare = QImage();
    state.begun = false;
}

TScreenDC::TScreenDC() { ++Held(); }
TScreenDC::~TScreenDC() { --Held(); }

QImage TScreenDC::Copy(const QRect& rect) const
{
    QImage out;
    CopyInto(rect, out);
    return out;
}

void TScreenDC::CopyInto(const QRect& rect, QImage& into) const
{
    xcb_connection_t* c = Connection();
    BeneathState& state = Beneath();
    const bool fits = into.size() == rect.size() && into.format() == QImage::Format_RGB32 && into.isDetached();
    if (!fits) {
        if (c && state.spare.size() == rect.size()) into = state.spare;
        else if (c && Present(c).shm && !rect.isEmpty()) into = SharedPicture(c, rect.size());
        else into = QImage();
        if (into.isNull()) into = QImage(rect.size(), QImage::Format_RGB32);
    }
    state.spare = QImage();
    if (rect.isEmpty()) return;
    if (Source()) {
        into.fill(Qt::black);
        QPainter painter(&into);
        painter.drawImage(0, 0, Source()(rect).convertToFormat(QImage::Format_RGB32));
    } else if (state.begun && state.connection == c) {
        ComposeBeneath(state, rect, into);
    } else if (c) {
        GrabScreen(c, rect, into);
    } else {
        // Without X (the offscreen platform): what the screen gives, the rest black.
        into.fill(Qt::black);
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QPainter painter(&into);
            painter.drawImage(0, 0, screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage());
        }
    }
}

}  // namespace platform
