#include "startup.h"

#include <QString>

#include "Unit2.h"
#include "main_window.h"
#include "picture.h"
#include "platform/application.h"

void StartUp()
{
    // The title captions every message box, the creation handler's too.
    platform::SetApplicationTitle(QString::fromUtf8("Zelvani大头贴"));
    platform::CreateForm(MainForm, &TMainForm::FormCreate);
    platform::ShowMainWindow(MainForm);
    platform::CreateForm(Form1);
    platform::CreateForm(Form2);
}
