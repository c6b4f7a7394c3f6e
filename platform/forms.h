// Window behaviour of the form library: modal windows whose close request
// takes effect only once the running handler has returned, automatic size to
// the visible controls, placement, and see-through by key colour.
#pragma once

#include <functional>
#include <vector>

#include <QDialog>
#include <QImage>
#include <QRegion>
#include <QRgb>

class QWidget;

namespace platform {

// A window shown modally (the photo window, the about window).
class TForm : public QDialog {
    Q_OBJECT
public:
    explicit TForm(QWidget* parent = nullptr);

    // Runs one of the window's handlers. A failure reaches the default
    // handler; a close requested meanwhile takes effect after both.
    void RunHandler(const std::function<void()>& handler);

    // The close request: inside a handler it only marks the modal showing as
    // finished; otherwise the window closes at once.
    void Close();

    // Shows the window modally until it closes. The first showing of a run
    // is centred on the main window by outer sizes; later ones keep the place
    // where the window was last.
    int ShowModal();

    // The window's close handler, run before it hides.
    std::function<void()> OnClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    void FinishClose();

    int handlerDepth_ = 0;
    bool closeRequested_ = false;
    bool placed_ = false;
};

// The window's main window, for centring (the frame window).
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// Left/top of a window of outer size `own` centred on `target` (outer
// geometry), halving by integer division toward zero, negatives becoming 0.
QPoint CentredOn(const QRect& target, const QSize& own);

// Keeps `client` sized to the extent of its visible child controls, moving
// them together so that their combined extent starts at the origin.
void EnableAutoSize(QWidget* client);
void ApplyAutoSize(QWidget* client);
// Applies the automatic size now if `client` has it (a hidden window hears
// nothing of its controls' changes until it is shown).
void RefreshAutoSize(QWidget* client);

class TImage;

// The window's transparent colour: while it is on, every pixel of `picture`
// (a picture control inside `window`) whose colour is the key colour
// (IsKeyColor) is see-through, by the window's X11 shape; the shape holds the
// picture's other pixels, every part of the window outside the picture and
// the extra region. It follows the window's size and every change of the
// value or the flag.
void SetTransparentColorValue(QWidget* window, TImage* picture, QRgb value);
void SetTransparentColor(QWidget* window, TImage* picture, bool on);

// Controls of `window` whose drawn pixels join its shape while they are
// visible, over see-through pixels too (the countdown digits). RefreshShape
// takes in what they draw after a change, once the running handler returns
// (the parts' own moves, resizes and showing do so by themselves).
void SetShapeParts(QWidget* window, const std::vector<QWidget*>& parts);
void RefreshShape(QWidget* window);

// The shape last built for `window`: one bit per window pixel
// (QImage::Format_MonoLSB, the window's size), 1 where the window is. A null
// image means no shape: the whole window shows. This is what goes to the X
// server; on platforms without shapes (offscreen) it is only kept.
QImage WindowShape(QWidget* window);

// The shape's bits for a window of `size` holding `picture` (Format_RGB32)
// at `origin`: 1 outside the picture, at each picture pixel that is not `key`
// and inside `extra`.
QImage BuildShapeBits(QSize size, const QImage& picture, QPoint origin, uint32_t key, const QRegion& extra);

// Rows of a bitmap sent in pieces, each request (`headerBytes` plus its rows)
// within `maxRequestBytes`; at least one row a piece.
struct TShapePiece {
    int firstRow;
    int rows;
};
std::vector<TShapePiece> ShapePieces(int height, int bytesPerRow, size_t headerBytes, size_t maxRequestBytes);

}  // namespace platform
