// The about window.
#pragma once

#include "platform/forms.h"
#include "ui_Unit2.h"

// Ui::TForm2 is a base class, so setupUi's widgets are plain members here.
class TForm2 : public platform::TForm, public Ui::TForm2 {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);

    void Image1Click(QObject* Sender);
};

extern TForm2* Form2;
