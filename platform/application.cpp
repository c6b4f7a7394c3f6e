#include "platform/application.h"

#include <cstdlib>

#include <QApplication>
#include <QMessageBox>

#include "platform/forms.h"

namespace platform {

static QString& Title()
{
    static QString title;
    return title;
}

static TMessageHook& Hook()
{
    static TMessageHook hook;
    return hook;
}

void PrepareDisplayScaling()
{
    // The windows are laid out in screen pixels and the photo must hold one
    // source pixel per frame pixel, so Qt may not scale anything.
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_FONT_DPI");
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

void SetApplicationTitle(const QString& title)
{
    Title() = title;
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(title);
}


void SetMessageHookForTesting(TMessageHook hook) { Hook() = std::move(hook); }

// The box belongs to the window it interrupts, so that it stands in front
// of it: the open modal window, else the main window once it is shown.
static QWidget* MessageOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* main = MainWindow();
    return main && main->isVisible() ? main : nullptr;
}

void ShowMessageBox(TMessageKind kind, const QString& text)
{
    if (Hook()) {
        Hook()(kind, Title(), text);
        return;
    }
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, Title(), text,
                    QMessageBox::Ok, MessageOwner());
    // The texts are the program's and the outside world's (status lines, file
    // paths), never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowMessage(const QString& text) { ShowMessageBox(TMessageKind::Plain, text); }

QString DefaultHandlerText(const std::string& message)
{
    QString text = QString::fromStdString(message);
    if (!text.isEmpty() && text.back() > QChar('.')) text += '.';
    return text;
}

void HandleException(const std::exception& error)
{
    ShowMessageBox(TMessageKind::Error, DefaultHandlerText(error.what()));
}

void Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        HandleException(error);
    } catch (...) {
        HandleException(std::runtime_error("Unknown failure"));
    }
}

}  // namespace platform

#include <cstdio>

#include <QCloseEvent>
#include <QLayout>
#include <QScreen>
#include <xcb/xcb.h>

#include "platform/desktop.h"

namespace platform {

bool CheckDisplay()
{
    const char* platformName = getenv("QT_QPA_PLATFORM");
    if (platformName && *platformName && std::string(platformName).rfind("xcb", 0) != 0) return true;
    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "Zelvani needs an X11 desktop, but no display is set (DISPLAY is empty).\n");
        return false;
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    bool ok = connection && !xcb_connection_has_error(connection);
    if (connection) xcb_disconnect(connection);
    if (!ok) std::fprintf(stderr, "Zelvani needs an X11 desktop, but the display \"%s\" cannot be reached.\n", display);
    return ok;
}

namespace {

// Closing the main window ends the message loop once its handler returned.
class MainWindowCloseWatcher : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close && event->isAccepted())
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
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
    if (mainWindow->layout()) mainWindow->layout()->activate();
    if (QScreen* screen = mainWindow->screen()) {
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
