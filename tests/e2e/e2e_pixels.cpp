// Pixel work for the end-to-end scripts: draws the picture that lies beneath
// the program's windows, puts it on the X root window, talks to windows the
// way a window manager's close box would, and checks screenshots and photo
// files against what the user must see. It decodes and encodes JPEG with
// libjpeg itself (the tests' reference encoder), so the checks do not lean on
// the program's own code.
//
// Every check prints what it found and exits 1 (with the reason on stderr)
// when the picture is wrong; 2 means the tool was used wrongly.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QString>

#include <jpeglib.h>
#include <xcb/composite.h>
#include <xcb/xcb.h>

#include "e2e_pattern.h"
#include "support/reference_jpeg.h"

namespace {

// std::exit does not unwind, so destructors of the callers' locals do not run. Being [[noreturn]],
// it lets callers use a checked value straight after the check.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "e2e_pixels: %s\n", message.c_str());
    std::exit(1);
}

[[noreturn]] void Usage()
{
    std::fprintf(stderr,
                 "usage: e2e_pixels root OUT.png W H\n"
                 "       e2e_pixels set-root PICTURE.png\n"
                 "       e2e_pixels close-window WINDOW-ID\n"
                 "       e2e_pixels has-compositor\n"
                 "       e2e_pixels same A.png B.png\n"
                 "       e2e_pixels check-frame SHOT.png ROOT.png FRAME.bmp WINX WINY WINW WINH [--digits]\n"
                 "       e2e_pixels check-opaque SHOT.png ROOT.png X Y W H\n"
                 "       e2e_pixels check-photo PHOTO.jpg ROOT.png FRAME.bmp X Y [--exact]\n"
                 "       e2e_pixels frame OUT.bmp W H\n"
                 "       e2e_pixels paste BASE.png OUT.png [SEED X Y W H]...\n"
                 "       e2e_pixels redirected WINDOW-ID\n"
                 "       e2e_pixels cut BASE.png SHOT.png OUT.png X Y W H\n"
                 "       e2e_pixels over BASE.png OUT.png SEED ALPHA X Y W H\n"
                 "       e2e_pixels check-shown SHOT.png PHOTO.jpg X Y\n"
                 "       e2e_pixels ink SHOT.png X Y W H MIN\n"
                 "       e2e_pixels no-red SHOT.png X Y W H\n");
    std::exit(2);
}

// Accepts the whole argument or nothing: an empty string or trailing characters, as in "12px", end
// in the usage text and exit code 2.
int Number(const char* text)
{
    char* end = nullptr;
    // Base 0 takes decimal as well as 0x-prefixed hexadecimal, the form in which X tools print
    // window ids. A leading zero means octal, so "010" is 8.
    long value = std::strtol(text, &end, 0);
    if (!*text || *end) Usage();
    return static_cast<int>(value);
}

QImage LoadRgb(const std::string& path)
{
    QImage image(QString::fromStdString(path));
    if (image.isNull()) Fail("cannot read the picture " + path);
    // One common format, so that the pixels of different PNG and BMP files can be compared
    // directly whatever depth or palette they were stored with.
    return image.convertToFormat(QImage::Format_RGB32);
}

// Drops the alpha byte, which says nothing about what is seen on the screen and would make equal
// colours compare as different.
uint32_t Rgb(QRgb pixel) { return pixel & 0xFFFFFFu; }

// The largest difference in a single channel, used where JPEG loss has to be tolerated. Between
// (10, 20, 30) and (11, 20, 28) it is 2.
int ChannelDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// The sum over the channels, so 1 means exactly one channel is off by exactly one. For (10, 20,
// 30) and (11, 20, 28) it is 3.
int StepDistance(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

std::string Hex(QRgb pixel)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", Rgb(pixel));
    return text;
}

// ---- the picture beneath ---------------------------------------------------

