// Controls of the form library that Qt lacks as such: the picture control
// (drawn at its own size from the top-left corner, optionally leaving the
// colour of its bottom-left pixel unpainted) and the flat lowered panel.
#pragma once

#include <memory>

#include <QFrame>
#include <QImage>
#include <QWidget>

#include "platform/jpeg.h"

class QMenuBar;

namespace platform {

// What a picture control holds: nothing, a bitmap, or a JPEG picture that
// keeps its file's bytes.
class TPicture {
public:
    bool Empty() const { return !jpeg_ && bitmap_.isNull(); }
    int Width() const;
    int Height() const;

    // The bitmap held (created empty when the picture holds none).
    QImage& Bitmap() { return bitmap_; }
    const QImage& Bitmap() const { return bitmap_; }
    void SetBitmap(const QImage& bitmap);

    // Loads a ".jpg"/".jpeg" file as a JPEG picture; raises on failure and
    // then keeps what it held.
    void LoadFromFile(const std::string& path);
    // Writes the picture: a JPEG picture writes exactly its kept bytes.
    void SaveToFile(const std::string& path) const;
    const TJPEGImage* Jpeg() const { return jpeg_.get(); }

    // The pixels to draw.
    QImage Pixels() const;

private:
    QImage bitmap_;
    std::shared_ptr<TJPEGImage> jpeg_;
};

// A picture drawn "transparent": every pixel of the colour of its
// bottom-left pixel becomes fully transparent, so what lies behind shows.
QImage WithoutBottomLeftColour(const QImage& picture);

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }
    // Call after changing the picture: repaints, and takes the picture's size
    // when auto size is on (an empty picture keeps the current size).
    void PictureChanged();

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on)
    {
        autoSize_ = on;
        PictureChanged();
    }
    // Leave every pixel of the bottom-left pixel's colour unpainted.
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on);

signals:
    void Click();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    QPaintEngine* paintEngine() const override;

private:
    void UpdateOpaque();
    bool PaintsOnScreen() const;

    TPicture picture_;
    bool autoSize_ = false;
    bool transparent_ = false;
};

// The button strip: a flat panel with one lowered bevel line along its edge.
class TPanel : public QFrame {
    Q_OBJECT
public:
    explicit TPanel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// On a menu bar entered by its keyboard (Alt pressed and released), the
// access key of a bar item without a drop-down runs its command, as Alt held
// with the key does; items with a drop-down keep opening it.
void RunBarItemsByAccessKey(QMenuBar* menuBar);

}  // namespace platform
