#pragma once

#include <thread>

namespace platform {

// Work that Qt would otherwise do on the main thread before the frame window
// can be shown, started on threads of their own while Qt connects to the
// display:
// - the font configuration and its caches, which the first text laid out
//   (the menu bar, before the main window can be sized and shown) needs;
// - the session bus connection, which the first text set on a label opens for
//   the accessibility bridge (where no session bus runs, that means starting
//   dbus-launch and waiting for it).
// Start it on the main thread once the display is known to be there and the
// environment is set, before the application object is made.
class StartupPreload {
public:
    StartupPreload();
    ~StartupPreload();  // waits for both
    StartupPreload(const StartupPreload&) = delete;
    StartupPreload& operator=(const StartupPreload&) = delete;

    // Waits until the font configuration is read.
    void WaitForFonts();

private:
    std::thread fonts_;
    std::thread bus_;
};

}  // namespace platform
