#include "platform/forms.h"

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/desktop.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QRegion>
#include <QScreen>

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
    QWidget* main = MainWindow();
    if (!placed_) {
        placed_ = true;
        // By outer sizes: ours with the frame the window manager will give us.
        if (main) PlaceByOuterSize(this, [main](const QSize& outer) { return CentredOn(main->frameGeometry(), outer); });
    }
    // Belonging to the main window keeps us in front of it, although it
    // stays on top.
    SetOwnerWindow(this, main);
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
        return false;
    }

    void Apply()
    {
        const QImage& image = picture ? picture->Picture().Bitmap() : QImage();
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
        window_->setMask(shape);
    }

    QPointer<TImage> picture;
    QRgb value = 0;
    bool on = false;

private:
    QWidget* window_;
};

}  // namespace

void SetTransparentColorValue(QWidget* window, TImage* picture, QRgb value)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->picture = picture;
    shape->value = value & 0xFFFFFFu;
    if (shape->on) shape->Apply();
}

void SetTransparentColor(QWidget* window, TImage* picture, bool on)
{
    KeyShape* shape = KeyShape::Of(window);
    shape->picture = picture;
    shape->on = on;
    shape->Apply();
}

}  // namespace platform
