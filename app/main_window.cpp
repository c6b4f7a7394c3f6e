#include "main_window.h"

#include <QFile>
#include <QLayout>

#include "Unit2.h"
#include "compose.h"
#include "picture.h"
#include "platform/application.h"
#include "platform/bitmap.h"
#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/auto_size.h"
#include "platform/key_shape.h"
#include "platform/keycolor.h"
#include "platform/look.h"
#include "platform/shell.h"
#include "web_pages.h"

TMainForm* MainForm = nullptr;

std::array<std::string, MaxMasks> MaskPaths;
int MaskCount = 0;
int MaskIndex = 0;
std::string MaskFolder;
std::string OutputFolder;
uint32_t KeyColor = 0;
int CountdownValue = 0;
// Created once in FormCreate and reused for each photo; MakePhoto uses it without a null check.
platform::TJPEGImage* PhotoJpeg = nullptr;
std::unique_ptr<platform::TScreenDC> ScreenDC;
QRect CaptureRect;
QPoint CornerPoint;
QPoint ScreenPoint;
std::unique_ptr<platform::TImage> CaptureImage;
platform::TSearchRec MaskSearch;
int MaskSearchResult = 0;

static std::string EncodedPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // The pictures stored with the forms live in this static library.
    Q_INIT_RESOURCE(pictures);
    setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setFont(platform::FormFont());
    platform::SetCountdownFont(Label1, 29);
    platform::SetCountdownFont(Label2, 24);
    mask->SetAutoSize(true);
    platform::ShowMenuBarIcons(MainMenu1);
    platform::RunBarItemsByAccessKey(MainMenu1);
    // The file menu's Ctrl+F belongs to an item without a command of its own.
    FileMenu->menuAction()->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    platform::EnableAutoSize(ClientArea);

    auto bind = [this](QAction* item, void (TMainForm::*handler)(QObject*)) {
        connect(item, &QAction::triggered, this,
                [this, item, handler] { platform::Dispatch([this, item, handler] { (this->*handler)(item); }); });
    };
    bind(CutMenu, &TMainForm::CutMenuClick);
    bind(preMenu, &TMainForm::PreClick);
    bind(nextMenu, &TMainForm::NextClick);
    bind(S1, &TMainForm::S1Click);
    bind(D1, &TMainForm::D1Click);
    bind(W1, &TMainForm::W1Click);
    bind(A1, &TMainForm::A1Click);
    bind(E1, &TMainForm::E1Click);

    // Runs from here to the end of the program; a tick while no countdown
    // runs does nothing.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { platform::Dispatch([this] { Timer1Timer(Timer1); }); });
    Timer1->start();

    // Where the photo is made from the windows beneath, the digits can stand
    // in the window's shape: the user sees them over see-through pixels too.
    if (platform::ComposesBeneath()) platform::SetShapeParts(this, {Label1, Label2});
}

void TMainForm::FormCreate(QObject*)
{
    CountdownValue = 0;
    MainForm->Label1->setVisible(false);
    MainForm->Label2->setVisible(false);
    PhotoJpeg = new platform::TJPEGImage();
    std::string programFolder = platform::ProgramFolder();
    OutputFolder = programFolder + "output/";
    MaskFolder = programFolder + "mask/";
    LoadMasks();
    MaskIndex = 0;
    ShowMasks(MaskPaths[MaskIndex]);
}

static bool IsFrameName(const std::string& name)
{
    if (name == "." || name == "..") return false;
    size_t dot = name.rfind('.');
    return dot != std::string::npos && name.substr(dot) == ".bmp";
}

std::string FirstFramePath()
{
    const std::string folder = platform::ProgramFolder() + "mask/";
    std::string first;
    platform::TSearchRec search;
    try {
        int found = platform::FindFirst(folder + "*.*", 63, search);
        while (found == 0 && !IsFrameName(search.Name)) found = platform::FindNext(search);
        if (found == 0) first = folder + search.Name;
    } catch (...) {
        // The listing in the creation handler meets the same trouble and reports it.
    }
    platform::FindClose(search);
    return first;
}

void TMainForm::LoadMasks()
{
    MaskCount = 0;
    MaskSearchResult = platform::FindFirst(MaskFolder + "*.*", 63, MaskSearch);
    try {
        while (MaskSearchResult == 0) {
            // The list holds 256 frames; further ones are left out.
            if (IsFrameName(MaskSearch.Name) && MaskCount < MaxMasks) {
                MaskPaths[MaskCount] = MaskFolder + MaskSearch.Name;
                ++MaskCount;
            }
            MaskSearchResult = platform::FindNext(MaskSearch);
        }
    } catch (...) {
        platform::FindClose(MaskSearch);
        throw;
    }
    platform::FindClose(MaskSearch);
}

void TMainForm::ShowMasks(const std::string& path)
{
    platform::TImage* picture = MainForm->mask;
    // Held by the picture alone, so that repairing the corner below copies nothing.
    picture->Picture().SetBitmap(platform::LoadBitmapFile(path));
    QImage& bitmap = picture->Picture().Bitmap();
    // An empty picture (a file of zero bytes) leaves the control its size:
    // the window must keep an extent to stay mapped and usable.
    if (!bitmap.isNull()) picture->resize(bitmap.width(), bitmap.height());
    platform::ApplyAutoSize(MainForm->ClientArea);
    bool hasCorner = bitmap.width() > 0 && bitmap.height() > 0;
    KeyColor = hasCorner ? (bitmap.pixel(0, 0) & 0xFFFFFFu) : InvalidColor;
    platform::SetTransparentColorValue(MainForm, picture, KeyColor);
    // A frame one pixel high has no pixel below its corner: the corner keeps
    // its own (key) colour.
    if (hasCorner && bitmap.height() > 1) bitmap.setPixel(0, 0, bitmap.pixel(0, 1));
    picture->update();
    platform::SetTransparentColor(MainForm, picture, true);
}

