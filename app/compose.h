// The photo's composition: the frame's opaque pixels laid over the screen.
#pragma once

#include <cstdint>

#include <QImage>

// Every pixel of `frame` that differs from `key` replaces the pixel of
// `photo` at its place (both the same size, Format_RGB32).
void ComposeFrameOverScreen(QImage& photo, const QImage& frame, uint32_t key);
