// The screen beneath our windows.
#pragma once

#include <functional>

#include <QImage>
#include <QRect>
#include <QtGui/qwindowdefs.h>

class QWidget;

namespace platform {

// What lies beneath one of our windows, made from the other windows
// themselves rather than from the screen, so that the window (and anything a
// compositor draws around it, such as its shadow) is never part of it. Begun
// at the capture command: the other programs' top-level windows that meet
// `rect` keep their contents off the screen from then on (X Composite,
// automatic redirection; under a compositor they are so already), and the
// desktop background is read while nothing of ours stands over it but
// `own` as it is now. Begun again when the countdown restarts, it takes in
// windows that came since. Without the Composite extension (or without X) it
// does nothing and the copy is a grab of the screen.
void BeginBeneath(QWidget* own, const QRect& rect);
// Hands back every window the begin took; safe to call when nothing is begun.
void EndBeneath();
// Whether copies are made from the windows (the Composite extension is there).
bool ComposesBeneath();

// The whole-screen context held during one capture: what a copy from it
// gives is the screen without the window named at BeginBeneath (or the
// screen as the X server composes it, where nothing is begun). Released when
// the object goes.
class TScreenDC {
public:
    TScreenDC();
    ~TScreenDC();
    TScreenDC(const TScreenDC&) = delete;
    TScreenDC& operator=(const TScreenDC&) = delete;

    // Exactly rect.width() x rect.height() pixels of the screen in device
    // pixels, Format_RGB32; parts outside every screen are black.
    QImage Copy(const QRect& rect) const;
    // The same into `into`, whose memory is used again when it has the
    // rectangle's size, is Format_RGB32 and is shared with no other image
    // (the previous photo's, say); else it gets new memory. Where the X
    // server offers shared memory, that memory is a segment the server
    // writes the pixels into directly.
    void CopyInto(const QRect& rect, QImage& into) const;
};

// A Format_RGB32 picture meant for the screen: where the X server offers
// shared memory, its pixels lie in a segment the server reads straight from
// (PutOnScreen); else in ordinary memory.
QImage NewScreenPicture(const QSize& size);
// Whether the picture's pixels lie in such a segment.
bool IsOnScreenPicture(const QImage& picture);
// Puts `area` of such a picture into the window at `at`, straight from its
// segment, and returns once the server has read it; false (nothing done)
// for any other picture.
bool PutOnScreen(WId window, const QImage& picture, const QRect& area, const QPoint& at);

// Tests stand in for the screen; an empty function restores the real one.
using TScreenSource = std::function<QImage(const QRect& rect)>;
void SetScreenSourceForTesting(TScreenSource source);
// How many screen contexts are held now (tests check every path releases).
int HeldScreenContexts();

}  // namespace platform
