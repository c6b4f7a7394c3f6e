#include "platform/controls.h"
#include "platform/screen.h"

#include "platform/errors.h"

#include <cctype>

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>

namespace platform {

int TPicture::Width() const { return jpeg_ ? jpeg_->Width() : bitmap_.width(); }
int TPicture::Height() const { return jpeg_ ? jpeg_->Height() : bitmap_.height(); }

void TPicture::SetBitmap(const QImage& bitmap)
{
    // Without this reset the old JPEG would go on hiding the new bitmap.
    jpeg_.reset();
    bitmap_ = bitmap;
}

static bool HasJpegExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a folder, as in "/a.jpg/photo", which
    // has no extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string ext = path.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".jpg" || ext == ".jpeg";
}

void TPicture::LoadFromFile(const std::string& path)
{
    if (!HasJpegExtension(path)) throw EPlatformError("Unknown picture file extension (" + path + ")");
    auto jpeg = std::make_shared<TJPEGImage>();
    // The previous photo's pixels take the new one's (they are decoded again
    // from its bytes should the load fail).
    jpeg->LoadFromFile(path, jpeg_ && jpeg_.use_count() == 1 ? jpeg_->ReleaseDecoded() : QImage(), &NewScreenPicture);
    jpeg_ = std::move(jpeg);
    bitmap_ = QImage();
}

void TPicture::SaveToFile(const std::string& path) const
{
    // A bitmap cannot be saved here, since only a JPEG keeps file bytes to write.
    if (!jpeg_) throw EPlatformError("The picture holds no JPEG photo");
    jpeg_->SaveToFile(path);
}

QImage TPicture::Pixels() const { return jpeg_ ? jpeg_->Decoded() : bitmap_; }

QImage WithoutBottomLeftColour(const QImage& picture)
{
    QImage masked = picture.convertToFormat(QImage::Format_ARGB32);
    if (masked.width() == 0 || masked.height() == 0) return masked;
    QRgb key = masked.pixel(0, masked.height() - 1);
    for (int y = 0; y < masked.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
            if (row[x] == key) row[x] = 0;
    }
    return masked;
}

TImage::TImage(QWidget* parent) : QWidget(parent) {}

void TImage::PictureChanged()
{
    // An empty picture leaves the size as it is: an image shrunk to nothing
    // can leave a window without any extent, which X never maps.
    if (autoSize_ && !picture_.Empty()) resize(picture_.Width(), picture_.Height());
    UpdateOpaque();
    update();
}

void TImage::SetTransparent(bool on)
{
    transparent_ = on;
    UpdateOpaque();
    update();
}

// A picture without see-through pixels paints every pixel it covers, so the
// window need not fill its background there first (a whole frame for a
// photo); paintEvent then fills only what the picture leaves uncovered.
void TImage::UpdateOpaque()
{
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent_ && !picture_.Empty() && !picture_.Pixels().hasAlphaChannel());
    // A picture in shared memory with the X server that covers the whole
    // control goes onto the screen straight from there, without Qt's copy
    // into the window's backing store.
    const bool onScreen = PaintsOnScreen();
    if (onScreen) setAttribute(Qt::WA_NativeWindow);
    setAttribute(Qt::WA_PaintOnScreen, onScreen);
}

bool TImage::PaintsOnScreen() const
{
    if (transparent_ || picture_.Empty()) return false;
    const QImage pixels = picture_.Pixels();
    return pixels.size() == size() && !pixels.hasAlphaChannel() && IsOnScreenPicture(pixels);
}

QPaintEngine* TImage::paintEngine() const
{
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void TImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateOpaque();
}

void TImage::paintEvent(QPaintEvent* event)
{
    QImage pixels = picture_.Pixels();
    if (testAttribute(Qt::WA_PaintOnScreen)) {
        for (const QRect& part : event->region()) PutOnScreen(winId(), pixels, part, part.topLeft());
        return;
    }
    QPainter painter(this);
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        // The background is ours to paint wherever the picture does not.
        QRegion uncovered(rect());
        if (!pixels.hasAlphaChannel()) uncovered -= QRect(QPoint(0, 0), pixels.size());
        for (const QRect& part : uncovered) painter.fillRect(part, palette().window());
    }
    if (pixels.isNull()) return;
    if (transparent_) {
        painter.drawImage(0, 0, WithoutBottomLeftColour(pixels));
    } else {
        painter.drawImage(0, 0, pixels);
    }
}

void TImage::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing the button outside the control cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit Click();
    QWidget::mouseReleaseEvent(event);
}

TPanel::TPanel(QWidget* parent) : QFrame(parent) {}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& pal = palette();
    QRect r = rect().adjusted(0, 0, -1, -1);
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    // Dark above and left with light below and right looks sunken. The light lines come second, so
    // the two corners shared with dark lines end up light.
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
}

namespace {

class BarAccessKeys : public QObject {
public:
    explicit BarAccessKeys(QMenuBar* bar) : QObject(bar), bar_(bar) { bar->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != bar_ || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier) || key->text().size() != 1) return false;
        const QKeySequence pressed(Qt::ALT | QChar(key->text()[0]).toUpper().unicode());
        QAction* command = nullptr;
        int matches = 0;
        for (QAction* item : bar_->actions()) {
            if (item->isSeparator() || !item->isVisible() || QKeySequence::mnemonic(item->text()) != pressed) continue;
            ++matches;
            if (!item->menu() && item->isEnabled()) command = item;
        }
        // Several items on one key cycle through them, as the bar does itself.
        if (!command || matches != 1) return false;
        // Leave the bar's keyboard mode first, so the command runs with the
        // focus back where it was.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(bar_, &escape);
        command->trigger();
        return true;
    }

private:
    QMenuBar* bar_;
};

}  // namespace

void RunBarItemsByAccessKey(QMenuBar* menuBar) { new BarAccessKeys(menuBar); }

}  // namespace platform
