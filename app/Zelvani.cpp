// Start-up: the application title, the three windows in their order, then
// the message loop until the frame window closes.
#include <QApplication>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"

int main(int, char** argv)
{
    if (!platform::CheckDisplay()) return 1;
    platform::PrepareDisplayScaling();
    // The program reads no command line: Qt sees only the program's name.
    int argumentCount = 1;
    char* arguments[] = {argv[0], nullptr};
    QApplication application(argumentCount, arguments);
    platform::SetApplicationTitle(QString::fromUtf8("Zelvani大头贴"));
    platform::CreateForm(MainForm, &TMainForm::FormCreate);
    platform::ShowMainWindow(MainForm);
    platform::CreateForm(Form1);
    platform::CreateForm(Form2);
    return platform::RunMessageLoop();
}
