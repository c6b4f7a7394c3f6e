#include "platform/default_handler.h"

#include <stdexcept>

#include <QApplication>
#include <QMessageBox>

#include "platform/application.h"
#include "platform/main_form.h"

namespace platform {

static TMessageHook& Hook()
{
    static TMessageHook hook;
    return hook;
}

void SetMessageHookForTesting(TMessageHook hook) { Hook() = std::move(hook); }

// The box belongs to the window it interrupts, so that it stands in front
// of it: the open modal window, else the main window once it is shown.
static QWidget* MessageOwner()
{
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* main = MainWindow();
    return main && main->isVisible() ? main : nullptr;
}

void ShowMessageBox(TMessageKind kind, const QString& text)
{
    const QString title = ApplicationTitle();
    if (Hook()) {
        Hook()(kind, title, text);
        return;
    }
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, title, text,
                    QMessageBox::Ok, MessageOwner());
    // The texts are the program's and the outside world's (status lines, file
    // paths), never markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowMessage(const QString& text) { ShowMessageBox(TMessageKind::Plain, text); }

QString DefaultHandlerText(const std::string& message)
{
    QString text = QString::fromStdString(message);
    if (!text.isEmpty() && text.back() > QChar('.')) text += '.';
    return text;
}

void HandleException(const std::exception& error)
{
    ShowMessageBox(TMessageKind::Error, DefaultHandlerText(error.what()));
}

void Dispatch(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& error) {
        HandleException(error);
    } catch (...) {
        HandleException(std::runtime_error("Unknown failure"));
    }
}

}  // namespace platform