// Busy and colourful, so a pixel shifted by one or taken from the wrong place
// shows; no channel at 0 or 255 (the sample frames' key colours use only
// those) and never grey (the window's own background and text are grey).
QImage RootPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int r = (x * 5 + y * 3) % 256;
            int g = (x * 2 + y * 7 + 85) % 256;
            int b = ((x ^ y) * 3 + 170) % 256;
            // Squeezes 0..255 into 16..239: 0 becomes 16, and 255 becomes 16 + 223 = 239.
            r = 16 + r * 224 / 256;
            g = 16 + g * 224 / 256;
            b = 16 + b * 224 / 256;
            // Red and green this close could look grey, so red moves on by 64, wrapping within
            // 16..239: 100 becomes 164, and 200 becomes 248 % 224 + 16 = 40. Either way it ends up
            // more than 50 away from green.
            if (std::abs(r - g) < 8) r = (r + 64 - 16) % 224 + 16;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

// ---- X ------------------------------------------------------------------------

struct Display {
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screen = nullptr;
    Display()
    {
        connection = xcb_connect(nullptr, nullptr);
        if (!connection || xcb_connection_has_error(connection)) Fail("cannot reach the X display");
        // Takes the first screen of the server, whatever screen number the display name asks for.
        screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    ~Display() { xcb_disconnect(connection); }
    // Asks for something trivial and waits for the answer. The server handles a client's requests
    // in order, so the reply shows that all earlier ones have been processed. The reply is
    // allocated by xcb and has to be freed.
    void Sync() { std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); }
    xcb_atom_t Atom(const char* name)
    {
        // The 0 means that the atom is created if it does not exist yet, so a missing name is no
        // error.
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        if (!reply) Fail(std::string("cannot intern ") + name);
        xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }
};

// The root window's background becomes the picture; the server keeps it after
// we disconnect (Xvfb must run with -noreset to keep it past the last client).
void SetRoot(const QImage& picture)
{
    Display display;
    xcb_screen_t* screen = display.screen;
    const xcb_setup_t* setup = xcb_get_setup(display.connection);
    if (screen->root_depth != 24) Fail("the screen is not 24 bits deep");
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) Fail("the server's image byte order is not LSB first");
    bool fourBytes = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 24 && it.data->bits_per_pixel == 32) fourBytes = true;
    if (!fourBytes) Fail("depth 24 does not use 32 bits per pixel here");

    QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    xcb_pixmap_t pixmap = xcb_generate_id(display.connection);
    xcb_create_pixmap(
        display.connection, 24, pixmap, screen->root, static_cast<uint16_t>(width), static_cast<uint16_t>(height));
    xcb_gcontext_t gc = xcb_generate_id(display.connection);
    xcb_create_gc(display.connection, gc, pixmap, 0, nullptr);
    // Requests are bounded in size: send a band of rows at a time.
    const uint32_t maxBytes = xcb_get_maximum_request_length(display.connection) * 4u - 64u;
    const int bandRows = std::max(1, static_cast<int>(maxBytes / (static_cast<uint32_t>(width) * 4u)));
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        std::vector<uint8_t> band(static_cast<size_t>(width) * 4 * rows);
        for (int row = 0; row < rows; ++row)
            std::memcpy(band.data() + static_cast<size_t>(row) * width * 4, image.constScanLine(top + row),
                        static_cast<size_t>(width) * 4);
        xcb_put_image(display.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(rows), 0, static_cast<int16_t>(top), 0, 24,
                      static_cast<uint32_t>(band.size()), band.data());
    }
    uint32_t value = pixmap;
    xcb_change_window_attributes(display.connection, screen->root, XCB_CW_BACK_PIXMAP, &value);
    xcb_clear_area(display.connection, 0, screen->root, 0, 0, 0, 0);
    xcb_free_gc(display.connection, gc);
    xcb_free_pixmap(display.connection, pixmap);
    display.Sync();
}

