/*
 * Queues code for Qt's event loop, passes a close request to a window's native handle, and fails a
 * test whose modal forms outlast a timer.
 */
#include "support/modal_loops.h"

#include <QApplication>
#include <QWindow>
#include <gtest/gtest.h>

#include "platform/forms.h"

namespace testsupport {

void Inside(std::function<void()> body) { QTimer::singleShot(0, std::move(body)); }

void PressCloseBox(QWidget* window) { window->windowHandle()->close(); }

Watchdog::Watchdog(int ms)
{
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] {
        ADD_FAILURE() << "a modal window was still open";
        // Modal windows can be stacked, so this repeats until none is active. One that is not a
        // TForm ends the loop, which would otherwise find it again for ever.
        while (QWidget* modal = QApplication::activeModalWidget())
            if (auto* form = qobject_cast<platform::TForm*>(modal)) form->done(0);
            else break;
    });
    timer_.start(ms);
}

}  // namespace testsupport
