/*
 * Works out how thick a frame the window manager draws around a window, over Qt's own X11
 * connection, and positions windows so that frame and client area together land where the caller
 * wants. A window not yet shown is placed from an estimate the window manager is asked for, and a
 * timer then corrects it from the real frame. The X11 queries block the calling thread until the
 * server replies. Without an X11 connection the frame of a hidden window counts as zero and
 * placement still goes ahead.
 */
#include "platform/desktop.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>
#include <QWindow>
#include <xcb/xcb.h>

namespace platform {

namespace {

// The atom is created when the server does not know the name yet (the 0 argument), so None comes
// back only when the request itself fails.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return atom;
}

// The 32-bit items of a property, or none.
std::vector<uint32_t> Property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    std::vector<uint32_t> items;
    // The limit of 1024 counts 32-bit units, so a longer list is cut off there. A missing
    // property, or one of another type, ends as an empty list.
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 1024), nullptr);
    if (reply && reply->format == 32) {
        auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The value length is in bytes: four frame widths arrive as 16, which gives 4 items.
        items.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    free(reply);
    return items;
}

// A running window manager that answers frame-extent requests. The check
// window guards against a stale _NET_SUPPORTED left by one that has exited.
bool ManagerAnswersRequests(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t request)
{
    xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    std::vector<uint32_t> checkWindow = Property(connection, root, check, XCB_ATOM_WINDOW);
    if (checkWindow.size() != 1) return false;
    std::vector<uint32_t> confirmed = Property(connection, checkWindow[0], check, XCB_ATOM_WINDOW);
    // The check window must name itself. Once its manager has exited, the window is gone and this
    // second read comes back empty.
    if (confirmed.size() != 1 || confirmed[0] != checkWindow[0]) return false;
    for (uint32_t atom : Property(connection, root, Atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
        if (atom == request) return true;
    return false;
}

// Null when Qt runs on something other than X11. The connection belongs to Qt, so callers must not
// close it.
xcb_connection_t* Connection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The property lists left, right, top, bottom, while QMargins takes left, top, right, bottom: {1,
// 2, 24, 3} becomes left 1, top 24, right 2, bottom 3. Callers check first that there are exactly
// four items.
QMargins Sides(const std::vector<uint32_t>& sides)
{
    return QMargins(
        static_cast<int>(sides[0]), static_cast<int>(sides[2]), static_cast<int>(sides[1]), static_cast<int>(sides[3]));
}

QMargins AskedFrameExtents(QWidget* window)
{
    xcb_connection_t* connection = Connection();
    if (!connection) return QMargins();
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (!ManagerAnswersRequests(connection, root, request)) return QMargins();
    // winId() creates the native window if there is none yet; the manager needs its id to answer
    // for it.
    auto id = static_cast<xcb_window_t>(window->winId());
    xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");

    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = request;
    // The event goes to the root window with these two masks because that is how a client message
    // reaches the window manager.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    // Window managers answer within milliseconds; one that never does costs
    // this much once per window.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    do {
        // The answer arrives as a property on the window itself, so it is polled every 2 ms
        // without running the event loop. The calling thread stands still meanwhile, for about 500
        // ms at worst.
        std::vector<uint32_t> sides = Property(connection, id, extents, XCB_ATOM_CARDINAL);
        if (sides.size() == 4) return Sides(sides);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < limit);
    return QMargins();
}

}  // namespace

QMargins WindowFrameExtents(QWidget* window)
{
    if (window->isVisible()) {
        QRect outer = window->frameGeometry();
        QRect inner = window->geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    }
    return AskedFrameExtents(window);
}

namespace {

// The callback sees the size with the frame, but setGeometry wants the client area. A 300x200
// window with frame left 4, top 24, right 4, bottom 4 is offered as 308x228; an answer of (100,
// 50) puts the client area at (104, 74).
void PutWithFrame(QWidget* window, const std::function<QPoint(const QSize& outer)>& place, const QMargins& frame)
{
    QPoint outer = place(window->size().grownBy(frame));
    window->setGeometry(QRect(outer + QPoint(frame.left(), frame.top()), window->size()));
}

// The frame of a window the window manager has taken over (WM_STATE set), or
// nothing yet.
std::optional<QMargins> ManagedFrame(QWidget* window)
{
    xcb_connection_t* connection = Connection();
    // Zero margins, not "nothing yet": without X11 no frame will ever be reported, and a value
    // lets the timer stop.
    if (!connection) return QMargins();
    auto id = static_cast<xcb_window_t>(window->winId());
    xcb_atom_t state = Atom(connection, "WM_STATE");
    if (Property(connection, id, state, state).empty()) return std::nullopt;
    std::vector<uint32_t> sides = Property(connection, id, Atom(connection, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
    return sides.size() == 4 ? Sides(sides) : QMargins();
}

}  // namespace

void PlaceByOuterSize(QWidget* window, const std::function<QPoint(const QSize& outer)>& place)
{
    bool shown = window->isVisible();
    QMargins frame = WindowFrameExtents(window);
    PutWithFrame(window, place, frame);
    // A visible window was measured with its real frame above, so there is nothing left to
    // correct.
    if (shown) return;
    // The estimate can be wrong: xfwm4 draws no frame around a shaped window
    // although it estimates one. Once the window is taken over, its real frame
    // decides.
    auto* timer = new QTimer(window);
    timer->setInterval(10);
    // 200 ticks of 10 ms give the window about two seconds to be shown and taken over; after that
    // the estimate stands. The callback is copied into the timer and may run a second time, so
    // whatever it refers to must live that long.
    auto tries = std::make_shared<int>(200);
    QObject::connect(timer, &QTimer::timeout, window, [window, timer, place, frame, tries] {
        std::optional<QMargins> real = window->isVisible() ? ManagedFrame(window) : std::nullopt;
        if (real && *real != frame) PutWithFrame(window, place, *real);
        // A tick is used up only while no real frame is known. The timer is deleted later, not at
        // once, because this code runs inside its own signal.
        if (real || --*tries == 0) timer->deleteLater();
    });
    timer->start();
}

void SetOwnerWindow(QWidget* window, QWidget* owner)
{
    if (!owner || owner == window) return;
    // Both winId() calls are made for their side effect: before a native window exists,
    // windowHandle() is null and no owner could be set.
    window->winId();
    owner->winId();
    if (window->windowHandle() && owner->windowHandle())
        window->windowHandle()->setTransientParent(owner->windowHandle());
}

}  // namespace platform
