#include "platform/forms.h"

#include "platform/auto_size.h"
#include "platform/default_handler.h"
#include "platform/desktop.h"
#include "platform/main_form.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace platform {

TForm::TForm(QWidget* parent) : QDialog(parent) {}

void TForm::RunHandler(const std::function<void()>& handler)
{
    // Handlers can nest, for instance when one runs an event loop, so a depth is counted and the
    // outermost one carries out the close. The count relies on Dispatch returning rather than
    // throwing.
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
    // Calls done and not reject, since reject is overridden to call Close and would lead back
    // here. This makes exec in ShowModal return.
    done(QDialog::Rejected);
}

int TForm::ShowModal()
{
    RefreshAutoSize(this);
    QWidget* main = MainWindow();
    if (!placed_) {
        placed_ = true;
        // By outer sizes: ours with the frame the window manager will give us.
        if (main)
            PlaceByOuterSize(this, [main](const QSize& outer) { return CentredOn(main->frameGeometry(), outer); });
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

}  // namespace platform
