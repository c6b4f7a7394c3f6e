// The application object's part of the platform: the display it needs, its
// title, the creation of its windows, the main window and the message loop.
// Its default handler and message boxes are in default_handler.h.
#pragma once

#include <QString>

#include "platform/default_handler.h"

class QObject;
class QWidget;

namespace platform {

// True when the program can reach a display to show its windows on; else
// writes one clear line to stderr.
bool CheckDisplay();

// Switches Qt's display scaling off, so the application runs at one device
// pixel per pixel whatever the machine's scaling settings say. Call before
// the QApplication is made.
void DisableDisplayScaling();

// Qt takes the first thread that asks for its thread data for the main
// thread, the application object's own. Call on the main thread before
// starting any thread that may use Qt.
void ClaimMainThreadForQt();

// The title names the program and captions every message box.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Creates a window of the application, hidden: makes it, stores it in its
// global before its creation handler runs, and runs that handler through the
// default handler.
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
