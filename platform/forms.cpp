#include "platform/forms.h"

#include "platform/application.h"
#include "platform/controls.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRegion>
#include <QScreen>

#include <vector>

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

TForm::TForm(QWidget* parent) : QDialog(parent) {}

void TForm::RunHandler(const std::function<void()>& handler)
{
    ++handlerDepth_;
    Dispatch(handler);
    --handlerDepth_;
    if (handlerDepth_ == 0 && closeRequested_) FinishClose();
}

void TForm::Close()
{
    if (!isVisible()) return;
    if (handlerDepth_ > 0) {
        closeRequested_ = true;
        return;
    }
    FinishClose();
}

void TForm::FinishClose()
{
    closeRequested_ = false;
    if (OnClose) Dispatch(OnClose);
    done(QDialog::Rejected);
}

int TForm::ShowModal()
{
    RefreshAutoSize(this);
    if (!placed_) {
        placed_ = true;
        if (QWidget* main = MainWindow()) {
            // Outer size: our client size plus the frame the main window wears.
            QSize frame = main->frameGeometry().size() - main->geometry().size();
            QSize own = size() + frame;
            move(CentredOn(main->frameGeometry(), own));
        }
    }
    closeRequested_ = false;
    return exec();
}

void TForm::closeEvent(QCloseEvent* event)
{
    // The close box and the system's close command are close requests too.
    event->ignore();
    Close();
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    // Escape has no window-wide meaning in these windows.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm::reject() { Close(); }

namespace {

class AutoSizer : public QObject {
public:
    explicit AutoSizer(QWidget* client) : QObject(client), client_(client)
    {
        setObjectName("AutoSizer");
        client->installEventFilter(this);
        for (QObject* child : client->children())
            if (child->isWidgetType()) child->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (watched == client_) {
                QObject* child = static_cast<QChildEvent*>(event)->child();
                if (child->isWidgetType()) child->installEventFilter(this);
            }
            break;
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            if (watched != client_) ApplyAutoSize(client_);
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget* client_;
};

bool& Fitting()
{
    static bool fitting = false;
    return fitting;
}

}  // namespace

void EnableAutoSize(QWidget* client)
{
    new AutoSizer(client);
    ApplyAutoSize(client);
}

void RefreshAutoSize(QWidget* client)
{
    if (client->findChild<QObject*>("AutoSizer", Qt::FindDirectChildrenOnly)) ApplyAutoSize(client);
}

void ApplyAutoSize(QWidget* client)
{
    if (Fitting()) return;
    Fitting() = true;
    QRect extent;
    bool any = false;
    for (QObject* child : client->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget->isWindow() || widget->isHidden()) continue;
        extent = any ? extent.united(widget->geometry()) : widget->geometry();
        any = true;
    }
    if (!any) extent = QRect(0, 0, 0, 0);
    QPoint shift = -extent.topLeft();
    if (!shift.isNull()) {
        for (QObject* child : client->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->isWindow() && !widget->isHidden()) widget->move(widget->pos() + shift);
        }
    }
    client->setFixedSize(extent.size());
    Fitting() = false;
}

namespace {

class KeyShape : public QObject {
public:
    explicit KeyShape(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName("KeyShape");
        window->installEventFilter(this);
    }

    static KeyShape* Of(QWidget* window)
    {
        auto* shape = window->findChild<KeyShape*>("KeyShape", Qt::FindDirectChildrenOnly);
        return shape ? shape : new KeyShape(window);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Resize) Apply();
        if (watched != window_) {
            switch (event->type()) {
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
            case QEvent::Move:
            case QEvent::Resize:
                if (!drawing_) ApplyParts();
                break;
            default:
                break;
            }
        }
        return false;
    }

    void Apply()
    {
        const QImage& image = picture ? picture->Picture().Bitmap() : QImage();
        frameKnown_ = false;
        if (!on || !picture || image.isNull()) {
            window_->clearMask();
            return;
        }
        QImage pixels = image.convertToFormat(QImage::Format_RGB32);
        QRegion opaque(QBitmap::fromImage(pixels.createMaskFromColor(0xFF000000u | value, Qt::MaskInColor)));
        QPoint origin = picture->mapTo(window_, QPoint(0, 0));
        QRegion shape(window_->rect());
        shape -= QRegion(QRect(origin, pixels.size()));
        shape += opaque.translated(origin);
        frameShape_ = shape;
        frameKnown_ = true;
        window_->setMask(shape | PartsShape());
    }

    // The parts changed, the frame did not.
    void ApplyParts()
    {
        if (frameKnown_ && !parts.empty()) window_->setMask(frameShape_ | PartsShape());
    }

    // Drawing a part delivers its pending move and resize first.
    QRegion PartsShape()
    {
        if (drawing_) return QRegion();
        drawing_ = true;
        QRegion drawn;
        for (const QPointer<QWidget>& part : parts)
            if (part && part->isVisibleTo(window_))
                drawn += DrawnPixels(part).translated(part->mapTo(window_, QPoint(0, 0)));
        drawing_ = false;
        return drawn;
    }

    // The pixels a control with no background of its own draws.
    static QRegion DrawnPixels(QWidget* part)
    {
        QImage image(part->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        part->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage drawn(image.size(), QImage::Format_MonoLSB);
        // Index 1 is black, which a bitmap counts as set.
        drawn.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
        drawn.fill(0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0) drawn.setPixel(x, y, 1);
        return QRegion(QBitmap::fromImage(drawn));
    }

    QPointer<TImage> picture;
    std::vector<QPointer<QWidget>> parts;
    QRgb value = 0;
    bool on = false;

private:
    QWidget* window_;
    QRegion frameShape_;
    bool frameKnown_ = false;
    bool drawing_ = false;
};

}  // namespace

void SetTransparentColorValue(QWidget* window, TImage* picture, QRgb value)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->picture = picture;
    shape->value = value & 0xFFFFFFu;
    if (shape->on) shape->Apply();
}

void SetShapeParts(QWidget* window, const std::vector<QWidget*>& parts)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->parts.assign(parts.begin(), parts.end());
    for (QWidget* part : parts) part->installEventFilter(shape);
    shape->Apply();
}

void RefreshShape(QWidget* window) { KeyShape::Of(window)->ApplyParts(); }

void SetTransparentColor(QWidget* window, TImage* picture, bool on)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->picture = picture;
    shape->on = on;
    shape->Apply();
}

}  // namespace platform
