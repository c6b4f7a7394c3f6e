// The photo window: the photo at its own size over a strip with Save and
// Upload.
#pragma once

#include "platform/dialogs.h"
#include "platform/forms.h"
#include "platform/http.h"
#include "ui_picture.h"

class TForm1 : public platform::TForm, public Ui::TForm1 {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    // Components the form description cannot hold.
    platform::TFileDialog SaveDialog1{platform::TFileDialog::TKind::Save};
    platform::TIdHTTP IdHTTP1;

    void Button1Click(QObject* Sender);
    void Button2Click(QObject* Sender);
    void FormClose(QObject* Sender);
};

extern TForm1* Form1;
