// Times the real program against the floor programs, side by side, on a
// running X server (Xvfb without a window manager; see bench/capture/run).
//
// Observed from outside, the same way for both sides:
// - the tick: the moment the program sets its countdown label to "1" (marked
//   by the preloaded probe); for the floor, the moment it starts its work;
// - the photo file written: inotify's close-after-write on its folder;
// - the photo window mapped: MapNotify of the first window of the photo's
//   width mapped after the tick (root SubstructureNotify);
// - the photo window painted: XDamage raw rectangles on that window until
//   they cover the photo's W x H pixels;
// - start-up: from the spawn to MapNotify of the frame window (ours) and of
//   the bare Qt program's window.
// Each round: the start-up pair, then captures of ours and of the floor,
// alternating; medians over the rounds and their ratios are printed.
//
//   harness PROGRAM PROBE.so FLOOR_CAPTURE FLOOR_STARTUP [ROUNDS] [CAPTURES]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <xcb/damage.h>
#include <xcb/xcb.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Size of the test frame's picture, and so of the photo. The bitmap writer, the coverage map and
// the recognition of windows by their width all rest on these two values.
constexpr int W = 1920;
constexpr int H = 1080;

// The floor program stamps its marks with this same system-wide clock, so its times can be
// subtracted from the ones taken here.
int64_t Now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Status 1 means the run could not be measured; main returns 3 when it measured but the photos
// differ.
[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "harness: %s\n", what.c_str());
    std::exit(1);
}

// --- pictures ----------------------------------------------------------------

uint32_t Rgb(int r, int g, int b)
{
    // The noise can push a channel outside a byte, for example to -8 at the left edge, and without
    // the clamp it would spill into its neighbours.
    return uint32_t(std::clamp(r, 0, 255)) << 16 | uint32_t(std::clamp(g, 0, 255)) << 8 |
           uint32_t(std::clamp(b, 0, 255));
}

// Photo-like content beneath the frame: shading, edges and a little noise.
uint32_t ScreenPixel(int x, int y, uint32_t& seed)
{
    // The caller keeps the generator's state, so the picture depends on the order in which the
    // pixels are asked for.
    seed = seed * 1103515245u + 12345u;
    // Four bits give 0 to 15, so the noise runs from -8 to 7.
    int noise = int((seed >> 16) & 15) - 8;
    // Red and green rise across a 2560 x 1440 area, and blue alternates in 64 x 48 tiles: at x =
    // 64, y = 0 the tile sum is 1, which is odd, so blue starts from 200.
    return Rgb(x * 255 / 2560 + noise, y * 255 / 1440 + noise, ((x / 64 + y / 48) % 2 ? 200 : 60) + noise);
}

