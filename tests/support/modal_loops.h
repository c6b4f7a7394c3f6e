// Driving modal windows from a test: running code inside the next modal
// loop, the window system's close request, and a watchdog against a window
// that a failed test left open.
#pragma once

#include <functional>

#include <QTimer>

class QWidget;

namespace testsupport {

// Runs `body` inside the next modal loop (or the next turn of any loop).
void Inside(std::function<void()> body);

// The close box: the window system's close request for the window.
void PressCloseBox(QWidget* window);

// Closes every modal window still up after `ms`, so that a driver that
// failed to close one fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(int ms = 8000);

private:
    QTimer timer_;
};

}  // namespace testsupport
