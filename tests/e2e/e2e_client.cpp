// A plain X client for the end-to-end tests: one window with no background
// (what the server shows where it is newly exposed is whatever was there)
// painting ClientColour. "slow" repaints all of it 150 ms after each Expose,
// like a busy program; "once" paints once and never again; "translucent" is
// 32 bits deep and paints the picture with alpha 160 on each Expose. Prints
// the window's id, then runs until killed.
//
//   e2e_client slow|once|translucent X Y W H SEED
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "e2e_pattern.h"

// Everything is set up once: the picture is computed in full before the window is mapped, so each
// paint only sends the same image again. The loop then alternates between draining X events, doing
// a repaint that has come due, and sleeping in select.
int main(int argc, char** argv)
{
    // A wrong argument count leaves the mode empty, which fails the next test, so argv[2] to
    // argv[6] are read only when they exist.
    const std::string mode = argc == 7 ? argv[1] : "";
    if (mode != "slow" && mode != "once" && mode != "translucent") {
        std::fprintf(stderr, "usage: e2e_client slow|once|translucent X Y W H SEED\n");
        return 2;
    }
    const bool slow = mode == "slow";
    const bool translucent = mode == "translucent";
    constexpr int kAlpha = 160;
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), w = std::atoi(argv[4]), h = std::atoi(argv[5]);
    const int seed = std::atoi(argv[6]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "e2e_client: no display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    if (DefaultDepth(display, screen) != 24) {
        std::fprintf(stderr, "e2e_client: the screen is not 24 bits deep\n");
        return 1;
    }
    XVisualInfo visual{};
    // The screen's own visual serves the opaque modes; for "translucent" XMatchVisualInfo
    // overwrites this struct with a 32-bit one.
    visual.visual = DefaultVisual(display, screen);
    visual.depth = 24;
    if (translucent && !XMatchVisualInfo(display, screen, 32, TrueColor, &visual)) {
        std::fprintf(stderr, "e2e_client: no 32-bit visual\n");
        return 1;
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixmap = None;
    // A window whose depth differs from its parent's cannot inherit border or colormap: without
    // both set here, creating the 32-bit window fails with BadMatch.
    attributes.border_pixel = 0;
    attributes.colormap = XCreateColormap(display, RootWindow(display, screen), visual.visual, AllocNone);
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    Window window = XCreateWindow(display, RootWindow(display, screen), x, y, static_cast<unsigned>(w),
                                  static_cast<unsigned>(h), 0, visual.depth, InputOutput, visual.visual,
                                  CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &attributes);
    const std::string title = "e2e client " + std::string(argv[1]) + " " + argv[6];
    XStoreName(display, window, title.c_str());
    XSizeHints hints{};
    // Asks the window manager to keep the given position instead of choosing its own.
    hints.flags = USPosition | PPosition;
    hints.x = x;
    hints.y = y;
    XSetWMNormalHints(display, window, &hints);

    auto* pixels = static_cast<char*>(std::malloc(static_cast<size_t>(w) * h * 4));
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            uint32_t colour =
                translucent ? ClientColourWithAlpha(seed, column, row, kAlpha) : ClientColour(seed, column, row);
            // Rows are packed without padding, matching the w * 4 bytes per line given to
            // XCreateImage: with w = 100, row 2, column 3 starts at byte 812.
            std::memcpy(pixels + (static_cast<size_t>(row) * w + column) * 4, &colour, 4);
        }
    XImage* image = XCreateImage(display, visual.visual, static_cast<unsigned>(visual.depth), ZPixmap, 0, pixels,
                                 static_cast<unsigned>(w), static_cast<unsigned>(h), 32, w * 4);
    GC gc = XCreateGC(display, window, 0, nullptr);
    XMapWindow(display, window);
    std::printf("0x%lx\n", window);
    // Piped output is buffered and this process never returns from its loop, so without the flush
    // a reader would not get the id.
    std::fflush(stdout);

    using Clock = std::chrono::steady_clock;
    bool painted = false, due = false;
    Clock::time_point dueAt;
    const int fd = ConnectionNumber(display);
    for (;;) {
        // Empty Xlib's queue before sleeping: events it has already read no longer make the socket
        // readable, so select would miss them. XPending also sends buffered requests, the first
        // time including the map request.
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != Expose) continue;
            if ((!slow && !painted) || translucent) {
                XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
                XFlush(display);
                painted = true;
            }
            // An Expose during the wait does not move the deadline: events at 0 and 100 ms give
            // one repaint at 150 ms.
            if (slow && !due && !translucent) {
                due = true;
                dueAt = Clock::now() + std::chrono::milliseconds(150);
            }
        }
        if (due && Clock::now() >= dueAt) {
            due = false;
            XPutImage(display, window, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
            XFlush(display);
            continue;
        }
        fd_set read;
        FD_ZERO(&read);
        FD_SET(fd, &read);
        // Wakes every 10 ms while a repaint is due, and otherwise sleeps until the server sends
        // something. It is set anew on each pass because select may change it.
        timeval wait{0, 10000};
        select(fd + 1, &read, nullptr, nullptr, due ? &wait : nullptr);
    }
}
