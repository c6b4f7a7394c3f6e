// The program: the application object, start-up, then the message loop until
// the frame window closes.
#include <QApplication>

#include "platform/application.h"
#include "platform/fonts.h"
#include "startup.h"

int main(int, char** argv)
{
    if (!platform::CheckDisplay()) return 1;
    platform::FontPreload fonts;
    platform::DisableDisplayScaling();
    // The program reads no command line: Qt sees only the program's name.
    int argumentCount = 1;
    char* arguments[] = {argv[0], nullptr};
    QApplication application(argumentCount, arguments);
    fonts.Wait();
    StartUp();
    return platform::RunMessageLoop();
}
