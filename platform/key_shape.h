// See-through by key colour: the window's X11 shape built from its picture,
// one bit per pixel, and sent to the server in pieces under its request limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QImage>
#include <QRegion>
#include <QRgb>

class QWidget;

namespace platform {

class TImage;

// The window's transparent colour: while it is on, every pixel of `picture`
// (a picture control inside `window`) whose colour is the key colour
// (IsKeyColor) is see-through, by the window's X11 shape; the shape holds the
// picture's other pixels, every part of the window outside the picture and
// what its shape parts draw (SetShapeParts). It follows the window's size and
// every change of the value or the flag.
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
