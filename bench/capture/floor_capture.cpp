// The floor for one capture: the least work that gives the same photo.
// A shared-memory get of the rectangle from the root window, libjpeg at
// quality 100 with the program's settings on the 32-bit rows, the file
// written, read back and decoded straight into a second shared-memory
// segment, and put into a window of the photo's size once it is exposed.
// Segments, window and buffers are made on the first capture and kept.
//
// Commands on stdin, one a line:
//   capture X Y W H PATH   -> "start NS", "step NAME NS"..., "done"
//   hide                   -> unmaps the window; "hidden"
// Times are CLOCK_MONOTONIC nanoseconds, the clock the harness reads.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace {

int64_t Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Say(const char* what, int64_t ns)
{
    std::printf("%s %lld\n", what, static_cast<long long>(ns));
    std::fflush(stdout);
}

struct Segment {
    xcb_shm_seg_t seg = 0;
    uint8_t* bits = nullptr;
    size_t size = 0;
};

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "floor_capture: %s\n", what);
    std::exit(1);
}

void MakeSegment(xcb_connection_t* c, Segment& s, size_t size)
{
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0) Fail("shmget");
    s.bits = static_cast<uint8_t*>(shmat(id, nullptr, 0));
    if (s.bits == reinterpret_cast<uint8_t*>(-1)) Fail("shmat");
    s.seg = xcb_generate_id(c);
    xcb_void_cookie_t ck = xcb_shm_attach_checked(c, s.seg, static_cast<uint32_t>(id), 0);
    if (xcb_generic_error_t* e = xcb_request_check(c, ck)) {
        free(e);
        Fail("shm attach");
    }
    shmctl(id, IPC_RMID, nullptr);  // goes away with the last detach
    s.size = size;
}

struct Floor {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    Segment grab, shown;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
    int w = 0, h = 0;
    std::vector<uint8_t> jpeg;      // the encoder's output, kept
    std::vector<uint8_t> readBack;  // the file as read, kept
};

void WaitExpose(Floor& f)
{
    while (xcb_generic_event_t* ev = xcb_wait_for_event(f.c)) {
        uint8_t type = ev->response_type & 0x7f;
        bool exposed = type == XCB_EXPOSE && reinterpret_cast<xcb_expose_event_t*>(ev)->window == f.window;
        free(ev);
        if (exposed) return;
    }
    Fail("connection lost");
}

