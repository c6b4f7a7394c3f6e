// The screen beneath our windows.
#pragma once

#include <functional>

#include <QImage>
#include <QRect>

namespace platform {

// The whole-screen context held during one capture: what a copy from it
// gives is the screen as the X server composes it, where a window's shape
// lets what lies beneath show. Released when the object goes.
class TScreenDC {
public:
    TScreenDC();
    ~TScreenDC();
    TScreenDC(const TScreenDC&) = delete;
    TScreenDC& operator=(const TScreenDC&) = delete;

    // Exactly rect.width() x rect.height() pixels of the screen in device
    // pixels, Format_RGB32; parts outside every screen are black.
    QImage Copy(const QRect& rect) const;
};

// Tests stand in for the screen; an empty function restores the real one.
using TScreenSource = std::function<QImage(const QRect& rect)>;
void SetScreenSourceForTesting(TScreenSource source);
// How many screen contexts are held now (tests check every path releases).
int HeldScreenContexts();

}  // namespace platform
