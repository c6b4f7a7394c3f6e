#include "platform/application.h"

#include <cstdlib>

#include <QApplication>
#include <QMessageBox>

namespace platform {

static QString& Title()
{
    static QString title;
    return title;
}

static TMessageHook& Hook()
{
    static TMessageHook hook;
    return hook;
}

void PrepareDisplayScaling()
{
    // The windows are laid out in screen pixels and the photo must hold one
    // source pixel per frame pixel, so Qt may not scale anything.
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    unsetenv("QT_FONT_DPI");
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
}

void SetApplicationTitle(const QString& title)
{
    Title() = title;
    QApplication::setApplicationDisplayName(QString());
    QApplication::setApplicationName(title);
}

QString ApplicationTitle() { return Title(); }

void SetMessageHookForTesting(TMessageHook hook) { Hook() = std::move(hook); }

void ShowMessageBox(TMessageKind kind, const QString& text)
{
    if (Hook()) {
        Hook()(kind, Title(), text);
        return;
    }
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon, Title(), text,
                    QMessageBox::Ok, QApplication::activeModalWidget() ? QApplication::activeModalWidget()
                                                                       : QApplication::activeWindow());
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
