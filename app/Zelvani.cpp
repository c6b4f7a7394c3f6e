// The program: the application object, start-up, then the message loop until
// the frame window closes.
#include <QApplication>

#include "platform/application.h"
#include "platform/preload.h"
#include "startup.h"

int main(int, char** argv)
{
    if (!platform::CheckDisplay()) return 1;
    platform::StartupPreload preload;
    platform::DisableDisplayScaling();
    // The program reads no command line: Qt sees only the program's name.
    int argumentCount = 1;
    char* arguments[] = {argv[0], nullptr};
    QApplication application(argumentCount, arguments);
    preload.WaitForFonts();
    StartUp();
    return platform::RunMessageLoop();
}