// A 24-bit bitmap: a decorated 90-pixel border around a key-coloured inside;
// the top-left pixel carries the key.
void WriteFrameBmp(const std::string& path)
{
    const uint32_t key = 0xFF00FF;
    // Bitmap rows are padded to a multiple of four bytes; 1920 pixels take 5760 bytes, which
    // already is one.
    const int stride = (W * 3 + 3) & ~3;
    // The two headers take 14 + 40 = 54 bytes. The vector starts zeroed, so header fields not set
    // below, such as the compression, read as 0.
    std::vector<uint8_t> file(54 + size_t(stride) * H);
    // Writes the lowest byte first, as the bitmap format wants, whatever the byte order of the
    // machine.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, W);
    put32(22, H);
    // Planes and bits per pixel are 16-bit fields; their high bytes stay zero.
    file[26] = 1;
    file[28] = 24;
    put32(34, uint32_t(stride) * H);
    for (int y = 0; y < H; ++y) {
        // A positive height in the header means the bottom row is stored first, so picture row 0
        // goes to the end of the file.
        uint8_t* row = file.data() + 54 + size_t(H - 1 - y) * stride;
        for (int x = 0; x < W; ++x) {
            bool border = x < 90 || y < 90 || x >= W - 90 || y >= H - 90;
            uint32_t c = border ? Rgb((x * 3) & 255, (y * 5) & 255, ((x + y) / 4) & 255) : key;
            // The corner lies inside the border and would get a border colour, but both programs
            // read the key from this pixel.
            if (x == 0 && y == 0) c = key;
            // A border pixel equal to the key would become see-through, so it would be moved one
            // step of red away.
            if (c == key && border && !(x == 0 && y == 0)) c = 0xFE00FF;
            // The bytes of a pixel are stored blue, green, red.
            row[x * 3] = uint8_t(c);
            row[x * 3 + 1] = uint8_t(c >> 8);
            row[x * 3 + 2] = uint8_t(c >> 16);
        }
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
}

// --- X ------------------------------------------------------------------------

struct Win {
    int x = 0, y = 0, w = 0, h = 0;
    bool mapped = false;
    int64_t mappedAt = 0;
};

// Tracks how much of the photo has been drawn in one window. `left` is the number of zeros in
// `covered`, and a time of 0 means that the moment has not come yet.
struct Paint {
    xcb_window_t window = 0;
    int top = 0;                   // the photo's rows within the window
    std::vector<uint8_t> covered;  // W x H
    int64_t left = 0;
    int64_t firstAt = 0, doneAt = 0;
};

// The harness's picture of the X server: the windows it has heard of and the one whose painting is
// being followed. Loop::Until feeds events into Handle, which updates this state and then calls
// back into main.
struct X {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    // The server assigns extension event numbers at run time, so main fills this in after asking
    // for DAMAGE.
    uint8_t damageEvent = 0;
    std::map<xcb_window_t, Win> windows;
    // Empty while no window is followed; damage events are then dropped.
    std::optional<Paint> paint;
    std::function<void(xcb_window_t, int64_t)> onMap;
    std::function<void(xcb_window_t)> onUnmap;

    // At the raw level the server reports each drawn rectangle without waiting for earlier damage
    // to be acknowledged, so no repaint is folded into a previous one.
    void Track(xcb_window_t w) { xcb_damage_create(c, xcb_generate_id(c), w, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES); }

    // Applies one event to the state. `at` is the moment the loop woke up for it, not a time from
    // the server, so events read in one batch share it.
    void Handle(xcb_generic_event_t* ev, int64_t at)
    {
        // The top bit marks events sent by another client; it is masked off so that they are
        // handled like the server's own.
        uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(ev);
            windows[e->window] = Win{e->x, e->y, e->width, e->height};
            // Damage is requested as soon as the window exists, well before it is followed, and
            // flushed at once: a request left in the buffer could reach the server after the first
            // drawing.
            Track(e->window);
            xcb_flush(c);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(ev);
            // Indexing makes an entry for a window that existed before the harness began to listen
            // and so had no create event.
            Win& win = windows[e->window];
            win.x = e->x;
            win.y = e->y;
            win.w = e->width;
            win.h = e->height;
        } else if (type == XCB_MAP_NOTIFY) {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(ev);
            Win& win = windows[e->window];
            // The state is stored before the callback runs, because main's handler looks the
            // window up again.
            win.mapped = true;
            win.mappedAt = at;
            if (onMap) onMap(e->window, at);
        } else if (type == XCB_UNMAP_NOTIFY) {
            auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(ev);
            windows[e->window].mapped = false;
            if (onUnmap) onUnmap(e->window);
        } else if (type == XCB_DESTROY_NOTIFY) {
            windows.erase(reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window);
        } else if (type == damageEvent) {
            auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(ev);
            // Once the photo is complete, later repaints must not move its times.
            if (!paint || e->drawable != paint->window || paint->doneAt) return;
            if (!paint->firstAt) paint->firstAt = at;
            int x0 = std::max(0, int(e->area.x)), x1 = std::min(W, int(e->area.x) + e->area.width);
            // Moves the rectangle from window to photo rows and clips it. With 25 rows of menu bar
            // above the picture, damage at y = 20 with height 10 becomes -5 to 5, and photo rows 0
            // to 4 are marked.
            int y0 = std::max(0, int(e->area.y) - paint->top),
                y1 = std::min(H, int(e->area.y) + e->area.height - paint->top);
            for (int y = y0; y < y1; ++y) {
                uint8_t* row = paint->covered.data() + size_t(y) * W;
                for (int x = x0; x < x1; ++x)
                    if (!row[x]) {
                        // A pixel counts on its first drawing only, so overlapping rectangles
                        // cannot bring `left` to zero too early.
                        row[x] = 1;
                        --paint->left;
                    }
            }
            if (paint->left == 0) paint->doneAt = at;
        }
    }

    // Starts afresh with nothing covered and W x H = 2,073,600 pixels left, dropping whatever was
    // followed before.
    void Watch(xcb_window_t window, int top)
    {
        paint = Paint{window, top, std::vector<uint8_t>(size_t(W) * H), int64_t(W) * H};
    }
};

