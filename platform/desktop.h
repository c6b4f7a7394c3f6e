// What the desktop's window manager does to our windows: the frame it draws
// around them, and which window a window belongs to (so that it stacks in
// front of that one, also in front of an always-on-top window).
#pragma once

#include <functional>

#include <QMargins>
#include <QPoint>
#include <QSize>

class QWidget;

namespace platform {

// The frame the window manager puts around `window`: once the window is
// shown, Qt's frame geometry; before its first showing, the window manager's
// estimate (_NET_REQUEST_FRAME_EXTENTS), waited for briefly. Zero without a
// window manager.
QMargins WindowFrameExtents(QWidget* window);

// Places a window by its outer size: `place` gets the size with the frame
// and gives the outer top-left corner. (Qt would put the client area there
// when the frame is not known yet.)
void PlaceByOuterSize(QWidget* window, const std::function<QPoint(const QSize& outer)>& place);

// Makes `window` belong to `owner` (WM_TRANSIENT_FOR) from its next showing
// on: window managers keep it in front of its owner.
void SetOwnerWindow(QWidget* window, QWidget* owner);

}  // namespace platform
