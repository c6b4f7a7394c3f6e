#pragma once

#include <thread>

namespace platform {

// Reads the font configuration and its caches on a thread of its own while Qt
// connects to the display, so that the first text laid out (the menu bar,
// before the main window can be sized and shown) finds them ready.
class FontPreload {
public:
    FontPreload();
    ~FontPreload();
    FontPreload(const FontPreload&) = delete;
    FontPreload& operator=(const FontPreload&) = delete;

    // Waits until the configuration is read.
    void Wait();

private:
    std::thread thread_;
};

}  // namespace platform
