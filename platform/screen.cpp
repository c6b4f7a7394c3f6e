#include "platform/screen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

namespace platform {

static TScreenSource& Source()
{
    static TScreenSource source;
    return source;
}

static int& Held()
{
    static int held = 0;
    return held;
}

void SetScreenSourceForTesting(TScreenSource source) { Source() = std::move(source); }
int HeldScreenContexts() { return Held(); }

TScreenDC::TScreenDC() { ++Held(); }
TScreenDC::~TScreenDC() { --Held(); }

QImage TScreenDC::Copy(const QRect& rect) const
{
    QImage out(rect.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    if (rect.isEmpty()) return out;
    QImage grabbed;
    if (Source()) {
        grabbed = Source()(rect);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Window 0 is the root window: the whole desktop as composed.
        grabbed = screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height()).toImage();
    }
    // What the grab leaves out (off the screen) stays black.
    if (!grabbed.isNull()) {
        QPainter painter(&out);
        painter.drawImage(0, 0, grabbed.convertToFormat(QImage::Format_RGB32));
    }
    return out;
}

}  // namespace platform
