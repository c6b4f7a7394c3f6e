/*
 * Prepares the process for Qt, then shows the main window and runs the event loop until that
 * window closes. The display check and the scaling switches work on the environment and need no
 * application object, so they can run first. The title is held in a static of its own, apart from
 * Qt's copy. Closing the main window reaches the loop through an event filter that queues the
 * quit.
 */
#include "platform/application.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QWidget>
#include <QCloseEvent>
#include <QLayout>
#include <QScreen>
#include <QThread>
#include <xcb/xcb.h>

#include "platform/desktop.h"
#include "platform/main_form.h"

namespace platform {

bool CheckDisplay()
{
    const char* platformName = getenv("QT_QPA_PLATFORM");
    // Only platform names that begin with "xcb" need the X server: "offscreen" passes at once,
    // while an unset or empty variable goes on to the check.
    if (platformName && *platformName && std::string(platformName).rfind("xcb", 0) != 0) return true;
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "Zelvani needs an X11 desktop, but no display is set (DISPLAY is empty).\n");
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    // xcb_connect returns an object even when connecting fails, so the error state decides. It
    // must be read before xcb_disconnect frees the object.
    bool ok = connection && !xcb_connection_has_error(connection);
    if (connection) xcb_disconnect(connection);
    if (!ok) std::fprintf(stderr, "Zelvani needs an X11 desktop, but the display \"%s\" cannot be reached.\n", display);
    return ok;
}

// The result is dropped; asking for it is what ties Qt's thread data to the caller.
void ClaimMainThreadForQt() { QThread::currentThread(); }

void DisableDisplayScaling()
{
    // The windows are laid out in screen pixels and the photo must hold one
    // source pixel per frame pixel, so Qt may not scale anything.
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_FONT_DPI");
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

static QString& Title()
{
    static QString title;
    return title;
}

void SetApplicationTitle(const QString& title)
{
    Title() = title;
    // Qt may add a display name to window captions; an empty one leaves them as they were set.
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(title);
}

QString ApplicationTitle() { return Title(); }

namespace {

// Closing the main window ends the message loop once its handler returned.
class MainWindowCloseWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->isAccepted())
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        // False passes the event on, so the window still handles its own closing.
        return false;
    }
};

}  // namespace

void ShowMainWindow(QWidget* mainWindow)
{
    SetMainWindow(mainWindow);
    // Only the main window's closing ends the program, not the last dialog's.
    QApplication::setQuitOnLastWindowClosed(false);
    mainWindow->installEventFilter(new MainWindowCloseWatcher(mainWindow));
    // Settles the layout now, so that the centring works with the final size.
    if (mainWindow->layout()) mainWindow->layout()->activate();
    if (QScreen* screen = mainWindow->screen()) {
        // This is the whole screen, panels included: a window 800 wide on a screen 1920 wide
        // starts 560 from its left edge.
        QRect available = screen->geometry();
        PlaceByOuterSize(mainWindow, [available](const QSize& own) {
            return QPoint(available.left() + (available.width() - own.width()) / 2,
                          available.top() + (available.height() - own.height()) / 2);
        });
    }
    mainWindow->show();
}

int RunMessageLoop() { return QApplication::exec(); }

}  // namespace platform
