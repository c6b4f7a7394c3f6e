#include "platform/main_form.h"

#include <QPointer>
#include <QWidget>

namespace platform {

static QPointer<QWidget>& MainWindowRef()
{
    static QPointer<QWidget> window;
    return window;
}

void SetMainWindow(QWidget* window) { MainWindowRef() = window; }
QWidget* MainWindow() { return MainWindowRef().data(); }

QPoint CentredOn(const QRect& target, const QSize& own)
{
    // C++ division truncates toward zero, as the placement rule asks.
    int left = target.left() + (target.width() - own.width()) / 2;
    int top = target.top() + (target.height() - own.height()) / 2;
    return QPoint(left < 0 ? 0 : left, top < 0 ? 0 : top);
}

}  // namespace platform
