/*
 * Fits a client widget around its child controls by listening to their events. A filter object
 * owned by the client watches each child widget and starts a new fit when one moves, resizes,
 * shows or hides. Fitting itself moves and resizes widgets, so a shared flag stops the events it
 * causes from starting another fit.
 */
#include "platform/auto_size.h"

#include <QEvent>
#include <QWidget>

namespace platform {

namespace {

class AutoSizer : public QObject {
public:
    explicit AutoSizer(QWidget* client) : QObject(client), client_(client)
    {
        // RefreshAutoSize finds the filter by this name, so the two must stay the same.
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
                // The child may still be under construction here, so only its widget flag is
                // tested.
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
    // The client is the parent and deletes the filter with itself.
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
        // isHidden is the control's own state, so controls of a client not yet shown still count.
        if (!widget || widget->isWindow() || widget->isHidden()) continue;
        extent = any ? extent.united(widget->geometry()) : widget->geometry();
        any = true;
    }
    if (!any) extent = QRect(0, 0, 0, 0);
    // Controls at (10,5) sized 50x20 and at (30,40) sized 60x20 span 80x55; all shift by (-10,-5).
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

}  // namespace platform
