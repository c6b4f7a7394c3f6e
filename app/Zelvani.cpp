// The program: the application object, start-up, then the message loop until
// the frame window closes.
#include <QApplication>

#include "main_window.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/preload.h"
#include "startup.h"

int main(int, char** argv)
{
    if (!platform::CheckDisplay()) return 1;
    // Before any other thread runs: the environment is not changed under them.
    platform::DisableDisplayScaling();
    platform::StartupPreload preload;
    // The first frame is read while Qt starts; the creation handler takes it.
    if (const std::string frame = FirstFramePath(); !frame.empty()) platform::PreloadBitmapFile(frame);
    // The program reads no command line: Qt sees only the program's name.
    int argumentCount = 1;
    char* arguments[] = {argv[0], nullptr};
    QApplication application(argumentCount, arguments);
    preload.WaitForFonts();
    StartUp();
    return platform::RunMessageLoop();
}