// What a window manager does for a click on the close box: ask the client to
// delete the window (WM_DELETE_WINDOW), rather than destroying it under it.
void CloseWindow(uint32_t window)
{
    Display display;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = display.Atom("WM_PROTOCOLS");
    event.data.data32[0] = display.Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_void_cookie_t cookie = xcb_send_event_checked(
        display.connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    if (xcb_generic_error_t* error = xcb_request_check(display.connection, cookie)) {
        std::free(error);
        Fail("cannot send the close request to the window");
    }
}

// A compositing manager runs: someone owns the selection _NET_WM_CM_S0.
bool HasCompositor()
{
    Display display;
    xcb_atom_t selection = display.Atom("_NET_WM_CM_S0");
    auto* reply = xcb_get_selection_owner_reply(
        display.connection, xcb_get_selection_owner(display.connection, selection), nullptr);
    bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

// ---- JPEG -----------------------------------------------------------------------

// A decoding failure ends the tool: nothing is left to clean up but memory.
void OnJpegError(j_common_ptr info)
{
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    Fail(std::string("the JPEG data cannot be decoded: ") + text);
}

// An empty file gives an empty vector rather than an error; CheckJpegStructure turns that away by
// its size.
std::vector<uint8_t> ReadBytes(const std::string& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) Fail("cannot open " + path);
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

QImage DecodeJpeg(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr error{};
    // The error handler is in place before the decompressor is created, because creating it can
    // already report an error.
    info.err = jpeg_std_error(&error);
    error.error_exit = OnJpegError;
    jpeg_create_decompress(&info);
    // libjpeg reads straight from this vector without copying it, so it has to stay unchanged
    // until decoding is finished.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Has to stand between these two calls: reading the header sets the default output colours,
    // and starting the decompression fixes them along with the output size.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    QImage image(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB32);
    std::vector<uint8_t> row(static_cast<size_t>(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        // Fetched before the read, since jpeg_read_scanlines advances the counter.
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) target[x] = qRgb(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// The way the photo must have been made: libjpeg's defaults at quality 100.
std::vector<uint8_t> EncodeJpeg(const QImage& image)
{
    return testsupport::ReferenceEncodeRgb(testsupport::PackedRgb(image), image.width(), image.height(), 100);
}

// The file's structure: JFIF, baseline, three 8-bit components sampled
// 2x2/1x1/1x1, and quantisation tables of quality 100 (all ones).
void CheckJpegStructure(const std::vector<uint8_t>& bytes, int width, int height)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) Fail("the photo does not start as a JPEG file");
    bool jfif = false, baseline = false, scan = false;
    int tables = 0;
    for (const testsupport::Segment& segment : testsupport::HeaderSegments(std::string(bytes.begin(), bytes.end()))) {
        const uint8_t marker = segment.marker;
        const auto* body = reinterpret_cast<const uint8_t*>(segment.payload.data());
        const size_t bodyLength = segment.payload.size();
        if (marker == 0xE0 && bodyLength >= 5 && std::memcmp(body, "JFIF", 5) == 0) jfif = true;
        if (marker == 0xDB) {
            for (size_t i = 0; i < bodyLength;) {
                const bool sixteen = (body[i] >> 4) != 0;
                ++i;
                if (bodyLength - i < (sixteen ? 128u : 64u)) Fail("the photo's quantisation table is cut short");
                for (int k = 0; k < 64; ++k, i += sixteen ? 2 : 1) {
                    const int q = sixteen ? (body[i] << 8 | body[i + 1]) : body[i];
                    if (q != 1) Fail("a quantisation table holds " + std::to_string(q) + ": not quality 100");
                }
                ++tables;
            }
        }
        if (marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            Fail("the photo is not a sequential baseline JPEG (marker " + std::to_string(marker) + ")");
        if (marker == 0xC0) {
            if (bodyLength < 15) Fail("the photo's frame header is cut short");
            baseline = true;
            const int h = body[1] << 8 | body[2];
            const int w = body[3] << 8 | body[4];
            const int components = body[5];
            if (body[0] != 8) Fail("the photo's samples are not 8 bits");
            if (components != 3) Fail("the photo has " + std::to_string(components) + " components, not 3");
            if (w != width || h != height)
                Fail("the photo's JPEG header says " + std::to_string(w) + "x" + std::to_string(h) + ", expected " +
                     std::to_string(width) + "x" + std::to_string(height));
            if (body[7] != 0x22 || body[10] != 0x11 || body[13] != 0x11)
                Fail("the photo's sampling is not libjpeg's default 2x2/1x1/1x1");
        }
        scan = scan || marker == 0xDA;
    }
    if (!scan) Fail("the photo's JPEG markers are damaged before the first scan");
    if (!jfif) Fail("the photo has no JFIF header");
    if (!baseline) Fail("the photo has no baseline frame header");
    if (tables < 2) Fail("the photo has fewer than two quantisation tables");
}

// ---- checks -----------------------------------------------------------------------

struct Frame {
    QImage shown;  // as the program shows it: the corner repaired
    uint32_t key = 0;
};

Frame LoadFrame(const std::string& path)
{
    Frame frame;
    frame.shown = LoadRgb(path);
    // The repair below reads the pixel at (0, 1), so a second row is required.
    if (frame.shown.width() < 1 || frame.shown.height() < 2) Fail("the frame " + path + " is too small to test with");
    // The top-left pixel carries the key, so it is read before the next line overwrites it.
    frame.key = Rgb(frame.shown.pixel(0, 0));
    frame.shown.setPixel(0, 0, frame.shown.pixel(0, 1));
    return frame;
}

// What the user must see of the frame at (left, top) over the root picture.
QImage Composition(const Frame& frame, const QImage& root, int left, int top)
{
    QImage out(frame.shown.size(), QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb pixel = frame.shown.pixel(x, y);
            // Only an exact match with the key is transparent; a colour one step away belongs to
            // the frame.
            if (Rgb(pixel) != frame.key) out.setPixel(x, y, pixel | 0xFF000000u);
            else if (root.valid(left + x, top + y)) out.setPixel(x, y, root.pixel(left + x, top + y));
            else out.setPixel(x, y, qRgb(0, 0, 0));
        }
    return out;
}

// The message is built at each call, even when the check holds, so it may only use values that are
// valid in both cases.
void Require(bool ok, const std::string& message)
{
    if (!ok) Fail(message);
}

// The frame window at (winX, winY), winW x winH, in a screenshot: at every key
// pixel the root picture, elsewhere the frame's own pixel (the digit corner
// excepted with --digits, where the countdown digits must show instead), and
// the menu bar above the frame not see-through.
int CheckMenuBar(const QImage& shot, const QImage& root, int winX, int winY, int winW, int top);

int CheckFrame(char** argv, bool digits)
{
    const QImage shot = LoadRgb(argv[0]);
    const QImage root = LoadRgb(argv[1]);
    const Frame frame = LoadFrame(argv[2]);
    const int winX = Number(argv[3]), winY = Number(argv[4]), winW = Number(argv[5]), winH = Number(argv[6]);
    const int fw = frame.shown.width(), fh = frame.shown.height();
    Require(winW == fw, "the window is " + std::to_string(winW) + " wide, the frame " + std::to_string(fw));
    Require(winH > fh, "the window (" + std::to_string(winH) + " high) leaves no room for the menu bar above the " +
                           std::to_string(fh) + "-pixel frame");
    const int left = winX, top = winY + winH - fh;
    Require(shot.rect().contains(QRect(winX, winY, winW, winH)), "the window is not wholly on the screen");

    const QRect digitCorner(0, 0, 24, 32);
    long keyPixels = 0, keyWrong = 0, opaque = 0, opaqueWrong = 0, nearKey = 0, nearKeyWrong = 0, digitDiff = 0;
    std::string firstWrong;
    for (int y = 0; y < fh; ++y)
        for (int x = 0; x < fw; ++x) {
            const QRgb framePixel = frame.shown.pixel(x, y);
            const QRgb seen = shot.pixel(left + x, top + y);
            const bool key = Rgb(framePixel) == frame.key;
            const QRgb expected = key ? root.pixel(left + x, top + y) : framePixel;
            const bool wrong = Rgb(seen) != Rgb(expected);
            if (digits && digitCorner.contains(x, y)) {
                if (wrong) ++digitDiff;
                continue;
            }
            if (key) {
                ++keyPixels;
                keyWrong += wrong;
            } else {
                ++opaque;
                opaqueWrong += wrong;
                if (StepDistance(framePixel, frame.key | 0xFF000000u) == 1) {
                    ++nearKey;
                    nearKeyWrong += wrong;
                }
            }
            if (wrong && firstWrong.empty())
                firstWrong = "first wrong pixel at frame (" + std::to_string(x) + ", " + std::to_string(y) + "): saw " +
                             Hex(seen) + ", expected " + Hex(expected) + (key ? " (the root picture)" : " (the frame)");
        }
    std::printf(
        "frame %dx%d at (%d, %d), key %s: %ld key pixels (%ld wrong), %ld opaque (%ld wrong), "
        "%ld one step off the key (%ld wrong)",
        fw, fh, left, top, Hex(frame.key).c_str(), keyPixels, keyWrong, opaque, opaqueWrong, nearKey, nearKeyWrong);
    if (digits) std::printf(", %ld digit pixels", digitDiff);
    std::printf("\n");
    Require(keyPixels > 1000, "the frame has hardly any key pixels to test with");
    Require(nearKey > 0, "the frame has no pixel one step off its key colour to test with");
    Require(keyWrong == 0 && opaqueWrong == 0, "the window does not show what it must: " + firstWrong);

    // The repaired corner, unless the digits cover it (a see-through corner
    // was checked with the key pixels).
    if (!digits) {
        if (Rgb(frame.shown.pixel(0, 1)) == frame.key) return CheckMenuBar(shot, root, winX, winY, winW, top);
        const QRgb corner = shot.pixel(left, top);
        const QRgb below = frame.shown.pixel(0, 1);
        Require(Rgb(corner) == Rgb(below), "the frame's top-left pixel shows " + Hex(corner) +
                                               ", not the colour of the pixel below it " + Hex(below));
    } else {
        // Both digits together cover a good few pixels of the corner.
        Require(digitDiff >= 40, "no countdown digit shows in the frame's corner (" + std::to_string(digitDiff) +
                                     " pixels differ from the frame there)");
    }

    return CheckMenuBar(shot, root, winX, winY, winW, top);
}

// The menu bar is the window's own: nothing of the root picture shows.
int CheckMenuBar(const QImage& shot, const QImage& root, int winX, int winY, int winW, int top)
{
    long menu = 0, menuSeeThrough = 0;
    for (int y = winY; y < top; ++y)
        for (int x = winX; x < winX + winW; ++x) {
            ++menu;
            menuSeeThrough += Rgb(shot.pixel(x, y)) == Rgb(root.pixel(x, y));
        }
    std::printf("menu bar %dx%d: %ld of %ld pixels equal the root picture\n", winW, top - winY, menuSeeThrough, menu);
    Require(menuSeeThrough * 100 <= menu, "the menu bar is see-through: " + std::to_string(menuSeeThrough) + " of " +
                                              std::to_string(menu) + " of its pixels show the root picture");
    return 0;
}

// A window that must be opaque all over (the frame window without a frame).
int CheckOpaque(char** argv)
{
    const QImage shot = LoadRgb(argv[0]);
    const QImage root = LoadRgb(argv[1]);
    const QRect area(Number(argv[2]), Number(argv[3]), Number(argv[4]), Number(argv[5]));
    Require(!area.isEmpty() && shot.rect().contains(area), "the window is empty or not wholly on the screen");
    long same = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence <= here and
    // in the other area checks.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) same += Rgb(shot.pixel(x, y)) == Rgb(root.pixel(x, y));
    const long all = static_cast<long>(area.width()) * area.height();
    std::printf("window %dx%d: %ld of %ld pixels equal the root picture\n", area.width(), area.height(), same, all);
    Require(same * 100 <= all, "the window is see-through in " + std::to_string(same) + " pixels");
    return 0;
}

// The photo file of a capture of the frame at (left, top) over the root
// picture: its structure, its size, and its pixels against the expected
// composition encoded the same way (so only a different composition, not the
// JPEG's own loss, makes a difference).
int CheckPhoto(char** argv, bool exact)
{
    const std::vector<uint8_t> bytes = ReadBytes(argv[0]);
    const QImage root = LoadRgb(argv[1]);
    const Frame frame = LoadFrame(argv[2]);
    const int left = Number(argv[3]), top = Number(argv[4]);
    CheckJpegStructure(bytes, frame.shown.width(), frame.shown.height());
    const QImage photo = DecodeJpeg(bytes);
    Require(photo.size() == frame.shown.size(), "the photo is not the frame's size");

    const QImage expected = Composition(frame, root, left, top);
    const std::vector<uint8_t> expectedBytes = EncodeJpeg(expected);
    const QImage reference = DecodeJpeg(expectedBytes);
    int worst = 0, worstX = 0, worstY = 0, rawWorst = 0;
    long off = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const int d = ChannelDistance(photo.pixel(x, y), reference.pixel(x, y));
            if (d > worst) {
                worst = d;
                worstX = x;
                worstY = y;
            }
            off += d > 8;
            rawWorst = std::max(rawWorst, ChannelDistance(photo.pixel(x, y), expected.pixel(x, y)));
        }
    std::printf(
        "photo %dx%d, %zu bytes%s: largest difference from the expected composition %d "
        "(%d before its encoding); %ld pixels differ by more than 8\n",
        photo.width(), photo.height(), bytes.size(), bytes == expectedBytes ? ", byte for byte the expected file" : "",
        worst, rawWorst, off);
    Require(off == 0, "the photo differs from the expected composition, most at (" + std::to_string(worstX) + ", " +
                          std::to_string(worstY) + "): " + Hex(photo.pixel(worstX, worstY)) + " instead of about " +
                          Hex(reference.pixel(worstX, worstY)) + " (" +
                          (Rgb(frame.shown.pixel(worstX, worstY)) == frame.key ? "the root picture" : "the frame") +
                          ")");
    Require(!exact || bytes == expectedBytes, "the photo is not byte for byte the expected composition's encoding");
    return 0;
}

// A frame whose top-left corner is see-through (where the countdown digits
// stand), key (255, 0, 255), opaque bands and pixels one step off the key.
int MakeTestFrame(char** argv)
{
    const int width = Number(argv[1]), height = Number(argv[2]);
    if (width < 80 || height < 80) Usage();
    QImage frame(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool corner = x < 60 && y < 60;
            const bool band = x < 8 || y < 8 || x >= width - 8 || y >= height - 8 || (x + 2 * y) % 37 < 3;
            frame.setPixel(x, y, band && !corner ? qRgb(40 + x % 150, 200 - y % 150, 90) : qRgb(255, 0, 255));
        }
    for (int i = 0; i < 6; ++i) frame.setPixel(100 + i, 70, i % 2 ? qRgb(254, 0, 255) : qRgb(255, 1, 255));
    if (!frame.save(QString::fromStdString(argv[0]), "BMP")) Fail(std::string("cannot write ") + argv[0]);
    return 0;
}

// What lies beneath when test clients cover parts of the root picture.
int Paste(char** argv, int count)
{
    if (count < 2 || (count - 2) % 5 != 0) Usage();
    QImage out = LoadRgb(argv[0]);
    for (int at = 2; at < count; at += 5) {
        const int seed = Number(argv[at]);
        const QRect area(Number(argv[at + 1]), Number(argv[at + 2]), Number(argv[at + 3]), Number(argv[at + 4]));
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (out.valid(x, y)) out.setPixel(x, y, ClientColour(seed, x - area.left(), y - area.top()));
    }
    if (!out.save(QString::fromStdString(argv[1]), "PNG")) Fail(std::string("cannot write ") + argv[1]);
    return 0;
}

// BASE with the area X, Y, W x H taken from SHOT (a window as it was seen).
int Cut(char** argv)
{
    QImage out = LoadRgb(argv[0]);
    const QImage shot = LoadRgb(argv[1]);
    Require(out.size() == shot.size(), "the pictures differ in size");
    const QRect area = QRect(Number(argv[3]), Number(argv[4]), Number(argv[5]), Number(argv[6])) & out.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) out.setPixel(x, y, shot.pixel(x, y));
    if (!out.save(QString::fromStdString(argv[2]), "PNG")) Fail(std::string("cannot write ") + argv[2]);
    return 0;
}

// BASE beneath a translucent client at X, Y, W x H: each channel its own
// premultiplied value plus what lies below times (255 - alpha) / 255.
int Over(char** argv)
{
    QImage out = LoadRgb(argv[0]);
    const int seed = Number(argv[2]), alpha = Number(argv[3]);
    const QRect area(Number(argv[4]), Number(argv[5]), Number(argv[6]), Number(argv[7]));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!out.valid(x, y)) continue;
            const uint32_t s = ClientColourWithAlpha(seed, x - area.left(), y - area.top(), alpha);
            const QRgb d = out.pixel(x, y);
            auto mix = [alpha](int source, int below) {
                return std::min(255, source + static_cast<int>(std::lround(below * (255 - alpha) / 255.0)));
            };
            out.setPixel(x, y, qRgb(mix(s >> 16 & 255, qRed(d)), mix(s >> 8 & 255, qGreen(d)), mix(s & 255, qBlue(d))));
        }
    if (!out.save(QString::fromStdString(argv[1]), "PNG")) Fail(std::string("cannot write ") + argv[1]);
    return 0;
}