// The desktop beneath: the root's background, so every exposure repaints it.
void PaintRoot(X& x)
{
    const int rw = x.screen->width_in_pixels, rh = x.screen->height_in_pixels;
    xcb_pixmap_t pixmap = xcb_generate_id(x.c);
    xcb_create_pixmap(x.c, x.screen->root_depth, pixmap, x.screen->root, uint16_t(rw), uint16_t(rh));
    xcb_gcontext_t gc = xcb_generate_id(x.c);
    xcb_create_gc(x.c, gc, pixmap, 0, nullptr);
    // A fixed seed and a fixed drawing order give the same desktop in each run on a screen of the
    // same size.
    uint32_t seed = 2024;
    // The picture is sent in strips to keep the requests and the buffer small: on a
    // 1920-pixel-wide screen a strip is 1920 x 16 x 4 = 122,880 bytes.
    const int band = 16;
    std::vector<uint32_t> pixels(size_t(rw) * band);
    for (int y0 = 0; y0 < rh; y0 += band) {
        int rows = std::min(band, rh - y0);
        for (int y = 0; y < rows; ++y)
            for (int xx = 0; xx < rw; ++xx) pixels[size_t(y) * rw + xx] = ScreenPixel(xx, y0 + y, seed);
        xcb_put_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(rw), uint16_t(rows), 0, int16_t(y0), 0,
                      x.screen->root_depth, uint32_t(size_t(rw) * rows * 4), reinterpret_cast<uint8_t*>(pixels.data()));
    }
    uint32_t value = pixmap;
    xcb_change_window_attributes(x.c, x.screen->root, XCB_CW_BACK_PIXMAP, &value);
    // A width and height of zero stand for the rest of the window, so the whole root is repainted
    // with the new background.
    xcb_clear_area(x.c, 0, x.screen->root, 0, 0, 0, 0);
    // The reply comes after the server has worked through the requests before it, so the desktop
    // is in place before anything is timed.
    free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
}

// --- processes ----------------------------------------------------------------

struct Child {
    // No process yet, or one already stopped; Stop then has nothing to do.
    pid_t pid = -1;
    int in = -1;   // its stdin (write end)
    int out = -1;  // its stdout (read end)
};

// Starts a program with fork and exec. `argv[0]` must be a path, because PATH is not searched, and
// it is resolved after the change to `cwd`. A failed exec is not reported here: the child just
// exits with 127.
Child Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::vector<std::string>& extraEnv,
            bool pipes, int keepFd = -1)
{
    Child child;
    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1};
    if (pipes && (pipe(inPipe) != 0 || pipe(outPipe) != 0)) Fail("pipe");
    pid_t pid = fork();
    if (pid < 0) Fail("fork");
    if (pid == 0) {
        // The child leaves with _exit, since a normal exit would flush its copy of the harness's
        // unwritten output a second time.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
        if (pipes) {
            dup2(inPipe[0], 0);
            dup2(outPipe[1], 1);
        }
        // putenv keeps the pointer instead of copying; the strings live in the child's copy of
        // memory until exec replaces it. The harness's own environment is not touched.
        for (const std::string& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
        // Drops the inherited X connection, the inotify descriptor and the pipe ends already
        // copied to 0 and 1. `keepFd` survives, which is how the probe gets its pipe.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if exec failed.
        _exit(127);
    }
    child.pid = pid;
    if (pipes) {
        // The harness gives up the child's ends, so its reads can see end of file once the child
        // is gone.
        close(inPipe[0]);
        close(outPipe[1]);
        child.in = inPipe[1];
        child.out = outPipe[0];
    }
    return child;
}

// Asks the process to end and waits without a time limit until it has. Resetting the Child makes a
// second call harmless.
void Stop(Child& child)
{
    if (child.pid <= 0) return;
    kill(child.pid, SIGTERM);
    waitpid(child.pid, nullptr, 0);
    if (child.in >= 0) close(child.in);
    if (child.out >= 0) close(child.out);
    child = Child{};
}