void TMainForm::NextMask()
{
    ++MaskIndex;
    // With three frames, index 2 becomes 3, exceeds 2 and wraps to 0. On an empty list 1 exceeds
    // -1, so the index is 0 again.
    if (MaskIndex > MaskCount - 1) MaskIndex = 0;
    ShowMasks(MaskPaths[MaskIndex]);
}

void TMainForm::PreMask()
{
    // On an empty list this stays on entry 0 (which fails to open, as Next does)
    // instead of stepping outside the list.
    if (MaskIndex == 0) MaskIndex = MaskCount > 0 ? MaskCount - 1 : 0;
    else --MaskIndex;
    ShowMasks(MaskPaths[MaskIndex]);
}

void TMainForm::PreClick(QObject*) { PreMask(); }
void TMainForm::NextClick(QObject*) { NextMask(); }

void TMainForm::S1Click(QObject*)
{
    OpenPictureDialog1.InitialDir = QFile::decodeName(QByteArray::fromStdString(platform::ProgramFolder() + "mask/"));
    OpenPictureDialog1.Filter = platform::PictureFilter();
    OpenPictureDialog1.Execute(this);
    std::string name = EncodedPath(OpenPictureDialog1.FileName);
    if (!platform::FileExists(name)) return;
    for (int i = 0; i < MaskCount; ++i)
        if (MaskPaths[i] == name) ShowMasks(MaskPaths[i]);
}

void TMainForm::CutMenuClick(QObject* Sender)
{
    // Before the first digit stands over what lies beneath.
    const QImage& frame = MainForm->mask->Picture().Bitmap();
    platform::BeginBeneath(MainForm, QRect(MainForm->mask->mapToGlobal(QPoint(0, 0)), frame.size()));
    CountdownValue = 5;
    Timer1Timer(Sender);
}

void TMainForm::Timer1Timer(QObject*)
{
    if (CountdownValue <= 0) return;
    MainForm->Label1->setVisible(true);
    MainForm->Label2->setVisible(true);
    MainForm->Label1->setText(QString::number(CountdownValue));
    MainForm->Label1->adjustSize();
    MainForm->Label2->setText(QString::number(CountdownValue));
    MainForm->Label2->adjustSize();
    platform::RefreshShape(MainForm);
    --CountdownValue;
    if (CountdownValue == 0) {
        MakePhoto();
        MainForm->Label1->setVisible(false);
        MainForm->Label2->setVisible(false);
    }
}

void TMainForm::MakePhoto()
{
    MainForm->show();
    MainForm->raise();
    ScreenDC = std::make_unique<platform::TScreenDC>();
    // The context and the temporary image go on every path out.
    struct Release {
        ~Release()
        {
            CaptureImage.reset();
            ScreenDC.reset();
            platform::EndBeneath();
        }
    } release;
    ShowPhotoWindow(WritePhoto());
}

std::string WritePhoto()
{
    const QImage& frame = MainForm->mask->Picture().Bitmap();
    if (frame.isNull())
        throw platform::EPlatformError(
            "No frame is shown, so no photo can be taken: put frame pictures (.bmp) into \"" + MaskFolder + "\"");
    CornerPoint = QPoint(0, 0);
    ScreenPoint = MainForm->mask->mapToGlobal(CornerPoint);
    CaptureRect = QRect(ScreenPoint, frame.size());

    CaptureImage = std::make_unique<platform::TImage>();
    // The previous photo's pixels, which nothing reads any more, take the
    // copy: no fresh memory per capture.
    CaptureImage->Picture().SetBitmap(PhotoJpeg->ReleaseBitmap());
    ScreenDC->CopyInto(CaptureRect, CaptureImage->Picture().Bitmap());
    platform::EndBeneath();
    QImage& photo = CaptureImage->Picture().Bitmap();
    ComposeFrameOverScreen(photo, frame, KeyColor);

    PhotoJpeg->Assign(photo);
    PhotoJpeg->CompressionQuality = 100;
    PhotoJpeg->Compress();
    std::string path = OutputFolder + platform::FormatDateTime("yyyymmddhhnnss", platform::Now()) + ".jpg";
    PhotoJpeg->SaveToFile(path);
    CaptureImage.reset();
    return path;
}

void FillPhotoWindow(const std::string& path)
{
    Form1->Image1->Picture().LoadFromFile(path);
    Form1->Image1->resize(Form1->Image1->Picture().Width(), Form1->Image1->Picture().Height());
    Form1->Image1->PictureChanged();
    Form1->Panel1->move(Form1->Panel1->x(), Form1->Image1->height());
    Form1->Panel1->resize(Form1->Image1->width(), Form1->Panel1->height());
}

void ShowPhotoWindow(const std::string& path)
{
    FillPhotoWindow(path);
    Form1->ShowModal();
}

void TMainForm::W1Click(QObject*) { platform::OpenWebAddress(this, MakerHomePage()); }

void TMainForm::D1Click(QObject*) { platform::OpenWebAddress(this, MoreFramesPage()); }

void TMainForm::A1Click(QObject*) { Form2->ShowModal(); }

void TMainForm::E1Click(QObject*) { MainForm->close(); }