// Whether some client keeps the window's contents off the screen (X
// Composite): only then does the server name a picture of it.
int Redirected(uint32_t window)
{
    Display display;
    xcb_pixmap_t pixmap = xcb_generate_id(display.connection);
    auto version = xcb_composite_query_version_reply(
        display.connection, xcb_composite_query_version(display.connection, 0, 4), nullptr);
    if (!version) Fail("the server has no Composite extension");
    std::free(version);
    xcb_void_cookie_t cookie = xcb_composite_name_window_pixmap_checked(display.connection, window, pixmap);
    if (xcb_generic_error_t* error = xcb_request_check(display.connection, cookie)) {
        std::free(error);
        std::printf("window 0x%x is not redirected\n", window);
        return 1;
    }
    xcb_free_pixmap(display.connection, pixmap);
    std::printf("window 0x%x is redirected\n", window);
    return 0;
}

// The photo as the photo window shows it at (left, top): one photo pixel to
// one screen pixel.
int CheckShown(char** argv)
{
    const QImage shot = LoadRgb(argv[0]);
    const QImage photo = DecodeJpeg(ReadBytes(argv[1]));
    const int left = Number(argv[2]), top = Number(argv[3]);
    Require(shot.rect().contains(QRect(QPoint(left, top), photo.size())), "the photo is not wholly on the screen");
    int worst = 0;
    long off = 0;
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) {
            const int d = ChannelDistance(shot.pixel(left + x, top + y), photo.pixel(x, y));
            worst = std::max(worst, d);
            off += d > 8;
        }
    std::printf(
        "shown photo at (%d, %d): largest difference %d, %ld pixels differ by more than 8\n", left, top, worst, off);
    Require(off == 0, "the photo window does not show the photo at its own size");
    return 0;
}

