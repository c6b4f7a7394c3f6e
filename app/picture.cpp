/*
 * Shows the finished photo with two buttons: one saves it through a file dialog, the other hands
 * it to the upload code. The constructor sets the dialog and HTTP defaults and wires the buttons
 * through RunHandler; closing runs FormClose. The handlers reach the window through the global
 * Form1, which must be set before a button is pressed.
 */
#include "picture.h"

#include <QFile>

#include "platform/auto_size.h"
#include "platform/default_handler.h"
#include "platform/look.h"
#include "upload/upload.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : platform::TForm(parent)
{
    setupUi(this);
    setWindowFlags(Qt::Tool);
    setFont(platform::FormFont());
    platform::EnableAutoSize(this);

    SaveDialog1.DefaultExt = ".jpg";
    SaveDialog1.Filter = "jpg|*.jpg";
    SaveDialog1.OverwritePrompt = false;

    IdHTTP1.Request.ContentType = "text/html";
    IdHTTP1.Request.Accept = "text/html, */*";
    IdHTTP1.Request.UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    IdHTTP1.Request.ContentLength = -1;
    IdHTTP1.Request.ContentRangeStart = 0;
    IdHTTP1.Request.ContentRangeEnd = 0;
    IdHTTP1.Request.BasicAuthentication = false;
    IdHTTP1.ProxyParams.BasicAuthentication = false;
    IdHTTP1.ProxyParams.ProxyPort = 0;
    IdHTTP1.ReadTimeout = 0;
    IdHTTP1.AllowCookies = true;

    connect(Button1, &QPushButton::clicked, this, [this] { RunHandler([this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { RunHandler([this] { Button2Click(Button2); }); });
    OnClose = [this] { FormClose(this); };
}

void TForm1::Button1Click(QObject*)
{
    // A cancelled dialog or an empty name ends here, with the window still open.
    if (!Form1->SaveDialog1.Execute(Form1) || Form1->SaveDialog1.FileName.isEmpty()) return;
    Form1->Image1->Picture().SaveToFile(QFile::encodeName(Form1->SaveDialog1.FileName).toStdString());
    platform::ShowMessage(QString::fromUtf8("文件成功保存！"));
    Form1->Close();
}

void TForm1::Button2Click(QObject*)
{
    upload::TUploadWindow window;
    window.Photo = &Form1->Image1->Picture();
    window.SetUploadEnabled = [](bool on) { Form1->Button2->setEnabled(on); };
    window.Http = &IdHTTP1;
    window.Owner = this;
    window.Close = [] { Form1->Close(); };
    upload::UploadPhoto(window);
}

// The same window serves later photos, so an upload button switched off for one photo is on again
// for the next.
void TForm1::FormClose(QObject*) { Form1->Button2->setEnabled(true); }
