// The application object's part of the platform: its title, the default
// handler for escaping failures, plain message boxes, and the one dispatch
// through which every handler runs.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include <QString>

class QObject;
class QWidget;

namespace platform {

// Makes the application run at one device pixel per pixel whatever the
// machine's scaling settings say. Call before the QApplication is made.
void PrepareDisplayScaling();

void SetApplicationTitle(const QString& title);

enum class TMessageKind { Error, Plain };

// The message box: modal, one OK button, captioned with the application
// title; an error icon for Error, none for Plain.
void ShowMessageBox(TMessageKind kind, const QString& text);

// The plain message box of a user-facing outcome ("文件成功保存！").
void ShowMessage(const QString& text);

// The default handler: shows the failure's message in the error box, with
// "." appended when the message is not empty and its last character sorts
// after ".". The program then goes on.
void HandleException(const std::exception& error);
QString DefaultHandlerText(const std::string& message);

// Runs a handler; a failure that escapes it reaches the default handler.
void Dispatch(const std::function<void()>& handler);

// Tests replace the modal boxes with a recorder; the hook is called where the
// box would be shown (while it "is up"). An empty hook restores real boxes.
using TMessageHook = std::function<void(TMessageKind kind, const QString& caption, const QString& text)>;
void SetMessageHookForTesting(TMessageHook hook);

}  // namespace platform

namespace platform {

// True when the program can reach a display to show its windows on; else
// writes one clear line to stderr.
bool CheckDisplay();

// Creates a window of the application: makes it, stores it in its global
// before its creation handler runs, runs that handler through the default
// handler, and shows it when `visible`.
template <class TWindow>
void CreateForm(TWindow*& global, void (TWindow::*creationHandler)(QObject*) = nullptr)
{
    global = new TWindow();
    if (creationHandler) Dispatch([&] { (global->*creationHandler)(global); });
}

// Makes the window the main window and shows it, centred on the screen.
void ShowMainWindow(QWidget* mainWindow);

// Runs the message loop until the main window is closed.
int RunMessageLoop();

}  // namespace platform