// Something is drawn in the area: at least MIN pixels differ from its most
// common colour (text on a plain background, for instance).
int Ink(char** argv)
{
    const QImage shot = LoadRgb(argv[0]);
    const QRect area(Number(argv[1]), Number(argv[2]), Number(argv[3]), Number(argv[4]));
    const long minimum = Number(argv[5]);
    Require(!area.isEmpty() && shot.rect().contains(area), "the area is empty or not on the screen");
    std::map<uint32_t, long> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[Rgb(shot.pixel(x, y))];
    auto common = std::max_element(
        counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    const long all = static_cast<long>(area.width()) * area.height();
    const long ink = all - common->second;
    std::printf("area %dx%d+%d+%d: background %s, %ld other pixels\n", area.width(), area.height(), area.x(), area.y(),
                Hex(common->first).c_str(), ink);
    Require(ink >= minimum, "the area is (nearly) empty");
    return 0;
}

// No pixel of the area is of the countdown digits' red.
int NoRed(char** argv)
{
    const QImage shot = LoadRgb(argv[0]);
    const QRect area(Number(argv[1]), Number(argv[2]), Number(argv[3]), Number(argv[4]));
    Require(!area.isEmpty() && shot.rect().contains(area), "the area is empty or not on the screen");
    long red = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // A range rather than one exact colour, so blended digit edges can count too: (220,
            // 40, 40) is red, (220, 100, 40) is not.
            red += qRed(pixel) > 200 && qGreen(pixel) < 80 && qBlue(pixel) < 80;
        }
    std::printf("area %dx%d+%d+%d: %ld red pixels\n", area.width(), area.height(), area.x(), area.y(), red);
    Require(red == 0, "red shows in the area");
    return 0;
}