// Gives the exit status, 127 if the program could not be started, or -1 if a signal ended it.
int RunWait(const std::vector<std::string>& argv)
{
    Child c = Spawn(argv, "", {}, false);
    int status = 0;
    waitpid(c.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Minor page faults and resident memory of a process.
struct Memory {
    long long minflt = 0;
    long long rssKb = 0;
};

// Reads both numbers from /proc. If the process is gone, the files do not open and the result
// stays at zero.
Memory ReadMemory(pid_t pid)
{
    Memory m;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The program name stands in parentheses and may itself hold blanks or parentheses, so the
    // fields are counted from the last closing one.
    size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::vector<std::string> fields;
        // Skips the parenthesis and the blank, which puts field 3 at index 0 and hence field 10 at
        // index 7.
        size_t at = close + 2;
        while (at < text.size()) {
            size_t end = text.find(' ', at);
            if (end == std::string::npos) end = text.size();
            fields.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        if (fields.size() > 7) m.minflt = std::atoll(fields[7].c_str());  // field 10
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) m.rssKb = std::atoll(line.c_str() + 6);
    return m;
}

// --- the event loop -------------------------------------------------------------

struct Loop {
    X& x;
    int inotifyFd;
    int probeFd;
    std::map<std::string, int64_t> marks;      // first probe/floor marks since the last clear
    std::map<std::string, int64_t> lastMarks;  // and the latest
    // Main clears these before our program's start-up and reads them right after its window maps,
    // so they tell how often a step ran by then.
    std::map<std::string, int> counts;
    std::vector<std::pair<std::string, int64_t>> files;  // written files
    // Holds a line that has arrived only in part until the next read completes it.
    std::string probeRest;
    // Points at a local of main while a floor program runs, and is null otherwise. Main clears it
    // before that program is stopped.
    Child* floor = nullptr;
    std::string floorRest;
    // Inotify names a file without its folder; the watch descriptor leads back to it.
    std::map<int, std::string> watchDirs;

    // Turns lines of text into marks. "step grabbed 123" with the prefix "floor." becomes the mark
    // "floor.grabbed" at 123, and "done 456" becomes "floor.done" at 456.
    void ReadLines(int fd, std::string& rest, const char* prefix)
    {
        char buffer[4096];
        ssize_t n;
        // Reads until the pipe is empty, so the descriptor must be non-blocking; a blocking one
        // would hold up the whole loop here.
        while ((n = read(fd, buffer, sizeof buffer)) > 0) {
            rest.append(buffer, size_t(n));
            size_t nl;
            while ((nl = rest.find('\n')) != std::string::npos) {
                std::string line = rest.substr(0, nl);
                rest.erase(0, nl + 1);
                size_t space = line.find(' ');
                std::string name = prefix + line.substr(0, space);
                if (name == std::string(prefix) + "step") {
                    size_t second = line.find(' ', space + 1);
                    name = prefix + line.substr(space + 1, second - space - 1);
                    space = second;
                }
                // A line without a number, such as the floor's "hidden", gets the time at which it
                // was read.
                const int64_t at = space == std::string::npos ? Now() : std::atoll(line.c_str() + space + 1);
                marks.emplace(name, at);  // the first since the last clear
                lastMarks[name] = at;
                ++counts[name];
            }
        }
    }

    // Runs until done() or the timeout; false on timeout.
    bool Until(const std::function<bool()>& done, int timeoutMs)
    {
        int64_t end = Now() + int64_t(timeoutMs) * 1000000;
        // The condition is tested before waiting and again after each batch of input. A condition
        // that never holds makes this a pause during which events are still handled.
        while (!done()) {
            int64_t left = (end - Now()) / 1000000;
            if (left <= 0) return false;
            // poll ignores an entry with a negative descriptor, which is how the floor's place
            // stays idle while no floor runs.
            pollfd fds[4] = {{xcb_get_file_descriptor(x.c), POLLIN, 0},
                             {inotifyFd, POLLIN, 0},
                             {probeFd, POLLIN, 0},
                             {floor && floor->out >= 0 ? floor->out : -1, POLLIN, 0}};
            // The wait is cut to 100 ms because events can already sit in xcb's own queue, read in
            // along with an earlier reply, where poll cannot see them.
            poll(fds, 4, int(std::min<int64_t>(left, 100)));
            // Taken right after waking, before any handling, so the work on one event does not
            // delay the time given to the next.
            int64_t at = Now();
            while (xcb_generic_event_t* ev = xcb_poll_for_event(x.c)) {
                x.Handle(ev, at);
                free(ev);
            }
            if (xcb_connection_has_error(x.c)) Fail("X connection lost");
            if (fds[1].revents & POLLIN) {
                // The bytes are read as inotify_event structures, hence the alignment.
                alignas(inotify_event) char buffer[8192];
                ssize_t n = read(inotifyFd, buffer, sizeof buffer);
                // Records differ in length: each is a header followed by `len` bytes of name. A
                // failed read gives -1 and the loop does not run.
                for (ssize_t off = 0; off < n;) {
                    auto* e = reinterpret_cast<inotify_event*>(buffer + off);
                    if (e->len && std::strstr(e->name, ".jpg"))
                        files.emplace_back(watchDirs[e->wd] + "/" + e->name, at);
                    off += ssize_t(sizeof(inotify_event) + e->len);
                }
            }
            if (fds[2].revents & POLLIN) ReadLines(probeFd, probeRest, "");
            if (fds[3].revents & (POLLIN | POLLHUP) && floor) ReadLines(floor->out, floorRest, "floor.");
        }
        return true;
    }
};

// Works on its own copy, so the samples keep their order for the listing at the end. {3, 1, 2}
// gives 2, {4, 1, 2, 3} gives 2.5, and no samples give NaN.
double Median(std::vector<double> v)
{
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

// Prepares a private program folder, a painted desktop and the channels to listen on, then
// measures round by round into `figures` and prints the medians. Before a window is awaited,
// `mappedWindow` must be zeroed, since the map handler accepts a window only while it is zero.
int main(int argc, char** argv)
{
    if (argc < 5) Fail("usage: harness PROGRAM PROBE.so FLOOR_CAPTURE FLOOR_STARTUP [ROUNDS] [CAPTURES]");
    // Made absolute because the children start in other folders and Spawn changes there before
    // exec.
    const std::string program = fs::absolute(argv[1]), probe = fs::absolute(argv[2]);
    const std::string floorCapture = fs::absolute(argv[3]), floorStartup = fs::absolute(argv[4]);
    const int rounds = argc > 5 ? std::atoi(argv[5]) : 5;
    const int captures = argc > 6 ? std::atoi(argv[6]) : 3;
    // Writing to a floor program that has died then returns an error, which is reported below,
    // instead of killing the harness.
    signal(SIGPIPE, SIG_IGN);

    // A program folder of its own: the program file, one 1920 x 1080 frame.
    char pattern[] = "/tmp/zelvani-harness-XXXXXX";
    if (!mkdtemp(pattern)) Fail("mkdtemp");
    const std::string work = pattern, folder = work + "/program", floorOut = work + "/floor";
    fs::create_directories(folder + "/mask");
    fs::create_directories(folder + "/output");
    fs::create_directories(floorOut);
    // The program looks for its mask and output folders beside its own file, so a copy here sees
    // just the one test frame.
    fs::copy_file(program, folder + "/Zelvani");
    const std::string frameBmp = folder + "/mask/frame.bmp";
    WriteFrameBmp(frameBmp);

    X x;
    int screenNumber = 0;
    x.c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(x.c)) Fail("no X display");
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x.c));
    for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
    x.screen = it.data;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(x.c, &xcb_damage_id);
    if (!damage || !damage->present) Fail("the X server lacks DAMAGE");
    x.damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
    // DAMAGE expects the client to state its version before using the extension; the answer itself
    // is not needed.
    free(xcb_damage_query_version_reply(x.c, xcb_damage_query_version(x.c, 1, 1), nullptr));
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    // From here on the server reports windows created, moved and mapped directly under the root.
    // This must come before any program is started, or its windows would be missed.
    xcb_change_window_attributes(x.c, x.screen->root, XCB_CW_EVENT_MASK, &mask);
    PaintRoot(x);
    std::printf("screen %dx%d, frame %dx%d, %d rounds of 1 start-up + %d captures each; load %s",
                x.screen->width_in_pixels, x.screen->height_in_pixels, W, H, rounds, captures, [] {
                    // Static because the pointer is used after the lambda has returned. The text
                    // brings its own line end, which is why the format has none.
                    static char text[128] = "?\n";
                    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
                        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
                        std::fclose(f);
                    }
                    return text;
                }());

    int inotifyFd = inotify_init1(IN_NONBLOCK);
    Loop loop{x, inotifyFd, -1, {}, {}, {}, {}, {}, nullptr, {}, {}};
    // The event comes when the writer closes the file, so its time covers the complete photo.
    loop.watchDirs[inotify_add_watch(inotifyFd, (folder + "/output").c_str(), IN_CLOSE_WRITE)] = folder + "/output";
    loop.watchDirs[inotify_add_watch(inotifyFd, floorOut.c_str(), IN_CLOSE_WRITE)] = floorOut;
    int probePipe[2];
    // Non-blocking for ReadLines. The harness keeps its own write end open, so this pipe does not
    // report a hang-up between one program and the next.
    if (pipe2(probePipe, O_NONBLOCK) != 0) Fail("pipe");
    loop.probeFd = probePipe[0];
    // The probe learns the descriptor's number from the environment, so Spawn must leave that very
    // descriptor open in the child.
    const std::vector<std::string> probeEnv = {
        "LD_PRELOAD=" + probe, "ZELVANI_PROBE_FD=" + std::to_string(probePipe[1])};

    // figures[name] = one value per sample, in ms
    std::map<std::string, std::vector<double>> figures;
    auto ms = [](int64_t from, int64_t to) { return double(to - from) / 1e6; };
    auto add = [&](const std::string& name, double v) { figures[name].push_back(v); };
    int identical = 0, compared = 0;

    // Waits for the first window mapped after `since` that is W wide and at
    // least H high, then for its photo rows to be painted.
    xcb_window_t mappedWindow = 0;
    int64_t mappedAt = 0;
    bool photoAtBottom = false;  // the frame window: the menu bar above the picture
    // Runs inside Handle. The first window of the right size wins, and later ones are ignored
    // until main sets `mappedWindow` back to zero.
    x.onMap = [&](xcb_window_t w, int64_t at) {
        const Win& win = x.windows[w];
        if (!mappedWindow && win.w == W && win.h >= H) {
            mappedWindow = w;
            mappedAt = at;
            // From here on, before any later event is read: its damage.
            x.Watch(w, photoAtBottom ? win.h - H : 0);
        }
    };
    auto waitMapped = [&](int timeoutMs) { return loop.Until([&] { return mappedWindow != 0; }, timeoutMs); };

    for (int round = 1; round <= rounds; ++round) {
        // Start-up: the bare Qt program, then ours.
        mappedWindow = 0;
        // Taken before the fork, so creating the process counts as part of start-up on both sides.
        int64_t t0 = Now();
        // The bare program runs with the probe preloaded too, so both start-ups carry the cost of
        // loading it.
        Child bare = Spawn({floorStartup, frameBmp}, work, probeEnv, false, probePipe[1]);
        if (!waitMapped(20000)) Fail("the bare Qt program's window never mapped");
        add("startup.floor.mapped", ms(t0, mappedAt));
        loop.Until([&] { return x.paint->firstAt != 0; }, 2000);
        add("startup.floor.first_paint", ms(t0, x.paint->firstAt));
        Stop(bare);

        mappedWindow = 0;
        // Must be set before the window maps, because the map handler uses it to place the picture
        // below the menu bar.
        photoAtBottom = true;
        // The bare program wrote into the same probe pipe; its marks must not pass for ours.
        loop.marks.clear();
        loop.lastMarks.clear();
        loop.counts.clear();
        t0 = Now();
        Child ours = Spawn({folder + "/Zelvani"}, folder, probeEnv, false, probePipe[1]);
        if (!waitMapped(20000)) Fail("the frame window never mapped");
        const xcb_window_t frameWindow = mappedWindow;
        add("startup.ours.mapped", ms(t0, mappedAt));
        // Where start-up goes: the frame read, the shapes set before the map.
        for (const char* step : {"read_start", "read_end", "mask_start", "setpixel_start", "setpixel_end"})
            if (loop.marks.count(step)) add(std::string("steps.startup.ours.") + step, ms(t0, loop.marks[step]));
        // `marks` holds the first read of the frame; if there are several, this gives the end of
        // the latest one.
        if (loop.lastMarks.count("read_end"))
            add("steps.startup.ours.read_end_last", ms(t0, loop.lastMarks["read_end"]));
        // A step that was never marked counts as 0.
        for (const char* step : {"read_start", "shape_set", "mask_start"})
            add(std::string("startup.ours.count.") + step, loop.counts[step]);
        // The photo window has its picture at the top with the buttons beneath, so from now on
        // rows are counted from the window's top.
        photoAtBottom = false;
        loop.Until([&] { return x.paint->firstAt != 0; }, 2000);
        add("startup.ours.first_paint", ms(t0, x.paint->firstAt));
        loop.Until([] { return false; }, 500);  // settle

        // One floor process serves all captures of the round, so it makes its segments and window
        // in the first capture and reuses them afterwards.
        Child floor = Spawn({floorCapture}, work, {}, true);
        loop.floor = &floor;
        fcntl(floor.out, F_SETFL, O_NONBLOCK);

        for (int capture = 1; capture <= captures; ++capture) {
            // First captures are kept apart because they carry one-time costs. Five rounds of
            // three captures give five "first" samples and ten "later" ones.
            const std::string which = capture == 1 ? "first" : "later";
            // Ours: F1 into the frame window, then the countdown.
            loop.marks.clear();
            loop.lastMarks.clear();
            loop.files.clear();
            mappedWindow = 0;
            x.paint.reset();
            // Read before the key press, so the page faults counted for our program include those
            // of the countdown.
            Memory before = ReadMemory(ours.pid);
            std::string id = std::to_string(frameWindow);
            if (RunWait({"/usr/bin/xdotool", "windowfocus", "--sync", id, "key", "F1"}) != 0) Fail("xdotool");
            // The command shows 5 at once and the running one-second timer shows 4, 3, 2 and 1, so
            // the mark is due within about four seconds; eight leave room.
            if (!loop.Until([&] { return loop.marks.count("tick") != 0; }, 8000)) Fail("no tick showing 1");
            const int64_t tick = loop.marks["tick"];
            if (!waitMapped(10000)) Fail("the photo window never mapped");
            // Kept aside, because `mappedWindow` is zeroed again for the floor while this window
            // still has to be closed.
            const xcb_window_t photoWindow = mappedWindow;
            // Waits for both the painting and the file, whichever comes last.
            if (!loop.Until([&] { return x.paint->doneAt != 0 && !loop.files.empty(); }, 10000))
                Fail("the photo window was never painted whole");
            Memory after = ReadMemory(ours.pid);
            const std::string ourFile = loop.files.front().first;
            add("capture." + which + ".ours.file", ms(tick, loop.files.front().second));
            add("capture." + which + ".ours.mapped", ms(tick, mappedAt));
            add("capture." + which + ".ours.painted", ms(tick, x.paint->doneAt));
            add("capture." + which + ".ours.faults", double(after.minflt - before.minflt));
            add("capture." + which + ".ours.rss_mb", double(after.rssKb) / 1024);
            // Memory once the program has settled with the photo window open
            // (what it gives back after the photo is shown has gone by then).
            loop.Until([] { return false; }, 500);
            add("capture." + which + ".ours.rss_settled_mb", double(ReadMemory(ours.pid).rssKb) / 1024);
            for (const char* step : {"encode_start", "encode_end", "decode_start", "decode_end"})
                if (loop.marks.count(step))
                    add(std::string("steps.") + which + ".ours." + step, ms(tick, loop.marks[step]));
            // The gets at the command come first: the tick's are the latest,
            // as is the shape sent for the digit "1".
            for (const char* step : {"grab_start", "grab_end", "shape_sent"})
                if (loop.lastMarks.count(step) && loop.lastMarks[step] < loop.marks["encode_start"])
                    add(std::string("steps.") + which + ".ours." + step + "_last", ms(tick, loop.lastMarks[step]));
            // Its rectangle on the screen: the frame picture is the window's bottom H rows.
            const Win frame = x.windows[frameWindow];
            // Close the photo window as its close box does.
            auto atom = [&](const char* name) {
                auto r =
                    xcb_intern_atom_reply(x.c, xcb_intern_atom(x.c, 0, uint16_t(std::strlen(name)), name), nullptr);
                xcb_atom_t a = r ? r->atom : 0;
                free(r);
                return a;
            };
            // Without a window manager nobody else sends the close request, so the harness does.
            // With an empty event mask the server delivers it to the client that created the
            // window.
            xcb_client_message_event_t message{};
            message.response_type = XCB_CLIENT_MESSAGE;
            message.format = 32;
            message.window = photoWindow;
            message.type = atom("WM_PROTOCOLS");
            message.data.data32[0] = atom("WM_DELETE_WINDOW");
            message.data.data32[1] = XCB_CURRENT_TIME;
            xcb_send_event(x.c, 0, photoWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
            xcb_flush(x.c);
            // A window that has been destroyed passes as well: its entry is gone, and indexing
            // makes a new one that is not mapped.
            if (!loop.Until([&] { return !x.windows[photoWindow].mapped; }, 5000)) Fail("the photo window stayed open");
            loop.Until([] { return false; }, 400);  // the frame repaints without its digits

            // The floor: the same rectangle.
            loop.marks.clear();
            // Emptied so that the front entry below is the floor's file and not ours.
            loop.files.clear();
            mappedWindow = 0;
            x.paint.reset();
            before = ReadMemory(floor.pid);
            const std::string floorFile =
                floorOut + "/photo" + std::to_string(round) + "-" + std::to_string(capture) + ".jpg";
            // Names the picture's rectangle without the menu bar: a window at y = 0 that is 1105
            // high gives y = 0 + 1105 - 1080 = 25. The floor splits the line at blanks, so the
            // path must not contain any.
            std::string command = "capture " + std::to_string(frame.x) + " " + std::to_string(frame.y + frame.h - H) +
                                  " " + std::to_string(W) + " " + std::to_string(H) + " " + floorFile + "\n";
            if (round == 1 && capture == 1)
                std::printf("frame window at %d,%d %dx%d\n", frame.x, frame.y, frame.w, frame.h);
            if (write(floor.in, command.data(), command.size()) != ssize_t(command.size())) Fail("floor gone");
            if (!waitMapped(10000)) Fail("the floor's window never mapped");
            if (!loop.Until(
                    [&] { return x.paint->doneAt != 0 && !loop.files.empty() && loop.marks.count("floor.done"); },
                    10000))
                Fail("the floor's window was never painted whole (" + std::to_string(x.paint->left) + " pixels left, " +
                     std::to_string(loop.files.size()) + " files, done " +
                     std::to_string(loop.marks.count("floor.done")) + ")");
            after = ReadMemory(floor.pid);
            // The floor has no countdown; the moment it starts work takes the place of our tick.
            const int64_t start = loop.marks["floor.start"];
            add("capture." + which + ".floor.file", ms(start, loop.files.front().second));
            add("capture." + which + ".floor.mapped", ms(start, mappedAt));
            add("capture." + which + ".floor.painted", ms(start, x.paint->doneAt));
            add("capture." + which + ".floor.faults", double(after.minflt - before.minflt));
            add("capture." + which + ".floor.rss_mb", double(after.rssKb) / 1024);
            loop.Until([] { return false; }, 500);
            add("capture." + which + ".floor.rss_settled_mb", double(ReadMemory(floor.pid).rssKb) / 1024);
            for (const char* step : {"grabbed", "encoded", "written", "decoded"})
                add(std::string("steps.") + which + ".floor." + step,
                    ms(start, loop.marks[std::string("floor.") + step]));
            const xcb_window_t floorWindow = mappedWindow;
            // The floor keeps its window between captures. It has to be unmapped so that the next
            // capture causes a new map event and the frame is uncovered again.
            if (write(floor.in, "hide\n", 5) != 5) Fail("floor gone");
            loop.Until([&] { return !x.windows[floorWindow].mapped; }, 5000);
            loop.Until([] { return false; }, 200);

            ++compared;
            // Equal bytes show that both sides produced the same photo, which is what makes their
            // times comparable.
            if (ReadAll(ourFile) == ReadAll(floorFile)) ++identical;
        }
        // Done before `floor` is stopped and goes out of scope, so that the loop does not read
        // through a stale pointer.
        loop.floor = nullptr;
        Stop(floor);
        Stop(ours);
        // Lets the loop take in the last events of the stopped programs before the next round
        // starts timing.
        loop.Until([] { return false; }, 300);
    }

    // The table.
    std::printf("\nmedians in ms (faults: minor page faults during the capture; rss: resident MB after it)\n");
    std::printf("%-34s %10s %10s %8s\n", "figure", "ours", "floor", "ratio");
    // A ratio above 1 means that our program took longer, or used more, than the floor. A figure
    // without samples prints as NaN.
    auto row = [&](const std::string& label, const std::string& ours, const std::string& floor) {
        double o = Median(figures[ours]), f = Median(figures[floor]);
        std::printf("%-34s %10.1f %10.1f %7.2fx\n", label.c_str(), o, f, o / f);
    };
    row("start -> frame window mapped", "startup.ours.mapped", "startup.floor.mapped");
    row("start -> first paint of it", "startup.ours.first_paint", "startup.floor.first_paint");
    for (const char* which : {"first", "later"}) {
        std::string w = which;
        row("tick -> file written (" + w + ")", "capture." + w + ".ours.file", "capture." + w + ".floor.file");
        row("tick -> photo window mapped (" + w + ")", "capture." + w + ".ours.mapped",
            "capture." + w + ".floor.mapped");
        row("tick -> photo window painted (" + w + ")", "capture." + w + ".ours.painted",
            "capture." + w + ".floor.painted");
        row("page faults (" + w + ")", "capture." + w + ".ours.faults", "capture." + w + ".floor.faults");
        row("resident MB after (" + w + ")", "capture." + w + ".ours.rss_mb", "capture." + w + ".floor.rss_mb");
        row("resident MB 0.5 s later (" + w + ")", "capture." + w + ".ours.rss_settled_mb",
            "capture." + w + ".floor.rss_settled_mb");
    }
    std::printf("\nwhere the time goes, ms after the tick (medians)\n");
    // The map is sorted by name, which keeps the steps of one side and one kind of capture
    // together. The first six characters, "steps.", are cut from the label.
    for (auto& [name, values] : figures)
        if (name.rfind("steps.", 0) == 0) std::printf("  %-36s %8.1f\n", name.c_str() + 6, Median(values));
    std::printf("\nJPEG files identical to the floor's: %d of %d\n", identical, compared);
    std::printf("\nevery sample (ms):\n");
    for (auto& [name, values] : figures) {
        std::printf("  %-36s", name.c_str());
        for (double v : values) std::printf(" %.1f", v);
        std::printf("\n");
    }
    fs::remove_all(work);
    // A photo that differs from the floor's makes the run fail with status 3, even though the
    // table has been printed.
    return identical == compared ? 0 : 3;
}
