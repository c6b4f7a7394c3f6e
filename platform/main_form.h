// The program's main window (the frame window), on which the other windows
// are centred, and the centring rule.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// The window's main window, for centring (the frame window).
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// Left/top of a window of outer size `own` centred on `target` (outer
// geometry), halving by integer division toward zero, negatives becoming 0.
QPoint CentredOn(const QRect& target, const QSize& own);

}  // namespace platform