int Same(char** argv)
{
    const QImage a = LoadRgb(argv[0]);
    const QImage b = LoadRgb(argv[1]);
    // Sizes are compared first, since the loop reads both pictures by the coordinates of the
    // first.
    Require(a.size() == b.size(), "the pictures differ in size");
    long differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) differ += Rgb(a.pixel(x, y)) != Rgb(b.pixel(x, y));
    Require(differ == 0, std::to_string(differ) + " pixels differ");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) Usage();
    const std::string command = argv[1];
    char** args = argv + 2;
    const int count = argc - 2;
    if (command == "root" && count == 3) {
        if (!RootPicture(Number(args[1]), Number(args[2])).save(QString::fromStdString(args[0]), "PNG"))
            Fail(std::string("cannot write ") + args[0]);
        return 0;
    }
    if (command == "set-root" && count == 1) {
        SetRoot(LoadRgb(args[0]));
        return 0;
    }
    if (command == "close-window" && count == 1) {
        CloseWindow(static_cast<uint32_t>(Number(args[0])));
        return 0;
    }
    if (command == "has-compositor" && count == 0) return HasCompositor() ? 0 : 1;
    if (command == "same" && count == 2) return Same(args);
    if (command == "check-frame" && (count == 7 || (count == 8 && std::string(args[7]) == "--digits")))
        return CheckFrame(args, count == 8);
    if (command == "check-opaque" && count == 6) return CheckOpaque(args);
    if (command == "check-photo" && (count == 5 || (count == 6 && std::string(args[5]) == "--exact")))
        return CheckPhoto(args, count == 6);
    if (command == "frame" && count == 3) return MakeTestFrame(args);
    if (command == "paste") return Paste(args, count);
    if (command == "cut" && count == 7) return Cut(args);
    if (command == "over" && count == 8) return Over(args);
    if (command == "redirected" && count == 1) return Redirected(static_cast<uint32_t>(Number(args[0])));
    if (command == "check-shown" && count == 4) return CheckShown(args);
    if (command == "ink" && count == 6) return Ink(args);
    if (command == "no-red" && count == 5) return NoRed(args);
    Usage();
}