void Capture(Floor& f, int x, int y, int w, int h, const std::string& path)
{
    Say("start", Now());
    if (w != f.w || h != f.h) {
        if (f.w) Fail("one size per run");
        f.w = w;
        f.h = h;
        MakeSegment(f.c, f.grab, size_t(w) * h * 4);
        MakeSegment(f.c, f.shown, size_t(w) * h * 4);
        f.window = xcb_generate_id(f.c);
        uint32_t values[] = {XCB_BACK_PIXMAP_NONE, XCB_EVENT_MASK_EXPOSURE};
        xcb_create_window(f.c, XCB_COPY_FROM_PARENT, f.window, f.screen->root, int16_t(x), int16_t(y), uint16_t(w),
                          uint16_t(h), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, f.screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_EVENT_MASK, values);
        const char title[] = "floor photo";
        xcb_change_property(
            f.c, XCB_PROP_MODE_REPLACE, f.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
        f.gc = xcb_generate_id(f.c);
        xcb_create_gc(f.c, f.gc, f.window, 0, nullptr);
    }
    auto reply = xcb_shm_get_image_reply(f.c,
                                         xcb_shm_get_image(f.c, f.screen->root, int16_t(x), int16_t(y), uint16_t(w),
                                                           uint16_t(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, f.grab.seg, 0),
                                         nullptr);
    if (!reply) Fail("shm get image");
    free(reply);
    Say("step grabbed", Now());

    {
        jpeg_compress_struct cinfo{};
        jpeg_error_mgr err{};
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        if (f.jpeg.empty()) f.jpeg.resize(size_t(w) * h * 2);
        unsigned char* out = f.jpeg.data();
        unsigned long outSize = f.jpeg.size();
        jpeg_mem_dest(&cinfo, &out, &outSize);
        cinfo.image_width = JDIMENSION(w);
        cinfo.image_height = JDIMENSION(h);
        cinfo.input_components = 4;
        cinfo.in_color_space = JCS_EXT_BGRX;
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 100, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        std::vector<JSAMPROW> rows(static_cast<size_t>(h));
        for (int r = 0; r < h; ++r) rows[size_t(r)] = f.grab.bits + size_t(r) * w * 4;
        while (cinfo.next_scanline < cinfo.image_height)
            jpeg_write_scanlines(&cinfo, rows.data() + cinfo.next_scanline, cinfo.image_height - cinfo.next_scanline);
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        if (out != f.jpeg.data()) Fail("the kept JPEG buffer was too small");
        Say("step encoded", Now());
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || write(fd, out, outSize) != ssize_t(outSize) || close(fd) != 0) Fail("write");
        Say("step written", Now());
    }

    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) Fail("open for reading");
    if (f.readBack.size() < size_t(st.st_size)) f.readBack.resize(size_t(st.st_size));
    if (read(fd, f.readBack.data(), size_t(st.st_size)) != st.st_size) Fail("read");
    close(fd);
    {
        jpeg_decompress_struct dinfo{};
        jpeg_error_mgr err{};
        dinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&dinfo);
        jpeg_mem_src(&dinfo, f.readBack.data(), static_cast<unsigned long>(st.st_size));
        jpeg_read_header(&dinfo, TRUE);
        dinfo.out_color_space = JCS_EXT_BGRX;
        jpeg_start_decompress(&dinfo);
        while (dinfo.output_scanline < dinfo.output_height) {
            JSAMPROW rows[16];
            JDIMENSION n = std::min<JDIMENSION>(16, dinfo.output_height - dinfo.output_scanline);
            for (JDIMENSION i = 0; i < n; ++i) rows[i] = f.shown.bits + size_t(dinfo.output_scanline + i) * w * 4;
            jpeg_read_scanlines(&dinfo, rows, n);
        }
        jpeg_finish_decompress(&dinfo);
        jpeg_destroy_decompress(&dinfo);
    }
    Say("step decoded", Now());

    // In front of the frame window, like the program's own photo window.
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(f.c, f.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_map_window(f.c, f.window);
    xcb_flush(f.c);
    WaitExpose(f);
    xcb_shm_put_image(f.c, f.window, f.gc, uint16_t(w), uint16_t(h), 0, 0, uint16_t(w), uint16_t(h), 0, 0,
                      f.screen->root_depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, f.shown.seg, 0);
    // The put has reached the server (and the segment may be reused) once a
    // round trip returns.
    free(xcb_get_input_focus_reply(f.c, xcb_get_input_focus(f.c), nullptr));
    Say("done", Now());
}

}  // namespace

int main()
{
    Floor f;
    int screenNumber = 0;
    f.c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(f.c)) Fail("no X display");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(f.c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    f.screen = it.data;
    auto shm = xcb_shm_query_version_reply(f.c, xcb_shm_query_version(f.c), nullptr);
    if (!shm) Fail("the X server lacks MIT-SHM");
    free(shm);
    char line[4096];
    while (std::fgets(line, sizeof line, stdin)) {
        int x, y, w, h;
        char path[4000];
        if (std::sscanf(line, "capture %d %d %d %d %3999s", &x, &y, &w, &h, path) == 5) {
            Capture(f, x, y, w, h, path);
        } else if (std::strncmp(line, "hide", 4) == 0) {
            if (f.window) xcb_unmap_window(f.c, f.window);
            xcb_flush(f.c);
            std::printf("hidden\n");
            std::fflush(stdout);
        }
    }
    xcb_disconnect(f.c);
    return 0;
}
