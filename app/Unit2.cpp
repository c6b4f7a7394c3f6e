/*
 * Sets up a stay-on-top window with three labels and two transparent pictures; clicking the first
 * picture opens the maker's home page.
 */
#include "Unit2.h"

#include <QImage>

#include "platform/look.h"
#include "platform/shell.h"
#include "web_pages.h"

TForm2* Form2 = nullptr;

TForm2::TForm2(QWidget* parent) : platform::TForm(parent)
{
    // Registers the pictures of the static library; without this the linker may drop them and the
    // resource paths below would find nothing.
    Q_INIT_RESOURCE(pictures);
    setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setFont(platform::FormFont());
    // The labels size themselves to their text.
    for (QLabel* label : {Label1, Label2, Label4}) {
        label->setFont(font());
        label->adjustSize();
    }
    Image1->Picture().SetBitmap(QImage(QStringLiteral(":/pictures/logo.bmp")));
    Image1->SetTransparent(true);
    Image2->Picture().SetBitmap(QImage(QStringLiteral(":/pictures/decor.bmp")));
    Image2->SetTransparent(true);
    connect(Image1, &platform::TImage::Click, this, [this] { RunHandler([this] { Image1Click(Image1); }); });
}

void TForm2::Image1Click(QObject*) { platform::OpenWebAddress(this, MakerHomePage()); }
